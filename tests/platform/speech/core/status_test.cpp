/*
 * Checks that every listed status has an English message free of Chinese and a Chinese message
 * that contains some. Codes without a message of their own fall back to a hex form. It also checks
 * that the message language follows LC_ALL, giving Chinese for any zh locale and English
 * otherwise.
 */
#include "platform/speech/core/status.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/scoped_state.h"

namespace lexavo::sp {
namespace {

// Whether some character lies in U+4000..U+9FFF, where the common Chinese characters are:
// their UTF-8 lead bytes are 0xE4 to 0xE9.
bool HasChinese(const std::string& text) {
    // In UTF-8 a lead byte from 0xE4 to 0xE9 starts a character in the range checked. Continuation
    // bytes (0x80–0xBF) and ASCII never fall in that range, so only such lead bytes match.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE4 && static_cast<unsigned char>(c) <= 0xE9; });
}

TEST(StatusMessage, ChineseWhereAskedEnglishOtherwise) {
    for (const Status status : {Status::Fail, Status::FileNotFound, Status::DiskFull, Status::TextFileTooLarge, Status::TextNotUtf8,
                                Status::ScriptNotReadable, Status::MarkupRefused, Status::Aborted}) {
        const HRESULT hr = ToHresult(status);
        const std::string english = StatusMessage(hr), chinese = StatusMessage(hr, MessageLanguage::Chinese);
        EXPECT_FALSE(HasChinese(english)) << english;
        EXPECT_TRUE(HasChinese(chinese)) << chinese;
    }
    // The Chinese text of this status ends with the limit string from TextFileLimitText.
    EXPECT_EQ(StatusMessage(ToHresult(Status::TextFileTooLarge), MessageLanguage::Chinese), "文本文件大于 " + TextFileLimitText());
    // An HRESULT with no message of its own prints as eight uppercase hex digits after the word
    // for "error".
    EXPECT_EQ(StatusMessage(static_cast<HRESULT>(0x80041234), MessageLanguage::Chinese), "错误 0x80041234");
    EXPECT_EQ(StatusMessage(static_cast<HRESULT>(0x80041234)), "error 0x80041234");
}

TEST(StatusMessage, ChineseUnderAChineseLocaleOfAnyTerritory) {
    const struct {
        const char* locale;
        MessageLanguage language;
    } cases[] = {
        {"zh_CN.UTF-8", MessageLanguage::Chinese}, {"zh_TW.UTF-8", MessageLanguage::Chinese}, {"zh_HK", MessageLanguage::Chinese},
        {"zh", MessageLanguage::Chinese},          {"ja_JP.UTF-8", MessageLanguage::English}, {"C.UTF-8", MessageLanguage::English},
        {"", MessageLanguage::English},
    };
    // With LC_MESSAGES and LANG passed as null, only LC_ALL, set per case below, varies between
    // cases.
    test::ScopedEnv messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
    for (const auto& c : cases) {
        test::ScopedEnv all("LC_ALL", c.locale);
        // Any zh locale, with or without territory or encoding, gives Chinese; Japanese, C.UTF-8
        // and empty give English.
        EXPECT_EQ(UserMessageLanguage(), c.language) << c.locale;
    }
}

}  // namespace
}  // namespace lexavo::sp
