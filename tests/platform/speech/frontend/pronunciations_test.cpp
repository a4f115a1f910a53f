// The user's pronunciation lists: what a line may say, and how the words are found in a text.
#include "platform/speech/frontend/pronunciations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/speech/core/settings.h"
#include "platform/speech/frontend/front_end.h"
#include "tests/support/temp_dir.h"

namespace lexavo::sp {
namespace {

Pronunciations ListOf(const std::string& content, std::vector<std::string>* problems = nullptr) {
    std::vector<std::string> own;
    Pronunciations list;
    list.Add(content, "mine.txt", problems ? problems : &own);
    return list;
}

std::string Applied(const Pronunciations& list, const std::string& text, bool mandarin = true) {
    const auto made = list.Apply(text, mandarin);
    return made ? made->Text() : "(unchanged)";
}

// Each line that cannot be used is named by file and line, and the good lines around it are kept.
TEST(Pronunciations, BadLinesAreSkippedEachWithItsFileAndLine) {
    const std::string longWord(65 * 3, '\0');
    std::string manyChars;
    for (int i = 0; i < 65; ++i) manyChars += "字";
    const struct {
        const char* name;
        std::string line;
        std::string problem;  // empty: the line is used, or is a comment
    } cases[] = {
        {"pinyin", "曾国藩\tzeng1 guo2 fan1", ""},
        {"replacement text", "GitHub\tGit Hub", ""},
        {"spaces around both are trimmed", "  km \t 公里 ", ""},
        {"a comment", "# 人名\tren2 ming2", ""},
        {"a blank line", "   ", ""},
        {"spaces instead of the tab", "曾国藩   zeng1 guo2 fan1", ""},
        {"full-width spaces", "\u3000曾国藩\u3000zeng1\u3000guo2 fan1", ""},
        {"neither tab nor space", "单shan4", "mine.txt:1: no tab or space between the word and its reading; the line is skipped"},
        {"a word and no reading", "单   ", "mine.txt:1: no reading after the word; the line is skipped"},
        {"no word", "\tshan4", "mine.txt:1: no word before the tab; the line is skipped"},
        {"no reading", "单\t ", "mine.txt:1: no reading after the tab; the line is skipped"},
        {"two tabs", "单\tshan4\tdan1", "mine.txt:1: more than one tab; the line is skipped"},
        {"a control character", "单\tshan4\x1b[2J", "mine.txt:1: a control character; the line is skipped"},
        {"a syllable without its tone", "仇\tqiu", "mine.txt:1: not toned pinyin: qiu (each syllable ends in its tone, 1 to 5); the line is skipped"},
        {"one syllable without its tone", "曾国藩\tzeng1 guo2 fan",
         "mine.txt:1: not toned pinyin: fan (each syllable ends in its tone, 1 to 5); the line is skipped"},
        {"a tone out of range", "解\txie7", "mine.txt:1: not toned pinyin: xie7 (each syllable ends in its tone, 1 to 5); the line is skipped"},
        {"a word too long", manyChars + "\tzi4", "mine.txt:1: a word longer than 64 characters; the line is skipped"},
        {"a line too long", "词\t" + std::string(1100, 'a'), "mine.txt:1: a line longer than 1024 bytes; the line is skipped"},
        {"invalid UTF-8 in the reading", "你\t\xffzhong1", "mine.txt:1: not valid UTF-8; the line is skipped"},
        {"invalid UTF-8 in the word", "\xe4\xbd\tni3", "mine.txt:1: not valid UTF-8; the line is skipped"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        const Pronunciations list = ListOf(c.line, &problems);
        if (c.problem.empty()) {
            EXPECT_TRUE(problems.empty()) << c.name << ": " << (problems.empty() ? "" : problems[0]);
        } else {
            EXPECT_EQ(problems, std::vector<std::string>{c.problem}) << c.name;
            EXPECT_TRUE(list.Empty()) << c.name;
        }
    }
    // Line numbers count every line; a later entry for a word replaces an earlier one.
    std::vector<std::string> problems;
    const Pronunciations list = ListOf("# list\r\n单\tdan1\r\nbad\r\n单\tshan4\r\n", &problems);
    EXPECT_EQ(problems, std::vector<std::string>{"mine.txt:3: no tab or space between the word and its reading; the line is skipped"});
    EXPECT_EQ(list.Size(), 1u);
    EXPECT_EQ(Applied(list, "单先生"), "shan4先生");
}

// Pinyin as people write it: in capitals, with tone marks, after a byte-order mark on any line.
TEST(Pronunciations, PinyinIsTakenInAnyCaseAndWithToneMarks) {
    const struct {
        const char* line;
        const char* made;  // what 字 becomes
    } cases[] = {
        {"字\tzi4", "zi4"},
        {"字\tNI3", "ni3"},
        {"字\tZeng1 Guo2", "zeng1 guo2"},
        {"字\tzēng guó fān", "zeng1 guo2 fan1"},
        {"字\tnǚ lǜ", "nü3 lü4"},
        {"字\tHUĀR", "hua1r"},
        {"字\tZĒNG GUÓ", "zeng1 guo2"},
        {"字  zēng", "zeng1"},  // spaces instead of the tab
        {"字\thuār", "hua1r"},
        {"字\tGit Hub", "Git Hub"},  // replacement text keeps its case
        {"\xEF\xBB\xBF字\tzi4", "zi4"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        const Pronunciations list = ListOf(std::string("# first line\n") + c.line, &problems);
        const std::string made = Applied(list, "字");
        EXPECT_EQ(made, c.made) << c.line << (problems.empty() ? "" : ": " + problems[0]);
    }
}

TEST(Pronunciations, TheLongestWordWinsAndLatinWordsMatchWhole) {
    const Pronunciations list = ListOf("仇\tqiu2\n仇人\tchou2 ren2\n曾\tzeng1\nkm\t公里\nGitHub\tGit Hub\nC++\tC plus plus\n");
    const struct {
        const char* text;
        bool mandarin;
        const char* made;
    } cases[] = {
        {"仇先生的仇人", true, "qiu2先生的chou2 ren2"},
        {"走了5km，不是5kms", true, "走了5公里，不是5kms"},
        {"ckm km", true, "ckm 公里"},
        {"用GitHub和C++写", true, "用Git Hub和C plus plus写"},
        {"曾2次", true, "zeng1 2次"},  // pinyin against a digit is kept apart from it
        {"x曾", true, "x zeng1"},
        {"曾仇人仇", true, "zeng1 chou2 ren2 qiu2"},  // readings side by side stay apart
        {"仇km", true, "qiu2 公里"},
        {"仇人 km", false, "仇人 公里"},  // pinyin is for the Mandarin voices only
        {"没有", true, "(unchanged)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Applied(list, c.text, c.mandarin), c.made) << c.text;
}

// Whatever a reading became, the engine's places in it lead back to the whole word.
TEST(Pronunciations, EachReadingLeadsBackToItsWord) {
    const Pronunciations list = ListOf("曾国藩\tzeng1 guo2 fan1\n");
    const std::string text = "我读曾国藩的书";
    const auto made = list.Apply(text, true);
    ASSERT_TRUE(made);
    const std::size_t guo = made->Text().find("guo2");
    EXPECT_EQ(made->SourceOf(guo, guo + 4), (SourceSpan{6, 15}));
    const std::size_t de = made->Text().find("的");
    EXPECT_EQ(made->SourceOf(de, de + 3), (SourceSpan{15, 18}));
}

// --pinyin shows what the voice reads, the list applied; files are read in order, a missing
// or binary one reported and the others used.
TEST(Pronunciations, ListsAreReadInOrderAndTheReadingShowsThem) {
    test::TempDir dir;
    dir.Write("first.txt", "曾\tceng2\n单\tshan4\n");
    dir.Write("second.txt", "\xEF\xBB\xBF曾\tzeng1\n");
    std::vector<std::string> problems;
    const Pronunciations list =
        Pronunciations::Load({dir.File("first.txt"), dir.File("missing.txt"), dir.File("second.txt")}, &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("missing.txt: not read:"), std::string::npos) << problems[0];
    SetPlatformSettings(PlatformSettings{"", "", LEXAVO_BIN_DIR "/data/mandarin.dict"});
    EXPECT_EQ(EngineReading(FrontEndNamed("mandarin"), "曾和单。", &list), "zeng1 he2 shan4 。");
    EXPECT_EQ(EngineReading(FrontEndNamed("mandarin"), "曾和单。"), "ceng2 he2 dan1 。");
    // Words of the list side by side: each reading comes back as written, none taken as a number.
    EXPECT_EQ(EngineReading(FrontEndNamed("mandarin"), "单曾单", &list), "shan4 zeng1 shan4");
    SetPlatformSettings(std::nullopt);
}

// A list changed on disk is read again at the next use: a correction needs no restart, and
// its problems are told as they now are.
TEST(Pronunciations, AListChangedOnDiskIsReadAgain) {
    test::TempDir dir;
    const std::string file = dir.Write("pronunciations.txt", "曾\tceng2\n");
    PlatformSettings settings{"", "", ""};
    settings.pronunciationFiles = {file};
    SetPlatformSettings(settings);
    EXPECT_EQ(CurrentPronunciations(false)->Apply("曾", true)->Text(), "ceng2");
    EXPECT_TRUE(CurrentPronunciationProblems().empty());
    dir.Write("pronunciations.txt", "曾\tzeng1\nbad\n");
    EXPECT_EQ(CurrentPronunciations(false)->Apply("曾", true)->Text(), "zeng1");
    ASSERT_EQ(CurrentPronunciationProblems().size(), 1u);
    EXPECT_NE(CurrentPronunciationProblems()[0].find("pronunciations.txt:2:"), std::string::npos);
    SetPlatformSettings(std::nullopt);
}

}  // namespace
}  // namespace lexavo::sp
