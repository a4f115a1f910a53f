// What lexavo-say's ways of running share: its one-line failures, the check of markup, and a
// render into a file with its progress line and its report of what a stop left unwritten.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tts/speaker.h"

namespace lexavo::say {

// Prints "lexavo-say: MESSAGE" on standard error; 1, the exit status of a failure.
int Fail(const std::string& message);

// The fault in markup, named before anything is spoken or written.
std::optional<std::string> MarkupFault(const std::string& text);

// Renders into `path`, and subtitles timed to it into `subtitles` when that is named (both
// files or neither), a progress line on a terminal showing how far it is; stopped by Ctrl+C.
sp::HRESULT RenderWithProgress(tts::Speaker& speaker, tts::TextKind kind, const std::string& text, const std::string& path,
                               std::string label, bool quiet, tts::FileRenderOptions options,
                               const std::optional<std::string>& subtitles);

// The files a render writes: the audio, and its subtitles when asked for.
std::vector<std::string> FilesOf(const std::string& audio, const std::optional<std::string>& subtitles);

// Of two messages, the one for a single file ("was") or for more ("were").
const char* ForCount(const std::vector<std::string>& files, const char* one, const char* many);

// The exit status of a run stopped by a signal, after the line that says what was dropped (a
// signal that came as the file was completed drops nothing).
int Stopped(const std::vector<std::string>& dropped);

}  // namespace lexavo::say
