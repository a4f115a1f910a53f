// One behaviour suite that every engine passes, through the voice as a caller meets it:
// speaking into a file, word and sentence events in order and in the caller's text, the
// rate, and a stop. Run against every engine of the table: eSpeak NG, Flite and the fake one.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/speech/core/settings.h"
#include "platform/speech/engine/engine.h"
#include "platform/speech/engine/render_pipeline.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/voice/register_classes.h"
#include "platform/speech/voice/voice.h"
#include "platform/speech/voice/voice_tokens.h"
#include "tests/support/file_output.h"
#include "tests/support/frozen_output.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_file.h"

namespace lexavo::sp {
namespace {

// The words expected from kText's word events carry no punctuation, while the sentence events keep
// it.
constexpr const char* kText = "Hello world. This is a test.";
const std::vector<std::string> kWords = {"Hello", "world", "This", "is", "a", "test"};

// Every engine of the table, each speaking a voice it always has.
std::string VoiceFileOf(const EngineKind& engine) {
    // Builds the text of a voice file: a "@ = name" line, then an [Attributes] section naming the
    // engine and its voice. For the engine named "flite" this gives "@ = flite" and "Engine =
    // flite".
    return std::string("@ = ") + engine.name + "\n[Attributes]\nEngine = " + engine.name + "\nVoice = " + engine.anyVoice + "\n";
}

class EngineBehaviour : public ::testing::TestWithParam<EngineKind> {
protected:
    // Classes are registered and COM started before the voice is created. The voice file is parsed
    // from text with the id "suite" instead of being found on disk. Interest in every event lets
    // GetEvents return word, sentence and stream events.
    void SetUp() override {
        RegisterPlatformClasses();
        CoInitialize(nullptr);
        SetPlatformSettings(PlatformSettings{"", dir_.Path(), ""});  // no voice files: the suite names its voice
        ASSERT_EQ(CreateSpVoice(GetParam().create(), IID_ISpVoice, reinterpret_cast<void**>(voice_.Put())), S_OK);
        ComPtr<ISpObjectToken> token;
        ASSERT_EQ(CreateVoiceToken(ParseVoiceToken(VoiceFileOf(GetParam()), u"suite"), token.Put()), S_OK);
        ASSERT_EQ(voice_->SetVoice(token.Get()), S_OK);
        ASSERT_EQ(voice_->SetInterest(SPFEI_ALL_EVENTS, SPFEI_ALL_EVENTS), S_OK);
    }
    // Teardown runs in reverse order: the voice is released before the settings are cleared and
    // COM is shut down.
    void TearDown() override {
        voice_.Reset();
        SetPlatformSettings(std::nullopt);
        CoUninitialize();
    }

    // Makes a file stream in the voice's format the output for `speak`, then puts the voice's
    // own output back; the file as written.
    test::WavFile IntoFile(const std::function<void()>& speak) {
        const std::string path = dir_.File("out.wav");
        {
            // The bound stream lives only in this block, so it is closed before the WAV file is
            // read back.
            auto stream = test::BindFileOutput(voice_.Get(), path);
            speak();
            voice_->WaitUntilDone(INFINITE);
            // The voice's own output is restored before the file stream is closed, so later tests
            // see the engine's output again.
            voice_->SetOutput(nullptr, TRUE);
            EXPECT_EQ(stream->Close(), S_OK);
        }
        return test::ReadWav(path);
    }
    test::WavFile Say(const std::string& text) {
        return IntoFile([&] { EXPECT_EQ(voice_->Speak(Utf8ToUtf16(text).c_str(), 0, nullptr), S_OK); });
    }

    test::TempDir dir_;
    ComPtr<ISpVoice> voice_;
};

// The file must use the sample rate of the voice's own output and hold more than 0.8 s of voiced
// audio.
TEST_P(EngineBehaviour, SpeaksIntoAFileInItsOwnFormat) {
    const auto wav = Say(kText);
    ASSERT_TRUE(wav.valid) << wav.error;
    // IntoFile has already restored the voice's own output, so this format is the engine's.
    ComPtr<ISpStreamFormat> out;
    ASSERT_EQ(voice_->GetOutputStream(out.Put()), S_OK);
    GUID id;
    WAVEFORMATEX* wfx = nullptr;
    ASSERT_EQ(out->GetFormat(&id, &wfx), S_OK);
    EXPECT_EQ(wav.sampleRate, wfx->nSamplesPerSec) << "the voice's output follows its engine";
    CoTaskMemFree(wfx);
    EXPECT_GT(test::VoicedSeconds(wav.samples, wav.sampleRate), 0.8);
}

// Each boundary event's lParam and wParam are an offset and length in UTF-16 units of the caller's
// text. The slice they mark must be the expected word or sentence.
TEST_P(EngineBehaviour, WordsAndSentencesComeInOrderAndNameTheCallersText) {
    const std::u16string text = Utf8ToUtf16(kText);
    const auto wav = Say(kText);
    std::vector<std::string> words, sentences;
    ULONGLONG lastOffset = 0;
    int starts = 0, ends = 0;
    SPEVENT e;
    while (voice_->GetEvents(1, &e, nullptr) == S_OK) {
        // Counting stream starts and ends shows that each boundary arrives after the single start
        // and before the end.
        starts += e.eEventId == SPEI_START_INPUT_STREAM;
        ends += e.eEventId == SPEI_END_INPUT_STREAM;
        if (e.eEventId != SPEI_WORD_BOUNDARY && e.eEventId != SPEI_SENTENCE_BOUNDARY) continue;
        EXPECT_EQ(starts, 1) << "inside the stream";
        EXPECT_EQ(ends, 0);
        ASSERT_LE(static_cast<std::size_t>(e.lParam + e.wParam), text.size());
        const std::string said = Utf16ToUtf8(std::u16string_view(text).substr(e.lParam, e.wParam));
        if (e.eEventId == SPEI_SENTENCE_BOUNDARY) {
            sentences.push_back(said);
            continue;
        }
        words.push_back(said);
        // Word audio offsets must never go backwards.
        EXPECT_GE(e.ullAudioStreamOffset, lastOffset) << said;
        lastOffset = e.ullAudioStreamOffset;
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(words, kWords);
    EXPECT_EQ(sentences, (std::vector<std::string>{"Hello world.", "This is a test."}));
    // The audio offset is compared as bytes, two per sample, so the last word must start within
    // the file's audio.
    EXPECT_LT(lastOffset, wav.samples.size() * 2) << "the last word starts inside the audio";
}

TEST_P(EngineBehaviour, TheRateScalesTheDurationAboutThreefoldAtEachEnd) {
    // Each call sets the rate and then speaks kText into a fresh file, returning its duration.
    const auto seconds = [&](LONG rate) {
        EXPECT_EQ(voice_->SetRate(rate), S_OK);
        return Say(kText).Seconds();
    };
    const double slow = seconds(-10), normal = seconds(0), fast = seconds(10);
    std::printf("%s: %.2f s at rate -10, %.2f s at 0, %.2f s at 10\n", GetParam().name, slow, normal, fast);
    // "About threefold" means a ratio between 2.2 and 4.0; with 2 s at rate 0, rate -10 must last
    // 4.4–8 s.
    EXPECT_GT(slow / normal, 2.2);
    EXPECT_LT(slow / normal, 4.0);
    EXPECT_GT(normal / fast, 2.2);
    EXPECT_LT(normal / fast, 4.0);
}

// A reading held by its output (a sound server that takes nothing) ends at a stop, and the
// voice speaks on.
TEST_P(EngineBehaviour, AStopEndsAReadingAndTheVoiceSpeaksOn) {
    ComPtr<ISpStreamFormat> own;
    ASSERT_EQ(voice_->GetOutputStream(own.Put()), S_OK);
    GUID id;
    WAVEFORMATEX* wfx = nullptr;
    ASSERT_EQ(own->GetFormat(&id, &wfx), S_OK);
    // The voice's own format is converted so the frozen output accepts the same audio.
    AudioFormat format;
    ASSERT_EQ(AudioFormatFromWave(&id, wfx, &format), S_OK);
    CoTaskMemFree(wfx);
    auto held = ComPtr<test::FrozenOutput>::Adopt(new test::FrozenOutput(format));
    ASSERT_EQ(voice_->SetOutput(static_cast<ISpStreamFormat*>(held.Get()), TRUE), S_OK);
    std::string longText;
    // 50 repetitions make the reading long enough to still be running when the output stops taking
    // audio.
    for (int i = 0; i < 50; ++i) longText += "This is a long reading that a stop cuts short. ";
    ASSERT_EQ(voice_->Speak(Utf8ToUtf16(longText).c_str(), SPF_ASYNC, nullptr), S_OK);
    // The test waits until the engine is blocked inside a write, so the stop has to interrupt a
    // reading that cannot progress.
    ASSERT_TRUE(held->WaitUntilWriteWaits());
    EXPECT_EQ(voice_->WaitUntilDone(0), S_FALSE) << "still reading";
    // A null text with SPF_PURGEBEFORESPEAK is the stop; once it returns, the voice must already
    // be idle.
    EXPECT_EQ(voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr), S_OK);
    EXPECT_EQ(voice_->WaitUntilDone(0), S_OK) << "idle once the stop returns";
    // The frozen output is replaced by the voice's own before the final Say.
    ASSERT_EQ(voice_->SetOutput(nullptr, TRUE), S_OK);
    EXPECT_GT(test::VoicedSeconds(Say(kText).samples, format.sampleRate), 0.8) << "speaks after the stop";
}

INSTANTIATE_TEST_SUITE_P(EveryEngine, EngineBehaviour, ::testing::ValuesIn(Engines().begin(), Engines().end()),
                         [](const auto& info) {
                             std::string name = info.param.name;  // "espeak-ng" → "espeak_ng"
                             // Test parameter names may hold only letters, digits and underscores,
                             // so every other character is replaced with '_'.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace lexavo::sp
