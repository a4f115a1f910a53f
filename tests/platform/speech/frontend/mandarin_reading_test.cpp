#include "platform/speech/frontend/mandarin_reading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/speech/frontend/mandarin_dictionary.h"
#include "platform/speech/frontend/pinyin_syllable.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"

namespace lexavo::sp {
namespace {

using Reader = ReadingRun::Reader;

class MandarinReading : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        owned_ = MandarinDictionary::Open(LEXAVO_BIN_DIR "/data/mandarin.dict", &why);
        ASSERT_NE(owned_, nullptr) << why;
        dictionary_ = owned_.get();
    }
    static void TearDownTestSuite() {
        dictionary_ = nullptr;
        owned_.reset();
    }

    static std::string Line(const std::string& text) { return JoinRuns(ReadMandarin(text, dictionary_)); }

    static std::unique_ptr<MandarinDictionary> owned_;
    static const MandarinDictionary* dictionary_;
};
std::unique_ptr<MandarinDictionary> MandarinReading::owned_;
const MandarinDictionary* MandarinReading::dictionary_ = nullptr;

// Every line of the golden file: the text read as its line says.
TEST_F(MandarinReading, ReadsEachTextAsTheGoldenFileSays) {
    ASSERT_NE(dictionary_, nullptr);
    const std::string path = LEXAVO_SOURCE_DIR "/tests/platform/speech/frontend/mandarin_readings.golden";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line, group;
    int lineNo = 0, read = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.starts_with("## ")) group = line.substr(3);
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << path << ":" << lineNo << ": TEXT<TAB>READING";
        std::string text = line.substr(0, tab);
        for (std::size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
        const auto note = line.find('\t', tab + 1);
        const std::string expected = line.substr(tab + 1, note == std::string::npos ? std::string::npos : note - tab - 1);
        EXPECT_EQ(Line(text), expected) << path << ":" << lineNo << " (" << group << "): " << text;
        ++read;
    }
    EXPECT_GT(read, 0);
}

// Events and subtitles show the characters as the user wrote them, traditional ones too.
TEST_F(MandarinReading, EachSyllableLeadsBackToTheCharactersAsWritten) {
    ASSERT_NE(dictionary_, nullptr);
    const std::string text = "我們去銀行";
    const auto syllables = ReadMandarinSyllables(text, *dictionary_);
    std::vector<std::string> written, read;
    for (const auto& s : syllables) {
        written.push_back(text.substr(s.from.begin, s.from.end - s.from.begin));
        read.push_back(s.reading);
    }
    EXPECT_EQ(written, (std::vector<std::string>{"我", "們", "去", "銀", "行"}));
    EXPECT_EQ(read, (std::vector<std::string>{"wo3", "men5", "qu4", "yin2", "hang2"}));
}

// A word's light syllable keeps the neutral tone as said; asked for, it takes its character's
// own tone. A neutral tone that is a reading of its own (子 of 桌子, 的, 们) stays in both.
TEST_F(MandarinReading, LightSyllablesTakeTheirOwnToneOnlyWhenAskedFor) {
    ASSERT_NE(dictionary_, nullptr);
    const struct {
        const char* text;
        const char* said;
        const char* written;
    } cases[] = {
        {"衣服", "yi1 fu5", "yi1 fu2"},
        {"我认识他", "wo3 ren4 shi5 ta1", "wo3 ren4 shi2 ta1"},
        {"收拾", "shou1 shi5", "shou1 shi2"},
        {"我們的桌子", "wo3 men5 de5 zhuo1 zi5", "wo3 men5 de5 zhuo1 zi5"},
        {"認識", "ren4 shi5", "ren4 shi2"},  // traditional characters alike
    };
    auto line = [](const std::string& text, LightSyllables light) {
        std::string out;
        for (const auto& s : ReadMandarinSyllables(text, *dictionary_, ThirdTones::AsWritten, light))
            out += (out.empty() ? "" : " ") + s.reading;
        return out;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line(c.text, LightSyllables::AsSaid), c.said) << c.text;
        EXPECT_EQ(line(c.text, LightSyllables::WithOwnTone), c.written) << c.text;
    }
    EXPECT_EQ(dictionary_->OwnTone("衣服", 1, U'服', "fu5"), "fu2");
    EXPECT_EQ(dictionary_->OwnTone("衣服", 1, U'服', "bi5"), "");  // not a syllable it is said lightly in
    EXPECT_EQ(dictionary_->OwnTone("桌子", 1, U'子', "zi5"), "");  // its neutral tone is its own
    EXPECT_EQ(dictionary_->OwnTone("衣服", 1, U'服', "fu2"), "");  // a full tone is no light syllable
}

TEST(PinyinSyllable, IsLowercaseWithATonePerhapsAnRAndEndsThere) {
    const struct {
        const char* text;
        std::size_t length;
    } cases[] = {
        {"hang2", 5}, {"de5 ", 3}, {"lü4", 4}, {"lv4", 3}, {"dian3r", 6}, {"er2", 3}, {"zhuang1，", 7},
        {"ni3x", 0},   // a letter after the tone
        {"ni33", 0},   // a digit after it
        {"xyz3", 0},   // no such syllable
        {"Ni3", 0},    // pinyin is lowercase
        {"m3", 0},     // a unit
        {"ni", 0},     // no tone
        {"ni6", 0},    // no such tone
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PinyinSyllableAt(c.text), c.length) << c.text;
}

TEST_F(MandarinReading, LatinWordsAreReadInEnglishAndAcronymsLetterByLetter) {
    ASSERT_NE(dictionary_, nullptr);
    const struct {
        const char* text;
        std::vector<ReadingRun> runs;
    } cases[] = {
        {"用iPhone打电话", {{Reader::Voice, "yong4"}, {Reader::English, "iPhone"}, {Reader::Voice, "da3 dian4 hua4"}}},
        {"GitHub Copilot很好", {{Reader::English, "GitHub Copilot"}, {Reader::Voice, "hen2 hao3"}}},
        {"AI和CPU", {{Reader::Letters, "AI"}, {Reader::Voice, "he2"}, {Reader::Letters, "CPU"}}},
        {"Wi-Fi密码", {{Reader::English, "Wi-Fi"}, {Reader::Voice, "mi4 ma3"}}},
        {"C++和C#", {{Reader::English, "C++"}, {Reader::Voice, "he2"}, {Reader::English, "C#"}}},
        {"ｉＰｈｏｎｅ", {{Reader::English, "iPhone"}}},
        {"Hello, world", {{Reader::English, "Hello"}, {Reader::Voice, ","}, {Reader::English, "world"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadMandarin(c.text, dictionary_), c.runs) << c.text;
}

TEST_F(MandarinReading, WithoutADictionaryTheNormalisedTextIsHandedOn) {
    const std::vector<ReadingRun> expected{{Reader::Voice, "二零二四年的银行"}};
    EXPECT_EQ(ReadMandarin("2024年的银行", nullptr), expected);
}

TEST_F(MandarinReading, TheEngineReadsLongTextPieceByPieceAndSoDoesThePrintedLine) {
    // More than the first piece: each piece is read on its own, and the printed line is the
    // pieces' readings joined.
    test::ScopedPlatformSettings shared({"", "", LEXAVO_BIN_DIR "/data/mandarin.dict"});
    std::string text;
    for (int i = 0; i < 20; ++i) text += "我去银行取钱。";
    const std::string line = EngineReading(FrontEndNamed("mandarin"), text);
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += std::string(i ? " " : "") + "wo3 qu4 yin2 hang2 qu3 qian2 。";
    EXPECT_EQ(line, expected);
}

// The dictionary the build made, as bytes, for copies a test then damages.
std::string BuiltDictionaryBytes() {
    std::ifstream in(LEXAVO_BIN_DIR "/data/mandarin.dict", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every seventh CJK character: a text whose lookups read pages all over the file.
std::string CharactersAllOverTheDictionary() {
    std::string text;
    for (char32_t c = 0x4E00; c < 0x9FA5; c += 7) text += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(c)));
    return text;
}

TEST(MandarinDictionaryFile, AFileCutShortUnderARunningReaderIsNotReadThroughTheOldMapping) {
    test::TempDir dir;
    const std::string path = dir.File("mandarin.dict");
    const std::string bytes = BuiltDictionaryBytes();
    std::ofstream(path, std::ios::binary) << bytes;
    test::ScopedPlatformSettings shared({"", "", path});
    const std::string text = CharactersAllOverTheDictionary();
    EXPECT_EQ(JoinRuns(ReadMandarin("银行")), "yin2 hang2");
    // Cut short in place, as a copy over the file does while it is being written.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, 4096);
    const auto runs = ReadMandarin(text);  // before: SIGBUS
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(MandarinDictionary::Shared(), nullptr);  // no longer a dictionary: read as characters
    // Written whole again, it is used again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(JoinRuns(ReadMandarin("银行")), "yin2 hang2");
}

// Cut short while a reader holds it open, between two of its lookups: what the reader opened
// is a copy the file cannot shrink under, and it reads on as before.
TEST(MandarinDictionaryFile, AnOpenDictionaryReadsOnWhenItsFileIsCutShort) {
    test::TempDir dir;
    const std::string path = dir.File("mandarin.dict");
    const std::string bytes = BuiltDictionaryBytes();
    std::ofstream(path, std::ios::binary) << bytes;
    std::string why;
    const auto dictionary = MandarinDictionary::Open(path, &why);
    ASSERT_NE(dictionary, nullptr) << why;
    const std::string text = CharactersAllOverTheDictionary();
    const std::string before = JoinRuns(ReadMandarin(text.substr(0, 300), dictionary.get()));
    std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(JoinRuns(ReadMandarin(text.substr(0, 300), dictionary.get())), before);
    EXPECT_FALSE(JoinRuns(ReadMandarin(text, dictionary.get())).empty());  // before: SIGBUS
}

TEST(MandarinDictionaryFile, AFileThatIsNotADictionaryIsRefusedWithAReason) {
    test::TempDir dir;
    const std::string bytes = BuiltDictionaryBytes();
    ASSERT_GT(bytes.size(), 1000u);
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"text", "not a dictionary at all, but long enough to hold a header of forty bytes"},
        {"cut short", bytes.substr(0, bytes.size() / 2)},
        {"other magic", "LXMDICT9" + bytes.substr(8)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(c.name);
        std::ofstream(path, std::ios::binary) << c.content;
        std::string why;
        EXPECT_EQ(MandarinDictionary::Open(path, &why), nullptr) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    std::string why;
    EXPECT_EQ(MandarinDictionary::Open(dir.File("missing"), &why), nullptr);
    EXPECT_EQ(MandarinDictionary::Open(dir.Path(), &why), nullptr);  // a folder
    EXPECT_NE(MandarinDictionary::Open(LEXAVO_BIN_DIR "/data/mandarin.dict", &why), nullptr) << why;
}

}  // namespace
}  // namespace lexavo::sp
