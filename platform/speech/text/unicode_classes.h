// Classes of characters that the text steps share, each decided in one place.
#pragma once

#include <string_view>

namespace lexavo::sp {

// A Chinese character: the CJK ideograph blocks, their extensions and compatibility forms,
// and 〇 (U+3007), the ideographic zero, read líng like 零.
constexpr bool IsHan(char32_t c) {
    return c == 0x3007 || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// A letter of a script other than Latin, which a voice made for English cannot say: Greek,
// Cyrillic, Hebrew, Arabic, the Indic scripts, Thai, kana, Hangul and Chinese characters.
constexpr bool IsNonLatinLetter(char32_t c) {
    return (c >= 0x0370 && c <= 0x052F) || (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0900 && c <= 0x0E7F) ||
           (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF) || IsHan(c);
}

// Chinese text: Chinese characters, CJK punctuation and full-width forms.
// A character shown two columns wide (East Asian wide and fullwidth forms, emoji): what a
// subtitle line or a page's line is measured in.
constexpr bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

constexpr bool IsChineseText(char32_t c) { return IsHan(c) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF); }

// A control character that must not reach a terminal: C0 (but tab and line feed, when asked),
// DEL and C1.
constexpr bool IsControl(char32_t c, bool keepTabAndNewline = false) {
    if (keepTabAndNewline && (c == '\t' || c == '\n')) return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A character that reorders the text around it on display (U+202E makes "gpj.exe" of
// "exe.jpg"): the bidirectional embeddings, overrides, isolates and marks.
constexpr bool IsBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// ASCII letters and digits, as Latin words and numbers are cut.
constexpr bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiAlnum(char32_t c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

// White space between words, the ideographic and the no-break space included.
constexpr bool IsTextSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0xA0; }

// The full-width marks that end a Chinese sentence, and those that end a clause in it.
inline constexpr std::u32string_view kChineseSentenceEnds = U"。！？…";
inline constexpr std::u32string_view kChineseClauseEnds = U"，；：、";
// Their ASCII forms; "." ends a sentence only before white space or at the end.
inline constexpr std::u32string_view kAsciiSentenceEnds = U".!?";
inline constexpr std::u32string_view kAsciiClauseEnds = U",;:";

constexpr bool IsIn(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

}  // namespace lexavo::sp
