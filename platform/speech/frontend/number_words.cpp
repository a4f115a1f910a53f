#include "platform/speech/frontend/number_words.h"

#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

// Longest first where one is the start of another (km/h before km, mm before m).
constexpr NumberWord kUnits[] = {
    {"km/h", "公里每小时"}, {"km/s", "公里每秒"}, {"m/s", "米每秒"},
    {"km²", "平方公里"}, {"km2", "平方公里"}, {"cm²", "平方厘米"}, {"cm³", "立方厘米"},
    {"m²", "平方米"}, {"m2", "平方米"}, {"m³", "立方米"}, {"m3", "立方米"},
    {"km", "公里"}, {"cm", "厘米"}, {"mm", "毫米"}, {"nm", "纳米"}, {"μm", "微米"}, {"m", "米"},
    {"kg", "公斤"}, {"mg", "毫克"}, {"g", "克"}, {"t", "吨"},
    {"ml", "毫升"}, {"mL", "毫升"}, {"L", "升"},
    {"TB", "太字节"}, {"GB", "吉字节"}, {"MB", "兆字节"}, {"KB", "千字节"}, {"kb", "千字节"},
    {"GHz", "吉赫"}, {"MHz", "兆赫"}, {"kHz", "千赫"}, {"Hz", "赫兹"},
    {"kWh", "千瓦时"}, {"kW", "千瓦"}, {"W", "瓦"}, {"mAh", "毫安时"}, {"V", "伏"}, {"dB", "分贝"},
    {"min", "分钟"}, {"ms", "毫秒"}, {"h", "小时"},
    {"°", "度"},
};

constexpr NumberWord kCurrencySigns[] = {
    {"US$", "美元"}, {"HK$", "港元"}, {"NT$", "新台币"}, {"$", "美元"}, {"＄", "美元"},
    {"¥", "元"}, {"￥", "元"}, {"€", "欧元"}, {"£", "英镑"}, {"￡", "英镑"}, {"₩", "韩元"},
    {"₽", "卢布"}, {"₹", "卢比"},
};

// Words that name the number after them a code. Between the word and the number may stand
// 是, 为, 号 or a colon.
constexpr std::string_view kCodeWordsBefore[] = {
    "拨打", "拨", "致电", "来电", "电话", "号码", "热线", "呼叫", "手机", "座机", "传真", "分机", "房间",
    "房号", "门牌", "航班", "车次", "邮编", "编码", "编号", "工号", "学号", "账号", "帐号", "卡号", "密码",
    "验证码", "尾号", "QQ", "qq", "微信", "身份证", "台号", "桌号", "单号",
};
constexpr std::string_view kCodeWordsAfter[] = {"房间", "号房", "室", "会议室", "办公室", "教室", "病房", "宿舍", "寝室"};

// Service numbers, read as codes where they are dialled.
constexpr std::string_view kServiceNumbers[] = {"110", "119", "120", "122", "114", "12315", "12345", "12306", "12320", "12110", "12123"};
constexpr std::string_view kDialledBefore[] = {"打", "拨", "叫", "报", "找", "打了", "拨了", "叫了"};
constexpr std::string_view kDialledAfter[] = {"报警", "急救", "火警", "电话", "热线", "求助", "求救", "指挥中心", "救护车"};

// What a number counts: measure words, time and age, money, units in Chinese.
constexpr std::string_view kCountedWords[] = {
    "个", "位", "只", "本", "张", "条", "件", "次", "天", "周", "岁", "元", "块", "角", "种", "台", "辆", "座",
    "所", "家", "名", "人", "倍", "份", "杯", "碗", "瓶", "双", "对", "层", "楼", "点", "段", "句", "首", "页",
    "米", "斤", "克", "公", "千", "万", "亿", "小时", "分", "秒", "遍", "场", "把", "口", "棵", "匹", "头", "门",
    "节", "架", "支", "辈", "年", "月", "日", "号", "度", "届", "期", "章", "集", "级", "美元", "欧元", "英镑",
    "港元", "毫", "厘", "吨", "升", "平方", "立方", "摄氏", "成", "折", "里", "亩", "户", "组", "队", "部",
    "篇", "项", "片", "间", "栋", "套", "株", "颗", "粒", "滴", "盒", "箱", "袋", "包", "元", "小", "周岁",
    "季", "轮", "局", "盘", "分钟", "星期", "个月", "世纪", "多", "余", "来",
};

template <std::size_t N>
bool StartsWithAny(std::string_view s, const std::string_view (&words)[N]) {
    for (auto w : words)
        if (s.starts_with(w)) return true;
    return false;
}
template <std::size_t N>
bool EndsWithAny(std::string_view s, const std::string_view (&words)[N]) {
    for (auto w : words)
        if (s.ends_with(w)) return true;
    return false;
}

// Whether `before` ends with one of `words`, perhaps followed by what may stand between a
// word and its number: spaces, colons, 是, 为, 号 (房间号是1201, 尾号1101).
template <std::size_t N>
bool EndsWithWordBeforeNumber(std::string_view before, const std::string_view (&words)[N]) {
    for (;;) {
        if (EndsWithAny(before, words)) return true;
        bool trimmed = false;
        for (std::string_view j : {" ", ":", "：", "是", "为", "号"}) {
            if (!trimmed && before.ends_with(j)) {
                before.remove_suffix(j.size());
                trimmed = true;
            }
        }
        if (!trimmed) return false;
    }
}

}  // namespace

NumberWord UnitAt(std::string_view rest) {
    for (const auto& u : kUnits) {
        if (!rest.starts_with(u.written)) continue;
        const std::string_view after = rest.substr(u.written.size());
        // "5kgs" or "3mb2" is no unit; "m" in "5min" is the start of "min", which comes earlier.
        if (!after.empty() && IsAsciiAlnum(static_cast<unsigned char>(after[0]))) continue;
        return u;
    }
    return {};
}

NumberWord CurrencySignAt(std::string_view text) {
    for (const auto& c : kCurrencySigns)
        if (text.starts_with(c.written)) return c;
    return {};
}

bool NamesACodeBefore(std::string_view before) { return EndsWithWordBeforeNumber(before, kCodeWordsBefore); }

bool NamesACodeAfter(std::string_view rest) { return StartsWithAny(rest, kCodeWordsAfter); }

bool IsServiceNumberInUse(std::string_view digits, std::string_view before, std::string_view rest) {
    bool known = false;
    for (auto n : kServiceNumbers) known = known || n == digits;
    if (!known) return false;
    while (before.ends_with(' ')) before.remove_suffix(1);
    return EndsWithAny(before, kDialledBefore) || StartsWithAny(rest, kDialledAfter);
}

bool StartsWithCountedWord(std::string_view rest) {
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    return StartsWithAny(rest, kCountedWords) || !UnitAt(rest).written.empty() || rest.starts_with("%") ||
           rest.starts_with("‰") || rest.starts_with("℃") || rest.starts_with("°C");
}

}  // namespace lexavo::sp
