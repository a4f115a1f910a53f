#include "platform/speech/frontend/mandarin_reading.h"

#include <gtest/gtest.h>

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

struct Case {
    const char* name;
    const char* text;
    const char* reading;
};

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

    static void Check(const std::vector<Case>& cases) {
        ASSERT_NE(dictionary_, nullptr);
        for (const auto& c : cases) EXPECT_EQ(Line(c.text), c.reading) << c.name << ": " << c.text;
    }

    static std::unique_ptr<MandarinDictionary> owned_;
    static const MandarinDictionary* dictionary_;
};
std::unique_ptr<MandarinDictionary> MandarinReading::owned_;
const MandarinDictionary* MandarinReading::dictionary_ = nullptr;

TEST_F(MandarinReading, WordsTakeTheirOwnReadingOfACharacter) {
    Check({
        {"bank", "银行", "yin2 hang2"},
        {"walk", "行走", "xing2 zou3"},
        {"Chongqing", "重庆", "chong2 qing4"},
        {"important", "重要", "zhong4 yao4"},
        {"grow up", "长大", "zhang3 da4"},
        {"length", "长度", "chang2 du4"},
        {"mayor", "市长", "shi4 zhang3"},
        {"music", "音乐", "yin1 yue4"},
        {"happy", "快乐", "kuai4 le4"},
        {"sleep", "睡觉", "shui4 jiao4"},
        {"feel", "觉得", "jue2 de5"},
        {"return a book", "还书", "huan2 shu1"},
        {"still", "还有", "hai2 you3"},
    });
}

TEST_F(MandarinReading, WordsCarryTheirOwnTones) {
    Check({
        {"处 in a word", "处理", "chu3 li3"},
        {"为 in a word", "成为", "cheng2 wei2"},
        {"好 to like", "爱好", "ai4 hao4"},
        {"难 a disaster", "灾难", "zai1 nan4"},
        {"着 worried", "着急", "zhao2 ji2"},
        {"着 asleep", "睡着", "shui4 zhao2"},
        {"a word made of toned words", "爱好者", "ai4 hao4 zhe3"},
        {"a longer one", "政法干部", "zheng4 fa3 gan4 bu4"},
        {"得 to obtain", "获得胜利", "huo4 de2 sheng4 li4"},
    });
}

TEST_F(MandarinReading, ACharacterAloneTakesItsCommonestReading) {
    Check({
        {"忒 in a name", "阿耳忒弥斯", "a1 er3 te4 mi2 si1"},
        {"艮 in a name", "勃艮第", "bo2 gen4 di4"},
        {"行 alone", "不行", "bu4 xing2"},
        {"长 alone", "他长得高", "ta1 zhang3 de5 gao1"},
        {"的 a particle", "我的", "wo3 de5"},
        {"了 a particle", "走了", "zou3 le5"},
    });
}

TEST_F(MandarinReading, NeighboursDecideACharacterThatStandsAlone) {
    Check({
        {"还 gives back", "还给你", "huan2 gei3 ni3"},
        {"还 still", "还在", "hai2 zai4"},
        {"得 must", "你得早点来", "ni3 dei3 zao3 dian3 lai2"},
        {"得 a complement", "跑得快", "pao3 de5 kuai4"},
        {"只 a measure word", "一只猫", "yi4 zhi1 mao1"},
        {"只 only", "只有", "zhi3 you3"},
        {"教 to teach", "教我", "jiao1 wo3"},
        {"着 reached", "睡不着", "shui4 bu4 zhao2"},
        {"着 going on", "看着", "kan4 zhe5"},
        {"了 cannot", "走不了", "zou3 bu4 liao3"},
        {"地 after a doubled character", "慢慢地走", "man4 man4 de5 zou3"},
        {"地 the ground", "这块地", "zhe4 kuai4 di4"},
        {"地 after a word", "他好奇地问", "ta1 hao4 qi2 de5 wen4"},
        {"地 ending a sentence", "农民在田里种地。", "nong2 min2 zai4 tian2 li3 zhong4 di4 。"},
        {"地 after a measure word", "他买了一块地盖房子", "ta1 mai3 le5 yi2 kuai4 di4 gai4 fang2 zi5"},
        {"地 after a place", "那里地多人少", "na4 li3 di4 duo1 ren2 shao3"},
        {"种 to plant", "地里种着菜", "di4 li3 zhong4 zhe5 cai4"},
        {"差 poor", "成绩很差", "cheng2 ji4 hen3 cha4"},
        {"长 grows", "长得高", "zhang3 de5 gao1"},
        {"重 again", "重写", "chong2 xie3"},
    });
}

TEST_F(MandarinReading, ErhuaIsOneSyllableWithR) {
    Check({
        {"一点儿", "一点儿", "yi4 dian3r"},
        {"哪儿", "哪儿", "na3r"},
        {"玩儿", "玩儿", "wan2r"},
        {"一会儿", "一会儿", "yi2 hui4r"},
        {"儿 a son", "儿子", "er2 zi5"},
        {"儿 a daughter", "女儿", "nü3 er2"},
        {"儿 a child", "儿童", "er2 tong2"},
    });
}

TEST_F(MandarinReading, TonedPinyinIsReadAsItStands) {
    Check({
        {"the printed reading", "ni3 hao3 。 shi4 jie4", "ni3 hao3 。 shi4 jie4"},
        {"erhua", "yi4 dian3r", "yi4 dian3r"},
        {"ü", "lü4 lv4", "lü4 lv4"},
        {"mixed with characters", "重(chong2)庆", "zhong4 ( chong2 ) qing4"},
    });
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

TEST_F(MandarinReading, TheTextIsCutWhereTheLikelierWordsAre) {
    Check({
        {"人参 loses to 参加", "人参加了会议", "ren2 can1 jia1 le5 hui4 yi4"},
        {"人参 alone", "人参很贵", "ren2 shen1 hen3 gui4"},
        {"市长 loses to 长江", "南京市长江大桥", "nan2 jing1 shi4 chang2 jiang1 da4 qiao2"},
        {"市长 and 长度", "市长说长度不够", "shi4 zhang3 shuo1 chang2 du4 bu2 gou4"},
        {"行 twice", "行走在银行门口", "xing2 zou3 zai4 yin2 hang2 men2 kou3"},
    });
}

TEST_F(MandarinReading, YiAndBuChangeTheirToneByWhatFollows) {
    Check({
        {"一 before a fourth tone", "一个", "yi2 ge4"},
        {"一 before a third tone", "一起", "yi4 qi3"},
        {"一 before a first tone", "一天", "yi4 tian1"},
        {"一 before a second tone", "一年", "yi4 nian2"},
        {"一 before 百", "一百", "yi4 bai3"},
        {"一 counted", "十一", "shi2 yi1"},
        {"一 as a digit", "1984年", "yi1 jiu3 ba1 si4 nian2"},
        {"一 ordinal", "第一", "di4 yi1"},
        {"一 ending a word", "统一", "tong3 yi1"},
        {"一 in a date", "5月1日", "wu3 yue4 yi1 ri4"},
        {"一 the month", "一月", "yi1 yue4"},
        {"一 between a verb twice", "看一看", "kan4 yi5 kan4"},
        {"一 at the end", "三百一", "san1 bai3 yi1"},
        {"一 the hour of a clock", "1:30", "yi1 dian3 san1 shi2 fen1"},
        {"一 the hour, written", "1点半", "yi1 dian3 ban4"},
        {"一点 a little", "一点东西", "yi4 dian3 dong1 xi5"},
        {"不 before a fourth tone", "不要", "bu2 yao4"},
        {"不 before another tone", "不好", "bu4 hao3"},
        {"不 in a question", "好不好", "hao3 bu5 hao3"},
    });
}

TEST_F(MandarinReading, ParticlesAndSuffixesTakeTheNeutralTone) {
    Check({
        {"的 and 了", "我的书丢了", "wo3 de5 shu1 diu1 le5"},
        {"吗", "你好吗", "ni3 hao3 ma5"},
        {"们", "我们", "wo3 men5"},
        {"子 as a suffix", "桌子", "zhuo1 zi5"},
        {"子 in a name", "孔子", "kong3 zi3"},
        {"listed words", "东西朋友", "dong1 xi5 peng2 you5"},
        {"什么", "这是什么", "zhe4 shi4 shen2 me5"},
    });
}

TEST_F(MandarinReading, NumbersAreWrittenOutFirstAndMarksStay) {
    Check({
        {"year", "2024年", "er4 ling2 er4 si4 nian2"},
        {"amount", "12.5元", "shi2 er4 dian3 wu3 yuan2"},
        {"percentage", "35%", "bai3 fen1 zhi1 san1 shi2 wu3"},
        {"separators and 两", "1,000,000人", "yi4 bai3 wan4 ren2"},
        {"ASCII comma", "你好,世界", "ni3 hao3 ， shi4 jie4"},
        {"quotes", "他说：“好的！”", "ta1 shuo1 ： “ hao3 de5 ！ ”"},
        {"line break", "你好\n世界", "ni3 hao3 。 shi4 jie4"},
        {"ASCII marks between Chinese", "你好.世界?好!走;来:看", "ni3 hao3 。 shi4 jie4 ？ hao3 ！ zou3 ； lai2 ： kan4"},
        {"no reading anywhere", "吉\U00020BB7祥", "ji2 xiang2"},
        {"an emoji", "\U0001F600你好", "ni3 hao3"},
        {"nothing to read", "\U0001F600", ""},
    });
}

TEST_F(MandarinReading, LatinWordsAreReadInEnglishAndAcronymsLetterByLetter) {
    ASSERT_NE(dictionary_, nullptr);
    const struct {
        const char* text;
        std::vector<ReadingRun> runs;
    } cases[] = {
        {"用iPhone打电话", {{Reader::Voice, "yong4"}, {Reader::English, "iPhone"}, {Reader::Voice, "da3 dian4 hua4"}}},
        {"GitHub Copilot很好", {{Reader::English, "GitHub Copilot"}, {Reader::Voice, "hen3 hao3"}}},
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

TEST(MandarinDictionaryFile, AFileCutShortUnderARunningReaderIsNotReadThroughTheOldMapping) {
    test::TempDir dir;
    const std::string path = dir.File("mandarin.dict");
    std::ifstream in(LEXAVO_BIN_DIR "/data/mandarin.dict", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(path, std::ios::binary) << bytes;
    test::ScopedPlatformSettings shared({"", "", path});
    // Every character of a long text, so that pages all over the file are read.
    std::string text;
    for (char32_t c = 0x4E00; c < 0x9FA5; c += 7) text += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(c)));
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

TEST(MandarinDictionaryFile, AFileThatIsNotADictionaryIsRefusedWithAReason) {
    test::TempDir dir;
    const std::string good = LEXAVO_BIN_DIR "/data/mandarin.dict";
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    EXPECT_NE(MandarinDictionary::Open(good, &why), nullptr) << why;
}

}  // namespace
}  // namespace lexavo::sp
