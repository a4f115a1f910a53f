// Word and sentence events on the real eSpeak NG engine: each names its place in the text as
// the caller gave it, through the Chinese front end and in markup alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/speech/settings.h"
#include "platform/speech/text_codec.h"
#include "platform/speech/voice.h"
#include "platform/speech/voice_tokens.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_file.h"

namespace lexavo::sp {
namespace {

// Token texts parsed in place, instead of files from the voices folder.
constexpr const char* kEnglishToken = "@ = English\n[Attributes]\nVoice = en-us\nLanguage = 409\n";
constexpr const char* kCantoneseToken = "@ = Cantonese\n[Attributes]\nVoice = yue\nLanguage = C04\nFrontEnd = Cantonese\n";

struct Heard {
    std::vector<std::string> words;      // the caller's text at each word event, in order
    std::vector<std::string> sentences;  // and at each sentence event
    std::vector<ULONGLONG> offsets;      // where each word's audio starts, in bytes
    ULONGLONG audioBytes = 0;            // the utterance's audio
    SPVOICESTATUS status{};
};

// Runs the real voice, made through CoCreateInstance, with the shipped voices and the Mandarin
// dictionary named in settings; it asks only for word and sentence events.
class VoiceEvents : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        SetPlatformSettings(PlatformSettings{"", LEXAVO_BIN_DIR "/voices", LEXAVO_BIN_DIR "/data/mandarin.dict"});
        ASSERT_EQ(CoCreateInstance(CLSID_SpVoice, nullptr, 7, IID_ISpVoice, reinterpret_cast<void**>(voice_.Put())), S_OK);
        const ULONGLONG interest = SPFEI(SPEI_WORD_BOUNDARY) | SPFEI(SPEI_SENTENCE_BOUNDARY);
        ASSERT_EQ(voice_->SetInterest(interest, interest), S_OK);
    }
    void TearDown() override {
        voice_.Reset();
        SetPlatformSettings(std::nullopt);
        CoUninitialize();
    }

    // Null: the first voice in the store, the Mandarin one.
    void UseToken(const char* fileText) {
        if (!fileText) {
            ASSERT_EQ(voice_->SetVoice(nullptr), S_OK);
            return;
        }
        ComPtr<ISpObjectToken> token;
        ASSERT_EQ(CreateVoiceToken(ParseVoiceToken(fileText, u"test"), token.Put()), S_OK);
        ASSERT_EQ(voice_->SetVoice(token.Get()), S_OK);
    }

    // Speaks `text` into a wave file and collects the events, read back from the caller's own
    // UTF-16 text by their places.
    Heard Speak(const std::string& text, DWORD flags) {
        // Event places count UTF-16 units of this string.
        const std::u16string wide = Utf8ToUtf16(text);
        const std::string path = dir_.File("out.wav");
        Heard heard;
        {
            ComPtr<ISpStreamFormat> current;
            // The file is bound in the format of the current output.
            voice_->GetOutputStream(current.Put());
            GUID id;
            WAVEFORMATEX* wfx = nullptr;
            current->GetFormat(&id, &wfx);
            ComPtr<ISpStream> stream;
            CoCreateInstance(CLSID_SpStream, nullptr, 7, IID_ISpStream, reinterpret_cast<void**>(stream.Put()));
            EXPECT_EQ(stream->BindToFile(Utf8ToUtf16(path).c_str(), SPFM_CREATE_ALWAYS, &id, wfx, 0), S_OK);
            CoTaskMemFree(wfx);
            // The file becomes the output only for this Speak.
            voice_->SetOutput(stream.Get(), TRUE);
            EXPECT_EQ(voice_->Speak(wide.c_str(), flags, nullptr), S_OK) << text;
            // Read before the output changes back, so the status offset belongs to the file's
            // utterance.
            voice_->GetStatus(&heard.status, nullptr);
            // The voice is moved off the stream before it is closed.
            voice_->SetOutput(nullptr, TRUE);
            EXPECT_EQ(stream->Close(), S_OK);
        }
        SPEVENT e;
        while (voice_->GetEvents(1, &e, nullptr) == S_OK) {
            // Each event's start plus length must lie inside the caller's UTF-16 text before that
            // span is cut out.
            EXPECT_LE(static_cast<std::size_t>(e.lParam + e.wParam), wide.size()) << text;
            const std::string said = Utf16ToUtf8(std::u16string_view(wide).substr(e.lParam, e.wParam));
            if (e.eEventId == SPEI_WORD_BOUNDARY) {
                heard.words.push_back(said);
                heard.offsets.push_back(e.ullAudioStreamOffset);
            } else if (e.eEventId == SPEI_SENTENCE_BOUNDARY) {
                heard.sentences.push_back(said);
            }
        }
        const auto wav = test::ReadWav(path);
        // Two bytes per sample, to compare with the byte offsets of the events.
        heard.audioBytes = wav.samples.size() * 2;
        return heard;
    }

    test::TempDir dir_;
    ComPtr<ISpVoice> voice_;
};

std::string Joined(const std::vector<std::string>& parts) {
    std::string line;
    // A leading empty part leaves the line empty, so the part after it gets no bar.
    for (const auto& p : parts) line += (line.empty() ? "" : "|") + p;
    return line;
}

TEST_F(VoiceEvents, WordsAndSentencesNameTheirPlaceInTheCallersText) {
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
        {"full-width digits and Extension B", nullptr, 0, "吉𠮷有３个人。", "吉|有|３个|人", "吉𠮷有３个人。"},
        {"Cantonese", kCantoneseToken, 0, "我有2个。", "我|有|2|个", "我有2个。"},
        {"markup", kEnglishToken, SPF_IS_XML, "<speak>Hello <break time=\"100ms\"/>big &amp; <emphasis>world</emphasis>.</speak>",
         "Hello|big|&amp;|world", "Hello <break time=\"100ms\"/>big &amp; <emphasis>world</emphasis>."},
        {"Chinese markup", nullptr, SPF_IS_XML, "<speak>今天<break time=\"100ms\"/>天气</speak>", "今|天|天|气", "今天<break time=\"100ms\"/>天气"},
    };
    // Each case sets its voice first; the voice stays as set until the next case changes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseToken(c.token);
        const Heard heard = Speak(c.text, c.flags);
        EXPECT_EQ(Joined(heard.words), c.words);
        EXPECT_EQ(Joined(heard.sentences), c.sentences);
        ASSERT_FALSE(heard.offsets.empty());
        // Word audio offsets must rise strictly, the last must fall inside the audio, and the
        // status after Speak must point at the last word.
        for (std::size_t i = 1; i < heard.offsets.size(); ++i) EXPECT_LT(heard.offsets[i - 1], heard.offsets[i]) << i;
        EXPECT_LT(heard.offsets.back(), heard.audioBytes);
        EXPECT_EQ(heard.status.ullAudioStreamOffset, heard.offsets.back());
    }
}

}  // namespace
}  // namespace lexavo::sp
