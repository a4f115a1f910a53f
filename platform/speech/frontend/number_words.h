// The words that tell how a number in Chinese text is read: the units and currencies written
// beside it, and the words that make it a code read digit by digit (a telephone, a room, a
// flight). Each is a table in number_words.cpp; the normaliser (chinese_text.cpp) reads them.
#pragma once

#include <cstddef>
#include <string_view>

namespace lexavo::sp {

// A symbol written beside a number and the Chinese it is read as.
struct NumberWord {
    std::string_view written;
    std::string_view read;
};

// The unit that `rest` (the text right after a number) starts with, the longest that fits
// and is not the start of a longer Latin word: "km/h" → 公里每小时, "kg" → 公斤, "m²" → 平方米.
// `written` is empty for none.
NumberWord UnitAt(std::string_view rest);

// The currency sign that `text` starts with ("$", "US$", "¥", "€", "£"); `read` is the word
// said after the amount (美元, 元, 欧元, 英镑). Empty for none.
NumberWord CurrencySignAt(std::string_view text);

// Whether the text before a number (`before`, which ends where the number starts) names it a
// code: 拨打, 电话, 房间, 航班, 邮编, QQ ... within the last few characters.
bool NamesACodeBefore(std::string_view before);
// Whether the text after a number (`rest`) names it a code: 房间, 室, 次 (a train), 航班.
bool NamesACodeAfter(std::string_view rest);
// Whether `digits` is a well-known service number (110, 119, 120, 12315 ...) and `rest` or
// `before` says it is dialled: 报警, 急救, 热线, 打. (A code word before it, as for any code, is
// NamesACodeBefore's.)
bool IsServiceNumberInUse(std::string_view digits, std::string_view before, std::string_view rest);

// Whether `rest` starts with a word that counts or measures what the number before it is:
// 个, 岁, 天, 年, 元, 公里 ... A number joined to another by "-" is a range only before one.
bool StartsWithCountedWord(std::string_view rest);

}  // namespace lexavo::sp
