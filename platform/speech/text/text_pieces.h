// Cuts plain text into pieces that an engine renders one at a time, so that the engine is
// free between them. Cuts fall after a sentence's end where one comes in time, else after a
// clause mark; with neither, the piece runs on to the next mark or space (up to eight times
// its size), so a cut never splits a word or a number. The pieces joined give the text back.
// (An engine reads a cut at a comma as a sentence's end, so commas are the second choice.)
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace lexavo::sp {

// The pieces engines render plain text in: about 30 and 100 Chinese characters.
inline constexpr std::size_t kFirstPieceBytes = 90;
inline constexpr std::size_t kPieceBytes = 300;

// Whether the ASCII mark at byte `at` stands for its full-width mark: it follows a Chinese
// character, or stands between a character that is not Latin and a Chinese one ("你好.世界",
// "。.你好"), spaces and tabs around it skipped. The Chinese front end reads it as the
// full-width mark, and pieces are cut at it as at that mark, so both pause alike.
bool StandsForChineseMark(std::string_view text, std::size_t at);

// The first piece ends early, at its first sentence's end (it is heard while it is rendered,
// so it should be short), within `firstMaxBytes`; the others hold up to `maxBytes`, never
// splitting a UTF-8 sequence. ASCII marks cut only before white space, so "3.14" and "1,000" stay whole.
std::vector<std::string_view> CutIntoPieces(std::string_view utf8, std::size_t firstMaxBytes, std::size_t maxBytes);

// The same cut, one piece at a time, so that the first piece is rendered before the rest of
// a long text is read.
class PieceCutter {
public:
    PieceCutter(std::string_view utf8, std::size_t firstMaxBytes, std::size_t maxBytes);
    // The next piece; empty once the text is done.
    std::string_view Next();

private:
    std::string_view rest_;
    std::size_t firstMaxBytes_, maxBytes_;
    bool first_ = true;
};

}  // namespace lexavo::sp
