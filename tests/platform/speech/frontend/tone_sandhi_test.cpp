/*
 * Checks ChangeThirdTones, which rewrites the tones of a vector of syllables in place, given spans
 * of syllables taken as words. Changed turns a string of tone digits into syllables, runs the
 * change and reads the tones back as digits. The first test shows the change grouped by words and
 * the parts inside them, not simply left to right. The second shows that before a neutral tone
 * (5), the characters decide the outcome.
 */
#include "platform/speech/frontend/tone_sandhi.h"

#include <gtest/gtest.h>

#include <string>

namespace lexavo::sp {
namespace {

// Tones as digits, one per syllable ("333" → "223"); the same character throughout unless
// `chars` gives them.
std::string Changed(const std::string& tones, const std::vector<SandhiWord>& words, std::u32string chars = {}) {
    std::vector<SandhiSyllable> syllables;
    for (std::size_t i = 0; i < tones.size(); ++i)
        syllables.push_back({i < chars.size() ? chars[i] : U'一' + static_cast<char32_t>(i), tones[i] - '0'});
    ChangeThirdTones(syllables, words);
    std::string out;
    for (const auto& s : syllables) out += static_cast<char>('0' + s.tone);
    return out;
}

// A third number in a span splits the word inside. With "333", {0, 3, 2} groups the first two
// syllables and gives 223, while {0, 3, 1} groups the last two and gives 323.
TEST(ThirdToneChange, FollowsTheWordsNotTheOrderOfSyllables) {
    const struct {
        const char* name;
        std::string tones;
        std::vector<SandhiWord> words;
        std::string said;
    } cases[] = {
        {"a word of two (老鼠)", "33", {{0, 2}}, "23"},
        {"other tones stay", "3134", {{0, 2}, {2, 4}}, "3134"},
        {"a word and a character (展览|馆)", "333", {{0, 3, 2}}, "223"},
        {"a character and a word (小|老虎)", "333", {{0, 3, 1}}, "323"},
        {"a word of four in twos (岂有此理)", "3333", {{0, 4}}, "2323"},
        {"a character before a word (买 + 好酒)", "333", {{0, 1}, {1, 3}}, "323"},
        {"a word before a character (展览 + 馆)", "333", {{0, 2}, {2, 3}}, "223"},
        {"characters alone, from the right (你 有 几 本)", "3333", {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, "2323"},
        {"a second tone between stops it (很 + 忙 + 好)", "323", {{0, 1}, {1, 2}, {2, 3}}, "323"},
        {"words that do not cover the syllables change nothing beyond them", "33", {{0, 1}, {5, 9}}, "33"},
    };
    // The last case shows that a span running past the syllables is harmless, and that a lone
    // one-syllable span changes nothing.
    for (const auto& c : cases) EXPECT_EQ(Changed(c.tones, c.words), c.said) << c.name;
}

// The same tones, 35, in a single two-syllable word: only the characters differ, and they decide
// whether the third tone rises.
TEST(ThirdToneChange, BeforeANeutralToneOnlyInAVerbSaidTwiceAndListedWords) {
    EXPECT_EQ(Changed("35", {{0, 2}}, U"想想"), "25");
    EXPECT_EQ(Changed("35", {{0, 2}}, U"姐姐"), "35");  // kin keep the low tone
    EXPECT_EQ(Changed("35", {{0, 2}}, U"哪里"), "25");
    EXPECT_EQ(Changed("35", {{0, 2}}, U"我们"), "35");
}

}  // namespace
}  // namespace lexavo::sp
