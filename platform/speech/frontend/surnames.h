// Surnames that read otherwise than the character does elsewhere (单 shan4, not dan1), and
// what shows that one is used as a name: a title after it (单先生, 覃总), 姓 before it (我姓单),
// or a given name after 叫 (叫解小东). The reader makes a name of them (mandarin_reading.cpp).
#pragma once

#include <string_view>

namespace lexavo::sp {

// The character's reading as a surname; empty when it reads as a surname as it does elsewhere.
std::string_view SurnameReading(char32_t c);

// Whether `word` (UTF-8) is a title or form of address said after a surname: 先生, 老师, 总.
bool IsTitleAfterSurname(std::string_view word);

}  // namespace lexavo::sp
