#include "tts/subtitles/subtitle_cues.h"

#include <algorithm>
#include <string_view>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::tts {
namespace {

namespace sp = lexavo::sp;
using sp::IsIn;

using sp::IsWide;

// Marks that open what follows them: shown with the next word, not the one before; "<"
// too, so that "<b>" in a text stays whole on a line.
bool IsOpening(char32_t c) { return IsIn(U"“‘「『（(《〈【[{\"'<", c); }

// Markup as a reader sees it: tags gone, the five entities and numeric references decoded.
std::string MarkupDisplay(const std::string& markup) {
    std::string out;
    for (std::size_t i = 0; i < markup.size();) {
        if (markup[i] == '<') {
            const std::size_t close = markup.find('>', i);
            i = close == std::string::npos ? markup.size() : close + 1;
            continue;
        }
        if (markup[i] == '&') {
            const std::size_t semi = markup.find(';', i);
            if (semi != std::string::npos && semi - i <= 10) {
                const std::string name = markup.substr(i + 1, semi - i - 1);
                char32_t c = 0;
                if (name == "lt") c = '<';
                else if (name == "gt") c = '>';
                else if (name == "amp") c = '&';
                else if (name == "quot") c = '"';
                else if (name == "apos") c = '\'';
                else if (name.size() > 1 && name[0] == '#') {
                    const bool hex = name[1] == 'x' || name[1] == 'X';
                    const std::string digits = name.substr(hex ? 2 : 1);
                    if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos) {
                        const unsigned long v = std::stoul(digits, nullptr, hex ? 16 : 10);
                        if (v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) c = static_cast<char32_t>(v);
                    }
                }
                if (c) {
                    sp::AppendUtf8(out, c);
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += markup[i++];
    }
    return out;
}

// Shown on one line: white space and control characters are single spaces, none at the ends.
std::string OneLine(const std::string& utf8) {
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 1;
        const char32_t c = sp::Utf8CodePointAt(utf8, i, &n);
        if (sp::IsTextSpace(c) || sp::IsControl(c)) {
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out.append(utf8, i, n);
        }
        i += n;
    }
    return out;
}

// What ends at the marks after a word: `gap` is what is shown between it and the next word,
// `next` the next word's first character (0 at the end). An ASCII mark counts only before
// white space, Chinese text or the end, so "3.14" and "Node.js" hold together.
enum class Ending { None, Clause, Sentence };

// English words whose full stop abbreviates: a title before a name never ends a sentence
// ("Dr. Smith"); the others end one only before a capital ("at 3 p.m. today").
constexpr std::string_view kTitles[] = {"dr", "mr", "mrs", "ms", "prof", "st", "mt", "fr", "gen", "capt", "sgt", "rev"};
constexpr std::string_view kAbbreviations[] = {"a.m", "p.m", "e.g", "i.e", "etc", "vs", "approx", "no", "nos", "jr",
                                              "sr", "inc", "ltd", "co", "corp", "dept", "fig", "vol", "cf", "al"};

bool IsTitle(const std::string& word) {
    return std::find(std::begin(kTitles), std::end(kTitles), sp::AsciiLower(word)) != std::end(kTitles);
}

// Whether the full stop after `word` belongs to it, with `next` the next word's first character.
bool AbbreviatingStop(const std::string& word, char32_t next) {
    if (IsTitle(word)) return true;
    const std::string lower = sp::AsciiLower(word);
    const bool capitalNext = next >= 'A' && next <= 'Z';
    if (word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z') return capitalNext;  // an initial: "J. Smith"
    return !capitalNext && std::find(std::begin(kAbbreviations), std::end(kAbbreviations), lower) != std::end(kAbbreviations);
}

Ending EndingOf(const std::string& gap, char32_t next) {
    std::u32string cps;
    for (std::size_t i = 0; i < gap.size();) {
        std::size_t n = 1;
        cps.push_back(sp::Utf8CodePointAt(gap, i, &n));
        i += n;
    }
    Ending ending = Ending::None;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        const char32_t after = i + 1 < cps.size() ? cps[i + 1] : next;
        const bool freeStanding = after == 0 || sp::IsTextSpace(after) || sp::IsChineseText(after) || IsOpening(after);
        if (c == '\n' || IsIn(sp::kChineseSentenceEnds, c) || (IsIn(sp::kAsciiSentenceEnds, c) && freeStanding))
            return Ending::Sentence;
        // 、 parts the items of a list, which read best on one line: no place to cut.
        if ((IsIn(sp::kChineseClauseEnds, c) && c != U'、') || (IsIn(sp::kAsciiClauseEnds, c) && freeStanding))
            ending = Ending::Clause;
    }
    return ending;
}

struct Word {
    double start;
    std::string shown;  // the word, the marks after it, and any opening mark before it
    Ending ending;
    bool sentenceAfter;   // a sentence event starts the next word
    bool phraseEnd;       // the voice pauses between it and the next word
    std::size_t columns;  // shown on a line, without a space after it
    std::size_t space;    // 1 when a space follows it on the line
    bool keepWithNext = false;  // no line ends after it while the next word fits ("Dr." Smith)
};

// Words [from, to), `width` wide, cut into as few lines as it takes, of about equal width,
// so that no word is left alone on a line of its own: "over the lazy" | "dog." would read badly.
void CutEvenly(const std::vector<Word>& words, std::size_t from, std::size_t to, std::size_t width, std::size_t columns,
               std::vector<std::vector<Word>>& lines) {
    const std::size_t lineCount = (width + columns - 1) / columns;
    const std::size_t target = (width + lineCount - 1) / lineCount;
    lines.emplace_back();
    std::size_t lineWidth = 0;
    for (std::size_t k = from; k < to; ++k) {
        const std::size_t w = words[k].columns + words[k].space;
        const std::size_t with = lineWidth + w - words[k].space;
        const bool past = with > target && with - target > target - std::min(target, lineWidth) && !(k > from && words[k - 1].keepWithNext);
        if (!lines.back().empty() && (lineWidth + w - words[k].space > columns || past)) {
            lines.emplace_back();
            lineWidth = 0;
        }
        lines.back().push_back(words[k]);
        lineWidth += w;
    }
}

// Packs words [from, to) into lines of at most `columns`, group by group, a group ending at a
// word for which `ends` holds: a group joins the line before when that line holds whole groups
// of this packing and both fit; one that fits a line alone starts one; one too long for a line
// goes to `tooLong(from, to, width)`. Linear in the words.
template <class Ends, class TooLong>
void PackGroups(const std::vector<Word>& words, std::size_t from, std::size_t to, std::size_t columns, Ends ends,
                TooLong tooLong, std::vector<std::vector<Word>>& lines) {
    std::size_t lineWidth = 0;  // of lines.back(), with the space after its last word
    bool open = false;          // lines.back() holds whole groups of this packing only
    const auto fits = [&](std::size_t width, const Word& last) { return width - last.space <= columns; };
    for (std::size_t i = from; i < to;) {
        std::size_t j = i, width = 0;
        while (j < to) {
            width += words[j].columns + words[j].space;
            if (ends(words[j++])) break;
        }
        if (open && fits(lineWidth + width, words[j - 1])) {
            lines.back().insert(lines.back().end(), words.begin() + i, words.begin() + j);
            lineWidth += width;
        } else if (fits(width, words[j - 1])) {
            lines.emplace_back(words.begin() + i, words.begin() + j);
            lineWidth = width;
            open = true;
        } else {
            tooLong(i, j, width);
            open = false;
        }
        i = j;
    }
}

// Cuts the words of one sentence into lines of at most `columns`: clauses (up to a clause
// mark) share a line when they fit; one too long for a line is cut where the voice pauses
// between phrases, phrases sharing a line in the same way; a phrase too long for one is cut
// evenly between words. Linear in the words, however long a sentence without marks may be.
std::vector<std::vector<Word>> Lines(const std::vector<Word>& words, std::size_t columns) {
    std::vector<std::vector<Word>> lines;
    const auto cutEvenly = [&](std::size_t from, std::size_t to, std::size_t width) {
        CutEvenly(words, from, to, width, columns, lines);
    };
    const auto byPhrases = [&](std::size_t from, std::size_t to, std::size_t) {
        PackGroups(words, from, to, columns, [](const Word& w) { return w.phraseEnd; }, cutEvenly, lines);
    };
    PackGroups(words, 0, words.size(), columns, [](const Word& w) { return w.ending == Ending::Clause; }, byPhrases, lines);
    return lines;
}

}  // namespace

std::size_t Columns(const std::string& utf8) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 1;
        columns += IsWide(sp::Utf8CodePointAt(utf8, i, &n)) ? 2 : 1;
        i += n;
    }
    return columns;
}

std::vector<Cue> MakeCues(const std::string& text, bool markup, const std::vector<SpokenPlace>& spoken,
                          const std::vector<SpokenPlace>& sentences, double audioSeconds, std::size_t columns,
                          const std::vector<std::size_t>& phraseBreaks) {
    // Whether byte `at` starts a character (or is the end): a place inside one is no voice's.
    const auto startsCharacter = [&](std::size_t at) {
        return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    // The words in the order of the text, each once, inside it.
    std::vector<SpokenPlace> places;
    for (const SpokenPlace& w : spoken) {
        if (w.position >= text.size() || w.length == 0 || !startsCharacter(w.position)) continue;
        if (!places.empty() && w.position < places.back().position + places.back().length) continue;
        std::size_t end = w.position + std::min(w.length, text.size() - w.position);
        while (!startsCharacter(end)) ++end;
        places.push_back({w.position, end - w.position, w.seconds});
    }
    const auto shown = [&](std::size_t from, std::size_t to) {
        // Bytes that are not UTF-8 show as U+FFFD, as the voice took them.
        const std::string utf8 = sp::WellFormedUtf8(std::string_view(text).substr(from, to - from));
        return markup ? MarkupDisplay(utf8) : utf8;
    };
    // The character that ends before byte `at`, and where it starts.
    const auto before = [&](std::size_t at, std::size_t* start) {
        std::size_t from = at - 1;
        while (from > 0 && !startsCharacter(from)) --from;
        *start = from;
        std::size_t n = 1;
        return sp::Utf8CodePointAt(text, from, &n);
    };
    // Each word shows the text from its start to the next word's, less the opening marks just
    // before that word, which go with it. The first word also shows what comes before it.
    std::vector<std::size_t> starts(places.size() + 1, text.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        std::size_t at = places[i].position;
        const std::size_t floor = i == 0 ? 0 : places[i - 1].position + places[i - 1].length;
        for (std::size_t start; at > floor;) {
            const char32_t c = before(at, &start);
            if (start < floor) break;
            if (!IsOpening(c) && !(c == '/' && start > floor && text[start - 1] == '<')) break;
            at = start;
        }
        starts[i] = i == 0 ? 0 : at;
    }
    std::vector<std::size_t> sentencePositions;
    for (const SpokenPlace& s : sentences) sentencePositions.push_back(s.position);
    std::sort(sentencePositions.begin(), sentencePositions.end());
    std::vector<Word> words;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::size_t wordEnd = places[i].position + places[i].length;
        const std::size_t nextStart = std::max(wordEnd, starts[i + 1]);
        const std::string gap = shown(wordEnd, nextStart);
        char32_t next = 0;
        if (nextStart < text.size()) {
            // Two characters: in markup, enough to tell what the first one shows.
            std::size_t one = 1, two = 1;
            sp::Utf8CodePointAt(text, nextStart, &one);
            if (nextStart + one < text.size()) sp::Utf8CodePointAt(text, nextStart + one, &two);
            const std::string first = shown(nextStart, std::min(text.size(), nextStart + one + two));
            std::size_t n = 1;
            if (!first.empty()) next = sp::Utf8CodePointAt(first, 0, &n);
        }
        // A sentence event past this word and no further than the next one.
        const auto sentence = std::upper_bound(sentencePositions.begin(), sentencePositions.end(), places[i].position);
        const bool sentenceAfter = i + 1 < places.size() && sentence != sentencePositions.end() && *sentence <= places[i + 1].position;
        const auto phrase = std::upper_bound(phraseBreaks.begin(), phraseBreaks.end(), places[i].position);
        const bool phraseEnd = i + 1 < places.size() && phrase != phraseBreaks.end() && *phrase <= places[i + 1].position;
        Ending ending = EndingOf(gap, next);
        bool sentenceAfterHere = sentenceAfter;
        // The word as written up to its last full stop: the voice may count the stop in the
        // word ("Dr.") or leave it in the gap, and speak "p.m." as "p" with ".m." after it.
        std::string written = shown(places[i].position, wordEnd) + gap;
        while (!written.empty() && std::string_view(" \t\r\n").find(written.back()) != std::string_view::npos) written.pop_back();
        const bool stop = !written.empty() && written.back() == '.';
        if (stop) written.pop_back();
        const bool abbreviation = stop && AbbreviatingStop(written, next);
        if (abbreviation) {
            ending = Ending::None;
            sentenceAfterHere = false;
        }
        Word w{places[i].seconds, shown(starts[i], std::max(starts[i], starts[i + 1])), ending, sentenceAfterHere,
               phraseEnd, 0, 0};
        // A title stays on the line of the name it stands before.
        w.keepWithNext = abbreviation && IsTitle(written);
        const std::string line = OneLine(w.shown);
        w.columns = Columns(line);
        w.space = !line.empty() && std::string_view(" \t\r\n").find(w.shown.back()) != std::string_view::npos ? 1 : 0;
        if (w.columns > columns && columns > 0) {
            // Wider than a line (a long URL, a run of letters): cut into pieces of a line's
            // width, timed in proportion between this word and the next.
            const double end = i + 1 < places.size() ? places[i + 1].seconds : audioSeconds;
            std::vector<std::string> pieces(1);
            std::size_t width = 0;
            for (std::size_t at = 0; at < line.size();) {
                std::size_t n = 1;
                const std::size_t c = IsWide(sp::Utf8CodePointAt(line, at, &n)) ? 2 : 1;
                if (width + c > columns) {
                    pieces.emplace_back();
                    width = 0;
                }
                pieces.back().append(line, at, n);
                width += c;
                at += n;
            }
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                Word piece = w;
                piece.start = w.start + (std::max(end, w.start) - w.start) * static_cast<double>(k) / static_cast<double>(pieces.size());
                piece.shown = pieces[k] + (k + 1 == pieces.size() && w.space ? " " : "");
                piece.columns = Columns(pieces[k]);
                piece.space = k + 1 == pieces.size() ? w.space : 0;
                if (k + 1 < pieces.size()) {
                    piece.ending = Ending::None;
                    piece.sentenceAfter = piece.phraseEnd = false;
                }
                words.push_back(std::move(piece));
            }
            continue;
        }
        words.push_back(std::move(w));
    }

    std::vector<Cue> cues;
    std::vector<Word> sentence;
    const auto flush = [&] {
        for (const auto& line : Lines(sentence, columns)) {
            Cue cue;
            cue.start = line.front().start;
            std::string joined;
            for (const Word& w : line) {
                joined += w.shown;
                cue.words.push_back({w.start, w.shown});
            }
            cue.text = OneLine(joined);
            if (!cue.text.empty()) cues.push_back(std::move(cue));
        }
        sentence.clear();
    };
    for (const Word& w : words) {
        sentence.push_back(w);
        if (w.ending == Ending::Sentence || w.sentenceAfter) flush();
    }
    flush();
    for (std::size_t i = 0; i < cues.size(); ++i) {
        cues[i].end = std::max(cues[i].start, i + 1 < cues.size() ? cues[i + 1].start : audioSeconds);
        // Word texts on their own line too: no line breaks, no ends of white space trimmed away
        // between words (the space after an English word stays).
        for (CueWord& w : cues[i].words) {
            std::string one;
            for (char c : w.text) one += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
            w.text = sp::WithoutControls(one);
        }
    }
    return cues;
}

}  // namespace lexavo::tts
