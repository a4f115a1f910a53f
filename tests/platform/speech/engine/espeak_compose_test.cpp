// What eSpeak NG is given to read for the front end's runs, and the rate's speed factor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/speech/engine/espeak/espeak_engine.h"

namespace lexavo::sp {
namespace {

ReadingRun MakeRun(ReadingRun::Reader reader, const std::string& text, std::size_t from) {
    ReadingRun run;
    run.reader = reader;
    run.text.Append(text, from, from + text.size());
    return run;
}

// A stretch as "voice: text | pause".
std::vector<std::string> Stretches(const EngineText& made) {
    std::vector<std::string> out;
    for (const auto& s : made.stretches)
        out.push_back(s.voice + ": " + made.text.Text().substr(s.begin, s.end - s.begin) + " | " + std::to_string(s.pauseAfterMs));
    return out;
}

TEST(ComposeEspeakRuns, OneRunOfTheVoiceIsReadAsItIsAndMixedRunsInStretchesOfTheirVoices) {
    VoiceAttributes voice;
    voice.voice = "cmn-latn-pinyin";
    voice.variant = "f2";
    const auto alone = ComposeEspeakRuns({MakeRun(ReadingRun::Reader::Voice, "ni3 hao3", 0)}, voice);
    EXPECT_FALSE(alone.markup);
    EXPECT_TRUE(alone.stretches.empty());
    EXPECT_EQ(alone.text.Text(), "ni3 hao3");

    // No markup at all: an acronym is spelt with stops, which the English voice reads as letters.
    const auto mixed = ComposeEspeakRuns({MakeRun(ReadingRun::Reader::Voice, "yong4 ", 0), MakeRun(ReadingRun::Reader::Letters, "CPU", 3)}, voice);
    EXPECT_FALSE(mixed.markup);
    EXPECT_EQ(Stretches(mixed), (std::vector<std::string>{"cmn-latn-pinyin+f2: yong4  | 0", "en-us+f2: C.P.U. | 0"}));
    const std::size_t c = mixed.text.Text().find('C');
    EXPECT_EQ(mixed.text.SourceOf(c, c + 1), (SourceSpan{3, 6})) << "the spelling leads back to the acronym";
}

// Marks after English words stay with them: the English voice ends its sentence there and
// pauses, where marks handed to the next voice would be read with neither.
TEST(ComposeEspeakRuns, EnglishSentencesKeepTheirMarks) {
    VoiceAttributes voice;
    voice.voice = "cmn-latn-pinyin";
    using R = ReadingRun::Reader;
    const auto made = ComposeEspeakRuns({MakeRun(R::English, "Hello world", 0), MakeRun(R::Voice, ". ", 11),
                                         MakeRun(R::English, "Bye", 13), MakeRun(R::Voice, ". ran2 hou4 。", 16),
                                         MakeRun(R::English, "OK", 30), MakeRun(R::Voice, ", hao3", 32)},
                                        voice);
    EXPECT_EQ(Stretches(made), (std::vector<std::string>{"en-us: Hello world. Bye.  | 0", "cmn-latn-pinyin: ran2 hou4 。 | 0",
                                                         "en-us: OK,  | 0", "cmn-latn-pinyin: hao3 | 0"}));
    // The marks moved into the English stretch still lead back to their own bytes.
    const std::size_t stop = made.text.Text().find("Bye.") + 3;
    EXPECT_EQ(made.text.SourceOf(stop, stop + 1), (SourceSpan{16, 17}));
    const std::size_t ran = made.text.Text().find("ran2");
    EXPECT_EQ(made.text.SourceOf(ran, ran + 4).begin, 18u);
}

// A phrase break ends a stretch with a pause shorter than a comma's; the text is never markup,
// so marks that mean something in markup are read as they are, each from its own byte.
TEST(ComposeEspeakRuns, PhraseBreaksArePausesAndMarksStayAsWritten) {
    VoiceAttributes voice;
    voice.voice = "cmn-latn-pinyin";
    const auto phrases = ComposeEspeakRuns({MakeRun(ReadingRun::Reader::Voice, "jia1 li3 ren2 | chi1 fan4 | le5", 0)}, voice);
    EXPECT_EQ(Stretches(phrases), (std::vector<std::string>{"cmn-latn-pinyin: jia1 li3 ren2  | 120",
                                                            "cmn-latn-pinyin:  chi1 fan4  | 120", "cmn-latn-pinyin:  le5 | 0"}));
    const auto made = ComposeEspeakRuns({MakeRun(ReadingRun::Reader::Voice, "a ", 0), MakeRun(ReadingRun::Reader::English, "R&D <x> \"q\"", 10)}, voice);
    EXPECT_FALSE(made.markup);
    const std::string& text = made.text.Text();
    const std::size_t amp = text.find("R&D <x> \"q\"");
    ASSERT_NE(amp, std::string::npos) << text;
    EXPECT_EQ(made.text.SourceOf(amp + 1, amp + 2), (SourceSpan{11, 12})) << "the & is byte 11";
}

// 儿化 is said as one syllable ending in the engine's r: the syllable before the r is found,
// its coda n dropped; anything else is not 儿化.
TEST(ErhuaSyllable, IsTheSyllableBeforeTheR) {
    const struct {
        const char* word;
        const char* syllable;
    } cases[] = {
        {"na3r", "na3"},   {"hua1r", "hua1"}, {"wan2r", "wa2"},   {"dian3r", "dia3"}, {"men2r", "me2"},
        {"kong4r", "kong4"}, {"nü3r", "nü3"}, {"ge5r", "ge5"},
        {"er2", ""},       {"r", ""},         {"3r", ""},         {"wan2", ""},       {"Wan2r", ""},
        {"wan2rr", ""},    {"[[x]]2r", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErhuaSyllable(c.word), c.syllable) << c.word;
}

TEST(RateSpeedFactor, IsThreeToTheRateOverTen) {
    const struct {
        long rate;
        double factor;
    } cases[] = {{-10, 1.0 / 3}, {-5, 1 / std::sqrt(3.0)}, {0, 1}, {5, std::sqrt(3.0)}, {10, 3}};
    for (const auto& c : cases) EXPECT_NEAR(RateSpeedFactor(c.rate), c.factor, 1e-9) << c.rate;
    for (long r = -10; r < 10; ++r) EXPECT_LT(RateSpeedFactor(r), RateSpeedFactor(r + 1)) << "every step is faster";
}

}  // namespace
}  // namespace lexavo::sp
