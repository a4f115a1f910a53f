// A text front end turns plain text into what the engine reads: runs of text, each read by
// the voice itself or by the engine's English voice.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/text/mapped_text.h"

namespace lexavo::sp {

struct ReadingRun {
    enum class Reader {
        Voice,    // the voice's own language: "yin2 hang2 。" for the Mandarin voice
        English,  // Latin words inside Chinese text: "iPhone", "GitHub Copilot"
        Letters,  // an acronym, read letter by letter in English: "CPU"
        Mandarin,  // Chinese inside a voice that cannot say it, read by the Mandarin voice: "ni2 hao3"
    };
    Reader reader = Reader::Voice;
    // UTF-8, with the bytes of the front end's input each part was read from.
    MappedText text;

    // Runs are alike when they are read alike, wherever their parts came from.
    bool operator==(const ReadingRun& o) const { return reader == o.reader && text.Text() == o.text.Text(); }
};

// A phrase break in a run the voice reads ("wo3 men5 | zai4 jia1"), a word of its own: a
// pause shorter than a comma's, as the IPA writes a minor group's end.
inline constexpr std::string_view kPhraseBreak = "|";
// Whether a phrase break stands at byte `i` of a run's text: the mark, as a word of its own.
inline bool IsPhraseBreakAt(std::string_view text, std::size_t i) {
    return text.substr(i, kPhraseBreak.size()) == kPhraseBreak && (i == 0 || text[i - 1] == ' ') &&
           (i + kPhraseBreak.size() == text.size() || text[i + kPhraseBreak.size()] == ' ');
}

// A voice's way from plain text to the runs its engine reads.
struct TextFrontEnd {
    std::vector<ReadingRun> (*read)(std::string_view utf8) = nullptr;
    // Whether the user's toned pinyin readings apply (the Mandarin voices'); other voices take
    // only the pronunciation lists' replacement texts.
    bool readsPinyin = false;

    explicit operator bool() const { return read != nullptr; }
    std::vector<ReadingRun> operator()(std::string_view utf8) const { return read(utf8); }
};

// The front end a voice token names ("mandarin", "cantonese"); none for another name.
TextFrontEnd FrontEndNamed(std::string_view name);
// The front end of a voice: the one it names; else, where its engine can hand Chinese to its
// Mandarin voice, the one that does (ReadChineseInMandarin); else none.
TextFrontEnd FrontEndFor(std::string_view frontEnd, bool engineHandsChineseToMandarin);
// For a voice that cannot say Chinese: each stretch of Chinese characters (with the marks
// among them) as the Mandarin voice reads it, a Mandarin run; the rest as it is, the voice's.
std::vector<ReadingRun> ReadChineseInMandarin(std::string_view utf8);

// The runs as one line, separated by spaces.
std::string JoinRuns(const std::vector<ReadingRun>& runs);
class Pronunciations;

// One piece of plain text on its way to an engine: the user's pronunciations (when given;
// toned pinyin ones where the front end reads pinyin) and then the front end, each run mapped
// back to the piece's bytes. Without a front end, the pronounced piece as one run of the
// voice's own; nothing when neither changes the piece (the engine reads it as it stands).
// Every reading of a text, spoken or printed, goes through here.
std::optional<std::vector<ReadingRun>> PreparePiece(std::string_view piece, TextFrontEnd frontEnd,
                                                    const Pronunciations* pronunciations);

// What an engine reads for plain text: each piece as the engine cuts it (see text_pieces.h)
// prepared as above, the pieces' runs joined into one line.
std::string EngineReading(TextFrontEnd frontEnd, std::string_view utf8, const Pronunciations* pronunciations = nullptr);

// Where the engine pauses between phrases in `utf8` (see kPhraseBreak): byte offsets, each at
// the start of the word after the break, ascending. Read piece by piece as the engine reads.
std::vector<std::size_t> PhraseBreakPositions(TextFrontEnd frontEnd, std::string_view utf8);

}  // namespace lexavo::sp
