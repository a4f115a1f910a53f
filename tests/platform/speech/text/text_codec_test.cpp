#include "platform/speech/text/text_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lexavo::sp {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u16string wide;
};

TEST(TextCodec, Utf8ToUtf16ReplacesInvalidSequences) {
    const Utf8Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"chinese", "中文", u"中文"},
        {"four byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated at end", "a\xE4\xB8", u"a\uFFFD"},
        {"truncated before ascii", "\xE4\xB8z", u"\uFFFDz"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.wide) << c.name;
}

TEST(TextCodec, Utf16ToUtf8TurnsLoneSurrogatesIntoQuestionMarks) {
    EXPECT_EQ(Utf16ToUtf8(u"中文 ok"), "中文 ok");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(Utf16ToUtf8(lone), "a?b?");
}

TEST(TextCodec, ControlCharactersAreShownNotSent) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain 中文", "plain 中文"},
        {"\x1b]0;title\x07", "?]0;title?"},
        {"a\u009b31mb", "a?31mb"},    // C1 CSI, two bytes in UTF-8
        {"a\u009d0;x", "a?0;x"},      // C1 OSC
        {"tab\tand\x7f", "tab?and?"},
        {"\u00a0no break", "\u00a0no break"},  // just past C1
        {"\xc2", "\xc2"},                // a stray lead byte is no control
        {"voice \u202Egpj.exe", "voice ?gpj.exe"},  // right-to-left override
        {"a\u2066b\u2069c\u200Fd", "a?b?c?d"},     // isolates and a mark
        {"\u2060join", "\u2060join"},                 // a word joiner reorders nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutControls(c.text), c.shown) << c.text;
        EXPECT_EQ(HasControls(c.text), std::string(c.text) != c.shown) << c.text;
    }
}

TEST(TextCodec, CharBoundaryNeverSplitsASequence) {
    const std::string text = "a中b";  // 'a', three bytes, 'b'
    EXPECT_EQ(Utf8CharBoundary(text, 0), 0u);
    EXPECT_EQ(Utf8CharBoundary(text, 1), 1u);
    EXPECT_EQ(Utf8CharBoundary(text, 2), 1u);
    EXPECT_EQ(Utf8CharBoundary(text, 3), 1u);
    EXPECT_EQ(Utf8CharBoundary(text, 4), 4u);
    EXPECT_EQ(Utf8CharBoundary(text, 99), text.size());
}

}  // namespace
}  // namespace lexavo::sp

namespace lexavo::sp {
namespace {

// Text files are made well formed without a wide copy: the same text as the way through UTF-16.
TEST(TextCodec, WellFormedUtf8ReplacesExactlyWhatTheWideConversionReplaces) {
    const std::string cases[] = {
        "",  "plain", "中文😀", "\xEF\xBB\xBF" "bom kept here",
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xE4\xB8",          // cut short at the end
        "\xE4\xB8x\x80\xFF", // cut short, a stray continuation, a byte never used
        "a\xF0\x9F\x98" "b", std::string("nul\0inside", 10),
    };
    for (const auto& text : cases) {
        EXPECT_EQ(WellFormedUtf8(text), Utf16ToUtf8(Utf8ToUtf16(text))) << ::testing::PrintToString(text);
        EXPECT_TRUE(Utf8ToUtf16Exact(WellFormedUtf8(text)).has_value());
    }
    EXPECT_EQ(WellFormedUtf8("\xE4\xB8x"), "\xEF\xBF\xBDx") << "one U+FFFD for the cut-short sequence";
}

// The voice places words in units of the wide copy; each place leads back to the bytes that
// made it, ill-formed ones included, in any order asked.
TEST(TextCodec, Utf16PlacesLeadBackToTheBytesTheWideCopyCameFrom) {
    const std::string cases[] = {
        "plain", "中文😀好", "\xC0\xAF" "a", "\xED\xA0\x80中", "\xE4\xB8x\x80\xFF", "a\xF0\x9F\x98" "b😀",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const std::u16string wide = Utf8ToUtf16(text);
        std::vector<std::size_t> starts;  // the unit where each character starts, and the end
        for (std::size_t u = 0; u <= wide.size(); ++u)
            if (u == wide.size() || wide[u] < 0xDC00 || wide[u] > 0xDFFF) starts.push_back(u);
        Utf16Places places(text);
        for (const std::size_t u : starts) {
            const std::size_t byte = places.ByteOf(u);
            EXPECT_EQ(Utf8ToUtf16(text.substr(0, byte)).size(), u) << "unit " << u;
        }
        EXPECT_EQ(places.ByteOf(0), 0u) << "an earlier place after a later one";
        EXPECT_EQ(places.ByteOf(wide.size() + 5), text.size()) << "past the end";
    }
    Utf16Places emoji("a😀b");
    EXPECT_EQ(emoji.ByteOf(2), 1u) << "inside a surrogate pair: the character's start";
    EXPECT_EQ(emoji.ByteOf(3), 5u);
}

}  // namespace
}  // namespace lexavo::sp
