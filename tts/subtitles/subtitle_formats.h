// Subtitle files: SubRip (.srt), WebVTT (.vtt) and LRC (.lrc, with a time for every word as
// enhanced LRC has it, for karaoke-style players), chosen by the file name's extension.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tts/subtitles/subtitle_cues.h"

namespace lexavo::tts {

enum class SubtitleFormat { SubRip, WebVtt, Lrc };

// By the extension, in any case: .srt, .vtt, .lrc.
std::optional<SubtitleFormat> SubtitleFormatFor(const std::string& path);
// "srt, vtt, lrc": for messages.
const char* KnownSubtitleExtensions();
const char* ExtensionOf(SubtitleFormat format);

// The whole file, UTF-8.
std::string WriteSubtitles(SubtitleFormat format, const std::vector<Cue>& cues);

// What a render writes beside its audio for subtitles in `format` (FileRenderOptions'
// companionContent): cues of the rendering's places in `text`, SSML when `markup`. The text
// is borrowed: it must outlive the render.
std::function<std::string(const Rendering&)> SubtitlesOf(SubtitleFormat format, const std::string& text, bool markup);

}  // namespace lexavo::tts
