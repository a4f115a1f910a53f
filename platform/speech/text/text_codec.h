// Conversions between the system's byte texts (UTF-8) and the platform's wide texts (UTF-16).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lexavo::sp {

// Invalid byte sequences become U+FFFD, one for each maximal invalid subpart.
std::u16string Utf8ToUtf16(std::string_view bytes);
// Lone surrogates become "?".
std::string Utf16ToUtf8(std::u16string_view wide);
// The same text with invalid byte sequences as U+FFFD, exactly as Utf8ToUtf16 takes them,
// without the wide copy.
std::string WellFormedUtf8(std::string_view bytes);

// Exact conversions, for names of files: nothing where a text is not well formed, instead of
// a replacement that would name another file.
std::optional<std::u16string> Utf8ToUtf16Exact(std::string_view bytes);
std::optional<std::string> Utf16ToUtf8Exact(std::u16string_view wide);

// The code points of well-formed UTF-8; nothing when it is not.
std::optional<std::u32string> Utf8ToCodePoints(std::string_view bytes);

// The code point at byte `i` of well-formed UTF-8 and its length in bytes; a stray byte is
// taken as one code point of its own value, so that scanning always moves on.
char32_t Utf8CodePointAt(std::string_view bytes, std::size_t i, std::size_t* length);
// Characters (code points) in UTF-8 text: what engines count places in.
std::size_t Utf8CharacterCount(std::string_view utf8);
// Appends the UTF-8 of a code point (at most 0x10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// Untrusted text made safe to show on a terminal: each C0 or C1 control character and DEL
// (which could move the cursor, set the title, write the clipboard) and each bidirectional
// control (which could show the text in another order) becomes "?".
std::string WithoutControls(std::string_view utf8);
// Whether `utf8` holds such a character.
bool HasControls(std::string_view utf8);

// ASCII letters lower-cased, every other unit kept: for names matched without regard to case
// (voice names, attribute keys, markup element names, category ids).
std::string AsciiLower(std::string_view text);
std::u16string AsciiLower(std::u16string_view text);

// Places counted in UTF-16 units of Utf8ToUtf16(utf8), as the platform's voice counts its
// text, taken back to byte offsets of `utf8` itself: each ill-formed sequence is the one unit
// it became. Asked in ascending order, each place costs only the bytes it moves on; an earlier
// one starts again from the beginning. A place past the end is the end; one inside a
// surrogate pair, its character's start.
class Utf16Places {
public:
    explicit Utf16Places(std::string_view utf8) : text_(utf8) {}
    std::size_t ByteOf(std::size_t unit);

private:
    std::string_view text_;
    std::size_t unit_ = 0, byte_ = 0;
};

// Never splits a UTF-8 sequence: how many bytes of `bytes` start characters before `limit`.
std::size_t Utf8CharBoundary(std::string_view bytes, std::size_t limit);

}  // namespace lexavo::sp
