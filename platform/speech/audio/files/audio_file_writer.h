// What a file stream writes its audio through: a RIFF/WAVE writer, or an encoder for the
// compressed formats, chosen by the file name's extension. Every writer writes beside its
// target and puts the file in place only when it is complete (see ReplacingFile).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/speech/audio/audio_sink.h"

namespace lexavo::sp {

class ReplacingFile;

class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;  // an unfinished file is discarded; the target stays
    // Starts the file that will create or replace `path`.
    virtual HRESULT Create(const std::string& path, bool replaceExisting, const AudioFormat& format) = 0;
    virtual HRESULT Write(const std::int16_t* samples, std::size_t count) = 0;
    // Hands what is buffered on; the first failure sticks to the file.
    virtual HRESULT Flush() = 0;
    // Completes the file and puts it in the target's place; on any failure the target is
    // untouched and nothing is left behind. A complete file `alongside` takes its own
    // target's place with it: both, or neither (ReplacingFile::CommitTogether).
    virtual HRESULT Finish(ReplacingFile* alongside = nullptr) = 0;
    virtual bool IsOpen() const = 0;
    // The most audio the file can hold, in bytes: a wave file's header counts 4 GiB.
    virtual std::uint64_t MaxAudioBytes() const { return UINT64_MAX; }
};

// The formats files can be written in, by their extensions (any case): .wav, .flac, .ogg
// (Vorbis), .opus and .mp3.
enum class AudioFileFormat { Wave, Flac, OggVorbis, OggOpus, Mp3 };
std::optional<AudioFileFormat> AudioFileFormatFor(const std::string& path);
// "wav, flac, ogg, opus, mp3": for messages.
const char* KnownAudioFileExtensions();

// The writer for `path`'s format; a RIFF/WAVE writer for an extension no format has.
// `quality` from 0 to 1 is handed to an encoder (its own default when negative).
std::unique_ptr<AudioFileWriter> NewAudioFileWriter(const std::string& path, double quality = -1);

}  // namespace lexavo::sp
