/*
 * Converts between UTF-8 bytes and UTF-16 units or code points, repairing or refusing ill-formed
 * input. DecodeStep is the one strict decoder. Utf8ToUtf16, WellFormedUtf8 and Utf16Places all go
 * through it, so they agree on where a U+FFFD replaces bytes and how many units it costs. The
 * exact conversions round-trip through the repairing ones and refuse any text that changes on the
 * way. Utf8CodePointAt reads only lead and continuation bits and always advances; the
 * control-character filters scan with it.
 */
#include "platform/speech/text/text_codec.h"

#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Above U+FFFF the code point less 0x10000 splits into a high and a low ten bits: U+1F600 gives
// 0xF600, so 0xD83D then 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes the character at byte `i` of `in` (i < size): its code point, U+FFFD for a maximal
// invalid subpart; returns the byte after it.
std::size_t DecodeStep(std::string_view in, std::size_t i, char32_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    const unsigned char b = s[i];
    if (b < 0x80) {
        *out = b;
        return i + 1;
    }
    int need;
    char32_t cp;
    // lo and hi narrow the second byte where the lead byte alone would allow overlong forms,
    // surrogates or values above U+10FFFF. E0 needs A0..BF, ED needs 80..9F, F0 needs 90..BF, and
    // F4 needs 80..8F.
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) { need = 1; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) {
        need = 2; cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3; cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        *out = kReplacement;
        // C0, C1, F5..FF and a stray continuation byte are each one replacement on their own.
        return i + 1;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        const unsigned char lower = k == 0 ? lo : 0x80, upper = k == 0 ? hi : 0xBF;
        // The bytes read so far form one invalid subpart, and the byte that broke the sequence is
        // decoded afresh on the next step. So E2 82 41 gives U+FFFD then 'A'. ED A0 gives two
        // replacements: A0 is outside ED's range, and then it stands alone.
        if (j >= n || s[j] < lower || s[j] > upper) {
            *out = kReplacement;
            return j;  // the maximal invalid subpart is dropped as one
        }
        cp = (cp << 6) | (s[j] & 0x3F);
    }
    *out = cp;
    return j;
}

// Decodes UTF-8, handing each code point to `emit`, and U+FFFD for each maximal invalid
// subpart.
template <class Emit>
void DecodeUtf8(std::string_view in, Emit emit) {
    char32_t cp;
    for (std::size_t i = 0; i < in.size();) {
        i = DecodeStep(in, i, &cp);
        emit(cp);
    }
}

}  // namespace

std::size_t Utf8CharacterCount(std::string_view utf8) {
    std::size_t n = 0;
    // Continuation bytes are not counted, so "a我" counts 2 from 4 bytes.
    for (const unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string Utf8ToUtf16(std::string_view in) {
    std::u16string out;
    // Each code point or replacement takes at least as many bytes as the units it yields, so
    // in.size() units always suffice.
    out.reserve(in.size());
    DecodeUtf8(in, [&out](char32_t cp) { AppendUtf16(out, cp); });
    return out;
}

std::string WellFormedUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    DecodeUtf8(in, [&out](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

std::optional<std::u32string> Utf8ToCodePoints(std::string_view bytes) {
    const auto wide = Utf8ToUtf16Exact(bytes);
    if (!wide) return std::nullopt;
    std::u32string out;
    out.reserve(wide->size());
    for (std::size_t i = 0; i < wide->size(); ++i) {
        const char16_t u = (*wide)[i];
        // The input has already round-tripped exactly, so a high surrogate here is always followed
        // by its low one.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide->size())  // well formed: a pair
            out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + ((*wide)[++i] - 0xDC00));
        else
            out.push_back(u);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
    std::string out;
    // A single unit yields at most 3 bytes, and a pair yields 4 bytes from 2 units.
    out.reserve(in.size() * 3);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (in[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back('?');
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

// Ill-formed input never converts back to itself: each fault became U+FFFD or "?".
std::optional<std::u16string> Utf8ToUtf16Exact(std::string_view bytes) {
    std::u16string wide = Utf8ToUtf16(bytes);
    // A replaced subpart comes back as U+FFFD's bytes, which differ from the invalid ones, so the
    // texts are equal only for well-formed input. A real U+FFFD in the input passes.
    if (Utf16ToUtf8(wide) != bytes) return std::nullopt;
    return wide;
}

std::optional<std::string> Utf16ToUtf8Exact(std::u16string_view wide) {
    std::string bytes = Utf16ToUtf8(wide);
    // A lone surrogate comes back as "?", never as itself.
    if (Utf8ToUtf16(bytes) != wide) return std::nullopt;
    return bytes;
}

std::size_t Utf8CharBoundary(std::string_view bytes, std::size_t limit) {
    if (limit >= bytes.size()) return bytes.size();
    while (limit > 0 && (static_cast<unsigned char>(bytes[limit]) & 0xC0) == 0x80) --limit;
    return limit;
}

char32_t Utf8CodePointAt(std::string_view bytes, std::size_t i, std::size_t* length) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The lead byte's top bits give the length; a stray continuation byte (80..BF) counts as one.
    std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end is read as its lead byte alone, so scanning still advances.
    if (i + n > bytes.size()) n = 1;
    // 0x7F >> n keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t cp = n == 1 ? b : (b & (0x7F >> n));
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    *length = n;
    return cp;
}

namespace {
// The length of the control character at `i` (1 for C0 and DEL, 2 for C1, 2 or 3 for a
// bidirectional control in UTF-8), or 0.
std::size_t ControlAt(std::string_view s, std::size_t i) {
    // HasControls tests every byte offset; skipping continuation bytes keeps it from reading a
    // character from its middle.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) return 0;  // inside a character
    std::size_t n;
    const char32_t c = Utf8CodePointAt(s, i, &n);
    return IsControl(c) || IsBidiControl(c) ? n : 0;
}
}  // namespace

std::string WithoutControls(std::string_view utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // Each control becomes a single "?" whatever its length. Other bytes are copied one by
        // one, so multi-byte characters pass unchanged.
        if (const std::size_t n = ControlAt(utf8, i)) {
            shown += '?';
            i += n;
        } else {
            shown += utf8[i++];
        }
    }
    return shown;
}

bool HasControls(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (ControlAt(utf8, i)) return true;
    return false;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::u16string AsciiLower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

std::size_t Utf16Places::ByteOf(std::size_t unit) {
    // The cursor only moves forward, so an earlier place starts again from the beginning.
    if (unit < unit_) unit_ = byte_ = 0;
    char32_t cp;
    while (unit_ < unit && byte_ < text_.size()) {
        const std::size_t next = DecodeStep(text_, byte_, &cp);
        // Units are counted as Utf8ToUtf16 emits them: 2 above U+FFFF, and 1 for anything else, a
        // replacement included.
        const std::size_t units = cp > 0xFFFF ? 2 : 1;
        // In "a😀b", units 1 and 2 both give byte 1, and unit 3 gives byte 5.
        if (unit_ + units > unit) break;  // inside a surrogate pair: the character's start
        unit_ += units;
        byte_ = next;
    }
    return byte_;
}

}  // namespace lexavo::sp
