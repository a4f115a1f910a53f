/*
 * Finds where a toned pinyin syllable starts a text and how many bytes it takes. The letters are
 * gathered into a toneless form, with ü stored as v. A tone digit 1 to 5 must follow, then an
 * optional erhua r. The next character must not be an ASCII letter or digit, and the toneless form
 * must appear in the sorted syllable table. The table must stay in byte order because lookup uses
 * binary_search.
 */
#include "platform/speech/frontend/pinyin_syllable.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace lexavo::sp {
namespace {

// Every syllable of Mandarin, toneless, ü written v; sorted. The lone nasals (m, n, ng, hm)
// are left out: "m3" is a unit, not a syllable.
constexpr std::string_view kSyllables[] = {
    "a", "ai", "an", "ang", "ao", "ba", "bai", "ban", "bang", "bao", "bei", "ben", "beng", "bi",
    "bian", "biao", "bie", "bin", "bing", "bo", "bu", "ca", "cai", "can", "cang", "cao", "ce",
    "cen", "ceng", "cha", "chai", "chan", "chang", "chao", "che", "chen", "cheng", "chi", "chong",
    "chou", "chu", "chua", "chuai", "chuan", "chuang", "chui", "chun", "chuo", "ci", "cong", "cou",
    "cu", "cuan", "cui", "cun", "cuo", "da", "dai", "dan", "dang", "dao", "de", "dei", "den",
    "deng", "di", "dia", "dian", "diao", "die", "ding", "diu", "dong", "dou", "du", "duan", "dui",
    "dun", "duo", "e", "ei", "en", "eng", "er", "fa", "fan", "fang", "fei", "fen", "feng", "fiao",
    "fo", "fou", "fu", "ga", "gai", "gan", "gang", "gao", "ge", "gei", "gen", "geng", "gong", "gou",
    "gu", "gua", "guai", "guan", "guang", "gui", "gun", "guo", "ha", "hai", "han", "hang", "hao",
    "he", "hei", "hen", "heng", "hong", "hou", "hu", "hua", "huai", "huan", "huang", "hui", "hun",
    "huo", "ji", "jia", "jian", "jiang", "jiao", "jie", "jin", "jing", "jiong", "jiu", "ju", "juan",
    "jue", "jun", "ka", "kai", "kan", "kang", "kao", "ke", "kei", "ken", "keng", "kong", "kou",
    "ku", "kua", "kuai", "kuan", "kuang", "kui", "kun", "kuo", "la", "lai", "lan", "lang", "lao",
    "le", "lei", "len", "leng", "li", "lia", "lian", "liang", "liao", "lie", "lin", "ling", "liu",
    "lo", "long", "lou", "lu", "luan", "lun", "luo", "lv", "lve", "ma", "mai", "man", "mang", "mao",
    "me", "mei", "men", "meng", "mi", "mian", "miao", "mie", "min", "ming", "miu", "mo", "mou",
    "mu", "na", "nai", "nan", "nang", "nao", "ne", "nei", "nen", "neng", "ni", "nian", "niang",
    "niao", "nie", "nin", "ning", "niu", "nong", "nou", "nu", "nuan", "nun", "nuo", "nv", "nve",
    "o", "ou", "pa", "pai", "pan", "pang", "pao", "pei", "pen", "peng", "pi", "pian", "piao", "pie",
    "pin", "ping", "po", "pou", "pu", "qi", "qia", "qian", "qiang", "qiao", "qie", "qin", "qing",
    "qiong", "qiu", "qu", "quan", "que", "qun", "ran", "rang", "rao", "re", "ren", "reng", "ri",
    "rong", "rou", "ru", "rua", "ruan", "rui", "run", "ruo", "sa", "sai", "san", "sang", "sao",
    "se", "sen", "seng", "sha", "shai", "shan", "shang", "shao", "she", "shei", "shen", "sheng",
    "shi", "shou", "shu", "shua", "shuai", "shuan", "shuang", "shui", "shun", "shuo", "si", "song",
    "sou", "su", "suan", "sui", "sun", "suo", "ta", "tai", "tan", "tang", "tao", "te", "tei",
    "teng", "ti", "tian", "tiao", "tie", "ting", "tong", "tou", "tu", "tuan", "tui", "tun", "tuo",
    "wa", "wai", "wan", "wang", "wei", "wen", "weng", "wo", "wu", "xi", "xia", "xian", "xiang",
    "xiao", "xie", "xin", "xing", "xiong", "xiu", "xu", "xuan", "xue", "xun", "ya", "yan", "yang",
    "yao", "ye", "yi", "yin", "ying", "yo", "yong", "you", "yu", "yuan", "yue", "yun", "za", "zai",
    "zan", "zang", "zao", "ze", "zei", "zen", "zeng", "zha", "zhai", "zhan", "zhang", "zhao", "zhe",
    "zhei", "zhen", "zheng", "zhi", "zhong", "zhou", "zhu", "zhua", "zhuai", "zhuan", "zhuang",
    "zhui", "zhun", "zhuo", "zi", "zong", "zou", "zu", "zuan", "zui", "zun", "zuo",
};

// ASCII only: a non-ASCII byte after a syllable, such as a Han character in "hang2行", does not
// stop the match.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Returns the bytes consumed, counting ü as its two UTF-8 bytes: "lü4" gives 4 and "dian3r" gives
// 6.
std::size_t PinyinSyllableAt(std::string_view text) {
    std::string toneless;
    std::size_t i = 0;
    // Gathering stops once seven letters are held. No table entry is that long, so a longer run
    // fails either at the tone check or at the table lookup.
    for (; i < text.size() && toneless.size() <= 6; ++i) {
        // Only lowercase ASCII is gathered, so "Hang2" gives an empty toneless form and returns 0.
        if (text[i] >= 'a' && text[i] <= 'z') toneless += text[i];
        else if (text.substr(i, 2) == "ü") toneless += 'v', ++i;
        else break;
    }
    // A missing tone, or a 0 or 6 to 9, gives no syllable: "de" at the end of the text and "de0"
    // both return 0.
    if (toneless.empty() || i >= text.size() || text[i] < '1' || text[i] > '5') return 0;
    ++i;
    // The r is not taken after "er", so in "er2r" the r is left over and rejected on the next
    // line.
    if (i < text.size() && text[i] == 'r' && toneless != "er") ++i;
    if (i < text.size() && (IsLetter(text[i]) || IsDigit(text[i]))) return 0;
    // "mp3" passes the tone check but "mp" is not in the table, so it returns 0.
    return std::binary_search(std::begin(kSyllables), std::end(kSyllables), std::string_view(toneless)) ? i : 0;
}

}  // namespace lexavo::sp
