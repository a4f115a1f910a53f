// Where a long stretch of Chinese without marks takes a breath: between words, best before a
// conjunction or preposition (和, 但是, 因为, 在, 把, 被 …) and after 的, never before a
// particle (的, 了, 吗), after a preposition, or inside a number with what it counts.
//
//   我们昨天下午在学校门口的小商店里买了很多便宜又好吃的水果和蔬菜
//     → 我们昨天下午 | 在学校门口的 | 小商店里买了 | 很多便宜又好吃的 | 水果和蔬菜   (say)
//
// A stretch of up to kLongestUnbroken syllables is left whole; a longer one is cut into
// phrases of about kPhraseSyllables, none longer than kLongestPhrase unless one word is.
// The reader marks each break with kPhraseBreak (front_end.h), which the engine says as a short pause.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexavo::sp {

inline constexpr std::size_t kLongestUnbroken = 16;
inline constexpr std::size_t kPhraseSyllables = 8;
inline constexpr std::size_t kLongestPhrase = 20;

// `words`: one stretch's words in order (as read: simplified characters). Returns the indices
// of the words that start a new phrase, ascending; none for a stretch left whole.
std::vector<std::size_t> PhraseBreaks(const std::vector<std::u32string>& words);

}  // namespace lexavo::sp
