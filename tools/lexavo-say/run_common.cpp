#include "tools/lexavo-say/run_common.h"

#include <unistd.h>

#include <iostream>

#include "platform/speech/text/markup.h"
#include "platform/speech/text/text_codec.h"
#include "tools/lexavo-say/messages.h"
#include "tools/lexavo-say/render_watch.h"
#include "tools/lexavo-say/stop_signals.h"
#include "tts/subtitles/subtitle_formats.h"

namespace lexavo::say {

int Fail(const std::string& message) {
    std::cerr << "lexavo-say: " << sp::WithoutControls(message) << "\n";
    return 1;
}

// The fault in markup, named before anything is spoken or written.
std::optional<std::string> MarkupFault(const std::string& text) {
    sp::MarkupFault where;
    const sp::HRESULT hr = sp::ValidateMarkup(text, {}, &where);
    const std::string line = std::to_string(where.line), column = std::to_string(where.column);
    if (hr == sp::ToHresult(sp::Status::MalformedMarkup)) {
        if (where.line) return where.reason.empty() ? Say("the markup is malformed at line {}, column {}", {line, column})
                                                    : Say("the markup is malformed at line {}, column {}: {}", {line, column, where.reason});
        return where.reason.empty() ? Say("the markup is malformed") : Say("the markup is malformed: {}", {where.reason});
    }
    if (sp::FAILED(hr)) return where.line ? Say("{} (line {}, column {})", {StatusText(hr), line, column}) : StatusText(hr);
    return std::nullopt;
}

// Renders into `path`, and subtitles timed to it into `subtitles` when that is named (both
// files or neither), a progress line on a terminal showing how far it is; stopped by Ctrl+C.
sp::HRESULT RenderWithProgress(tts::Speaker& speaker, tts::TextKind kind, const std::string& text, const std::string& path,
                               std::string label, bool quiet, tts::FileRenderOptions options,
                               const std::optional<std::string>& subtitles) {
    if (subtitles) {
        options.companionPath = *subtitles;
        options.companionContent = tts::SubtitlesOf(*tts::SubtitleFormatFor(*subtitles), text, kind == tts::TextKind::Markup);
    }
    RenderWatch watch(speaker, {!quiet && ::isatty(2), std::move(label)});
    return speaker.RenderToFile(text, kind, path, options, &watch);
}

// The files a render writes: the audio, and its subtitles when asked for.
std::vector<std::string> FilesOf(const std::string& audio, const std::optional<std::string>& subtitles) {
    std::vector<std::string> files{audio};
    if (subtitles) files.push_back(*subtitles);
    return files;
}

// Of two messages, the one for a single file ("was") or for more ("were").
const char* ForCount(const std::vector<std::string>& files, const char* one, const char* many) { return files.size() == 1 ? one : many; }

// The exit status of a run stopped by a signal, after the line that says what was dropped (a
// signal that came as the file was completed drops nothing).
int Stopped(const std::vector<std::string>& dropped) {
    if (!dropped.empty())
        std::cerr << "lexavo-say: "
                  << sp::WithoutControls(Say(ForCount(dropped, "stopped; {} was not written", "stopped; {} were not written"), {NamesJoined(dropped)}))
                  << "\n";
    return 128 + StopSignal();
}

}  // namespace lexavo::say
