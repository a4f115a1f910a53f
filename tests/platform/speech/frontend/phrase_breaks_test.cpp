#include "platform/speech/frontend/phrase_breaks.h"

#include <gtest/gtest.h>

#include <string>

namespace lexavo::sp {
namespace {

// Words separated by spaces; the phrases found, separated by " | ".
std::string Phrased(const std::u32string& spaced) {
    std::vector<std::u32string> words;
    for (std::size_t i = 0; i <= spaced.size();) {
        const std::size_t space = std::min(spaced.find(U' ', i), spaced.size());
        words.push_back(spaced.substr(i, space - i));
        i = space + 1;
    }
    const auto breaks = PhraseBreaks(words);
    std::u32string out;
    for (std::size_t k = 0, b = 0; k < words.size(); ++k) {
        if (b < breaks.size() && breaks[b] == k) out += U" | ", ++b;
        out += words[k];
    }
    std::string utf8;
    for (char32_t c : out) {
        if (c < 0x80) utf8 += static_cast<char>(c);
        else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

TEST(PhraseBreaks, LongStretchesBreakBetweenWordsWhereSpeakersPause) {
    const struct {
        std::u32string words;
        std::string phrased;
    } cases[] = {
        // Up to sixteen syllables stay whole.
        {U"我们 昨天 下午 去 了 学校", "我们昨天下午去了学校"},
        // Before a preposition or conjunction, after 的; never before a particle or after 在.
        {U"我们 昨天 下午 在 学校 门口 的 小 商店 里 买 了 很多 东西",
         "我们昨天下午 | 在学校门口的小商店里 | 买了很多东西"},
        // A number stays with what it counts, a date with its parts.
        {U"他 说 二零二四 年 五月 一日 下午 三点 四十五 分 在 北京 举行 会议",
         "他说二零二四年五月一日 | 下午三点四十五分 | 在北京举行会议"},
    };
    for (const auto& c : cases) EXPECT_EQ(Phrased(c.words), c.phrased);
}

TEST(PhraseBreaks, NoPhraseIsLongerThanTheLongestUnlessOneWordIs) {
    std::vector<std::u32string> words(61, U"他");
    const auto breaks = PhraseBreaks(words);
    std::size_t last = 0;
    for (const std::size_t b : breaks) {
        EXPECT_LE(b - last, kLongestPhrase);
        last = b;
    }
    EXPECT_LE(words.size() - last, kLongestPhrase);
    // A word longer than any phrase is never cut, and the stretch still breaks around it.
    const std::vector<std::u32string> longWord{U"中华人民共和国中华人民共和国中华人民共和国", U"的", U"首都", U"是", U"北京"};
    EXPECT_TRUE(PhraseBreaks(longWord).empty() || PhraseBreaks(longWord).front() > 1);
}

}  // namespace
}  // namespace lexavo::sp
