// Writes FLAC, Ogg Vorbis or MP3 through libsndfile into a ReplacingFile. The encoder runs on
// a thread of its own, beside the engine that makes the audio.
#pragma once

#include <memory>

#include "platform/speech/audio/files/audio_file_writer.h"
#include "platform/speech/audio/files/replacing_file.h"

namespace lexavo::sp {

class EncoderThread;

class SoundFileWriter final : public AudioFileWriter {
public:
    SoundFileWriter(AudioFileFormat format, double quality);
    ~SoundFileWriter() override;
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    HRESULT Create(const std::string& path, bool replaceExisting, const AudioFormat& format) override;
    HRESULT Write(const std::int16_t* samples, std::size_t count) override;
    HRESULT Flush() override;
    HRESULT Finish() override;
    bool IsOpen() const override { return file_.IsOpen(); }

private:
    struct Encoder;
    HRESULT Encode(const std::int16_t* samples, std::size_t count);
    void Close();

    AudioFileFormat format_;
    double quality_;
    ReplacingFile file_;
    std::unique_ptr<Encoder> encoder_;
    HRESULT error_ = S_OK;  // the first failure the writer has seen
    std::unique_ptr<EncoderThread> encoding_;  // while a file is open
};

}  // namespace lexavo::sp
