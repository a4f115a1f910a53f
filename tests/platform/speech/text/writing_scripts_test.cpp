// Which script a letter is written in, and which languages write it.
#include <gtest/gtest.h>

#include <string>

#include "platform/speech/text/writing_scripts.h"

namespace lexavo::sp {
namespace {

TEST(WritingScripts, LettersAreFoundInTheirScriptAndSharedCharactersInNone) {
    const struct {
        char32_t c;
        const char* script;  // null: no script of the table
    } cases[] = {
        {U'П', "Cyrillic"}, {U'ї', "Cyrillic"}, {U'α', "Greek"}, {U'ά', "Greek"}, {U'ἀ', "Greek"},
        {U'こ', "Kana"},    {U'ー', "Kana"},     {U'한', "Hangul"}, {U'ส', "Thai"},  {U'ཀ', "Tibetan"},
        {U'ع', "Arabic"},   {U'न', "Devanagari"},
        {U'A', nullptr},    {U'é', nullptr},     {U'中', nullptr},  {U'・', nullptr}, {U'。', nullptr},
        {U'5', nullptr},    {U' ', nullptr},     {0x0301, nullptr},
    };
    // Comparing names through "none" keeps a null script from reaching the std::string
    // constructor, and prints it plainly on failure.
    for (const auto& c : cases) {
        const WritingScript* script = WritingScriptOf(c.c);
        EXPECT_EQ(script ? std::string(script->name) : "none", c.script ? c.script : "none")
            << std::hex << static_cast<unsigned>(c.c);
    }
}

TEST(WritingScripts, AVoiceWritesTheScriptsOfItsLanguage) {
    // Dereferencing is sound only because the first test shows these characters are found in a
    // script.
    const WritingScript& cyrillic = *WritingScriptOf(U'П');
    const WritingScript& kana = *WritingScriptOf(U'こ');
    EXPECT_TRUE(LanguageWrites("ru", cyrillic));
    EXPECT_TRUE(LanguageWrites("uk", cyrillic));
    // A voice name with a variant after '+' still matches its language.
    EXPECT_TRUE(LanguageWrites("bg+f2", cyrillic));
    EXPECT_FALSE(LanguageWrites("en-us", cyrillic));
    EXPECT_FALSE(LanguageWrites("r", cyrillic)) << "whole names only";
    EXPECT_FALSE(LanguageWrites("cmn-latn-pinyin", kana));
    EXPECT_TRUE(LanguageWrites("ja", kana));
    // WritingScriptOf does find a script for this character, yet LanguageWrites gives false for
    // it, even for a language name.
    EXPECT_FALSE(LanguageWrites("ja", *WritingScriptOf(U'ཀ'))) << "Tibetan: no voice writes it";
}

}  // namespace
}  // namespace lexavo::sp
