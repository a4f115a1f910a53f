/*
 * Checks CutIntoPieces, which splits text into consecutive string_views. The first limit applies
 * to the first piece and the second to every later one. Each case also rejoins the pieces to show
 * that no byte is lost or added.
 */
#include "platform/speech/text/text_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lexavo::sp {
namespace {

using Pieces = std::vector<std::string>;

// Copying each view into a std::string lets the result be compared with the expected vector
// directly.
Pieces Cut(std::string_view text, std::size_t first, std::size_t rest) {
    Pieces out;
    for (auto p : CutIntoPieces(text, first, rest)) out.emplace_back(p);
    return out;
}

TEST(TextPieces, CutsAtSentenceEndsThenClauseMarksNeverInsideACharacterOrANumber) {
    const struct {
        const char* name;
        std::string text;
        std::size_t first, rest;
        // The limits are in bytes. With limits of 3 and no mark in "一二三四五六七八九十", the first piece
        // takes eight limits, 24 bytes, which is eight characters. With limits of 2, "one two
        // three " ends at the last space within 16 bytes.
        Pieces expected;
    } cases[] = {
        {"empty", "", 90, 300, {}},
        {"short text is one piece", "你好", 90, 300, {"你好"}},
        {"first piece ends at its first sentence", "今天，天气很好。我们去公园。", 90, 300, {"今天，天气很好。", "我们去公园。"}},
        {"a long first sentence ends at a clause", "今天，天气很好。", 12, 300, {"今天，", "天气很好。"}},
        {"a short text with clauses is one piece", "今天，天气很好", 90, 300, {"今天，天气很好"}},
        {"sentences fill a piece", "一二。三四。五六。", 3, 15, {"一二。", "三四。", "五六。"}},
        {"clause mark when no sentence end fits", "一二，三四五六七八，九", 3, 9, {"一二，", "三四五六七八，", "九"}},
        {"ASCII marks before a space", "One. Two, three. Four", 90, 10, {"One.", " Two,", " three.", " Four"}},
        {"a comma only when no sentence end fits", "A, b. C, d.", 90, 300, {"A, b.", " C, d."}},
        {"numbers stay whole", "Pi is 3.14, or 1,000 over 318.3 nearly", 9, 300, {"Pi is 3.14,", " or 1,000 over 318.3 nearly"}},
        {"words stay whole", std::string(28 * 3, 'x').replace(0, 84, "我我我我我我我我我我我我我我我我我我我我我我我我我我我我") + "我银行1,000,000元。后来", 90, 300,
         {"我我我我我我我我我我我我我我我我我我我我我我我我我我我我我银行1,000,000元。", "后来"}},
        {"past eight limits, a space", "one two three four five six seven", 2, 2, {"one two three ", "four five six ", "seven"}},
        {"no mark within eight limits", "一二三四五六七八九十", 3, 3, {"一二三四五六七八", "九十"}},
        {"nor a number at the stretch's end", "abc 1234567890", 1, 1, {"abc ", "1234567890"}},
        {"line breaks end sentences", "一\n二\n", 90, 300, {"一\n", "二\n"}},
        {"a limit below one character", "一二三", 2, 2, {"一二三"}},
        // Next to Chinese an ASCII mark is the full-width one: it cuts where that would.
        {"ASCII full stop between Chinese", "你好.世界。再见", 90, 300, {"你好.", "世界。再见"}},
        {"ASCII question and exclamation", "好吗?好!走", 90, 300, {"好吗?", "好!走"}},
        {"ASCII comma between Chinese", "一二,三四五六七八", 3, 9, {"一二,", "三四五六七八"}},
        {"ASCII mark after Chinese, before Latin", "你好.OK", 90, 300, {"你好.", "OK"}},
        {"a number's point before Chinese", "版本1.0发布", 90, 300, {"版本1.0发布"}},
        {"a Latin word's mark before Chinese", "Hello.你好", 90, 300, {"Hello.你好"}},
    };
    // Every case, the empty one included, must rejoin to the exact input text.
    for (const auto& c : cases) {
        const Pieces got = Cut(c.text, c.first, c.rest);
        EXPECT_EQ(got, c.expected) << c.name;
        std::string joined;
        for (const auto& p : got) joined += p;
        EXPECT_EQ(joined, c.text) << c.name;
    }
}

}  // namespace
}  // namespace lexavo::sp
