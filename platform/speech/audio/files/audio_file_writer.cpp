#include "platform/speech/audio/files/audio_file_writer.h"

#include "platform/speech/audio/files/encoded_file_writer.h"
#include "platform/speech/audio/files/mp3_file_encoder.h"
#include "platform/speech/audio/files/opus_file_encoder.h"
#include "platform/speech/audio/files/sndfile_encoder.h"
#include "platform/speech/audio/files/wave_file_writer.h"
#include "platform/speech/text/text_codec.h"

namespace lexavo::sp {

std::optional<AudioFileFormat> AudioFileFormatFor(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    const std::string ext = AsciiLower(std::string_view(path).substr(dot + 1));
    if (ext == "wav") return AudioFileFormat::Wave;
    if (ext == "flac") return AudioFileFormat::Flac;
    if (ext == "ogg") return AudioFileFormat::OggVorbis;
    if (ext == "opus") return AudioFileFormat::OggOpus;
    if (ext == "mp3") return AudioFileFormat::Mp3;
    return std::nullopt;
}

const char* KnownAudioFileExtensions() { return "wav, flac, ogg, opus, mp3"; }

std::unique_ptr<AudioFileWriter> NewAudioFileWriter(const std::string& path, double quality) {
    const auto format = AudioFileFormatFor(path).value_or(AudioFileFormat::Wave);
    std::unique_ptr<FileEncoder> encoder;
    switch (format) {
    case AudioFileFormat::Wave: return std::make_unique<WaveFileWriter>();
    case AudioFileFormat::Flac:
    case AudioFileFormat::OggVorbis: encoder = std::make_unique<SndfileEncoder>(format, quality); break;
    case AudioFileFormat::OggOpus: encoder = std::make_unique<OpusFileEncoder>(quality); break;
    case AudioFileFormat::Mp3: encoder = std::make_unique<Mp3FileEncoder>(quality); break;
    }
    return std::make_unique<EncodedFileWriter>(std::move(encoder));
}

}  // namespace lexavo::sp
