// Chinese text made ready for a Chinese voice: numbers, dates, times, amounts and symbols
// written out as they are read, and every clause mark made one that the engine pauses at.
//
//   2024年5月1日 → 二零二四年五月一日     12.5元 → 十二点五元      35% → 百分之三十五
//   1,000,000人 → 一百万人               -5℃ → 零下五摄氏度       3/4 → 四分之三
//   2个 → 两个    10:30 → 十点三十分    比分3:2 → 比分三比二      第2天 → 第二天
//   18-25岁 → 十八到二十五岁             10%-20% → 百分之十到百分之二十
//   $20 → 二十美元  5km → 五公里  100000000元 → 一亿元
//   codes digit by digit: 13800138000 → 幺三八零零幺三八零零零, 拨打110 → 拨打幺幺零,
//   400-800-1234, 305房间, G1234次
//   你好,世界 → 你好，世界               a line break → a sentence end
//   吉𠮷 → 吉 (characters beyond the engine's table are left out, not spelled as digits)
#pragma once

#include <string>
#include <string_view>

#include "platform/speech/text/mapped_text.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {

// The digits 0 to 9 as Chinese characters.
inline constexpr const char* kChineseDigits[10] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

// Whose way of reading numbers: Mandarin says a code's 1 as 幺 (yao1), Cantonese as 一.
enum class ChineseDialect { Mandarin, Cantonese };

// UTF-8 in, UTF-8 out. Text without digits or ASCII marks next to Chinese comes back as it was.
std::string NormaliseChineseText(std::string_view utf8, ChineseDialect dialect = ChineseDialect::Mandarin);
// The same, with where each part of the result came from in `utf8`.
MappedText NormaliseChineseTextMapped(std::string_view utf8, ChineseDialect dialect = ChineseDialect::Mandarin);

// The Chinese reading of a whole number (up to 10^16 - 1): 10050 → 一万零五十.
std::string ChineseNumber(unsigned long long n);

}  // namespace lexavo::sp
