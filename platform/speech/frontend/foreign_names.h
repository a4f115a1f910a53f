// Foreign names written in Chinese characters by their sound (伯罗奔尼撒, 阿佛洛狄忒, 贝利撒留):
// a character that stands among others used that way is read as such names read it, 撒 sa1
// rather than sa3 (to sprinkle), 忒 te4 rather than tei1. The characters are those of the
// tables that news agencies write foreign names with; the reader applies this to a character
// that stands alone as a word (mandarin_reading.cpp), so that words of the dictionary (蒙古,
// 茜草) keep their own readings.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace lexavo::sp {

// The reading `c` takes in a foreign name, where that differs from its readings elsewhere;
// empty when it has none.
std::string_view ReadingInForeignName(char32_t c);

// Whether `c` is one of the characters that write foreign names by sound.
bool IsForeignNameCharacter(char32_t c);

// Whether the character at `at` of a run of Chinese characters stands among those that write
// foreign names: at least two of the two before it and the two after it are such.
bool AmongForeignNameCharacters(const std::vector<char32_t>& run, std::size_t at);

}  // namespace lexavo::sp
