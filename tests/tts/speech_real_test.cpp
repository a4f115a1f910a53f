// The speech object on the real platform: eSpeak NG, the shipped voices, wave files and a
// private PulseAudio daemon.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/speech/core/settings.h"
#include "platform/speech/core/thread_poster.h"
#include "platform/speech/voice/voice_tokens.h"
#include "tts/host.h"
#include "tts/speech_state.h"
#include "tests/support/scoped_state.h"
#include "tests/support/test_servers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_file.h"

namespace lexavo::tts {
namespace {

// Gives a fixed window handle, the one the relay test later expects to receive its messages.
struct TestWindow final : sp::WindowObject {
    sp::HWND Handle() const override { return reinterpret_cast<sp::HWND>(0x5151); }
};
TestWindow g_window;

// Answers only two host requests: an allocation of p1 bytes through malloc, and a window lookup,
// which finds g_window only for the same pair the tests pass as their EventTarget. Every other
// request gets 0.
std::intptr_t TestHost(std::int32_t code, std::intptr_t p1, std::intptr_t p2) {
    if (code == host::kAllocate) return reinterpret_cast<std::intptr_t>(std::malloc(static_cast<std::size_t>(p1)));
    if (code == host::kFindWindow && p1 == 0x52010001 && p2 == 0x16010007) return reinterpret_cast<std::intptr_t>(&g_window);
    return 0;
}

// Copies each voice name, taking a null entry as an empty string. It then frees every string and
// the list with std::free, so the caller owns what GetVoiceNames returns.
std::vector<std::string> Names(ETextToSpeech* o) {
    std::vector<std::string> out;
    VoiceList* list = GetVoiceNames(o);
    for (int i = 0; i < list->count; ++i) {
        out.push_back(list->items[i] ? list->items[i] : "");
        std::free(list->items[i]);
    }
    std::free(list);
    return out;
}

// The engine voice the object speaks with now.
std::string CurrentEngineVoice(ETextToSpeech* o) {
    // A failed GetVoice gives an empty string, so a wrong expectation shows up as a mismatch with
    // "" rather than a crash.
    sp::ComPtr<sp::ISpObjectToken> token;
    if (sp::FAILED(VoiceOf(o)->GetVoice(token.Put()))) return "";
    // Joins the token's voice and variant with "+", e.g. "cmn-latn-pinyin" and "lexavo-male" give
    // "cmn-latn-pinyin+lexavo-male".
    return token.As<sp::IVoiceTokenData>(sp::IID_IVoiceTokenData)->Data().Attributes().voice + "+" +
           token.As<sp::IVoiceTokenData>(sp::IID_IVoiceTokenData)->Data().Attributes().variant;
}

class SpeechReal : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test first if the shared PulseAudio daemon is not up, and prints its error.
        ASSERT_TRUE(test::SharedPulse().Ready()) << test::SharedPulse().Error();
        // Registers TestHost before any object is constructed, so later allocations and window
        // lookups go through it.
        SpeechLibraryNotify(host::kLibraryStart, reinterpret_cast<std::intptr_t>(&TestHost), 0);
        // Points the platform at the voices and Mandarin dictionary built under LEXAVO_BIN_DIR.
        settings_.emplace(sp::PlatformSettings{"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict"});
        lang_.emplace("LANG", "zh_CN.UTF-8");  // tests change it; the guard puts back the one before
        // Unsetting LC_ALL and LC_MESSAGES leaves LANG alone to decide the language, since either
        // of them would override it.
        all_.emplace("LC_ALL", nullptr);
        messages_.emplace("LC_MESSAGES", nullptr);
    }
    // Also runs after tests that already destroyed the object themselves, when its state is
    // already null.
    void TearDown() override { Destruct(&object); }

    std::optional<test::ScopedPlatformSettings> settings_;
    std::optional<test::ScopedEnv> lang_, all_, messages_;
    // Starts with no state; each test calls Construct itself.
    ETextToSpeech object{nullptr, 0};
    test::TempDir dir;
};

// Builds a fresh object for each locale, so the start-up choice is checked under both.
TEST_F(SpeechReal, EveryListedVoiceCanBeSelectedByItsTextInEitherLanguage) {
    for (const char* locale : {"zh_CN.UTF-8", "en_US.UTF-8"}) {
        ::setenv("LANG", locale, 1);
        Construct(&object);
        ASSERT_TRUE(IsInitialized(&object));
        // The start-up preference is the first Mandarin voice.
        EXPECT_EQ(CurrentEngineVoice(&object), "cmn-latn-pinyin+lexavo-male") << locale;
        const auto names = Names(&object);
        // One name per token in the voices folder, none hidden and none duplicated.
        ASSERT_EQ(names.size(), sp::LoadVoiceTokens(LEXAVO_BIN_DIR "/voices").size());
        for (const auto& name : names) EXPECT_TRUE(SelectVoice(&object, name.c_str())) << locale << ": " << name;
        // The second listed name is expected to be the female Mandarin variant.
        EXPECT_TRUE(SelectVoice(&object, names[1].c_str()));
        EXPECT_EQ(CurrentEngineVoice(&object), "cmn-latn-pinyin+lexavo-female");
        // An unknown name fails and leaves the voice that was chosen before.
        EXPECT_FALSE(SelectVoice(&object, "no such voice"));
        EXPECT_EQ(CurrentEngineVoice(&object), "cmn-latn-pinyin+lexavo-female");
        Destruct(&object);
    }
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    Construct(&object);
    // LANG changes without a new object, yet the names come back in the new language, so they
    // follow LANG each time they are read.
    EXPECT_NE(Names(&object)[0].find("中文"), std::string::npos);
    ::setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_NE(Names(&object)[0].find("Chinese"), std::string::npos);
}

TEST_F(SpeechReal, SpeakingIntoAFileGivesAValidSpokenWaveAndTheOutputComesBack) {
    Construct(&object);
    // The existing 1000-byte file under an upper-case, non-ASCII name checks that speaking
    // replaces a file already there.
    const std::string path = dir.File("2021年10月25日13时46分53秒.WAV");
    dir.Write("2021年10月25日13时46分53秒.WAV", std::string(1000, 'x'));
    ASSERT_TRUE(SpeakToFile(&object, 0, "今天天气很好，我们去公园散步。", path.c_str()));
    const auto wav = test::ReadWav(path);
    ASSERT_TRUE(wav.valid) << wav.error;
    EXPECT_GT(test::VoicedSeconds(wav.samples, wav.sampleRate), 1.5);
    sp::ComPtr<sp::ISpStreamFormat> output;
    // Once the file is written, the output is no longer a file stream.
    ASSERT_EQ(VoiceOf(&object)->GetOutputStream(output.Put()), sp::S_OK);
    EXPECT_FALSE(output.As<sp::ISpStream>(sp::IID_ISpStream)) << "the voice speaks to its audio output again";

    // Mode 3 leaves an empty but valid file; a failed speak leaves the file before it as it
    // was, and nothing else.
    ASSERT_TRUE(SpeakToFile(&object, 3, "ignored", path.c_str()));
    EXPECT_TRUE(test::ReadWav(path).valid);
    EXPECT_TRUE(test::ReadWav(path).samples.empty());
    EXPECT_FALSE(SpeakToFile(&object, 2, "<speak>broken", path.c_str()));
    EXPECT_EQ(LastResult(&object), sp::ToHresult(sp::Status::MalformedMarkup));
    EXPECT_FALSE(SpeakToFile(&object, 1, dir.File("missing.txt").c_str(), path.c_str()));
    EXPECT_EQ(LastResult(&object), sp::ToHresult(sp::Status::FileNotFound));
    EXPECT_TRUE(test::ReadWav(path).valid);
    EXPECT_TRUE(test::ReadWav(path).samples.empty());
    // Exactly one entry, the wave file: the failed speaks left no extra files in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    EXPECT_FALSE(SpeakToFile(&object, 0, "x", dir.File("no/folder.wav").c_str()));
    EXPECT_EQ(LastResult(&object), sp::ToHresult(sp::Status::PathNotFound));
    // A missing folder is not created on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

TEST_F(SpeechReal, ARelayedEventPairReachesTheTargetWindow) {
    std::vector<std::pair<sp::HWND, sp::WPARAM>> received;
    // Records the window and wParam of each speech event message; other messages are ignored.
    test::ScopedMessageSender sender([&](sp::HWND w, sp::UINT msg, sp::WPARAM wp, sp::LPARAM) -> sp::LRESULT {
        if (msg == kSpeechEventMessage) received.emplace_back(w, wp);
        return 0;
    });
    auto queue = std::make_shared<sp::MessageQueue>();
    // Posted events wait in this queue until RunPending runs them on the test thread.
    test::ScopedThreadPoster poster(queue);
    Construct(&object);
    // Mode 3 with no text sets the event target that the following speak reports to.
    ASSERT_TRUE(Speak(&object, 3, nullptr, std::nullopt, EventTarget{0x52010001, 0x16010007}));
    ASSERT_TRUE(SpeakToFile(&object, 0, "你好", dir.File("e.wav").c_str()));
    // Drains the queue until a pass runs nothing.
    while (queue->RunPending() > 0) {}
    const auto handle = reinterpret_cast<sp::HWND>(0x5151);
    // Exactly two events, 1 then 2, both reaching TestWindow's handle.
    EXPECT_EQ(received, (std::vector<std::pair<sp::HWND, sp::WPARAM>>{{handle, 1}, {handle, 2}}));
    Destruct(&object);
}

// An object destroyed while it speaks takes its notifications with it: those already posted
// reach no window. (Under the sanitizers this also shows no use of freed memory.)
TEST_F(SpeechReal, AnObjectDestroyedWhileSpeakingSendsNothingAfterwards) {
    int sent = 0;
    test::ScopedMessageSender sender([&](sp::HWND, sp::UINT msg, sp::WPARAM, sp::LPARAM) -> sp::LRESULT {
        if (msg == kSpeechEventMessage) ++sent;
        return 0;
    });
    auto queue = std::make_shared<sp::MessageQueue>();
    test::ScopedThreadPoster poster(queue);
    std::string text;
    // Fifty copies of the sentence keep speech running until the object is destroyed.
    for (int i = 0; i < 50; ++i) text += "今天天气很好，我们去公园散步。";
    for (int i = 0; i < 20; ++i) {
        Construct(&object);
        ASSERT_TRUE(Speak(&object, 0, text.c_str(), std::nullopt, EventTarget{0x52010001, 0x16010007}));
        // Odd rounds wait 30 ms, so destruction comes both at once and in mid-speech.
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Destruct(&object);
        // Destruct clears the state pointer.
        EXPECT_EQ(object.state, nullptr);
        queue->RunPending();  // notifications of a destroyed object reach nothing
        // Checked every round, so any late notification is caught in the round that caused it.
        EXPECT_EQ(sent, 0) << "round " << i;
    }
}

}  // namespace
}  // namespace lexavo::tts
