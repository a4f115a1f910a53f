// The typed speaker the tools use, over the real platform with the fake engine's voice (each
// word a tone): voices and their names, places as byte ranges of the caller's own text, a
// render's listener and a stop.
#include "tts/speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_servers.h"
#include "tests/support/wav_file.h"
#include "tts/reading.h"

namespace lexavo::tts {
namespace {

constexpr const char* kToneVoice =
    "@ = Tone (Fake)\n804 = 音调（假）\n409 = Tone (Fake)\n[Attributes]\nEngine = fake\nVoice = tone\nLanguage = 409\n";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SpeakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_.File("voices"));
        dir_.Write("voices/01-tone.voice", kToneVoice);
        dir_.Write("voices/02_Other-Tone.voice", std::string(kToneVoice).replace(0, 15, "@ = Other"));
        settings_.emplace(sp::PlatformSettings{"", dir_.File("voices"), ""});
        lang_.emplace("LANG", "zh_CN.UTF-8");
        all_.emplace("LC_ALL", nullptr);
        messages_.emplace("LC_MESSAGES", nullptr);
    }

    test::TempDir dir_;
    std::optional<test::ScopedPlatformSettings> settings_;
    std::optional<test::ScopedEnv> lang_, all_, messages_;
};

// A correction is checked as a list's line, appended to the program's list on a line of its
// own, never through a link, and the list is read from then on.
TEST(SpeakerReadings, ACorrectionIsCheckedAndAppendedToTheProgramsList) {
    test::TempDir dir;
    test::ScopedPlatformSettings settings(sp::PlatformSettings{"", "", LEXAVO_BIN_DIR "/data/mandarin.dict"});
    EXPECT_EQ(PronunciationFault("曾", "zēng"), std::nullopt);
    EXPECT_EQ(PronunciationFault("km", "公里"), std::nullopt);
    EXPECT_NE(PronunciationFault("仇", "qiu"), std::nullopt);
    EXPECT_NE(PronunciationFault("仇", ""), std::nullopt);
    EXPECT_NE(PronunciationFault("仇", "qiu2\nx\tqiu2"), std::nullopt) << "one line, one entry";
    EXPECT_EQ(AddPronunciation(dir.Path(), "仇", "qiu"), sp::E_INVALIDARG);
    dir.Write("pronunciations.txt", "单\tshan4");  // its last line unended
    EXPECT_EQ(AddPronunciation(dir.Path(), "曾", "zēng"), sp::S_OK);
    EXPECT_EQ(ReadAll(dir.File("pronunciations.txt")), "单\tshan4\n曾\tzēng\n");
    EXPECT_EQ(MandarinReading("曾和单"), "zeng1 he2 shan4");
    test::TempDir elsewhere;
    std::filesystem::remove(dir.File("pronunciations.txt"));
    std::filesystem::create_symlink(elsewhere.File("target.txt"), dir.File("pronunciations.txt"));
    EXPECT_TRUE(sp::FAILED(AddPronunciation(dir.Path(), "解", "xie4")));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.File("target.txt")));
}

TEST(SpeakerNames, TheShortNameIsTheFileNameLessItsOrder) {
    EXPECT_EQ(ShortVoiceName(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\01-mandarin-male"), "mandarin-male");
    EXPECT_EQ(ShortVoiceName(u"x\\10_English-Flite"), "english-flite");
    EXPECT_EQ(ShortVoiceName(u"x\\2024"), "2024");  // digits alone are the name
    EXPECT_EQ(ShortVoiceName(u"x\\my-voice"), "my-voice");
}

TEST_F(SpeakerTest, ListsEachVoiceByItsShortNameAndDescriptionsAndSelectsIt) {
    Speaker speaker;
    ASSERT_TRUE(speaker.Ready()) << speaker.Reason();
    const auto voices = speaker.Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].shortName, "tone");
    EXPECT_EQ(voices[0].description, "音调（假）") << "the interface language's";
    EXPECT_EQ(voices[0].descriptions, (std::vector<std::string>{"Tone (Fake)", "Tone (Fake)", "音调（假）"}));
    EXPECT_EQ(voices[1].shortName, "other-tone");
    for (const auto& voice : voices) EXPECT_TRUE(speaker.SelectVoice(voice.description)) << voice.description;
    EXPECT_FALSE(speaker.SelectVoice("no such voice"));
    EXPECT_TRUE(speaker.SetRate(10));
    EXPECT_FALSE(speaker.SetRate(11));
}

// Every place leads back to the bytes of the text as the caller wrote them, whatever they
// were: two-byte, three-byte and four-byte characters, and bytes that are not UTF-8.
TEST_F(SpeakerTest, ARenderingPlacesWordsAndSentencesInTheCallersBytes) {
    Speaker speaker;
    ASSERT_TRUE(speaker.Ready()) << speaker.Reason();
    const std::string text = "Hello w\xC3\xB6rld. \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80 a\xFF" "b.";
    const std::vector<std::string> words = {"Hello", "w\xC3\xB6rld", "\xE4\xBD\xA0\xE5\xA5\xBD", "\xF0\x9F\x98\x80", "a\xFF" "b"};
    std::optional<Rendering> rendering;
    FileRenderOptions options;
    options.companionPath = dir_.File("places.txt");
    options.companionContent = [&](const Rendering& r) {
        rendering = r;
        return std::string("places");
    };
    const std::string audio = dir_.File("tones.wav");
    ASSERT_EQ(speaker.RenderToFile(text, TextKind::Plain, audio, options), sp::S_OK);
    ASSERT_TRUE(rendering);
    ASSERT_EQ(rendering->words.size(), words.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t at = text.find(words[i], from);
        EXPECT_EQ(rendering->words[i].position, at) << words[i];
        EXPECT_EQ(rendering->words[i].length, words[i].size()) << words[i];
        if (i > 0) {
            EXPECT_GT(rendering->words[i].seconds, rendering->words[i - 1].seconds);
        }
        from = at + words[i].size();
    }
    ASSERT_EQ(rendering->sentences.size(), 2u);
    EXPECT_EQ(rendering->sentences[0].position, 0u);
    EXPECT_EQ(rendering->sentences[1].position, text.find("\xE4\xBD\xA0"));
    const auto wav = test::ReadWav(audio);
    ASSERT_TRUE(wav.valid) << wav.error;
    EXPECT_NEAR(rendering->audioSeconds, static_cast<double>(wav.samples.size()) / wav.sampleRate, 0.01);
    EXPECT_EQ(ReadAll(dir_.File("places.txt")), "places");

    // Markup is placed in the markup's own bytes.
    rendering.reset();
    const std::string markup = "<speak>\xE4\xBD\xA0 <break time=\"100ms\"/>x</speak>";
    ASSERT_EQ(speaker.RenderToFile(markup, TextKind::Markup, audio, options), sp::S_OK);
    ASSERT_TRUE(rendering);
    ASSERT_FALSE(rendering->words.empty());
    EXPECT_EQ(rendering->words.front().position, markup.find("\xE4\xBD\xA0"));
    EXPECT_EQ(rendering->words.front().length, 3u);
}

// A failed render says why and leaves no file; what is beside it is not written either.
TEST_F(SpeakerTest, AFailedRenderSaysWhyAndWritesNothing) {
    Speaker speaker;
    ASSERT_TRUE(speaker.Ready()) << speaker.Reason();
    FileRenderOptions options;
    options.companionPath = dir_.File("beside.txt");
    options.companionContent = [](const Rendering&) { return std::string("x"); };
    EXPECT_EQ(speaker.RenderToFile("<speak>cut", TextKind::Markup, dir_.File("a.wav"), options),
              sp::ToHresult(sp::Status::MalformedMarkup));
    EXPECT_EQ(speaker.RenderToFile("x", TextKind::Plain, dir_.File("no/a.wav"), options), sp::ToHresult(sp::Status::PathNotFound));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("a.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("beside.txt")));
}

// Speaking aloud reports each word in the caller's bytes and how far it is; a stop from the
// listener ends the speaking long before its audio would have.
TEST_F(SpeakerTest, SpeakingAloudReportsWordsAndProgressAndAStopEndsIt) {
    ASSERT_TRUE(test::SharedPulse().Ready()) << test::SharedPulse().Error();
    Speaker speaker;
    ASSERT_TRUE(speaker.Ready()) << speaker.Reason();
    std::string text;
    for (int i = 0; i < 80; ++i) text += "w\xC3\xB6rd ";  // 20 s of tones
    struct Listener final : SpeakerListener {
        Speaker* speaker;
        std::vector<SpokenPlace> words, sentences;
        std::vector<SpeakProgress> progress;
        void OnWord(const SpokenPlace& w) override { words.push_back(w); }
        void OnSentence(const SpokenPlace& s) override { sentences.push_back(s); }
        void OnProgress(const SpeakProgress& p) override {
            progress.push_back(p);
            if (progress.size() == 3) speaker->Stop();
        }
    } listener;
    listener.speaker = &speaker;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(sp::SUCCEEDED(speaker.Speak(text, TextKind::Plain, &listener)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the stop ended it";
    ASSERT_FALSE(listener.words.empty());
    for (std::size_t i = 0; i < listener.words.size(); ++i) {
        EXPECT_EQ(listener.words[i].position, 7 * i);
        EXPECT_EQ(listener.words[i].length, 5u);
    }
    ASSERT_FALSE(listener.sentences.empty());
    EXPECT_EQ(listener.sentences[0].position, 0u);
    ASSERT_GE(listener.progress.size(), 3u);
    EXPECT_EQ(listener.progress[0].textBytes, text.size());
    EXPECT_LE(listener.progress[2].bytesDone, text.size());
}

// A render given up from its listener stops and fails, and the file it would have replaced
// stays as it was; the speaker renders again afterwards.
TEST(SpeakerCancel, AFileRenderGivenUpStopsAndLeavesTheTargetAsItWas) {
    // In this process, and on render workers as the program renders.
    for (const char* worker : {"", LEXAVO_BIN_DIR "/lexavo-render-worker"}) {
        SCOPED_TRACE(*worker ? "on render workers" : "in process");
        test::TempDir dir;
        test::ScopedPlatformSettings settings(
            sp::PlatformSettings{"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict", worker});
        Speaker speaker;
        ASSERT_TRUE(speaker.Ready()) << speaker.Reason();
        std::string text;
        for (int i = 0; i < 300; ++i) text += "今天天气很好，我们去公园散步，看见很多人在放风筝。";  // about half an hour
        const std::string target = dir.Write("book.wav", "old");
        struct Listener final : SpeakerListener {
            Speaker* speaker;
            std::vector<SpeakProgress> progress;
            void OnProgress(const SpeakProgress& p) override {
                progress.push_back(p);
                if (progress.size() == 2) speaker->CancelFileRender();
            }
        } listener;
        listener.speaker = &speaker;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(sp::FAILED(speaker.RenderToFile(text, TextKind::Plain, target, {}, &listener)));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(20)) << "the whole text was rendered";
        EXPECT_EQ(ReadAll(target), "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "nothing left beside it";
        ASSERT_GE(listener.progress.size(), 2u);
        EXPECT_LT(listener.progress[1].bytesDone, text.size());
        EXPECT_EQ(speaker.RenderToFile("你好。", TextKind::Plain, target), sp::S_OK);
        EXPECT_NE(ReadAll(target), "old");
    }
}

}  // namespace
}  // namespace lexavo::tts
