// The third-tone change as Mandarin speakers make it: a third tone before another third tone
// is said as a second, decided by the words rather than by the order of the syllables.
//
//   inside a word, part by part:  展览馆 (展览 + 馆) zhan2 lan2 guan3
//                                 小老虎 (小 + 老虎) xiao3 lao2 hu3
//   then across words, from the right: 买好酒 mai3 hao2 jiu3, 你有几本 ni2 you3 ji2 ben3
//   a third tone before a neutral one made from it: 想想 xiang2 xiang5, but 姐姐 jie3 jie5
//
// What comes out holds no third tone before a third tone within a phrase, so the engine's own
// rule, which changes every such pair in turn, has nothing left to change: what is printed is
// what is said.
#pragma once

#include <cstddef>
#include <vector>

namespace lexavo::sp {

struct SandhiSyllable {
    char32_t ch;
    int tone;  // 1 to 5, changed in place
};

// A word of the phrase: syllables [begin, end). `split`: where its first part ends, counted
// from `begin`, for a word of three made of a word and a character (展览|馆 2, 小|老虎 1);
// 0 lets the stage cut it into parts of two from the left.
struct SandhiWord {
    std::size_t begin = 0, end = 0;
    std::size_t split = 0;
    bool afterPause = false;  // a phrase break before it: nothing changes across
};

// The syllables of a stretch said without a mark, and its words in order, covering them all.
void ChangeThirdTones(std::vector<SandhiSyllable>& syllables, const std::vector<SandhiWord>& words);

}  // namespace lexavo::sp
