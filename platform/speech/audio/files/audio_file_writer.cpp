/*
 * Keeps the table of formats that audio files can be written in and picks a row by the extension
 * of a path. Each row builds its writer through a factory that takes the quality. The compressed
 * rows share one template that wraps an encoder, built from the row's fixed arguments plus the
 * quality, in an EncodedFileWriter. The WAV row builds its own writer and serves as the fallback.
 */
#include "platform/speech/audio/files/audio_file_writer.h"

#include <sndfile.h>

#include "platform/speech/audio/files/encoded_file_writer.h"
#include "platform/speech/audio/files/mp3_file_encoder.h"
#include "platform/speech/audio/files/opus_file_encoder.h"
#include "platform/speech/audio/files/sndfile_encoder.h"
#include "platform/speech/audio/files/wave_file_writer.h"
#include "platform/speech/text/text_codec.h"

namespace lexavo::sp {

namespace {

template <class Encoder, auto... Arguments>
std::unique_ptr<AudioFileWriter> Encoded(double quality) {
    // Encoded<SndfileEncoder, SF_FORMAT_OGG | SF_FORMAT_VORBIS>(q), for instance, gives an
    // EncodedFileWriter around SndfileEncoder(that format, q).
    return std::make_unique<EncodedFileWriter>(std::make_unique<Encoder>(Arguments..., quality));
}

// The first row is the format of a name no row has.
constexpr AudioFileFormat kFormats[] = {
    {"wav", "RIFF/WAVE, 16-bit PCM", nullptr, [](double) -> std::unique_ptr<AudioFileWriter> { return std::make_unique<WaveFileWriter>(); }},
    {"flac", "FLAC", "how hard it compresses (lossless at any quality)", &Encoded<SndfileEncoder, SF_FORMAT_FLAC | SF_FORMAT_PCM_16>},
    {"ogg", "Ogg Vorbis", "Vorbis quality", &Encoded<SndfileEncoder, SF_FORMAT_OGG | SF_FORMAT_VORBIS>},
    {"opus", "Ogg Opus, 48 kHz", "the bit rate, 16 to 128 kbit/s (64 by default)", &Encoded<OpusFileEncoder>},
    {"mp3", "MP3 (LAME)", "LAME's variable bit rate quality, V9 to V0 (V4 by default)", &Encoded<Mp3FileEncoder>},
};

}  // namespace

std::span<const AudioFileFormat> AudioFileFormats() { return kFormats; }

const AudioFileFormat* AudioFileFormatFor(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A name has no extension when it has no dot, or when its last dot comes before its last slash
    // ("out.d/speech"). A dot after the slash counts, even a leading one (".wav"), and the
    // comparison ignores case.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
    const std::string extension = AsciiLower(path.substr(dot + 1));
    for (const auto& format : kFormats)
        if (extension == format.extension) return &format;
    return nullptr;
}

std::string KnownAudioFileExtensions() {
    std::string list;
    for (const auto& format : kFormats) list += (list.empty() ? "" : ", ") + std::string(format.extension);
    return list;
}

std::unique_ptr<AudioFileWriter> NewAudioFileWriter(const std::string& path, double quality) {
    const AudioFileFormat* format = AudioFileFormatFor(path);
    return (format ? format : &kFormats[0])->newWriter(quality);
}

}  // namespace lexavo::sp
