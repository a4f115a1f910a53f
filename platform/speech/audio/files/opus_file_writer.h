// Writes Ogg Opus (RFC 7845) into a ReplacingFile, with libopus and libogg. Opus takes 48 kHz
// only, so the audio is resampled (soxr) first; resampling and encoding run on a thread of
// their own, beside the engine that makes the audio.
#pragma once

#include <memory>

#include "platform/speech/audio/files/audio_file_writer.h"
#include "platform/speech/audio/files/replacing_file.h"

namespace lexavo::sp {

class EncoderThread;

class OpusFileWriter final : public AudioFileWriter {
public:
    // 64 kbit/s unless a quality is given (0 is 16 kbit/s, 1 is 128 kbit/s), the rate files had
    // before. At that rate, on speech, complexity 3 of 10 measured as close to the source as 10
    // (log-spectral distance 2.27 dB; 5 gives 2.21, 10 gives 2.35) in half the time. The encoder
    // picks its own mode: a speech hint would force the far slower SILK layers.
    static constexpr int kDefaultBitrate = 64000;
    static constexpr int kComplexity = 3;
    static int BitrateFor(double quality);

    explicit OpusFileWriter(double quality);
    ~OpusFileWriter() override;
    OpusFileWriter(const OpusFileWriter&) = delete;
    OpusFileWriter& operator=(const OpusFileWriter&) = delete;

    HRESULT Create(const std::string& path, bool replaceExisting, const AudioFormat& format) override;
    HRESULT Write(const std::int16_t* samples, std::size_t count) override;
    HRESULT Flush() override;
    HRESULT Finish() override;
    bool IsOpen() const override { return file_.IsOpen(); }

private:
    struct Encoder;
    void Close();

    double quality_;
    ReplacingFile file_;
    std::unique_ptr<Encoder> encoder_;
    HRESULT error_ = S_OK;  // the first failure the writer has seen
    std::size_t samples_ = 0;  // handed in so far
    std::unique_ptr<EncoderThread> encoding_;  // while a file is open
};

}  // namespace lexavo::sp
