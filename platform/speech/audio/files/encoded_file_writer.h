// The compressed formats: one writer that runs a format's encoder on a thread of its own,
// beside the engine that makes the audio, into a ReplacingFile.
#pragma once

#include <memory>

#include "platform/speech/audio/files/audio_file_writer.h"
#include "platform/speech/audio/files/replacing_file.h"

namespace lexavo::sp {

class EncoderThread;

// One format's encoder. Start and End run on the writer's caller's thread, Encode on the
// encoder's thread, never two at once.
class FileEncoder {
public:
    virtual ~FileEncoder() = default;
    // Begins the stream in `file` for audio of `format` (16-bit mono).
    virtual HRESULT Start(ReplacingFile& file, const AudioFormat& format) = 0;
    virtual HRESULT Encode(const std::int16_t* samples, std::size_t count) = 0;
    // Writes what the encoder still holds: the file is then complete.
    virtual HRESULT End() = 0;
    // Whether the format can hold no audio at all; when not, an empty text gives 20 ms of
    // silence, so that players still open the file.
    virtual bool TakesEmptyAudio() const { return false; }
    // Whether the file is an Ogg stream, whose serial number is then made from its content.
    virtual bool WritesOgg() const { return false; }
};

class EncodedFileWriter final : public AudioFileWriter {
public:
    explicit EncodedFileWriter(std::unique_ptr<FileEncoder> encoder);
    ~EncodedFileWriter() override;
    EncodedFileWriter(const EncodedFileWriter&) = delete;
    EncodedFileWriter& operator=(const EncodedFileWriter&) = delete;

    HRESULT Create(const std::string& path, bool replaceExisting, const AudioFormat& format) override;
    HRESULT Write(const std::int16_t* samples, std::size_t count) override;
    // Waits for the encoder, so that a failure (a full disk) reaches the Speak that wrote it.
    HRESULT Flush() override;
    HRESULT Finish(ReplacingFile* alongside = nullptr, const FinishedFileStep& step = {}) override;
    bool IsOpen() const override { return file_.IsOpen(); }

private:
    ReplacingFile file_;
    std::unique_ptr<FileEncoder> encoder_;
    bool started_ = false;
    HRESULT error_ = S_OK;  // the first failure the writer has seen
    std::size_t samples_ = 0;  // handed in so far
    std::uint32_t sampleRate_ = 0;
    std::unique_ptr<EncoderThread> thread_;  // while a file is open; stops before the rest goes
};

}  // namespace lexavo::sp
