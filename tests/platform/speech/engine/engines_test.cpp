// The table of engines, and the front end each voice reads through.
#include <gtest/gtest.h>

#include "platform/speech/engine/engine.h"
#include "platform/speech/frontend/front_end.h"

namespace lexavo::sp {
namespace {

TEST(Engines, AVoiceFileNamesItsEngineByTheTablesName) {
    ASSERT_FALSE(Engines().empty());
    EXPECT_STREQ(Engines().front().name, kDefaultEngine);
    EXPECT_EQ(EngineNamed(""), &Engines().front()) << "no Engine line: the default engine";
    for (const auto& engine : Engines()) EXPECT_EQ(EngineNamed(engine.name), &engine);
    EXPECT_EQ(EngineNamed("festival"), nullptr);
    const auto missing = CreateEngine("festival");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(FAILED(missing->Status()));
    EXPECT_EQ(missing->Reason(), "no speech engine named festival");
    EXPECT_TRUE(SUCCEEDED(CreateEngine(kFakeEngine)->Status()));
}

// A voice of Mandarin reads through the Mandarin front end unless its file says otherwise; a
// voice of another language hands its Chinese on where its engine can.
TEST(Engines, EachVoiceReadsThroughTheFrontEndItsFileAndLanguageGive) {
    const TextFrontEnd mandarin = FrontEndNamed("mandarin"), cantonese = FrontEndNamed("cantonese");
    const struct {
        const char* name;
        VoiceAttributes voice;
        TextFrontEnd expected;
    } cases[] = {
        {"named", {"", "cmn-latn-pinyin", "", "804", "", "", "mandarin"}, mandarin},
        {"a Mandarin voice without the line", {"espeak-ng", "cmn-latn-pinyin", "", "804", "", "", ""}, mandarin},
        {"Mandarin in Taiwan, ids listed", {"", "cmn-latn-pinyin", "", "0404;409", "", "", ""}, mandarin},
        {"Cantonese named", {"", "yue", "", "C04", "", "", "cantonese"}, cantonese},
        {"Mandarin, the file says none", {"", "cmn-latn-pinyin", "", "804", "", "", "none"}, {&ReadChineseInMandarin, false}},
        {"English on eSpeak NG", {"", "en-us", "", "409", "", "", ""}, {&ReadChineseInMandarin, false}},
        {"English on Flite", {"flite", "slt", "", "409", "", "", ""}, {}},
        {"Cantonese without the line", {"", "yue", "", "C04", "", "", ""}, {&ReadChineseInMandarin, false}},
    };
    for (const auto& c : cases) {
        const TextFrontEnd got = FrontEndOf(c.voice);
        EXPECT_EQ(got.read, c.expected.read) << c.name;
        EXPECT_EQ(got.readsPinyin, c.expected.readsPinyin) << c.name;
    }
}

}  // namespace
}  // namespace lexavo::sp
