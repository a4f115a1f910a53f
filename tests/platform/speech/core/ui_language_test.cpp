/*
 * Tests how locale names become LANGIDs, and which environment variable chooses the user's UI
 * language. LC_ALL, LC_MESSAGES and LANG are checked in that order, and the first non-empty one
 * wins. If none is set, the result falls back to 0x0409.
 */
#include "platform/speech/core/ui_language.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/scoped_state.h"

namespace lexavo::sp {
namespace {

TEST(UiLanguage, LocaleNamesMapToLanguageIds) {
    const struct {
        const char* locale;
        LANGID id;
    } cases[] = {
        {"zh_CN.UTF-8", 0x0804}, {"zh_TW.UTF-8", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG.UTF-8", 0x1004},
        {"en_US.UTF-8", 0x0409}, {"en_GB@euro", 0x0809}, {"ja_JP.UTF-8", 0x0411}, {"zh", 0x0804},
        {"C", 0x0409}, {"POSIX", 0x0409}, {"C.UTF-8", 0x0409}, {"xx_YY", 0x0409}, {"", 0x0409},
    };
    // Encoding and @modifier suffixes are ignored, so "en_GB@euro" maps like en_GB. Bare "zh" maps
    // like zh_CN, and C, POSIX, unknown and empty names all give 0x0409.
    for (const auto& c : cases) EXPECT_EQ(LangIdFromLocaleName(c.locale), c.id) << c.locale;
}

TEST(UiLanguage, FirstNonEmptyVariableWins) {
    {
        // The empty LC_ALL is skipped, so LC_MESSAGES wins over LANG and the result is 0x0804.
        test::ScopedEnv all("LC_ALL", ""), messages("LC_MESSAGES", "zh_CN.UTF-8"), lang("LANG", "en_US.UTF-8");
        EXPECT_EQ(GetUserDefaultUILanguage(), 0x0804);
        // A non-empty LC_ALL overrides both other variables.
        test::ScopedEnv japanese("LC_ALL", "ja_JP.UTF-8");
        EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
    }
    // The inner scope has ended; with all three variables unset, the fallback applies.
    test::ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
}

}  // namespace
}  // namespace lexavo::sp
