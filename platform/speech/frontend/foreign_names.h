// Foreign names written in Chinese characters by their sound (伯罗奔尼撒, 阿佛洛狄忒, 贝利撒留):
// a word that writes one reads its characters as such names read them, 撒 sa1 rather than sa3
// (to sprinkle), 忒 te4 rather than tei1. The characters are those of the tables that news
// agencies write foreign names with; the dictionary's builder applies this to the words no
// toned list reads (tools/mandarin-dictionary), so that toned words (蒙古, 伽马) keep theirs.
// A character standing alone among such characters is left as it is: they are common enough
// (里, 西, 克) that 包里塞东西 and 伊拉克都是 would be misread.
#pragma once

#include <string_view>

namespace lexavo::sp {

// The reading `c` takes in a foreign name, where that differs from its readings elsewhere;
// empty when it has none.
std::string_view ReadingInForeignName(char32_t c);

// Whether `c` is one of the characters that write foreign names by sound.
bool IsForeignNameCharacter(char32_t c);

}  // namespace lexavo::sp
