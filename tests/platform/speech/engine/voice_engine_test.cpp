// The voice on the real eSpeak NG engine, rendering into wave files.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/speech/voice/register_classes.h"
#include "platform/speech/engine/espeak/espeak_engine.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/voice/voice.h"
#include "platform/speech/voice/voice_tokens.h"
#include "tests/support/file_output.h"
#include "tests/support/frozen_output.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_file.h"

namespace lexavo::sp {
namespace {

constexpr const char16_t* kSentence = u"今天天气很好，我们去公园散步。";
constexpr const char* kEnglishToken = "@ = English\n[Attributes]\nVoice = en-us\nLanguage = 409\n";
constexpr const char* kCantoneseToken = "@ = Cantonese\n[Attributes]\nVoice = yue\nLanguage = C04\nFrontEnd = Cantonese\n";

struct Heard {
    std::vector<std::string> words;      // the caller's text at each word event, in order
    std::vector<std::string> sentences;  // and at each sentence event
    std::vector<ULONGLONG> offsets;      // where each word's audio starts, in bytes
    ULONGLONG audioBytes = 0;            // the utterance's audio
    SPVOICESTATUS status{};
};


class RealVoice : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPlatformClasses();
        CoInitialize(nullptr);
        SetPlatformSettings(PlatformSettings{"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict"});
        ASSERT_EQ(CoCreateInstance(CLSID_SpVoice, nullptr, 7, IID_ISpVoice, reinterpret_cast<void**>(voice_.Put())), S_OK);
    }
    void TearDown() override {
        voice_.Reset();
        SetPlatformSettings(std::nullopt);
        CoUninitialize();
    }

    // Binds a file stream in the voice's current format and makes it the output.
    ComPtr<ISpStream> BindFile(const std::string& path) { return test::BindFileOutput(voice_.Get(), path); }

    test::WavFile Render(const std::u16string& text, DWORD flags = 0, HRESULT* hr = nullptr) {
        const std::string path = dir_.File("out.wav");
        {
            auto stream = BindFile(path);
            const HRESULT result = voice_->Speak(text.c_str(), flags, nullptr);
            if (hr) *hr = result;
            voice_->SetOutput(nullptr, TRUE);
            stream->Close();
        }
        return test::ReadWav(path);
    }

    void UseToken(const std::string& fileText) {
        ComPtr<ISpObjectToken> token;
        ASSERT_EQ(CreateVoiceToken(ParseVoiceToken(fileText, u"test"), token.Put()), S_OK);
        ASSERT_EQ(voice_->SetVoice(token.Get()), S_OK);
    }

    // Speaks `text` into a wave file and collects its events, read back from the caller's own
    // UTF-16 text by their places.
    Heard SpeakForEvents(const std::string& text, DWORD flags) {
        const std::u16string wide = Utf8ToUtf16(text);
        const std::string path = dir_.File("events.wav");
        Heard heard;
        {
            auto stream = BindFile(path);
            EXPECT_EQ(voice_->Speak(wide.c_str(), flags, nullptr), S_OK) << text;
            voice_->GetStatus(&heard.status, nullptr);
            voice_->SetOutput(nullptr, TRUE);
            EXPECT_EQ(stream->Close(), S_OK);
        }
        SPEVENT e;
        while (voice_->GetEvents(1, &e, nullptr) == S_OK) {
            EXPECT_LE(static_cast<std::size_t>(e.lParam + e.wParam), wide.size()) << text;
            const std::string said = Utf16ToUtf8(std::u16string_view(wide).substr(e.lParam, e.wParam));
            if (e.eEventId == SPEI_WORD_BOUNDARY) {
                heard.words.push_back(said);
                heard.offsets.push_back(e.ullAudioStreamOffset);
            } else if (e.eEventId == SPEI_SENTENCE_BOUNDARY) {
                heard.sentences.push_back(said);
            }
        }
        heard.audioBytes = test::ReadWav(path).samples.size() * 2;
        return heard;
    }

    test::TempDir dir_;
    ComPtr<ISpVoice> voice_;
};

TEST_F(RealVoice, MandarinVoiceReadsChineseCharactersAsMandarin) {
    // The default voice is the first token: Mandarin read with pinyin.
    const auto wav = Render(kSentence);
    ASSERT_TRUE(wav.valid) << wav.error;
    EXPECT_EQ(wav.sampleRate, 22050u);
    EXPECT_NEAR(wav.Seconds(), 4.1, 0.6);
    EXPECT_GT(test::Rms(wav.samples), 500);
    // eSpeak NG's plain "cmn" voice would spell the pinyin out in English, which takes much
    // longer; without a Chinese front end of its own, it hands its Chinese to the Mandarin voice.
    UseToken("[Attributes]\nEngine = espeak-ng\nVoice = cmn\n");
    const auto handed = Render(kSentence);
    EXPECT_NEAR(handed.Seconds(), wav.Seconds(), 0.3);
}

// Bytes this process has read through read() and its kin so far (/proc/self/io).
std::uint64_t BytesRead() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    unsigned long long chars = 0;
    if (io) {
        if (std::fscanf(io, "rchar: %llu", &chars) != 1) chars = 0;
        std::fclose(io);
    }
    return chars;
}

// The library reads a voice's dictionary again at every change of voice (Mandarin's is well
// over a megabyte): English words inside Chinese must not switch voices word by word.
TEST_F(RealVoice, EnglishWordsInsideChineseDoNotReloadTheDictionaries) {
    std::u16string text;
    for (int i = 0; i < 30; ++i) text += u"我用iPhone看GitHub。";
    Render(u"热身。");  // the voice and its dictionary loaded once
    const std::uint64_t before = BytesRead();
    const auto wav = Render(text);
    const std::uint64_t read = BytesRead() - before;
    ASSERT_TRUE(wav.valid) << wav.error;
    EXPECT_GT(test::Rms(wav.samples), 500);
    const auto dictionary = std::filesystem::file_size(LEXAVO_BIN_DIR "/data/espeak-ng-data/cmn_dict");
    std::fprintf(stderr, "60 English words inside Chinese: %.1f MB read, the Mandarin dictionary %.2f MB\n",
                 read / 1e6, dictionary / 1e6);
    EXPECT_LT(read, 10 * dictionary) << "60 English words, 60 voice changes each way";
}

// Words of a script the voice's language is not written in go to a voice that says them
// (Привет to the Russian one, こんにちは to the Japanese); where no voice does, the text is
// refused, never read as silence or as the names of its letters.
TEST_F(RealVoice, WordsOfAnotherScriptGoToAVoiceThatSaysThem) {
    ASSERT_EQ(voice_->SetVoice(nullptr), S_OK);  // Mandarin
    const auto plain = Render(u"我说。");
    const auto russian = Render(u"我说Привет мир。");
    ASSERT_TRUE(plain.valid && russian.valid);
    const double added = test::VoicedSeconds(russian.samples, russian.sampleRate) - test::VoicedSeconds(plain.samples, plain.sampleRate);
    EXPECT_GT(added, 0.3) << "Привет мир is said, not left out";

    UseToken(kEnglishToken);
    const auto japanese = Render(u"こんにちは");
    ASSERT_TRUE(japanese.valid) << japanese.error;
    EXPECT_GT(test::VoicedSeconds(japanese.samples, japanese.sampleRate), 0.4);
    EXPECT_LT(japanese.Seconds(), 2.0) << "read in Japanese, not as \"Japanese letter\" five times";

    for (const char* token : {static_cast<const char*>(nullptr), kEnglishToken}) {
        if (token) UseToken(token);
        else ASSERT_EQ(voice_->SetVoice(nullptr), S_OK);
        HRESULT hr = S_OK;
        Render(u"我去了ལྷ་ས。", 0, &hr);  // Tibetan: no voice here says it
        EXPECT_EQ(hr, ToHresult(Status::ScriptNotReadable)) << (token ? "English" : "Mandarin");
    }
}

// The first piece ends at the first sentence's end: the pause after it must still be heard,
// and each sentence's event must fall where its speech starts.
TEST_F(RealVoice, SentencesInPiecesOfTheirOwnArePausedBetween) {
    const std::string text = "今天天气很好。我们去公园散步。Hello world. This is a test. 然后回家。";
    const std::string path = dir_.File("sentences.wav");
    const ULONGLONG interest = SPFEI(SPEI_SENTENCE_BOUNDARY);
    ASSERT_EQ(voice_->SetInterest(interest, interest), S_OK);
    {
        auto stream = BindFile(path);
        ASSERT_EQ(voice_->Speak(Utf8ToUtf16(text).c_str(), 0, nullptr), S_OK);
        voice_->SetOutput(nullptr, TRUE);
        ASSERT_EQ(stream->Close(), S_OK);
    }
    std::vector<double> starts;
    for (SPEVENT e; voice_->GetEvents(1, &e, nullptr) == S_OK;) starts.push_back(e.ullAudioStreamOffset / 44100.0);
    const auto wav = test::ReadWav(path);
    ASSERT_TRUE(wav.valid) << wav.error;
    const std::vector<double> onsets = test::SpeechOnsets(wav.samples, wav.sampleRate, 0.15);
    ASSERT_EQ(starts.size(), 5u);
    for (const double start : starts) {
        double nearest = 1e9;
        for (const double onset : onsets) nearest = std::min(nearest, std::fabs(onset - start));
        EXPECT_LT(nearest, 0.05) << "the sentence at " << start << " s starts no speech after a pause";
    }
}

// A word is placed where its sound starts, not at the quiet before it (a stop's closure, a
// sentence's lead), which slow rates stretch until it shows: no word starts in silence.
TEST_F(RealVoice, WordsArePlacedWhereTheirSoundStarts) {
    const std::u16string text = u"但是下午我们还是出发了。他说：“今天不去。”Take it, please.";
    for (const LONG rate : {-10, 0, 10}) {
        ASSERT_EQ(voice_->SetRate(rate), S_OK);
        const ULONGLONG interest = SPFEI(SPEI_WORD_BOUNDARY) | SPFEI(SPEI_SENTENCE_BOUNDARY);
        ASSERT_EQ(voice_->SetInterest(interest, interest), S_OK);
        const auto wav = Render(text);
        ASSERT_TRUE(wav.valid) << wav.error;
        std::size_t events = 0;
        for (SPEVENT e; voice_->GetEvents(1, &e, nullptr) == S_OK; ++events) {
            const std::size_t at = e.ullAudioStreamOffset / 2;
            const std::size_t window = 22050 / 50;  // 20 ms
            ASSERT_LE(at, wav.samples.size());
            std::int16_t loudest = 0;
            for (std::size_t i = at; i < std::min(wav.samples.size(), at + window); ++i)
                loudest = std::max<std::int16_t>(loudest, static_cast<std::int16_t>(std::abs(wav.samples[i])));
            EXPECT_GT(loudest, 600) << "rate " << rate << ": the word at " << e.lParam << " starts " << at / 22050.0
                                    << " s into the audio, in silence";
        }
        EXPECT_GE(events, 12u) << "rate " << rate;
    }
}

TEST_F(RealVoice, DurationFollowsTheRateOverTheWholeRange) {
    std::vector<double> seconds;
    for (LONG rate = -10; rate <= 10; ++rate) {
        ASSERT_EQ(voice_->SetRate(rate), S_OK);
        const auto wav = Render(kSentence);
        ASSERT_TRUE(wav.valid) << wav.error;
        seconds.push_back(wav.Seconds());
    }
    for (std::size_t i = 1; i < seconds.size(); ++i) EXPECT_LT(seconds[i], seconds[i - 1]) << "rate " << int(i) - 10;
    const double ratio = seconds.front() / seconds.back();
    // 3^(10/10) / 3^(-10/10): about nine times shorter.
    EXPECT_GT(ratio, 7.5);
    EXPECT_LT(ratio, 11.0);
    std::printf("rate -10: %.2f s, rate 0: %.2f s, rate 10: %.2f s, ratio %.1f\n", seconds.front(), seconds[10],
                seconds.back(), ratio);
}

TEST_F(RealVoice, EveryShippedVoiceSpeaks) {
    for (const auto& token : LoadVoiceTokens(LEXAVO_BIN_DIR "/voices")) {
        ComPtr<ISpObjectToken> t;
        ASSERT_EQ(CreateVoiceToken(token, t.Put()), S_OK);
        ASSERT_EQ(voice_->SetVoice(t.Get()), S_OK) << token.Attributes().name;
        // Flite's voices are English: Chinese they refuse, rather than write near-silence.
        const bool english = token.Attributes().engine == "flite";
        const auto wav = Render(english ? u"hello there" : u"你好 hello");
        ASSERT_TRUE(wav.valid) << wav.error;
        EXPECT_GT(test::VoicedSeconds(wav.samples, wav.sampleRate), 0.3) << token.Attributes().name;
        if (english) {
            HRESULT hr = S_OK;
            Render(u"你好 hello", 0, &hr);
            EXPECT_EQ(hr, ToHresult(Status::ScriptNotReadable)) << token.Attributes().name;
            // Read aloud too: the asynchronous call itself says so, and nothing is queued.
            EXPECT_EQ(voice_->Speak(u"你好 hello", SPF_ASYNC, nullptr), ToHresult(Status::ScriptNotReadable));
            SPVOICESTATUS status{};
            ASSERT_EQ(voice_->GetStatus(&status, nullptr), S_OK);
            EXPECT_EQ(status.dwRunningState, SPRS_DONE) << token.Attributes().name;
        }
    }
    ComPtr<ISpObjectToken> missing;
    ASSERT_EQ(CreateVoiceToken(ParseVoiceToken("[Attributes]\nVoice = no-such-voice\n", u"x"), missing.Put()), S_OK);
    EXPECT_EQ(voice_->SetVoice(missing.Get()), SPERR_NOT_FOUND);
    ASSERT_EQ(CreateVoiceToken(ParseVoiceToken("[Attributes]\nEngine = other\nVoice = en\n", u"y"), missing.Put()), S_OK);
    EXPECT_EQ(voice_->SetVoice(missing.Get()), SPERR_NOT_FOUND);
}

TEST_F(RealVoice, MarkupIsReadAsMarkupOnlyWhenAskedFor) {
    HRESULT hr;
    const auto plain = Render(u"<speak>你好</speak>", 0, &hr);
    EXPECT_EQ(hr, S_OK);
    const auto markup = Render(u"<speak>你好</speak>", SPF_IS_XML, &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_TRUE(plain.valid && markup.valid);
    // Read as text, the tags are spoken too.
    EXPECT_GT(plain.Seconds(), markup.Seconds() + 0.5);
    const auto longer = Render(u"<speak>你好<break time=\"2s\"/>你好</speak>", SPF_IS_XML, &hr);
    EXPECT_GT(longer.Seconds(), markup.Seconds() + 1.5);

    const auto refused = Render(u"<speak>你好<break></speak>", SPF_IS_XML, &hr);
    EXPECT_EQ(hr, ToHresult(Status::MalformedMarkup));
    ASSERT_TRUE(refused.valid);
    EXPECT_TRUE(refused.samples.empty());
}

// The shipped Mandarin voice reads numbers and marks as they are written out: the engine
// hears the written-out text. (Within one process the engine's output drifts by a few
// samples from one utterance to the next, so lengths are compared, not samples.)
TEST_F(RealVoice, TheMandarinVoiceReadsNumbersAndMarksWrittenOut) {
    const struct {
        const char16_t* written;
        const char16_t* spoken;
    } cases[] = {
        {u"2024年", u"二零二四年"}, {u"12.5元", u"十二点五元"}, {u"35%", u"百分之三十五"},
        {u"1,000,000人", u"一百万人"}, {u"一个2个", u"一个两个"}, {u"你好,世界", u"你好，世界"},
        {u"吉\U00020BB7家", u"吉家"},
    };
    for (const auto& c : cases) {
        const double written = Render(c.written).Seconds();
        EXPECT_GT(written, 0.3) << Utf16ToUtf8(c.written);
        EXPECT_NEAR(written, Render(c.spoken).Seconds(), 0.02) << Utf16ToUtf8(c.written);
    }
    // A voice whose file names no front end hands the text over as it is ("35 percent").
    UseToken("[Attributes]\nEngine = espeak-ng\nVoice = cmn-latn-pinyin\n");
    EXPECT_GT(std::abs(Render(u"35%").Seconds() - Render(u"百分之三十五").Seconds()), 0.1);
}

// Each compressed format, decoded back: speech, as long as the wave file of the same text
// (the encoders add a little padding), at the rate the format was written in.
TEST_F(RealVoice, EveryCompressedFormatDecodesToSpeechAsLongAsTheWaveFile) {
    const auto wave = Render(kSentence);
    ASSERT_TRUE(wave.valid) << wave.error;
    const struct {
        const char* name;
        int rate;
    } formats[] = {{"x.flac", 22050}, {"x.ogg", 22050}, {"x.opus", 48000}, {"x.mp3", 22050}};
    for (const auto& f : formats) {
        const std::string path = dir_.File(f.name);
        {
            auto stream = BindFile(path);
            ASSERT_EQ(voice_->Speak(kSentence, 0, nullptr), S_OK) << f.name;
            voice_->SetOutput(nullptr, TRUE);
            ASSERT_EQ(stream->Close(), S_OK) << f.name;
        }
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << f.name << ": " << sf_strerror(nullptr);
        std::vector<short> samples(static_cast<std::size_t>(info.frames) * info.channels);
        samples.resize(static_cast<std::size_t>(sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()))));
        sf_close(file);
        EXPECT_EQ(info.samplerate, f.rate) << f.name;
        EXPECT_EQ(info.channels, 1) << f.name;
        const double seconds = static_cast<double>(samples.size()) / info.samplerate;
        EXPECT_NEAR(seconds, wave.Seconds(), 0.15) << f.name;
        EXPECT_GT(test::VoicedSeconds(samples, static_cast<std::uint32_t>(info.samplerate)), 0.5 * test::VoicedSeconds(wave.samples, wave.sampleRate)) << f.name;
        std::printf("%-7s %.2f s against %.2f s, %lld bytes\n", f.name, seconds, wave.Seconds(),
                    static_cast<long long>(std::filesystem::file_size(path)));
    }
}

TEST_F(RealVoice, AVoiceChangedByMarkupDoesNotStayForLaterPlainText) {
    const double before = Render(kSentence).Seconds();
    HRESULT hr;
    Render(u"<speak><voice name=\"en\">hello</voice></speak>", SPF_IS_XML, &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_NEAR(Render(kSentence).Seconds(), before, 0.05);
}

TEST_F(RealVoice, MarkupNamingAnUnknownVoiceOrVariantIsRefused) {
    HRESULT hr;
    Render(u"<speak><voice name=\"en+../../../../etc/passwd\">x</voice></speak>", SPF_IS_XML, &hr);
    EXPECT_EQ(hr, ToHresult(Status::MarkupRefused));
    Render(u"<speak><voice name=\"en+f2\">x</voice></speak>", SPF_IS_XML, &hr);
    EXPECT_EQ(hr, S_OK);
    // A voice file's variant goes through the same list.
    UseToken("[Attributes]\nEngine = espeak-ng\nVoice = en\nVariant = m3\n");
    ComPtr<ISpObjectToken> unknown;
    ASSERT_EQ(CreateVoiceToken(ParseVoiceToken("[Attributes]\nVoice = en\nVariant = nosuch\n", u"t"), unknown.Put()), S_OK);
    EXPECT_EQ(voice_->SetVoice(unknown.Get()), SPERR_NOT_FOUND);
}

// Below the markup check: the engine itself follows no URI. Left alone it would open an
// <audio> source and hand it to "sox" through a shell.
TEST(EngineUris, AnAudioSourceIsNeitherOpenedNorHandedToAProcess) {
    RegisterPlatformClasses();
    test::ScopedCom com;
    test::ScopedPlatformSettings settings({"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict"});
    EspeakEngine engine;  // starts the library
    ASSERT_EQ(engine.Status(), S_OK);
    test::TempDir dir;
    const std::string source = dir.Write("sound.txt", "not a wave file");
    const std::string marker = dir.File("sox-ran");
    const std::string sox = dir.Write("sox", "#!/bin/sh\ntouch '" + marker + "'\n");
    ::chmod(sox.c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    test::ScopedEnv soxFirst("PATH", (dir.Path() + ":" + path).c_str());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, source.c_str(), IN_OPEN), 0);

    struct Count final : AudioConsumer {
        std::size_t samples = 0;
        bool Consume(const std::int16_t*, std::size_t n) override {
            samples += n;
            return true;
        }
    } audio;
    const std::string markup = "<speak>one <audio src=\"" + source + "\">two</audio> three</speak>";
    EXPECT_EQ(EspeakAdapter::Instance().Synthesize(markup, true, "en", 175, audio), S_OK);
    EXPECT_GT(audio.samples, 0u);
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the source was opened";
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a process was started";
    ::close(watch);
}

// A reading stuck on its output (a frozen sound server) does not hold the engine: a file
// rendered beside it is written in full while the reading still waits.
TEST_F(RealVoice, AFileIsRenderedWhileTheReadingWaitsOnAFrozenOutput) {
    auto frozen = ComPtr<test::FrozenOutput>::Adopt(new test::FrozenOutput({22050, 1, 16}));
    ASSERT_EQ(voice_->SetOutput(static_cast<ISpStreamFormat*>(frozen.Get()), TRUE), S_OK);
    const std::u16string reading = std::u16string(kSentence) + kSentence + kSentence;
    ASSERT_EQ(voice_->Speak(reading.c_str(), SPF_ASYNC, nullptr), S_OK);
    ASSERT_TRUE(frozen->WaitUntilWriteWaits());

    const std::string path = dir_.File("beside.wav");
    auto stream = BindFile(path);
    auto file = std::async(std::launch::async, [&] { return voice_->Speak(kSentence, 0, nullptr); });
    const bool rendered = file.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(rendered) << "the file waited for the frozen output";
    EXPECT_EQ(voice_->WaitUntilDone(0), S_FALSE) << "the reading still waits";
    voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);  // wakes the reading (and a stuck file)
    EXPECT_EQ(file.get(), rendered ? S_OK : E_ABORT);
    voice_->SetOutput(nullptr, TRUE);
    if (!rendered) return;
    ASSERT_EQ(stream->Close(), S_OK);
    EXPECT_GT(test::VoicedSeconds(test::ReadWav(path).samples, 22050), 1.5);
}

TEST_F(RealVoice, AsynchronousSpeakReturnsLongBeforeTheRenderEnds) {
    std::u16string text;
    for (int i = 0; i < 200; ++i) text += kSentence;
    const std::string path = dir_.File("long.wav");
    auto stream = BindFile(path);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(voice_->Speak(text.c_str(), SPF_ASYNC, nullptr), S_OK);
    const auto returned = std::chrono::steady_clock::now();
    EXPECT_EQ(voice_->WaitUntilDone(0), S_FALSE);
    ASSERT_EQ(voice_->WaitUntilDone(INFINITE), S_OK);
    const auto done = std::chrono::steady_clock::now();
    voice_->SetOutput(nullptr, TRUE);
    EXPECT_EQ(stream->Close(), S_OK);
    stream.Reset();
    const auto wav = test::ReadWav(path);
    ASSERT_TRUE(wav.valid);
    EXPECT_GT(wav.Seconds(), 600);
    std::printf("speak returned after %.3f ms; %.0f s of audio rendered in %.0f ms\n",
                std::chrono::duration<double, std::milli>(returned - start).count(), wav.Seconds(),
                std::chrono::duration<double, std::milli>(done - start).count());
}

TEST_F(RealVoice, HugeAndBrokenTextsNeitherCrashNorHang) {
    std::string huge;
    huge.reserve(10 << 20);
    while (huge.size() < (10u << 20)) huge += "今天天气很好，我们去公园散步。\xFF\xFE ";
    const std::u16string wide = Utf8ToUtf16(huge);
    const std::string path = dir_.File("huge.wav");
    auto stream = BindFile(path);
    ASSERT_EQ(voice_->Speak(wide.c_str(), SPF_ASYNC, nullptr), S_OK);
    ASSERT_EQ(voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr), S_OK);
    EXPECT_EQ(voice_->WaitUntilDone(0), S_OK);
    voice_->SetOutput(nullptr, TRUE);
    EXPECT_EQ(stream->Close(), S_OK);
    stream.Reset();
    EXPECT_TRUE(test::ReadWav(path).valid);
}

// On the real engine, a purge cuts an utterance short in the middle of its rendering: the
// cut one still ends, before the next one starts, and each keeps its own stream number.
TEST_F(RealVoice, AnUtteranceCutShortByAPurgeStillEndsBeforeTheNextStarts) {
    struct Seen {
        ISpVoice* voice;
        std::vector<std::pair<int, ULONG>> events;  // id, stream number
        std::thread::id thread;
    } seen{voice_.Get(), {}, {}};
    auto queue = std::make_shared<MessageQueue>();
    test::ScopedThreadPoster poster(queue);
    const ULONGLONG interest = SPFEI(SPEI_START_INPUT_STREAM) | SPFEI(SPEI_END_INPUT_STREAM);
    voice_->SetInterest(interest, interest);
    voice_->SetNotifyCallbackFunction(
        [](WPARAM w, LPARAM) {
            auto* s = reinterpret_cast<Seen*>(w);
            s->thread = std::this_thread::get_id();
            SPEVENT e;
            while (s->voice->GetEvents(1, &e, nullptr) == S_OK) s->events.emplace_back(e.eEventId, e.ulStreamNum);
        },
        reinterpret_cast<WPARAM>(&seen), 0);
    std::u16string longText;
    for (int i = 0; i < 200; ++i) longText += kSentence;
    {
        auto stream = BindFile(dir_.File("purged.wav"));
        ULONG first = 0, second = 0;
        ASSERT_EQ(voice_->Speak(longText.c_str(), SPF_ASYNC, &first), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(voice_->Speak(u"二", SPF_PURGEBEFORESPEAK, &second), S_OK);
        voice_->SetOutput(nullptr, TRUE);
        EXPECT_LT(first, second);
        while (queue->RunPending() > 0) {}
        EXPECT_EQ(seen.events, (std::vector<std::pair<int, ULONG>>{{1, first}, {2, first}, {1, second}, {2, second}}));
    }
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    voice_->SetNotifyCallbackFunction(nullptr, 0, 0);
}

// The library starts once per process, so this holds only in a process of its own, as ctest
// runs each test; run after others, the engine already runs and the test says so.
TEST(EngineStart, AVoiceCannotBeCreatedWhenTheEngineDataIsMissing) {
    RegisterPlatformClasses();
    test::ScopedCom com;
    test::TempDir empty;
    const struct {
        std::string data;
        std::string reason;
    } cases[] = {
        {empty.Path(), "the speech engine did not start with its data in " + empty.Path()},
        {empty.File("absent"), "engine data folder not found: " + empty.File("absent")},
    };
    for (const auto& c : cases) {
        test::ScopedPlatformSettings settings({c.data, LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict"});
        ComPtr<ISpVoice> voice;
        EXPECT_EQ(CoCreateInstance(CLSID_SpVoice, nullptr, 7, IID_ISpVoice, reinterpret_cast<void**>(voice.Put())),
                  REGDB_E_CLASSNOTREG)
            << c.data;
        EXPECT_FALSE(voice);
        if (VoiceCreationFailure().rfind("the speech engine already runs", 0) == 0)
            GTEST_SKIP() << "the engine already runs in this process; run this test alone (ctest does)";
        EXPECT_EQ(VoiceCreationFailure().substr(0, c.reason.size()), c.reason);
    }
    ComPtr<ISpVoice> voice;
    EXPECT_EQ(CoCreateInstance(CLSID_SpVoice, nullptr, 7, IID_ISpVoice, reinterpret_cast<void**>(voice.Put())), S_OK);
    EXPECT_EQ(VoiceCreationFailure(), "");
}

// Word and sentence events name their place in the text as the caller gave it, through the
// Chinese front end and in markup alike.
std::string Joined(const std::vector<std::string>& parts) {
    std::string line;
    for (const auto& p : parts) line += (line.empty() ? "" : "|") + p;
    return line;
}

TEST_F(RealVoice, WordsAndSentencesNameTheirPlaceInTheCallersText) {
    const ULONGLONG interest = SPFEI(SPEI_WORD_BOUNDARY) | SPFEI(SPEI_SENTENCE_BOUNDARY);
    ASSERT_EQ(voice_->SetInterest(interest, interest), S_OK);
    const struct {
        const char* name;
        const char* token;  // null: the default Mandarin voice
        DWORD flags;
        std::string text;
        const char* words;      // as the events name them, joined by |
        const char* sentences;
    } cases[] = {
        {"English", kEnglishToken, 0, "Hello world. How are you?", "Hello|world|How|are|you", "Hello world.|How are you?"},
        {"Chinese, by word", nullptr, 0, "我去银行取钱。天气很好！", "我|去|银行|取|钱|天气|很|好", "我去银行取钱。|天气很好！"},
        {"Chinese numbers, written out for the engine", nullptr, 0, "我有2个苹果，花了12.5元。",
         "我|有|2个|苹果|花|了|12.5|元", "我有2个苹果，花了12.5元。"},
        {"a date and a percentage", nullptr, 0, "2024-05-01涨了35%", "2024-05-01|涨|了|35%", "2024-05-01涨了35%"},
        {"Chinese with English words", nullptr, 0, "我用iPhone看GitHub和CPU。", "我|用|i|Phone|看|Git|Hub|和|CPU",
         "我用iPhone看GitHub和CPU。"},
        {"marks the engine's markup escapes", nullptr, 0, "你&我<他>说iPhone", "你|我|他|说|i|Phone", "你&我<他>说iPhone"},
        {"儿化, said as phonemes", nullptr, 0, "去哪儿玩儿？", "去|哪儿|玩儿", "去哪儿玩儿？"},
        {"full-width digits and Extension B", nullptr, 0, "吉𠮷有３个人。", "吉|有|３个|人", "吉𠮷有３个人。"},
        {"Cantonese", kCantoneseToken, 0, "我有2个。", "我|有|2|个", "我有2个。"},
        {"markup", kEnglishToken, SPF_IS_XML, "<speak>Hello <break time=\"100ms\"/>big &amp; <emphasis>world</emphasis>.</speak>",
         "Hello|big|&amp;|world", "Hello <break time=\"100ms\"/>big &amp; <emphasis>world</emphasis>."},
        {"Chinese markup", nullptr, SPF_IS_XML, "<speak>今天<break time=\"100ms\"/>天气</speak>", "今|天|天|气", "今天<break time=\"100ms\"/>天气"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.token) UseToken(c.token);
        else ASSERT_EQ(voice_->SetVoice(nullptr), S_OK);  // the first in the store: Mandarin
        const Heard heard = SpeakForEvents(c.text, c.flags);
        EXPECT_EQ(Joined(heard.words), c.words);
        EXPECT_EQ(Joined(heard.sentences), c.sentences);
        ASSERT_FALSE(heard.offsets.empty());
        for (std::size_t i = 1; i < heard.offsets.size(); ++i) EXPECT_LT(heard.offsets[i - 1], heard.offsets[i]) << i;
        EXPECT_LT(heard.offsets.back(), heard.audioBytes);
        EXPECT_EQ(heard.status.ullAudioStreamOffset, heard.offsets.back());
    }
}

}  // namespace
}  // namespace lexavo::sp

namespace lexavo::sp {
namespace {

// The largest step between two samples: a seam that clicks makes one larger than speech does.
int LargestStep(const std::vector<std::int16_t>& samples) {
    int largest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    return largest;
}

// A text for a file is rendered by worker processes, a long one shared among several; each
// part starts from the same engine state, so the audio and its word events are the same,
// byte for byte, on one engine and on three.
TEST_F(RealVoice, ALongTextRenderedOnSeveralEnginesSoundsAsOnOne) {
    SetPlatformSettings(PlatformSettings{"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict",
                                         LEXAVO_BIN_DIR "/lexavo-render-worker"});
    std::string text;
    const char* sentences[] = {"今天天气很好，我们去公园散步。", "他说：“这本书我已经看完了！”",
                               "2024年3月5日，价格是12.5元。", "你知道吗？长江是中国最长的河流。"};
    for (int i = 0; i < 100; ++i) text += sentences[i % 4];
    struct Rendered {
        Heard heard;
        test::WavFile wave;
    };
    const auto render = [&](unsigned engines) {
        const std::u16string wide = Utf8ToUtf16(text);
        const std::string path = dir_.File("engines" + std::to_string(engines) + ".wav");
        Rendered r;
        const ULONGLONG interest = SPFEI(SPEI_WORD_BOUNDARY) | SPFEI(SPEI_END_INPUT_STREAM);
        EXPECT_EQ(voice_->SetInterest(interest, interest), S_OK);
        {
            auto stream = BindFile(path);
            ComPtr<IAudioFileOptions> options;
            EXPECT_EQ(stream->QueryInterface(IID_IAudioFileOptions, reinterpret_cast<void**>(options.Put())), S_OK);
            options->SetRenderEngines(engines);
            EXPECT_EQ(voice_->Speak(wide.c_str(), 0, nullptr), S_OK);
            voice_->SetOutput(nullptr, TRUE);
            EXPECT_EQ(stream->Close(), S_OK);
        }
        SPEVENT e;
        while (voice_->GetEvents(1, &e, nullptr) == S_OK) {
            if (e.eEventId == SPEI_END_INPUT_STREAM) r.heard.audioBytes = e.ullAudioStreamOffset;
            if (e.eEventId != SPEI_WORD_BOUNDARY) continue;
            r.heard.words.push_back(Utf16ToUtf8(std::u16string_view(wide).substr(e.lParam, e.wParam)));
            r.heard.offsets.push_back(e.ullAudioStreamOffset);
        }
        r.wave = test::ReadWav(path);
        // The end of the stream is placed after its last byte of audio, as written.
        EXPECT_EQ(r.heard.audioBytes, r.wave.samples.size() * 2) << engines << " engines";
        return r;
    };
    const auto childSeconds = [] {
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    };
    const double before = childSeconds();
    const Rendered one = render(1);
    const double afterOne = childSeconds();
    EXPECT_GT(afterOne, before) << "one engine: a worker rendered it";
    const Rendered three = render(3);
    EXPECT_GT(childSeconds(), afterOne) << "the workers rendered it";
    ASSERT_TRUE(one.wave.valid && three.wave.valid);
    const double seconds = one.wave.samples.size() / 22050.0;
    EXPECT_GT(seconds, 60.0) << "long enough to share";
    EXPECT_TRUE(three.wave.samples == one.wave.samples) << "the same samples";
    EXPECT_GT(one.heard.words.size(), 500u);
    EXPECT_EQ(three.heard.words, one.heard.words);
    EXPECT_EQ(three.heard.offsets, one.heard.offsets);

    // Workers that end at once, or never start: the voice's own engine renders their parts.
    for (const char* worker : {"/bin/true", "/nonexistent/lexavo-render-worker"}) {
        SetPlatformSettings(PlatformSettings{"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict", worker});
        const Rendered alone = render(3);
        EXPECT_NEAR(alone.wave.samples.size() / 22050.0, seconds, 0.01 * seconds) << worker;
        EXPECT_LE(LargestStep(alone.wave.samples), LargestStep(one.wave.samples) * 11 / 10) << worker << ": no click at a seam";
        EXPECT_EQ(alone.heard.words, one.heard.words) << worker;
    }
}

}  // namespace
}  // namespace lexavo::sp
