/*
 * Answers two questions about Chinese names by linear scan over small constant tables. The first
 * is which characters read differently as surnames, and what that reading is as toned pinyin. The
 * second is whether a word is one of the listed titles said after a surname.
 */
#include "platform/speech/frontend/surnames.h"

namespace lexavo::sp {
namespace {

struct Surname {
    char32_t ch;
    std::string_view reading;
};

// Each character appears once; the readings end in a tone digit.
constexpr Surname kSurnames[] = {
    {U'单', "shan4"}, {U'解', "xie4"}, {U'仇', "qiu2"},  {U'区', "ou1"},  {U'查', "zha1"}, {U'曾', "zeng1"},
    {U'盖', "ge3"},   {U'任', "ren2"}, {U'缪', "miao4"}, {U'朴', "piao2"}, {U'覃', "qin2"}, {U'翟', "zhai2"},
    {U'华', "hua4"},  {U'纪', "ji3"},  {U'召', "shao4"}, {U'员', "yun4"},  {U'隗', "wei3"}, {U'秘', "bi4"},
    {U'种', "chong2"}, {U'繁', "po2"}, {U'尉', "yu4"},
};

// Matched as whole words only, so 总 matches the single character and not 总经理.
constexpr std::string_view kTitles[] = {
    "先生", "女士", "小姐", "老师", "教授", "同学", "医生", "大夫", "师傅", "经理", "主任", "校长", "院长",
    "局长", "部长", "处长", "科长", "队长", "班长", "市长", "县长", "省长", "书记", "主席", "总理", "总",
    "总裁", "董事长", "老板", "律师", "记者", "博士", "院士", "阿姨", "叔叔", "伯伯", "大爷", "大妈", "奶奶",
    "爷爷", "太太", "夫人", "将军", "警官", "法官", "工程师", "护士", "老先生", "老太太", "同志", "总监",
    "主编", "导演", "教练", "会计", "秘书", "厂长", "村长", "镇长", "所长", "站长", "社长", "行长",
};

}  // namespace

// Returns an empty view for any character not listed.
std::string_view SurnameReading(char32_t c) {
    for (const auto& s : kSurnames)
        if (s.ch == c) return s.reading;
    return {};
}

// Uses exact byte equality, with no prefix matching: "先生们" returns false.
bool IsTitleAfterSurname(std::string_view word) {
    for (auto t : kTitles)
        if (t == word) return true;
    return false;
}

}  // namespace lexavo::sp
