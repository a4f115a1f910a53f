#include "platform/speech/frontend/chinese_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/speech/frontend/number_words.h"
#include "platform/speech/frontend/pinyin_syllable.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_pieces.h"

namespace lexavo::sp {
namespace {

constexpr const auto& kDigits = kChineseDigits;
// Amounts longer than this are read digit by digit (telephone numbers, codes) unless
// something counts them (100000000元).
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
                                "万", "亿", "升", "吨", "毫", "厘", "平方", "立方", "瓦", "赫", "片", "吉", "兆"});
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

// An amount: the whole number read as a number (or digit by digit when it starts with 0, or
// when it is long and nothing counts it), then the decimals digit by digit.
std::string ReadAmount(const Number& n, bool counted) {
    std::string out;
    const std::string& d = n.integer;
    if ((d.size() > kMaxAmountDigits && !n.separated && !counted) || d.size() > 16 || (d.size() > 1 && d[0] == '0' && n.fraction.empty()))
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

// How one number of the text is read, with what is written around it that belongs to its
// reading: a sign, a currency sign, a percent sign, a unit, the second number of a range.
struct NumberReading {
    std::string text;
    std::size_t end = 0;       // the byte after all that was read
    bool rangeable = false;    // may start a range: an amount, a year, a time of day
    bool counted = false;      // a unit, %, ℃ was read with it, or a counted word follows
    bool percent = false;
    bool year = false;         // four digits before 年, read one by one
    bool ordinal = false;      // after 第
    std::string integer;       // its digits, for an amount read alone
};

class NumberReader {
public:
    NumberReader(std::string_view text, ChineseDialect dialect) : s_(text), dialect_(dialect) {}

    // The reading of the number that starts at byte `i` (at its sign, its currency sign or its
    // first digit); none when no number starts there.
    std::optional<NumberReading> At(std::size_t i) const {
        const unsigned char lead = static_cast<unsigned char>(s_[i]);
        // Only a digit, a sign or the first byte of a currency sign starts one.
        if (!IsDigit(s_[i]) && lead != '-' && lead != '$' && lead != 'U' && lead != 'H' && lead != 'N' && lead != 0xC2 &&
            lead != 0xE2 && lead != 0xEF)
            return std::nullopt;
        if (auto money = Money(i)) return money;
        const bool digitStart = IsDigit(s_[i]) && (i == 0 || !IsDigit(s_[i - 1]));
        const bool signed_ = s_[i] == '-' && i + 1 < s_.size() && IsDigit(s_[i + 1]) &&
                             (i == 0 || !(IsDigit(s_[i - 1]) || (s_[i - 1] >= 'A' && s_[i - 1] <= 'z')));
        if (!digitStart && !signed_) return std::nullopt;
        auto first = Quantity(i);
        if (!first.rangeable) return first;
        if (auto range = Range(first)) return range;
        return first;
    }

private:
    // 10%-20%, 18-25岁, 3~5天, 1990-1995年, 9:00-17:00: the two ends with 到 between. A
    // hyphen makes a range only where something is counted (5-3 stays as it is written).
    std::optional<NumberReading> Range(NumberReading first) const {  // a copy: it may change
        static constexpr std::string_view kTildes[] = {"~", "～", "〜"};
        static constexpr std::string_view kDashes[] = {"-", "–", "—"};
        std::size_t mark = 0;
        bool tilde = false;
        for (auto t : kTildes)
            if (std::string_view(s_).substr(first.end).starts_with(t)) mark = t.size(), tilde = true;
        for (auto d : kDashes)
            if (std::string_view(s_).substr(first.end).starts_with(d)) mark = d.size();
        const std::size_t at = first.end + mark;
        if (mark == 0 || at >= s_.size() || !IsDigit(s_[at])) return std::nullopt;
        NumberReading second = Quantity(at);
        if (!second.rangeable || (!tilde && !first.counted && !second.counted)) return std::nullopt;
        if (second.percent && !first.percent && !first.integer.empty()) first.text = "百分之" + first.text;
        if (second.year && first.integer.size() == 4) first.text = DigitByDigit(first.integer);
        if (first.text == "二" && !first.ordinal && StartsWithMeasureWord(std::string_view(s_).substr(second.end))) first.text = "两";
        second.text = first.text + "到" + second.text;
        second.rangeable = false;
        return second;
    }

    // $20, ¥1,250, €30, £5, US$3亿: the amount, then the currency.
    std::optional<NumberReading> Money(std::size_t i) const {
        const NumberWord sign = CurrencySignAt(std::string_view(s_).substr(i));
        if (sign.written.empty() || (i > 0 && IsAsciiLetter(s_[i - 1]) && sign.written.size() == 1)) return std::nullopt;
        std::size_t at = i + sign.written.size();
        if (at < s_.size() && s_[at] == ' ') ++at;
        if (at >= s_.size() || !IsDigit(s_[at])) return std::nullopt;
        const Number n = ParseNumber(s_, at);
        NumberReading r;
        r.text = ReadAmount(n, true);
        r.end = n.end;
        for (std::string_view magnitude : {"万亿", "千万", "百万", "万", "亿"}) {
            if (std::string_view(s_).substr(r.end).starts_with(magnitude)) {
                r.text += magnitude;
                r.end += magnitude.size();
                break;
            }
        }
        const std::string_view rest = std::string_view(s_).substr(r.end);
        if (!rest.starts_with("元") && !rest.starts_with(sign.read)) r.text += sign.read;
        return r;
    }

    NumberReading Quantity(std::size_t i) const {
        const std::string_view s = s_;
        const bool signed_ = s[i] == '-';
        const std::size_t start = signed_ ? i + 1 : i;
        const Number n = ParseNumber(s, start);
        const std::string_view rest = s.substr(n.end);
        const std::string_view integer = n.integer;
        const std::string_view before = s.substr(0, i);
        const bool whole = !signed_ && n.fraction.empty() && !n.separated;
        NumberReading r;
        r.end = n.end;

        // Scores and ratios: 3:2, 16:9, 比分3-2.
        if (whole && integer.size() <= 3 && rest.size() >= 2 && IsDigit(rest[1]) &&
            (rest[0] == ':' || (rest[0] == '-' && ScoreBefore(before)))) {
            std::size_t j = 1;
            while (j < rest.size() && IsDigit(rest[j])) ++j;
            const std::string_view other = rest.substr(1, j - 1);
            const bool followed = j < rest.size() && (rest[j] == ':' || rest[j] == '-');
            if (other.size() <= 3 && !followed && (other.size() == 1 || integer.size() == 3 || ScoreBefore(before))) {
                r.text = ChineseNumber(SmallNumber(integer)) + "比" + ChineseNumber(SmallNumber(other));
                r.end = n.end + j;
                return r;
            }
        }
        // Clock times: 10:30, 8:05:09.
        if (whole && integer.size() <= 2 && rest.size() >= 3 && rest[0] == ':' && IsDigit(rest[1]) && IsDigit(rest[2]) &&
            (rest.size() == 3 || !IsDigit(rest[3])) && SmallNumber(integer) < 24 && SmallNumber(rest.substr(1, 2)) < 60) {
            const unsigned hour = SmallNumber(integer);
            r.text = (hour == 2 ? std::string("两") : ChineseNumber(hour)) + "点";  // 两点, not 二点
            const unsigned minutes = SmallNumber(rest.substr(1, 2));
            std::size_t end = n.end + 3;
            if (minutes > 0) r.text += (minutes < 10 ? "零" : "") + ChineseNumber(minutes) + "分";
            if (end + 2 < s.size() && s[end] == ':' && IsDigit(s[end + 1]) && IsDigit(s[end + 2]) &&
                (end + 3 == s.size() || !IsDigit(s[end + 3])) && SmallNumber(s.substr(end + 1, 2)) < 60) {
                const unsigned seconds = SmallNumber(s.substr(end + 1, 2));
                if (minutes == 0) r.text += "零分";
                r.text += ChineseNumber(seconds) + "秒";
                end += 3;
            } else if (minutes == 0) {
                r.text += "整";
            }
            r.end = end;
            r.rangeable = r.counted = true;
            return r;
        }
        // Dates: 2024-05-01, 2024/5/1.
        if (whole && integer.size() == 4 && rest.size() >= 4 && (rest[0] == '-' || rest[0] == '/') && IsDigit(rest[1])) {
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
                    r.text = DigitByDigit(integer) + "年" + ChineseNumber(m) + "月" + ChineseNumber(d) + "日";
                    r.end = n.end + k;
                    return r;
                }
            }
        }
        // Numbers in groups, as telephones are written: 400-800-1234, 010-12345678.
        if (whole && rest.size() >= 2 && rest[0] == '-' && IsDigit(rest[1])) {
            std::vector<std::string_view> groups{integer};
            std::size_t j = n.end;
            while (j + 1 < s.size() && s[j] == '-' && IsDigit(s[j + 1])) {
                std::size_t k = j + 1;
                while (k < s.size() && IsDigit(s[k])) ++k;
                groups.push_back(s.substr(j + 1, k - j - 1));
                j = k;
            }
            bool code = groups.size() >= 3 || integer[0] == '0';
            for (auto g : groups) code = code || g.size() >= 7;
            if (code) {
                for (std::size_t g = 0; g < groups.size(); ++g) r.text += (g ? "-" : "") + Code(groups[g]);
                r.end = j;
                return r;
            }
        }
        // Years: 2024年 (a shorter number before 年 counts years: 10年 is 十年).
        if (whole && integer.size() == 4 && rest.starts_with("年")) {
            r.text = DigitByDigit(integer);
            r.year = r.rangeable = r.counted = true;
            return r;
        }
        // Fractions: 3/4.
        if (whole && rest.size() >= 2 && rest[0] == '/' && IsDigit(rest[1])) {
            std::size_t j = 1;
            while (j < rest.size() && IsDigit(rest[j])) ++j;
            const std::string_view below = rest.substr(1, j - 1);
            if (below.size() <= kMaxAmountDigits && integer.size() <= kMaxAmountDigits && SmallNumber(below) != 0 &&
                !(j < rest.size() && rest[j] == '/')) {
                r.text = ReadAmount(Number{0, std::string(below), {}, false, true}, false) + "分之" + ReadAmount(n, false);
                r.end = n.end + j;
                return r;
            }
        }
        // Codes, digit by digit: telephones, rooms, flights, trains, 110.
        if (whole && IsCode(before, integer, rest)) {
            r.text = Code(integer);
            return r;
        }
        std::string amount = ReadAmount(n, StartsWithCountedWord(rest));
        r.rangeable = true;
        r.integer = signed_ || !n.fraction.empty() ? std::string() : n.integer;
        // Percentages and per mille.
        for (const auto& [sign, read] : {std::pair<std::string_view, std::string_view>{"%", "百分之"}, {"‰", "千分之"}}) {
            if (rest.starts_with(sign)) {
                r.text = (signed_ ? "负" : "") + std::string(read) + amount;
                r.end = n.end + sign.size();
                r.percent = r.counted = true;
                return r;
            }
        }
        // Temperatures.
        const bool celsius = StartsWithAny(rest, {"℃", "°C", "°c"});
        const bool fahrenheit = StartsWithAny(rest, {"℉", "°F", "°f"});
        if (celsius || fahrenheit) {
            r.text = (signed_ ? "零下" : "") + amount + (celsius ? "摄氏度" : "华氏度");
            r.end = n.end + 3;  // ℃ and °C are both three bytes
            r.counted = true;
            return r;
        }
        // Units: 5km, 3 kg, 100m².
        const std::size_t space = rest.starts_with(' ') ? 1 : 0;
        const NumberWord unit = UnitAt(rest.substr(space));
        const bool ordinal = PreviousChar(s, i) == U'第';
        r.ordinal = ordinal;
        if (!unit.written.empty()) {
            if (!signed_ && integer == "2" && n.fraction.empty() && StartsWithMeasureWord(unit.read)) amount = "两";
            r.text = (signed_ ? "负" : "") + amount + std::string(unit.read);
            r.end = n.end + space + unit.written.size();
            r.counted = true;
            return r;
        }
        // 2 before a measure word is 两, but not as an ordinal: 第2天 is 第二天.
        if (!signed_ && !ordinal && integer == "2" && n.fraction.empty() && StartsWithMeasureWord(rest)) amount = "两";
        r.text = (signed_ ? "负" : "") + amount;
        r.counted = StartsWithCountedWord(rest);
        return r;
    }

    // 比分3-2, 比例是1:2: a score or a ratio however it is written (以3-5人为一组 is a range).
    static bool ScoreBefore(std::string_view before) {
        while (before.ends_with(' ')) before.remove_suffix(1);
        for (std::string_view w : {"比分", "比数", "战成", "比例", "比例为", "比例是", "比分是", "比分为"})
            if (before.ends_with(w)) return true;
        return false;
    }

    bool IsCode(std::string_view before, std::string_view digits, std::string_view rest) const {
        if (digits.size() > 16 || (digits.size() > 1 && digits[0] == '0')) return true;
        if (digits.size() > kMaxAmountDigits && !StartsWithCountedWord(rest)) return true;
        if (digits.size() >= 3 && (NamesACodeBefore(before) || NamesACodeAfter(rest))) return true;
        if (IsServiceNumberInUse(digits, before, rest)) return true;
        // A flight or a train: CA1234, G1234次, K7次.
        std::size_t letters = 0;
        while (letters < before.size() && before[before.size() - 1 - letters] >= 'A' && before[before.size() - 1 - letters] <= 'Z') ++letters;
        const bool alone = letters == before.size() || !IsAsciiLetter(before[before.size() - 1 - letters]);
        return letters >= 1 && letters <= 3 && alone &&
               (digits.size() >= 3 || StartsWithAny(rest, {"次", "航班", "号", "路"}));
    }

    // Digit by digit; in Mandarin a code's 1 is 幺, as telephones and rooms are read.
    std::string Code(std::string_view digits) const {
        std::string out;
        for (char c : digits)
            if (IsDigit(c)) out += c == '1' && dialect_ == ChineseDialect::Mandarin ? "幺" : kDigits[c - '0'];
        return out;
    }

    std::string_view s_;
    ChineseDialect dialect_;
};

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

std::string NormaliseChineseText(std::string_view in, ChineseDialect dialect) {
    return NormaliseChineseTextMapped(in, dialect).Text();
}

MappedText NormaliseChineseTextMapped(std::string_view in, ChineseDialect dialect) {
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
        else if (c == U'：' && i > 0 && i + length < in.size() && IsDigit(in[i - 1]) && IsDigit(in[i + length])) same = ":";
        else if (c == U'×' && i > 0 && i + length < in.size() && IsDigit(in[i - 1]) && IsDigit(in[i + length])) same = "乘";  // 1920×1080
        narrowed.Append(same, i, i + length);
        i += length;
    }

    const std::string& s = narrowed.Text();
    const NumberReader numbers(s, dialect);
    MappedText out;
    for (std::size_t i = 0; i < s.size();) {
        // Toned pinyin ("hang2") keeps its tone digit: it is read as it stands.
        if (const std::size_t n = (i == 0 || !IsAsciiLetter(s[i - 1])) ? PinyinSyllableAt(std::string_view(s).substr(i)) : 0) {
            out.Append(std::string_view(s).substr(i, n), i, i + n);
            i += n;
            continue;
        }
        if (const auto read = numbers.At(i)) {
            out.Append(read->text, i, read->end);
            i = read->end;
            continue;
        }
        out.Append(std::string_view(s).substr(i, 1), i, i + 1);
        ++i;
    }
    MappedText marked = ChineseMarks(out.Text());
    marked.MapThrough(out);
    marked.MapThrough(narrowed);
    return marked;
}

}  // namespace lexavo::sp
