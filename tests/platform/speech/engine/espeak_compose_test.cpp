// What eSpeak NG is given to read for the front end's runs, and the rate's speed factor.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/speech/engine/espeak/espeak_engine.h"

namespace lexavo::sp {
namespace {

ReadingRun MakeRun(ReadingRun::Reader reader, const std::string& text, std::size_t from) {
    ReadingRun run;
    run.reader = reader;
    run.text.Append(text, from, from + text.size());
    return run;
}

TEST(ComposeEspeakRuns, OneRunOfTheVoiceIsReadAsItIsAndMixedRunsAsVoices) {
    VoiceAttributes voice;
    voice.voice = "cmn-latn-pinyin";
    voice.variant = "f2";
    const auto alone = ComposeEspeakRuns({MakeRun(ReadingRun::Reader::Voice, "ni3 hao3", 0)}, voice);
    EXPECT_FALSE(alone.markup);
    EXPECT_EQ(alone.text.Text(), "ni3 hao3");

    const auto mixed = ComposeEspeakRuns({MakeRun(ReadingRun::Reader::Voice, "yong4 ", 0), MakeRun(ReadingRun::Reader::Letters, "CPU", 3)}, voice);
    EXPECT_TRUE(mixed.markup);
    EXPECT_EQ(mixed.text.Text(),
              "<speak><voice name=\"cmn-latn-pinyin+f2\">yong4 </voice><voice name=\"en-us+f2\">"
              "<say-as interpret-as=\"characters\">CPU</say-as></voice></speak>");
}

// The library pauses and starts a sentence neither at marks handed to a voice of their own
// nor where the voice changes after an English sentence: marks after English words stay in
// the English element, and what follows an English sentence is a sentence element.
TEST(ComposeEspeakRuns, EnglishSentencesKeepTheirMarksAndTheNextVoiceStartsASentence) {
    VoiceAttributes voice;
    voice.voice = "cmn-latn-pinyin";
    using R = ReadingRun::Reader;
    const auto made = ComposeEspeakRuns({MakeRun(R::English, "Hello world", 0), MakeRun(R::Voice, ". ", 11),
                                         MakeRun(R::English, "Bye", 13), MakeRun(R::Voice, ". ran2 hou4 。", 16),
                                         MakeRun(R::English, "OK", 30), MakeRun(R::Voice, ", hao3", 32)},
                                        voice);
    EXPECT_EQ(made.text.Text(),
              "<speak><voice name=\"en-us\">Hello world. Bye. </voice>"
              "<s><voice name=\"cmn-latn-pinyin\">ran2 hou4 。</voice></s>"
              "<voice name=\"en-us\">OK, </voice><voice name=\"cmn-latn-pinyin\">hao3</voice></speak>");
    // The marks moved into the English element still lead back to their own bytes.
    const std::size_t stop = made.text.Text().find("Bye.") + 3;
    EXPECT_EQ(made.text.SourceOf(stop, stop + 1), (SourceSpan{16, 17}));
    const std::size_t ran = made.text.Text().find("ran2");
    EXPECT_EQ(made.text.SourceOf(ran, ran + 4).begin, 18u);
}

// Marks that mean something in markup are escaped, and each escape leads back to the one
// byte it stands for.
TEST(ComposeEspeakRuns, MarkupCharactersAreEscapedAndMapBackToTheirByte) {
    VoiceAttributes voice;
    voice.voice = "cmn-latn-pinyin";
    const auto made = ComposeEspeakRuns({MakeRun(ReadingRun::Reader::Voice, "a ", 0), MakeRun(ReadingRun::Reader::English, "R&D <x> \"q\"", 10)}, voice);
    const std::string& text = made.text.Text();
    EXPECT_NE(text.find(">R&amp;D &lt;x&gt; &quot;q&quot;<"), std::string::npos) << text;
    const std::size_t amp = text.find("&amp;");
    EXPECT_EQ(made.text.SourceOf(amp, amp + 5), (SourceSpan{11, 12})) << "&amp; is the & at byte 11";
    const std::size_t lt = text.find("&lt;");
    EXPECT_EQ(made.text.SourceOf(lt, lt + 4), (SourceSpan{14, 15}));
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
