// What a file stream writes its audio through: a RIFF/WAVE writer, or an encoder for the
// compressed formats, chosen by the file name's extension. Every writer writes beside its
// target and puts the file in place only when it is complete (see ReplacingFile).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/speech/audio/audio_sink.h"

namespace lexavo::sp {

class ReplacingFile;

// What is done to a complete audio file, named by its temporary path, before it takes its place.
using FinishedFileStep = std::function<HRESULT(const std::string& temporaryPath)>;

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
    // `step`, when given, is run on the complete file under its temporary name first.
    virtual HRESULT Finish(ReplacingFile* alongside = nullptr, const FinishedFileStep& step = {}) = 0;
    virtual bool IsOpen() const = 0;
    // The most audio the file can hold, in bytes: a wave file's header counts 4 GiB.
    virtual std::uint64_t MaxAudioBytes() const { return UINT64_MAX; }
};

// One row per format files can be written in. The writer, lexavo-say's options and help and
// lexavo-bench all read this table: a new format is a row here and its encoder's files.
struct AudioFileFormat {
    const char* extension;  // lower case, without the dot; a file name ends in it in any case
    const char* name;       // for help and messages: "Ogg Vorbis"
    const char* quality;    // what a quality from 0 to 1 sets, for help; null when nothing
    // The writer; `quality` from 0 to 1, or negative for the encoder's own default.
    std::unique_ptr<AudioFileWriter> (*newWriter)(double quality);
};
std::span<const AudioFileFormat> AudioFileFormats();
// The row for the extension `path` ends in; null for a name no format has.
const AudioFileFormat* AudioFileFormatFor(std::string_view path);
// "wav, flac, ogg, opus, mp3": for messages.
std::string KnownAudioFileExtensions();

// The writer for `path`'s format; a RIFF/WAVE writer for an extension no format has.
// `quality` from 0 to 1 is handed to an encoder (its own default when negative).
std::unique_ptr<AudioFileWriter> NewAudioFileWriter(const std::string& path, double quality = -1);

}  // namespace lexavo::sp
