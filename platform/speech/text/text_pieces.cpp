#include "platform/speech/text/text_pieces.h"

#include <algorithm>
#include <array>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

enum class Mark { None, Clause, Sentence };

bool IsLatinOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The mark that ends at byte `end` (exclusive) of `text`, if any.
Mark MarkBefore(std::string_view text, std::size_t end) {
    const std::string_view head = text.substr(0, end);
    if (!head.empty()) {
        const std::size_t last = Utf8CharBoundary(head, head.size() - 1);
        std::size_t n;
        const char32_t c = Utf8CodePointAt(head, last, &n);
        if (last + n == head.size()) {
            if (IsIn(kChineseSentenceEnds, c) || c == '\n') return Mark::Sentence;
            // A closing bracket or quote ends a clause as well.
            if (IsIn(kChineseClauseEnds, c) || c == U'）' || c == U'」') return Mark::Clause;
        }
    }
    // ASCII marks count only before white space (or at the end): "3.14", "1,000", "e.g.x";
    // next to Chinese they are the full-width marks the Chinese front end makes of them.
    if (end == 0) return Mark::None;
    const char c = text[end - 1];
    const bool spaceAfter = end == text.size() || text[end] == ' ' || text[end] == '\t' || text[end] == '\r';
    if (!spaceAfter && !StandsForChineseMark(text, end - 1)) return Mark::None;
    if (c == '.' || c == '!' || c == '?') return Mark::Sentence;
    if (c == ',' || c == ';' || c == ':') return Mark::Clause;
    return Mark::None;
}

bool IsWordByte(char c) {
    return IsLatinOrDigit(c) || c == '.' || c == ',' || c == ':' || c == '/' || c == '\'' || c == '-' || c == '%';
}

// Where a piece with no mark within `limit` ends: after the first mark past it, or at the
// text's end, within kStretch times the limit; else after the stretch's last space; else at
// its end, moved off a Latin word or number ("1,000,000", "3.14") that it would cut.
std::size_t CutBeyond(std::string_view text, std::size_t limit) {
    constexpr std::size_t kStretch = 8;
    const std::size_t cap = std::min(text.size(), limit * kStretch);
    std::size_t space = 0;
    for (std::size_t end = 1; end <= cap; ++end) {
        if (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
        if (end > limit && MarkBefore(text, end) != Mark::None) return end;
        if (text[end - 1] == ' ' || text[end - 1] == '\t') space = end;
    }
    if (cap == text.size()) return cap;
    if (space) return space;
    std::size_t cut = Utf8CharBoundary(text, cap);
    while (cut > 0 && IsWordByte(text[cut - 1]) && IsWordByte(text[cut])) --cut;
    if (cut > 0) return cut;
    // One word or number fills the stretch: the piece ends where it does.
    cut = Utf8CharBoundary(text, cap);
    while (cut < text.size() && IsWordByte(text[cut - 1]) && IsWordByte(text[cut])) ++cut;
    return cut;
}

}  // namespace

bool StandsForChineseMark(std::string_view text, std::size_t at) {
    std::size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    if (before > 0) {
        std::size_t start = before - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t n;
        if (IsChineseText(Utf8CodePointAt(text, start, &n))) return true;
        if (IsLatinOrDigit(text[before - 1])) return false;
    }
    std::size_t after = at + 1;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
    std::size_t n;
    return after < text.size() && IsChineseText(Utf8CodePointAt(text, after, &n));
}

PieceCutter::PieceCutter(std::string_view text, std::size_t firstMaxBytes, std::size_t maxBytes)
    : rest_(text), firstMaxBytes_(firstMaxBytes), maxBytes_(maxBytes) {}

std::string_view PieceCutter::Next() {
    std::string_view text = rest_;
    if (text.empty()) return {};
    const bool first = first_;
    first_ = false;
    const std::size_t limit = first ? firstMaxBytes_ : maxBytes_;
    if (text.size() <= limit && !first) {
        rest_ = {};
        return text;
    }
    std::size_t sentence = 0, clause = 0;
    const std::size_t scan = text.size() < limit ? text.size() : limit;
    for (std::size_t end = 1; end <= scan; ++end) {
        if ((static_cast<unsigned char>(end < text.size() ? text[end] : 0) & 0xC0) == 0x80) continue;
        const Mark m = MarkBefore(text, end);
        if (m == Mark::Sentence) sentence = end;
        if (m == Mark::Clause) clause = end;
        // The first piece is heard as it renders: it stops at its first sentence's end.
        if (first && sentence) break;
    }
    // A piece ends only where the text pauses: never inside a word or a number.
    std::size_t cut = sentence                  ? sentence
                      : text.size() <= limit    ? text.size()
                      : clause                  ? clause
                                                : CutBeyond(text, limit);
    if (cut == 0) {  // a limit smaller than one character: that character alone
        cut = 1;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    }
    rest_.remove_prefix(cut);
    return text.substr(0, cut);
}

std::vector<std::string_view> CutIntoPieces(std::string_view text, std::size_t firstMaxBytes, std::size_t maxBytes) {
    std::vector<std::string_view> pieces;
    PieceCutter cutter(text, firstMaxBytes, maxBytes);
    for (std::string_view piece = cutter.Next(); !piece.empty(); piece = cutter.Next()) pieces.push_back(piece);
    return pieces;
}

}  // namespace lexavo::sp
