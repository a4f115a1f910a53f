#include "platform/speech/frontend/foreign_names.h"

namespace lexavo::sp {
namespace {

// The characters that write foreign names by sound, as the transliteration tables use them.
constexpr std::u32string_view kNameCharacters =
    U"阿埃艾爱安昂奥巴拜班邦鲍贝本比彼宾波伯博布查达戴丹道德登迪狄蒂丁杜多厄恩尔法范菲费芬丰佛弗福"
    U"富盖甘冈高戈格贡古瓜圭哈海汉豪赫亨胡华怀惠霍基吉加贾杰捷金卡凯坎康柯科克肯库夸奎昆拉莱赖兰朗"
    U"劳勒雷蕾里利莉丽列林琳隆卢鲁路伦罗洛马玛迈麦曼芒梅门蒙米密敏明摩莫默姆穆纳奈南内尼涅宁纽努诺"
    U"欧帕派潘庞佩彭皮普奇齐恰乔切钦琼丘萨塞桑瑟森沙莎什舍圣施舒斯索塔泰坦汤唐特提图托瓦万威韦维温"
    U"沃乌西希锡谢辛休雅亚扬耶伊因英尤约扎詹泽兹佐柏撒忒缪伽迦茨娅娜妮丝黛琪芙";

struct NameReading {
    char32_t ch;
    std::string_view reading;
};

// Readings in names that differ from the character's commonest (柏 bo2 as in 柏林, not bai3).
constexpr NameReading kNameReadings[] = {
    {U'柏', "bo2"}, {U'塞', "sai4"}, {U'撒', "sa1"}, {U'忒', "te4"},  {U'缪', "miu4"},
    {U'迦', "jia1"}, {U'得', "de2"}, {U'勒', "le4"}, {U'佛', "fo2"},  {U'查', "cha2"}, {U'乐', "le4"},
    {U'扎', "zha1"}, {U'什', "shi2"}, {U'那', "na4"}, {U'喀', "ka1"}, {U'卡', "ka3"},  {U'哈', "ha1"},
    {U'阿', "a1"},  {U'儿', "er2"},  {U'朴', "pu3"},
};

}  // namespace

bool IsForeignNameCharacter(char32_t c) { return kNameCharacters.find(c) != std::u32string_view::npos; }

std::string_view ReadingInForeignName(char32_t c) {
    for (const auto& r : kNameReadings)
        if (r.ch == c) return r.reading;
    return {};
}

}  // namespace lexavo::sp
