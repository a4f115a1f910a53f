// Subtitle files: SubRip (.srt), WebVTT (.vtt) and LRC (.lrc, with a time for every word as
// enhanced LRC has it, for karaoke-style players), chosen by the file name's extension.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/lexavo-say/subtitle_cues.h"

namespace lexavo::say {

enum class SubtitleFormat { SubRip, WebVtt, Lrc };

// By the extension, in any case: .srt, .vtt, .lrc.
std::optional<SubtitleFormat> SubtitleFormatFor(const std::string& path);
// "srt, vtt, lrc": for messages.
const char* KnownSubtitleExtensions();
const char* ExtensionOf(SubtitleFormat format);

// The whole file, UTF-8.
std::string WriteSubtitles(SubtitleFormat format, const std::vector<Cue>& cues);

}  // namespace lexavo::say
