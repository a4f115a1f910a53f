#include "platform/speech/frontend/phrase_breaks.h"

#include <algorithm>
#include <limits>

namespace lexavo::sp {
namespace {

// Words a new phrase likes to start with: conjunctions and prepositions.
constexpr std::u32string_view kStartsAPhrase[] = {
    U"和", U"跟", U"与", U"及", U"以及", U"并且", U"而且", U"但是", U"但", U"可是", U"不过", U"然而", U"因为",
    U"所以", U"因此", U"于是", U"如果", U"要是", U"虽然", U"尽管", U"即使", U"或者", U"而", U"并", U"同时",
    U"在", U"把", U"被", U"对", U"对于", U"关于", U"从", U"向", U"往", U"为了", U"由于", U"通过", U"根据",
    U"按照", U"除了", U"当", U"自从", U"直到", U"然后", U"接着", U"甚至", U"还是", U"以便", U"只要", U"只有",
    U"无论", U"不管"};
// Words after which a phrase likes to end: the marks of a modifier and a clause.
constexpr std::u32string_view kEndsAPhrase[] = {U"的", U"地", U"时", U"时候", U"以后", U"之后", U"以前", U"之前", U"里", U"上"};
// Words alone that lean on the word before: particles, suffixes and places (商店里).
constexpr std::u32string_view kLeansLeft = U"的了着过吗呢吧啊呀嘛们地得等么里上中内外下边儿似";
// Words alone that lean on the word after: adverbs, 是, adjectives before a noun (小商店).
constexpr std::u32string_view kLeansRight = U"又也都就才很太最更还不没再只是将要会能可小大老新";
// A word of these alone is (part of) a number, which goes on with what it counts.
constexpr std::u32string_view kNumberParts = U"零〇一二三四五六七八九十两百千万亿点第负之";

bool Listed(const std::u32string& word, const std::u32string_view* list, std::size_t n) {
    return std::any_of(list, list + n, [&](std::u32string_view w) { return w == word; });
}
bool In(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// What a break before word `k` costs beyond the phrase lengths: less where speakers pause, out
// of reach where a break would part what belongs together.
double BreakCost(const std::vector<std::u32string>& words, std::size_t k) {
    constexpr double kNever = 1e6;
    const std::u32string& before = words[k - 1];
    const std::u32string& after = words[k];
    if (before.empty() || after.empty()) return kNever;
    if ((after.size() == 1 && In(kLeansLeft, after.front())) || after.front() == U'之') return kNever;  // 领域之中
    // A number with its parts, and with the measure word or unit after it.
    const auto numeral = [](char32_t c) { return In(kNumberParts, c); };
    if (std::all_of(before.begin(), before.end(), numeral)) return kNever;
    // A date or a time goes on: 五月 | 一日.
    if (numeral(after.front()) && std::any_of(before.begin(), before.end(), numeral)) return kNever;
    if (before.size() == 1 && In(kLeansRight, before.front())) return kNever;
    if (Listed(before, kStartsAPhrase, std::size(kStartsAPhrase)) && before != U"而") return kNever;
    double cost = 6;
    if (Listed(after, kStartsAPhrase, std::size(kStartsAPhrase))) cost -= 14;
    if (Listed(before, kEndsAPhrase, std::size(kEndsAPhrase))) cost -= 5;
    return cost;
}

double LengthCost(std::size_t syllables) {
    if (syllables > kLongestPhrase) return 1e5 * static_cast<double>(syllables - kLongestPhrase);
    if (syllables < 4) return 60.0 * static_cast<double>(4 - syllables) + 30;
    const double off = static_cast<double>(syllables) - static_cast<double>(kPhraseSyllables);
    return off * off;
}

}  // namespace

std::vector<std::size_t> PhraseBreaks(const std::vector<std::u32string>& words) {
    std::size_t total = 0;
    for (const auto& w : words) total += w.size();
    if (total <= kLongestUnbroken || words.size() < 2) return {};
    // best[k]: the least cost of the words before k cut into phrases, the last ending at k.
    const std::size_t n = words.size();
    std::vector<std::size_t> at(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) at[k + 1] = at[k] + words[k].size();
    std::vector<double> best(n + 1, std::numeric_limits<double>::infinity());
    std::vector<std::size_t> from(n + 1, 0);
    best[0] = 0;
    for (std::size_t end = 1; end <= n; ++end) {
        const double breakCost = end < n ? BreakCost(words, end) : 0;
        // A phrase [start, end): looked back only as far as a phrase may reach, and one word
        // further, so that a word longer than a phrase still finds a way.
        for (std::size_t start = end; start-- > 0;) {
            const std::size_t syllables = at[end] - at[start];
            if (at[end] - at[start + 1] > kLongestPhrase) break;
            const double cost = best[start] + LengthCost(syllables) + breakCost;
            if (cost < best[end]) best[end] = cost, from[end] = start;
        }
    }
    std::vector<std::size_t> breaks;
    for (std::size_t end = n; from[end] > 0; end = from[end]) breaks.push_back(from[end]);
    std::reverse(breaks.begin(), breaks.end());
    return breaks;
}

}  // namespace lexavo::sp
