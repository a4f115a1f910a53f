// The voice on the real engine, played through a real PulseAudio daemon whose null sink's
// monitor is recorded.
#include <gtest/gtest.h>

#include <thread>

#include "platform/speech/voice/register_classes.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/voice/voice.h"
#include "tests/support/pulse_server.h"
#include "tests/support/scoped_state.h"
#include "tests/support/test_servers.h"
#include "tests/support/wav_file.h"

namespace lexavo::sp {
namespace {

using namespace std::chrono_literals;

// The sentence appears twice, so an asynchronous utterance is still playing when the tests below
// purge it or freeze the server after a few hundred milliseconds.
constexpr const char16_t* kText = u"今天天气很好，我们去公园散步。今天天气很好，我们去公园散步。";

class AudioVoice : public ::testing::Test {
protected:
    // The steps run in a fixed order: the shared server must be ready before anything connects,
    // and CoInitialize must come before CoCreateInstance. The recorder must be flowing before any
    // test starts, so that RecentRms reads live monitor data from the start.
    void SetUp() override {
        ASSERT_TRUE(Server().Ready()) << Server().Error();
        RegisterPlatformClasses();
        CoInitialize(nullptr);
        SetPlatformSettings(PlatformSettings{"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict"});
        ASSERT_EQ(CoCreateInstance(CLSID_SpVoice, nullptr, 7, IID_ISpVoice, reinterpret_cast<void**>(voice_.Put())), S_OK);
        recorder_ = std::make_unique<test::MonitorRecorder>(Server().ServerAddress());
        ASSERT_TRUE(recorder_->Ready());
        ASSERT_TRUE(recorder_->WaitUntilFlowing());
    }
    // Undoes SetUp in reverse: the voice is released before the settings are cleared and before
    // CoUninitialize runs.
    void TearDown() override {
        voice_.Reset();
        recorder_.reset();
        SetPlatformSettings(std::nullopt);
        CoUninitialize();
    }

    // Waits until the last 50 ms recorded are louder than `rms`, up to `limit`.
    bool WaitForSound(double rms, std::chrono::milliseconds limit) {
        // The deadline is fixed once, and the loop polls every 5 ms; a limit of 3 s gives at most
        // about 600 reads of the last 50 ms.
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (recorder_->RecentRms(50) > rms) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Every fixture test uses one process-wide server; a test that freezes a server builds its own
    // instead.
    static test::PulseServer& Server() { return test::SharedPulse(); }
    ComPtr<ISpVoice> voice_;
    std::unique_ptr<test::MonitorRecorder> recorder_;
};

TEST_F(AudioVoice, SpeakingIsHeardAndAsyncSpeakReturnsWhileItPlays) {
    ASSERT_EQ(voice_->Speak(kText, SPF_ASYNC, nullptr), S_OK);
    // S_FALSE from a zero wait means the utterance is still running, so the asynchronous Speak
    // returned before playback ended.
    EXPECT_EQ(voice_->WaitUntilDone(0), S_FALSE);
    EXPECT_TRUE(WaitForSound(300, 3s)) << "no signal at the sound server";
    ASSERT_EQ(voice_->WaitUntilDone(30000), S_OK);
}

TEST_F(AudioVoice, PurgeSilencesTheOutput) {
    ASSERT_EQ(voice_->Speak(kText, SPF_ASYNC, nullptr), S_OK);
    ASSERT_TRUE(WaitForSound(300, 3s));
    // Null text with SPF_PURGEBEFORESPEAK only drops what is queued or playing, and the zero wait
    // just after must already report done.
    ASSERT_EQ(voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr), S_OK);
    EXPECT_EQ(voice_->WaitUntilDone(0), S_OK);
    // Gives the sound that was already buffered time to drain before the last 200 ms are measured.
    std::this_thread::sleep_for(400ms);
    EXPECT_LT(recorder_->RecentRms(200), 30) << "still sounding after the purge";
    // And the voice speaks again afterwards.
    ASSERT_EQ(voice_->Speak(u"你好", SPF_ASYNC, nullptr), S_OK);
    EXPECT_TRUE(WaitForSound(300, 3s));
    // The result is ignored; this only lets the utterance end before TearDown releases the voice.
    voice_->WaitUntilDone(10000);
}

TEST_F(AudioVoice, SynchronousSpeakReturnsWhenPlayedOut) {
    ASSERT_EQ(voice_->Speak(u"你好", 0, nullptr), S_OK);
    EXPECT_EQ(voice_->WaitUntilDone(0), S_OK);
    // A synchronous Speak returns only after playback, so the recording taken so far must already
    // hold more than 0.3 s of voiced sound.
    EXPECT_GT(test::VoicedSeconds(recorder_->Samples(), test::MonitorRecorder::kRate), 0.3);
}

TEST(AudioUnavailable, SpeakingWithoutASoundServerFailsCleanly) {
    // Points the PulseAudio client at a socket that does not exist, so opening audio fails.
    test::ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/socket");
    RegisterPlatformClasses();
    test::ScopedCom com;
    test::ScopedPlatformSettings settings({"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict"});
    ComPtr<ISpVoice> voice;
    ASSERT_EQ(CoCreateInstance(CLSID_SpVoice, nullptr, 7, IID_ISpVoice, reinterpret_cast<void**>(voice.Put())), S_OK);
    // A synchronous Speak reports the audio failure directly. An asynchronous one is accepted, and
    // its wait still ends with S_OK.
    EXPECT_EQ(voice->Speak(u"你好", 0, nullptr), ToHresult(Status::AudioUnavailable));
    EXPECT_EQ(voice->Speak(u"你好", SPF_ASYNC, nullptr), S_OK);
    EXPECT_EQ(voice->WaitUntilDone(10000), S_OK);
}

// A sound server that stops answering (here stopped with SIGSTOP): Stop and the voice's end
// return within seconds, an utterance ends as an output failure, and once the server answers
// again the voice speaks again.
TEST(StuckSoundServer, NothingWaitsForAServerThatDoesNotAnswer) {
    // Freezing this server cannot stall the shared one that the fixture tests use.
    test::PulseServer server;  // a server of this test's own: it is stopped below
    ASSERT_TRUE(server.Ready()) << server.Error();
    RegisterPlatformClasses();
    test::ScopedCom com;
    test::ScopedPlatformSettings settings({"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict"});
    ComPtr<ISpVoice> voice;
    ASSERT_EQ(CoCreateInstance(CLSID_SpVoice, nullptr, 7, IID_ISpVoice, reinterpret_cast<void**>(voice.Put())), S_OK);
    const auto elapsed = [](auto start) { return std::chrono::steady_clock::now() - start; };
    constexpr auto kPrompt = 10s;  // a hang shows as the whole test's time-out; this names it

    ASSERT_EQ(voice->Speak(kText, SPF_ASYNC, nullptr), S_OK);
    // Lets playback start so that a stream is open when the server freezes.
    std::this_thread::sleep_for(300ms);
    server.Freeze();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr), S_OK);
    EXPECT_LT(elapsed(start), kPrompt) << "Stop waited for the server";

    start = std::chrono::steady_clock::now();
    ASSERT_EQ(voice->Speak(u"你好", SPF_ASYNC, nullptr), S_OK);
    // The wait itself succeeds; the timeout shows only in the status read below.
    EXPECT_EQ(voice->WaitUntilDone(30000), S_OK) << "the utterance waited for the server";
    EXPECT_LT(elapsed(start), kPrompt);
    SPVOICESTATUS status{};
    ASSERT_EQ(voice->GetStatus(&status, nullptr), S_OK);
    EXPECT_EQ(status.hrLastResult, ToHresult(Status::AudioTimedOut));
    EXPECT_EQ(status.dwRunningState, static_cast<DWORD>(SPRS_DONE));

    server.Thaw();
    // After the thaw, a synchronous Speak plays through, so the earlier timeout left the voice
    // usable.
    EXPECT_EQ(voice->Speak(u"你好", 0, nullptr), S_OK) << "the voice speaks again";

    ASSERT_EQ(voice->Speak(kText, SPF_ASYNC, nullptr), S_OK);
    std::this_thread::sleep_for(300ms);
    server.Freeze();
    start = std::chrono::steady_clock::now();
    // Releasing the voice while the server is frozen in the middle of an utterance must still
    // return within kPrompt.
    voice.Reset();
    EXPECT_LT(elapsed(start), kPrompt) << "the voice's end waited for the server";
    // Resumes the server so that it can be shut down when it leaves scope.
    server.Thaw();
}

}  // namespace
}  // namespace lexavo::sp
