/*
 * Checks ValidateMarkup, which returns S_OK or the HRESULT of a Status. Malformed text gives
 * MalformedMarkup. Content that reaches beyond the text, or passes its bounds, gives
 * MarkupRefused. An optional VoiceNameCheck decides which voice names pass. An optional
 * MarkupFault receives the line, the column and the parser's reason.
 */
#include "platform/speech/text/markup.h"

#include <gtest/gtest.h>

#include <string>

namespace lexavo::sp {
namespace {

// Converted once through ToHresult so that every case compares whole HRESULTs.
const HRESULT kMalformed = ToHresult(Status::MalformedMarkup);

TEST(Markup, AcceptsDocumentsAndFragments) {
    // The empty string and text with no root element pass, as well as full documents with an XML
    // declaration.
    const char* good[] = {
        "plain words",
        "",
        "<speak>你好<break time=\"500ms\"/>世界</speak>",
        "前 <emphasis>重点</emphasis> 后",
        "<?xml version=\"1.0\"?><speak version=\"1.0\">hi</speak>",
        "a &amp; b",
    };
    for (const char* text : good) EXPECT_EQ(ValidateMarkup(text), S_OK) << text;
}

TEST(Markup, RefusesMalformedMarkup) {
    // The last case has two top-level elements after a declaration, which a fragment without one
    // would not be judged by.
    const char* bad[] = {
        "<speak>unclosed",
        "<speak>crossed <emphasis></speak></emphasis>",
        "a & b",
        "<a attr=noquotes/>",
        "</speak>",
        "<?xml version=\"1.0\"?><a></a><b></b>",
    };
    for (const char* text : bad) EXPECT_EQ(ValidateMarkup(text), kMalformed) << text;
}

// A person is told where: the line and the column in characters of their own text, not of
// the root a fragment is checked in.
TEST(Markup, AFaultIsPlacedByLineAndColumn) {
    const struct {
        const char* text;
        std::size_t line, column;
        const char* reason;
    } cases[] = {
        {"<speak>\n  <emphasis>你好</speak>", 2, 17, "mismatched tag"},
        {"你好 & 世界", 1, 5, "not well-formed (invalid token)"},
        {"你好<b>世界", 1, 8, "mismatched tag"},
        {"<speak>\n\n<audio src=\"x.wav\"/></speak>", 3, 1, ""},
    };
    // The checks on fault assume ValidateMarkup fills it whenever the result is not S_OK.
    for (const auto& c : cases) {
        MarkupFault fault;
        EXPECT_NE(ValidateMarkup(c.text, {}, &fault), S_OK) << c.text;
        EXPECT_EQ(fault.line, c.line) << c.text;
        EXPECT_EQ(fault.column, c.column) << c.text;
        // Columns count characters, not bytes. In 你好<b>世界 (15 bytes), the fault is placed at
        // column 8, one past the seventh character. A refused element carries an empty reason but
        // still a place.
        EXPECT_EQ(fault.reason, c.reason) << c.text;
    }
}

TEST(Markup, EntityExpansionIsBoundedAndExternalEntitiesAreNotLoaded) {
    // Entity a is 30 characters. Each of b to k holds ten references to the one before, so &k;
    // would expand to 30 × 10^10 characters.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    char prev = 'a';
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) laughs += std::string("&") + prev + ";";
        laughs += "\">";
        prev = c;
    }
    laughs += "]><s>&k;</s>";
    // Runaway expansion counts as malformed, not refused.
    EXPECT_EQ(ValidateMarkup(laughs), kMalformed);

    // An external entity is refused outright, with MarkupRefused rather than MalformedMarkup.
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><s>&x;</s>";
    // Refused, never read.
    EXPECT_EQ(ValidateMarkup(external), ToHresult(Status::MarkupRefused));
}

// Markup from anywhere: nothing in it may reach a file, a process or the engine's buffers.
TEST(Markup, RefusesMarkupThatReachesOutsideTheText) {
    const HRESULT kRefused = ToHresult(Status::MarkupRefused);
    // Only these two names count as voices the engine knows, so "xx" and a variant that carries a
    // path both fail.
    const VoiceNameCheck knows = [](std::string_view name) { return name == "en" || name == "en+f2"; };
    std::string flood = "<speak><prosody";
    // 50000 attributes on one element, and then nesting one level past kMaxElementDepth, each
    // exceed a bound.
    for (int i = 0; i < 50000; ++i) flood += " a" + std::to_string(i) + "=\"1\"";
    flood += ">x</prosody></speak>";
    std::string deep;
    for (int i = 0; i < kMaxElementDepth + 1; ++i) deep += "<emphasis>";
    deep += "x";
    for (int i = 0; i < kMaxElementDepth + 1; ++i) deep += "</emphasis>";
    std::string breaks = "<speak>";
    // 61 breaks of 10s make 610s. This sits against the accepted case of 599.5s plus 500ms,
    // exactly ten minutes in all.
    for (int i = 0; i < 61; ++i) breaks += "a<break time=\"10s\"/>";
    breaks += "</speak>";
    const struct {
        const char* name;
        std::string markup;
        HRESULT expected;
    } cases[] = {
        {"audio", "<speak>hi<audio src=\"/etc/passwd\"/></speak>", kRefused},
        {"audio with a shell", "<speak><audio src=\"y$(touch INJECTED)\">alt</audio></speak>", kRefused},
        {"audio in a namespace", "<speak xmlns:s=\"x\"><s:audio/></speak>", kRefused},
        {"lexicon", "<speak><lexicon uri=\"file:///etc/passwd\"/>x</speak>", kRefused},
        {"xml:base", "<speak xml:base=\"/etc/\">x</speak>", kRefused},
        {"src anywhere", "<speak><mark name=\"a\" src=\"/etc/passwd\"/></speak>", kRefused},
        {"voice variant as a path", "<speak><voice name=\"en+../../../../etc/passwd\">x</voice></speak>", kRefused},
        {"unknown voice", "<speak><voice name=\"xx\">x</voice></speak>", kRefused},
        {"language tag as a path", "<speak xml:lang=\"../../etc/passwd\">x</speak>", kRefused},
        {"attribute flood", flood, kRefused},
        {"nesting too deep", deep, kRefused},
        {"known voice", "<speak><voice name=\"en\">x</voice><voice name=\"en+f2\">y</voice></speak>", S_OK},
        {"voice by gender", "<speak><voice gender=\"female\" variant=\"2\">x</voice></speak>", S_OK},
        {"language tag", "<speak xml:lang=\"zh-CN\">你好</speak>", S_OK},
        {"ordinary elements", "<speak><s>a</s><prosody rate=\"slow\">b</prosody><break time=\"1s\"/></speak>", S_OK},
        {"a break of a thousand years", "<speak>a<break time=\"99999999999999999999ms\"/>b</speak>", kRefused},
        {"breaks adding up past ten minutes", breaks, kRefused},
        {"a break that is no time", "<speak>a<break time=\"soon\"/>b</speak>", kRefused},
        {"a long break, and short ones", "<speak>a<break time=\"10m\"/></speak>", kRefused},
        {"ten minutes of breaks in all", "<speak>a<break time=\"599.5s\"/>b<break time=\"500ms\"/>c</speak>", S_OK},
        {"a break by strength", "<speak>a<break strength=\"x-strong\"/>b<break time=\" 1.5s \"/></speak>", S_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidateMarkup(c.markup, knows), c.expected) << c.name;
    // Without an engine to ask, voice names pass; everything else is still refused.
    EXPECT_EQ(ValidateMarkup("<speak><voice name=\"xx\">x</voice></speak>"), S_OK);
    // Audio is refused even with no voice check given, so that callback only affects voice names.
    EXPECT_EQ(ValidateMarkup("<speak><audio src=\"a.wav\"/></speak>"), kRefused);
}

}  // namespace
}  // namespace lexavo::sp
