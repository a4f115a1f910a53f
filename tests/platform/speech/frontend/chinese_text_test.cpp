/*
 * Tests NormaliseChineseText, which rewrites digits, symbols, units and ASCII marks in Chinese
 * text as the words that are read aloud, using tables of input and expected output grouped by
 * kind. The same digits are read differently depending on their neighbours, so many rows come in
 * pairs that differ only in context. A dialect argument changes how a code's 1 is read.
 * NormaliseChineseTextMapped is also checked: each part of its output must map back to the exact
 * input bytes it came from.
 */
#include "platform/speech/frontend/chinese_text.h"

#include <gtest/gtest.h>

namespace lexavo::sp {
namespace {

// One table row; `name` labels a failure, while `in` and `out` are UTF-8 literals compared byte
// for byte.
struct Case {
    const char* name;
    const char* in;
    const char* out;
};

TEST(ChineseText, NumbersAreWrittenOutAsTheyAreReadInContext) {
    // Context decides the reading: "100000010" alone is a code read digit by digit with 幺, but
    // "100000000元" is counted. Separators, as in "100,000,001", force a counted reading. A 2
    // becomes 两 before 个, 点, 千 and 万, but stays 二 before 月 and inside years. Invalid times such as
    // 12:60 fall back to plain digits with a full-width colon.
    const Case cases[] = {
        {"year", "2024年", "二零二四年"},
        {"years counted", "10年", "十年"},
        {"date", "2024年5月1日", "二零二四年五月一日"},
        {"ISO date", "2024-05-01", "二零二四年五月一日"},
        {"slashed date", "2024/5/1", "二零二四年五月一日"},
        {"amount", "12.5元", "十二点五元"},
        {"separators", "1,000,000人", "一百万人"},
        {"zeros inside", "10050", "一万零五十"},
        {"nine digits that nothing counts", "100000010", "幺零零零零零零幺零"},
        {"nine digits counted", "100000000元", "一亿元"},
        {"eight digits", "20000010", "两千万零一十"},
        {"teens", "15", "十五"},
        {"a hundred million and one", "100,000,001", "一亿零一"},
        {"billions", "10,000,000,000", "一百亿"},
        {"a skipped section", "100,001,000", "一亿零一千"},
        {"hundred and one", "101", "一百零一"},
        {"hundreds", "110", "一百一十"},
        {"two thousand", "2000", "两千"},
        {"percentage", "35%", "百分之三十五"},
        {"full-width", "３５％", "百分之三十五"},
        {"decimal percentage", "12.5%", "百分之十二点五"},
        {"fraction", "3/4", "四分之三"},
        {"negative", "-5", "负五"},
        {"below zero", "-5℃", "零下五摄氏度"},
        {"temperature", "25°C", "二十五摄氏度"},
        {"ordinal", "第3名", "第三名"},
        {"two of something", "2个", "两个"},
        {"two o'clock", "2点", "两点"},
        {"February stays", "2月", "二月"},
        {"phone number", "13800138000", "幺三八零零幺三八零零零"},
        {"leading zero", "007", "零零七"},
        {"clock", "10:30", "十点三十分"},
        {"clock with seconds", "8:05:09", "八点零五分九秒"},
        {"on the hour", "9:00", "九点整"},
        {"two on the hour", "2:00", "两点整"},
        {"two at the head of ten thousands", "2万", "两万"},
        {"no such minute", "12:60", "十二：六十"},
        {"no such second", "8:05:61", "八点零五分：六十一"},
        {"minus between numbers", "5-3", "五-三"},
        {"no digits", "今天天气很好", "今天天气很好"},
    };
    // Streaming `c.name` identifies which row failed, since every row runs through one EXPECT_EQ.
    for (const auto& c : cases) EXPECT_EQ(NormaliseChineseText(c.in), c.out) << c.name;
}

// A digit string is a code when the words around it make it one, such as 请拨打 before it, 急救 after
// it, or a Latin prefix like CA or G. The same 120 is counted before 元 or after 共. Model names
// (iPhone 15), disease names (COVID-19) and decimals (PM2.5) stay counted after Latin letters.
TEST(ChineseText, CodesAreReadDigitByDigitWithYaoForOne) {
    const Case cases[] = {
        {"an emergency number dialled", "请拨打110", "请拨打幺幺零"},
        {"one followed by its use", "120急救", "幺二零急救"},
        {"the same number counted", "120元", "一百二十元"},
        {"the same number alone", "共120", "共一百二十"},
        {"a hotline in groups", "400-800-1234", "四零零-八零零-幺二三四"},
        {"an area code", "010-12345678", "零幺零-幺二三四五六七八"},
        {"a room", "住在305房间", "住在三零五房间"},
        {"a room named before", "房间号是1201", "房间号是幺二零幺"},
        {"a flight", "CA1234航班", "CA幺二三四航班"},
        {"a train", "G7次", "G七次"},
        {"a postal code", "邮编100080", "邮编幺零零零八零"},
        {"a QQ number", "QQ号是12345678", "QQ号是幺二三四五六七八"},
        {"a model is no code", "iPhone 15", "iPhone 十五"},
        {"nor a disease", "COVID-19", "COVID-十九"},
        {"nor a decimal", "PM2.5", "PM二点五"},
        {"a leading zero", "007", "零零七"},
    };
    // Without the dialect argument, a code's 1 is read as 幺, as every row above shows.
    for (const auto& c : cases) EXPECT_EQ(NormaliseChineseText(c.in), c.out) << c.name;
    // Cantonese says a code's 1 as 一.
    EXPECT_EQ(NormaliseChineseText("请拨打110", ChineseDialect::Cantonese), "请拨打一一零");
}

// A hyphen or tilde between numbers becomes 到 when a unit, 岁, %, 年, 第 or 以 gives it a meaning. It
// becomes 比 after 比分. With nothing around it, as in "5-3", it stays as written. A colon gives 比 in
// "16:9" and "3:2", but a clock reading in "9:00-17:30". A currency symbol moves to after the
// number, and "￥20元" does not say 元 twice.
TEST(ChineseText, RangesScoresUnitsAndMoneyAreReadAsWords) {
    const Case cases[] = {
        {"percentages", "10%-20%", "百分之十到百分之二十"},
        {"a percentage at the end", "10-20%", "百分之十到百分之二十"},
        {"ages", "18-25岁", "十八到二十五岁"},
        {"a tilde", "3~5天", "三到五天"},
        {"a full-width tilde", "3～5天", "三到五天"},
        {"years", "1990-1995年", "一九九零到一九九五年"},
        {"two of something", "2-3个", "两到三个"},
        {"times of day", "9:00-17:30", "九点整到十七点三十分"},
        {"nothing counted: as written", "5-3", "五-三"},
        {"a ratio", "16:9", "十六比九"},
        {"a score", "比分是3:2", "比分是三比二"},
        {"a full-width colon", "比分是3：2", "比分是三比二"},
        {"a score with a hyphen", "比分3-2", "比分三比二"},
        {"a range after 以", "以3-5人为一组", "以三到五人为一组"},
        {"units at both ends", "2kg-5kg", "两公斤到五公斤"},
        {"an ordinal", "第2天", "第二天"},
        {"an ordinal range", "第2-3名", "第二到三名"},
        {"dollars", "$20", "二十美元"},
        {"yuan", "¥1,250", "一千二百五十元"},
        {"yuan written twice", "￥20元", "二十元"},
        {"euros", "€30", "三十欧元"},
        {"pounds", "£5", "五英镑"},
        {"a magnitude", "$3亿", "三亿美元"},
        {"kilometres", "5km", "五公里"},
        {"a space before", "2 kg", "两公斤"},
        {"millilitres", "500ml", "五百毫升"},
        {"square metres", "100m²", "一百平方米"},
        {"speed", "120km/h", "一百二十公里每小时"},
        {"gigabytes", "8GB", "八吉字节"},
        {"hertz", "50Hz", "五十赫兹"},
        {"per mille", "3‰", "千分之三"},
        {"no unit inside a word", "5kgs", "五kgs"},
    };
    // Each row is checked on its own, so one failing reading does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(NormaliseChineseText(c.in), c.out) << c.name;
}

// ASCII marks become full-width only next to Chinese. A line break with no mark before it gains 。,
// except at the very end of the text. Characters with no reading are dropped, which here means the
// supplementary-plane ones, while an Extension A character is kept.
TEST(ChineseText, MarksAndLineBreaksPauseAndCharactersWithoutAReadingAreLeftOut) {
    const Case cases[] = {
        {"ASCII marks next to Chinese", "你好,世界!再见.", "你好，世界！再见。"},
        {"spaces around", "你好 , 世界", "你好 ， 世界"},
        {"English keeps its marks", "Hello, world. 你好", "Hello, world. 你好"},
        {"a line break ends the line", "第一行\n第二行\n", "第一行。\n第二行\n"},  // the last one has nothing after it
        {"a marked line stays", "第一行，\n第二行。\n", "第一行，\n第二行。\n"},
        {"empty lines", "\n\n", "\n\n"},
        {"no reading: left out", "吉𠮷家𪚥", "吉家"},
        {"Extension A stays", "㐀", "㐀"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormaliseChineseText(c.in), c.out) << c.name;
}

// Each part of what is read leads back to what it was written as, through every step.
TEST(ChineseText, WhatIsReadKeepsWhereItCameFrom) {
    // `read` is located with find, which takes the first match, so each `read` must occur only
    // once in the output for its row to test the intended part.
    const struct {
        const char* in;
        const char* read;     // a part of the result...
        const char* written;  // ...and the bytes of `in` it came from
    } cases[] = {
        {"我有2个", "两", "2"},
        {"我有2个", "个", "个"},
        {"花了12.5元", "十二点五", "12.5"},
        {"2024-05-01到", "二零二四年五月一日", "2024-05-01"},
        {"2024-05-01到", "到", "到"},
        {"涨了35%。", "百分之三十五", "35%"},
        {"零下-5℃", "零下五摄氏度", "-5℃"},
        {"你好,世界", "，", ","},
        {"你好,世界", "世界", "世界"},
        {"有３个", "三", "３"},
        {"吉𠮷家", "家", "家"},
        {"10:30见", "十点三十分", "10:30"},
        {"第一行\n第二行", "第二行", "第二行"},
    };
    for (const auto& c : cases) {
        const MappedText read = NormaliseChineseTextMapped(c.in);
        const std::size_t at = read.Text().find(c.read);
        ASSERT_NE(at, std::string::npos) << c.in << " read as " << read.Text();
        // SourceOf takes a half-open byte range of the output and returns the span of input behind
        // it. For example, "两" must lead back to the whole "2", and "，" back to ",".
        const SourceSpan from = read.SourceOf(at, at + std::string_view(c.read).size());
        EXPECT_EQ(std::string_view(c.in).substr(from.begin, from.end - from.begin), c.written) << c.in << ": " << c.read;
    }
}

}  // namespace
}  // namespace lexavo::sp
