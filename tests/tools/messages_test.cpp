// lexavo-say's words in the user's language.
#include "tools/lexavo-say/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/support/scoped_state.h"
#include "tools/lexavo-say/options.h"

namespace lexavo::say {
namespace {

// Counts non-overlapping "{}" places; resuming at at + 2 makes "{}{}" count two.
std::size_t Places(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2)) ++count;
    return count;
}

// Whether some character lies in U+4000..U+9FFF, whose UTF-8 lead bytes are 0xE4 to 0xE9.
bool HasChinese(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE4 && static_cast<unsigned char>(c) <= 0xE9; });
}

// The language is the locale's, read as each message is made.
class InLocale {
public:
    // LC_MESSAGES and LANG are removed so LC_ALL alone decides; guards in one scope restore in
    // reverse order, so the first InLocale's original values come back last.
    explicit InLocale(const char* locale) : all_("LC_ALL", locale), messages_("LC_MESSAGES", nullptr), lang_("LANG", nullptr) {}

private:
    test::ScopedEnv all_, messages_, lang_;
};

// Each English key may appear only once, and its Chinese text must hold the same number of places.
TEST(Messages, EachTranslationFillsTheSamePlacesOnce) {
    std::set<std::string_view> seen;
    for (const Translation& t : Translations()) {
        EXPECT_EQ(Places(t.english), Places(t.chinese)) << t.english;
        EXPECT_TRUE(seen.insert(t.english).second) << "twice: " << t.english;
    }
}

TEST(Messages, ValuesFillThePlacesInOrder) {
    InLocale chinese("zh_CN.UTF-8");
    EXPECT_EQ(Say("-w is given twice ({} and {}): one file is written", {"a.wav", "b.wav"}), "-w 给了两次（a.wav 和 b.wav）：只写一个文件");
    EXPECT_EQ(NamesJoined({"a.wav", "a.srt"}), "a.wav 和 a.srt");
    EXPECT_EQ(Say("a message with no translation: {}", {"x"}), "a message with no translation: x");  // English stands in
    // A later InLocale takes over LC_ALL for the rest of the test, showing the locale is read on
    // each call.
    InLocale english("en_GB.UTF-8");
    EXPECT_EQ(Say("-w is given twice ({} and {}): one file is written", {"a.wav", "b.wav"}), "-w is given twice (a.wav and b.wav): one file is written");
    EXPECT_EQ(NamesJoined({"a.wav", "a.srt"}), "a.wav and a.srt");
    EXPECT_EQ(Say("{}: {}", {"a"}), "a: ");  // a missing value leaves its place empty
}

// Every fault on the command line, in Chinese under a Chinese locale of any territory and in
// English otherwise.
TEST(Messages, CommandLineFaultsInTheUsersLanguage) {
    // Each entry is an argument list ParseOptions must reject; the program name is put in front of
    // each copy before parsing.
    const std::vector<std::vector<const char*>> faults = {
        {"-v"}, {"-r"}, {"-r", "11"}, {"-m"}, {"-m", "4"}, {"-w"}, {"-w", "a.wav", "-w", "b.wav"}, {"-w", "a.txt"},
        {"-f"}, {"-o"}, {"-f", "a", "-o", "x", "-o", "y"}, {"-f", "a", "-o", "x", "--format", "aac"}, {"--quality", "2"},
        {"--subtitles"}, {"-w", "a.wav", "--subtitles", "a.srt", "--subtitles", "b.srt"}, {"--pronunciations"}, {"-j", "0"},
        {"--bogus"}, {"--list", "hello"}, {"-f", "a"}, {"-f", "a", "-o", "x", "hello"}, {"--format", "mp3"},
        {"-f", "a", "-o", "x", "-m", "1"}, {"-i", "-w", "a.wav"}, {"--subtitles", "a.srt"}, {"-w", "a.wav", "--subtitles", "a.txt"},
        {"-f", "a", "-o", "x", "--subtitles", "txt"}, {"-f", "a", "-o", "x", "--shard", "4/3"}, {"--force"}, {"--chapters"},
    };
    for (const char* locale : {"zh_CN.UTF-8", "zh_TW.UTF-8", "C.UTF-8", "en_US.UTF-8"}) {
        InLocale in(locale);
        // rfind at position 0 is a prefix test: true only for zh_CN and zh_TW.
        const bool chinese = std::string(locale).rfind("zh", 0) == 0;
        for (auto args : faults) {
            args.insert(args.begin(), "lexavo-say");
            Options o;
            bool help = false;
            // args is a copy made by the loop, so inserting the program name leaves faults
            // unchanged; const_cast gives ParseOptions the char** it takes.
            const auto fault = ParseOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()), o, &help);
            // ASSERT stops the test at the first list that parses cleanly, naming its first real
            // argument.
            ASSERT_TRUE(fault.has_value()) << args[1];
            // HasChinese only looks for lead bytes in its range, so any message without them
            // counts as English.
            EXPECT_EQ(HasChinese(*fault), chinese) << locale << ": " << *fault;
        }
    }
}

TEST(Messages, UsageInTheUsersLanguageWithEveryFormat) {
    for (const char* locale : {"zh_CN.UTF-8", "C.UTF-8"}) {
        InLocale in(locale);
        const std::string usage = Usage();
        // A '%' left in the text would be a format mark that was not replaced.
        EXPECT_EQ(usage.find('%'), std::string::npos) << "a mark left unfilled in " << locale;
        for (const char* extension : {".wav", ".flac", ".ogg", ".opus", ".mp3"}) EXPECT_NE(usage.find(extension), std::string::npos);
        // rfind at position 0 checks that the usage begins with its language's heading.
        EXPECT_EQ(usage.rfind(locale[0] == 'z' ? "用法：" : "usage: ", 0), 0u) << usage.substr(0, 40);
    }
    InLocale chinese("zh_CN.UTF-8");
    EXPECT_NE(Usage().find("码率，16 到 128 kbit/s"), std::string::npos);  // the table's words too
}

TEST(Messages, StatusesInTheUsersLanguage) {
    // The status code is made before any locale is set; StatusText looks up its words on each
    // call.
    const sp::HRESULT missing = sp::ToHresult(sp::Status::FileNotFound);
    InLocale chinese("zh_CN.UTF-8");
    EXPECT_EQ(StatusText(missing), "文件不存在");
    InLocale english("C");
    EXPECT_EQ(StatusText(missing), "file not found");
}

}  // namespace
}  // namespace lexavo::say
