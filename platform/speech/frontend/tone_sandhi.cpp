#include "platform/speech/frontend/tone_sandhi.h"

#include <string_view>

namespace lexavo::sp {
namespace {

// A neutral tone keeps the third tone it was made from alive enough to change the one before
// in a verb said twice (想想, 走走, 等等) and in these words; the names of kin said twice
// (姐姐, 奶奶) keep the low tone.
constexpr std::u32string_view kKinSaidTwice = U"姐奶姥嫂婶";
constexpr std::u32string_view kRisingBeforeNeutral[] = {U"哪里", U"小姐", U"哪个"};

void ChangeBefore(std::vector<SandhiSyllable>& s, std::size_t left, std::size_t right) {
    if (s[left].tone == 3 && s[right].tone == 3) s[left].tone = 2;
}

// Syllables [begin, end) of one word: its parts first, then where they meet.
void ChangeInside(std::vector<SandhiSyllable>& s, std::size_t begin, std::size_t end, std::size_t split) {
    const std::size_t n = end - begin;
    if (n < 2) return;
    if (n == 2) {
        ChangeBefore(s, begin, begin + 1);
        const bool saidTwice = s[begin].ch == s[begin + 1].ch && kKinSaidTwice.find(s[begin].ch) == std::u32string_view::npos;
        bool listed = false;
        for (const auto word : kRisingBeforeNeutral) listed = listed || (word[0] == s[begin].ch && word[1] == s[begin + 1].ch);
        if (s[begin].tone == 3 && s[begin + 1].tone == 5 && (saidTwice || listed)) s[begin].tone = 2;
        return;
    }
    const std::size_t at = begin + (split > 0 && split < n ? split : 2);
    ChangeInside(s, begin, at, 0);
    ChangeInside(s, at, end, 0);
    ChangeBefore(s, at - 1, at);
}

}  // namespace

void ChangeThirdTones(std::vector<SandhiSyllable>& syllables, const std::vector<SandhiWord>& words) {
    for (const auto& w : words)
        if (w.begin < w.end && w.end <= syllables.size()) ChangeInside(syllables, w.begin, w.end, w.split);
    // Across words from the right: the phrase leans on its last word, as 买 + 好酒 does.
    for (std::size_t k = words.size(); k-- > 1;)
        if (!words[k].afterPause && words[k - 1].end == words[k].begin && words[k].begin > 0 && words[k].begin < syllables.size())
            ChangeBefore(syllables, words[k].begin - 1, words[k].begin);
}

}  // namespace lexavo::sp
