/*
 * Turns subtitle cues into the text of a SubRip, WebVTT or LRC file, and picks the format from a
 * path's extension. WriteSubtitles walks the cues in order. It formats each time with ClockTime or
 * LrcTime and passes the text through the escaping its format needs: SrtText, VttEscaped, or
 * Trimmed and then LrcText for each word. SubtitlesOf joins MakeCues and WriteSubtitles into one
 * function of a Rendering, so the file's content is made only once the speech has been rendered.
 */
#include "tts/subtitles/subtitle_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::tts {
namespace {

namespace sp = lexavo::sp;

// Negative offsets count as zero, and the rest round to the nearest millisecond: 62.5 s gives
// 62500.
long long Milliseconds(double seconds) { return std::llround(std::max(0.0, seconds) * 1000.0); }

// "01:02:03,456" (SubRip) or "01:02:03.456" (WebVTT).
std::string ClockTime(double seconds, char decimal) {
    const long long ms = Milliseconds(seconds);
    char text[40];
    // Hours are not wrapped: 3723.456 s is 3723456 ms, written "01:02:03,456"; past 99 hours the
    // hour field simply grows wider.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, decimal,
                  ms % 1000);
    return text;
}

// "mm:ss.xx": LRC counts minutes on past the hour.
std::string LrcTime(double seconds) {
    // Centiseconds: 125.678 s rounds to 12568, written "02:05.68", with 125 seconds giving 2
    // minutes and 5 seconds.
    const long long cs = std::llround(std::max(0.0, seconds) * 100.0);
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", cs / 6000, cs / 100 % 60, cs % 100);
    return text;
}

// `text` with each byte that `replace` names written as its replacement.
std::string Replaced(const std::string& text, std::initializer_list<std::pair<char, const char*>> replace) {
    std::string out;
    for (char c : text) {
        // A linear search for each byte. Bytes of multi-byte UTF-8 characters never equal the
        // ASCII keys, so they are copied unchanged.
        const auto* r = std::find_if(replace.begin(), replace.end(), [c](const auto& p) { return p.first == c; });
        if (r != replace.end()) out += r->second;
        else out += c;
    }
    return out;
}

// WebVTT's cue text reads &, < and > as markup.
std::string VttEscaped(const std::string& text) { return Replaced(text, {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}}); }

// LRC reads [ and < as the start of a time tag: the full-width forms look alike and are text.
std::string LrcText(const std::string& text) { return Replaced(text, {{'[', "［"}, {']', "］"}, {'<', "＜"}, {'>', "＞"}}); }

// Without the white space at its ends, a paragraph's full-width indent (U+3000) too.
std::string Trimmed(const std::string& text, bool front, bool back) {
    std::size_t from = 0, to = text.size();
    const auto spaceAt = [&](std::size_t at, std::size_t* n) { return sp::IsTextSpace(sp::Utf8CodePointAt(text, at, n)); };
    for (std::size_t n = 1; front && from < to && spaceAt(from, &n);) from += n;
    while (back && to > from) {
        std::size_t start = to - 1, n = 1;
        while (start > from && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!spaceAt(start, &n)) break;
        to = start;
    }
    return text.substr(from, to - from);
}

// SubRip reads a line holding "-->" as a cue's timing, whatever cue it stands in: the
// dashes are written as non-breaking hyphens, which look the same.
std::string SrtText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Each match is replaced whole and skipped past, so "--->" becomes "-" followed by two
        // U+2011 and ">".
        if (text.compare(i, 3, "-->") == 0) {
            out += "\u2011\u2011>";
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::optional<SubtitleFormat> SubtitleFormatFor(const std::string& path) {
    const auto dot = path.rfind('.');
    // Only the text after the last dot counts, and only when no '/' follows it. So "a.b/c" has no
    // extension, and neither does a name ending in a dot.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
    const std::string ext = sp::AsciiLower(path.substr(dot + 1));
    if (ext == "srt") return SubtitleFormat::SubRip;
    if (ext == "vtt") return SubtitleFormat::WebVtt;
    if (ext == "lrc") return SubtitleFormat::Lrc;
    return std::nullopt;
}

const char* KnownSubtitleExtensions() { return "srt, vtt, lrc"; }

const char* ExtensionOf(SubtitleFormat format) {
    switch (format) {
    case SubtitleFormat::SubRip: return "srt";
    case SubtitleFormat::WebVtt: return "vtt";
    case SubtitleFormat::Lrc: return "lrc";
    }
    // Reached only by a value outside the three enumerators.
    return "srt";
}

std::string WriteSubtitles(SubtitleFormat format, const std::vector<Cue>& cues) {
    std::string out;
    // The header comes once; each WebVTT cue then begins with a blank line that separates it from
    // what precedes it.
    if (format == SubtitleFormat::WebVtt) out += "WEBVTT\n";
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const Cue& cue = cues[i];
        switch (format) {
        case SubtitleFormat::SubRip:
            // SubRip cues are numbered from 1 in the order of `cues`.
            out += std::to_string(i + 1) + "\n" + ClockTime(cue.start, ',') + " --> " + ClockTime(cue.end, ',') + "\n" +
                   SrtText(cue.text) + "\n\n";
            break;
        case SubtitleFormat::WebVtt:
            out += "\n" + ClockTime(cue.start, '.') + " --> " + ClockTime(cue.end, '.') + "\n" + VttEscaped(cue.text) + "\n";
            break;
        case SubtitleFormat::Lrc:
            out += "[" + LrcTime(cue.start) + "]";
            // Each word gets its own time tag. Only the cue's outer ends are trimmed, so the
            // spaces between words stay, and a closing tag marks the cue's end.
            for (std::size_t k = 0; k < cue.words.size(); ++k)
                out += "<" + LrcTime(cue.words[k].start) + ">" +
                       LrcText(Trimmed(cue.words[k].text, k == 0, k + 1 == cue.words.size()));
            out += "<" + LrcTime(cue.end) + ">\n";
            break;
        }
    }
    return out;
}

std::function<std::string(const Rendering&)> SubtitlesOf(SubtitleFormat format, const std::string& text, bool markup) {
    // `text` is held by reference, while format and markup are copied. The string must live until
    // the returned function has run.
    return [&text, format, markup](const Rendering& r) {
        return WriteSubtitles(format, MakeCues(text, markup, r.words, r.sentences, r.audioSeconds, kCueColumns, r.phraseBreaks));
    };
}

}  // namespace lexavo::tts
