#include "platform/speech/frontend/chinese_text.h"

#include <array>
#include <cstdint>

#include "platform/speech/frontend/pinyin_syllable.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_pieces.h"

namespace lexavo::sp {
namespace {

constexpr const auto& kDigits = kChineseDigits;
// Amounts longer than this are read digit by digit (telephone numbers, codes).
constexpr std::size_t kMaxAmountDigits = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The code point before byte `i`, skipping spaces; 0 at the start.
char32_t PreviousChar(std::string_view s, std::size_t i) {
    while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t')) --i;
    if (i == 0) return 0;
    std::size_t start = i - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t length;
    return Utf8CodePointAt(s, start, &length);
}

std::string DigitByDigit(std::string_view digits) {
    std::string out;
    for (char c : digits)
        if (IsDigit(c)) out += kDigits[c - '0'];
    return out;
}

// Below 10,000: 千, 百, 十 with one 零 for each run of zeros inside.
std::string Section(unsigned n, bool leading) {
    static constexpr std::array<const char*, 4> kUnits = {"千", "百", "十", ""};
    std::string out;
    bool zero = false;
    for (int k = 0, div = 1000; k < 4; ++k, div /= 10) {
        const unsigned d = (n / div) % 10;
        if (d == 0) {
            zero = !out.empty() || !leading;
            continue;
        }
        if (zero && (!out.empty() || !leading)) out += "零";
        zero = false;
        // 10-19 at the head of a number: 十, 十五, not 一十五.
        if (!(leading && out.empty() && k == 2 && d == 1)) out += kDigits[d];
        out += kUnits[k];
    }
    return out;
}

// Digits with ASCII thousands separators ("1,000,000"); the digits only, or empty when the
// separators are not every three digits.
std::string WithoutSeparators(std::string_view s) {
    std::string digits;
    std::size_t group = 0;
    bool separated = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ',') {
            if ((separated && group != 3) || (!separated && (group == 0 || group > 3))) return {};
            separated = true;
            group = 0;
        } else {
            digits += s[i];
            ++group;
        }
    }
    if (separated && group != 3) return {};
    return digits;
}

bool StartsWithAny(std::string_view s, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (s.starts_with(w)) return true;
    return false;
}

// Words that count things: "2" before them is 两.
bool StartsWithMeasureWord(std::string_view rest) {
    return StartsWithAny(rest, {"个", "位", "只", "本", "张", "条", "件", "次", "天", "周", "岁", "元", "块", "角",
                                "种", "台", "辆", "座", "所", "家", "名", "人", "倍", "份", "杯", "碗", "瓶", "双",
                                "对", "层", "点", "段", "句", "首", "页", "米", "斤", "克", "公", "千", "小时", "分钟",
                                "秒", "遍", "场", "把", "口", "棵", "匹", "头", "门", "节", "架", "支", "辈", "下",
                                "万", "亿"});
}

struct Number {
    std::size_t end = 0;        // byte after the number
    std::string integer;        // its digits, separators removed
    std::string fraction;       // digits after the point
    bool separated = false;     // written with thousands separators
    bool valid = false;
};

Number ParseNumber(std::string_view s, std::size_t i) {
    Number n;
    std::size_t j = i;
    while (j < s.size() && (IsDigit(s[j]) || (s[j] == ',' && j + 1 < s.size() && IsDigit(s[j + 1])))) ++j;
    const std::string_view raw = s.substr(i, j - i);
    n.separated = raw.find(',') != std::string_view::npos;
    n.integer = n.separated ? WithoutSeparators(raw) : std::string(raw);
    if (n.integer.empty()) {  // commas that are not separators: the digits before the first
        j = i;
        while (j < s.size() && IsDigit(s[j])) ++j;
        n.integer = std::string(s.substr(i, j - i));
        n.separated = false;
    }
    if (j + 1 < s.size() && s[j] == '.' && IsDigit(s[j + 1])) {
        std::size_t k = j + 1;
        while (k < s.size() && IsDigit(s[k])) ++k;
        n.fraction = std::string(s.substr(j + 1, k - j - 1));
        j = k;
    }
    n.end = j;
    n.valid = true;
    return n;
}

// An amount: the whole number read as a number (or digit by digit when it is long or starts
// with 0), then the decimals digit by digit.
std::string ReadAmount(const Number& n) {
    std::string out;
    const std::string& d = n.integer;
    if ((d.size() > kMaxAmountDigits && !n.separated) || d.size() > 16 || (d.size() > 1 && d[0] == '0' && n.fraction.empty()))
        out = DigitByDigit(d);
    else
        out = ChineseNumber(std::stoull(d));
    if (!n.fraction.empty()) out += "点" + DigitByDigit(n.fraction);
    return out;
}

unsigned SmallNumber(std::string_view digits) {
    unsigned v = 0;
    for (char c : digits.substr(0, 6)) v = v * 10 + static_cast<unsigned>(c - '0');
    return v;
}

// Replaces the ASCII clause marks next to Chinese text by Chinese ones, and ends every line
// that does not end in a mark, so that the engine pauses there.
MappedText ChineseMarks(std::string_view s) {
    MappedText out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char* wide = nullptr;
        switch (c) {
            case ',': wide = "，"; break;
            case '.': wide = "。"; break;
            case '!': wide = "！"; break;
            case '?': wide = "？"; break;
            case ';': wide = "；"; break;
            case ':': wide = "："; break;
            default: break;
        }
        if (wide && StandsForChineseMark(s, i)) {
            out.Append(wide, i, i + 1);
            continue;
        }
        if (c == '\n') {
            const char32_t before = PreviousChar(out.Text(), out.Size());
            const bool marked = before == 0 || before == '\n' || before == '\r' ||
                                (IsIn(kChineseSentenceEnds, before) || IsIn(kChineseClauseEnds, before) || IsIn(kAsciiSentenceEnds, before) || IsIn(kAsciiClauseEnds, before));
            // A break that ends the text needs no mark: nothing follows to pause before.
            const bool last = s.find_first_not_of(" \t\r\n", i + 1) == std::string_view::npos;
            if (!marked && !last) out.Append(IsChineseText(before) ? "。" : ".", i, i);
        }
        out.Append(s.substr(i, 1), i, i + 1);
    }
    return out;
}

}  // namespace

std::string ChineseNumber(unsigned long long n) {
    if (n == 0) return "零";
    static constexpr std::array<const char*, 4> kGroups = {"", "万", "亿", "万亿"};
    unsigned sections[4] = {};
    int top = 0;
    for (int k = 0; k < 4 && n > 0; ++k, n /= 10000) {
        sections[k] = static_cast<unsigned>(n % 10000);
        if (sections[k]) top = k;
    }
    std::string out;
    bool zeroPending = false;
    for (int k = top; k >= 0; --k) {
        if (sections[k] == 0) {
            zeroPending = true;
            continue;
        }
        const bool leading = out.empty();
        // A section below 1,000 brings its own 零 (Section); a skipped one needs it here.
        if (!leading && zeroPending && sections[k] >= 1000) out += "零";
        zeroPending = false;
        out += Section(sections[k], leading) + kGroups[k];
    }
    // 两千, 两万, 两亿 at the head of a number.
    if (out.starts_with("二") && StartsWithAny(std::string_view(out).substr(3), {"千", "万", "亿"})) out.replace(0, 3, "两");
    return out;
}

std::string NormaliseChineseText(std::string_view in) { return NormaliseChineseTextMapped(in).Text(); }

MappedText NormaliseChineseTextMapped(std::string_view in) {
    // Full-width digits and signs are read like ASCII ones.
    MappedText narrowed;
    for (std::size_t i = 0; i < in.size();) {
        std::size_t length;
        const char32_t c = Utf8CodePointAt(in, i, &length);
        // Characters beyond the engine's table (Extension B on) it would spell out as the
        // digits of their code point: they are left out, silently.
        if (c >= 0x20000 && c <= 0x3FFFF) {
            i += length;
            continue;
        }
        std::string_view same = in.substr(i, length);
        if (c >= U'０' && c <= U'９') same = std::string_view("0123456789").substr(c - U'０', 1);
        else if (c == U'％') same = "%";
        else if (c == U'－' || c == U'−') same = "-";
        narrowed.Append(same, i, i + length);
        i += length;
    }

    const std::string& s = narrowed.Text();
    MappedText out;
    for (std::size_t i = 0; i < s.size();) {
        // Toned pinyin ("hang2") keeps its tone digit: it is read as it stands.
        if (const std::size_t n = (i == 0 || !IsAsciiLetter(s[i - 1])) ? PinyinSyllableAt(std::string_view(s).substr(i)) : 0) {
            out.Append(std::string_view(s).substr(i, n), i, i + n);
            i += n;
            continue;
        }
        const bool digitStart = IsDigit(s[i]) && (i == 0 || !IsDigit(s[i - 1]));
        const bool signed_ = s[i] == '-' && i + 1 < s.size() && IsDigit(s[i + 1]) &&
                             (i == 0 || !(IsDigit(s[i - 1]) || (s[i - 1] >= 'A' && s[i - 1] <= 'z')));
        if (!digitStart && !signed_) {
            out.Append(std::string_view(s).substr(i, 1), i, i + 1);
            ++i;
            continue;
        }
        // What the number is read as, from where it starts (its sign included) to `end`.
        std::string read;
        const auto Emit = [&](const std::string& reading, std::size_t end) {
            out.Append(reading, i, end);
            return end;
        };
        const std::size_t start = signed_ ? i + 1 : i;
        const Number n = ParseNumber(s, start);
        const std::string_view rest = std::string_view(s).substr(n.end);
        const std::string_view integer = n.integer;

        // Clock times: 10:30, 8:05:09.
        if (!signed_ && n.fraction.empty() && !n.separated && integer.size() <= 2 && rest.size() >= 3 && rest[0] == ':' &&
            IsDigit(rest[1]) && IsDigit(rest[2]) && (rest.size() == 3 || !IsDigit(rest[3])) && SmallNumber(integer) < 24 &&
            SmallNumber(rest.substr(1, 2)) < 60) {
            const unsigned hour = SmallNumber(integer);
            read += (hour == 2 ? std::string("两") : ChineseNumber(hour)) + "点";  // 两点, not 二点
            const unsigned minutes = SmallNumber(rest.substr(1, 2));
            std::size_t end = n.end + 3;
            if (minutes > 0) read += (minutes < 10 ? "零" : "") + ChineseNumber(minutes) + "分";
            if (end + 2 < s.size() && s[end] == ':' && IsDigit(s[end + 1]) && IsDigit(s[end + 2]) &&
                (end + 3 == s.size() || !IsDigit(s[end + 3])) && SmallNumber(std::string_view(s).substr(end + 1, 2)) < 60) {
                const unsigned seconds = SmallNumber(std::string_view(s).substr(end + 1, 2));
                if (minutes == 0) read += "零分";
                read += ChineseNumber(seconds) + "秒";
                end += 3;
            } else if (minutes == 0) {
                read += "整";
            }
            i = Emit(read, end);
            continue;
        }
        // Dates: 2024-05-01, 2024/5/1.
        if (!signed_ && n.fraction.empty() && integer.size() == 4 && rest.size() >= 4 && (rest[0] == '-' || rest[0] == '/') &&
            IsDigit(rest[1])) {
            const char sep = rest[0];
            std::size_t j = 1;
            while (j < rest.size() && IsDigit(rest[j])) ++j;
            const std::string_view month = rest.substr(1, j - 1);
            if (j + 1 < rest.size() && rest[j] == sep && IsDigit(rest[j + 1]) && month.size() <= 2) {
                std::size_t k = j + 1;
                while (k < rest.size() && IsDigit(rest[k])) ++k;
                const std::string_view day = rest.substr(j + 1, k - j - 1);
                const unsigned m = SmallNumber(month), d = SmallNumber(day);
                if (m >= 1 && m <= 12 && d >= 1 && d <= 31 && day.size() <= 2) {
                    read += DigitByDigit(integer) + "年" + ChineseNumber(m) + "月" + ChineseNumber(d) + "日";
                    i = Emit(read, n.end + k);
                    continue;
                }
            }
        }
        // Years: 2024年 (a shorter number before 年 counts years: 10年 is 十年).
        if (!signed_ && n.fraction.empty() && !n.separated && integer.size() == 4 && rest.starts_with("年")) {
            read += DigitByDigit(integer);
            i = Emit(read, n.end);
            continue;
        }
        // Fractions: 3/4.
        if (!signed_ && n.fraction.empty() && !n.separated && rest.size() >= 2 && rest[0] == '/' && IsDigit(rest[1])) {
            std::size_t j = 1;
            while (j < rest.size() && IsDigit(rest[j])) ++j;
            const std::string_view below = rest.substr(1, j - 1);
            if (below.size() <= kMaxAmountDigits && integer.size() <= kMaxAmountDigits && SmallNumber(below) != 0 &&
                !(j < rest.size() && rest[j] == '/')) {
                read += ReadAmount(Number{0, std::string(below), {}, false, true}) + "分之" + ReadAmount(n);
                i = Emit(read, n.end + j);
                continue;
            }
        }
        std::string amount = ReadAmount(n);
        std::size_t end = n.end;
        // Percentages and temperatures.
        if (rest.starts_with("%")) {
            read += (signed_ ? "负" : "") + std::string("百分之") + amount;
            i = Emit(read, end + 1);
            continue;
        }
        const bool celsius = StartsWithAny(rest, {"℃", "°C", "°c"});
        const bool fahrenheit = StartsWithAny(rest, {"℉", "°F", "°f"});
        if (celsius || fahrenheit) {
            read += (signed_ ? "零下" : "") + amount + (celsius ? "摄氏度" : "华氏度");
            i = Emit(read, end + 3);  // ℃ and °C are both three bytes
            continue;
        }
        // 2 before a measure word is 两.
        if (!signed_ && integer == "2" && n.fraction.empty() && StartsWithMeasureWord(rest)) amount = "两";
        read += (signed_ ? "负" : "") + amount;
        i = Emit(read, end);
    }
    MappedText marked = ChineseMarks(out.Text());
    marked.MapThrough(out);
    marked.MapThrough(narrowed);
    return marked;
}

}  // namespace lexavo::sp
