// The scripts a text may hold besides Latin letters and Chinese characters, and the languages
// written in each: which voice can say a stretch of them, and which to hand it to.
#pragma once

#include <string_view>

namespace lexavo::sp {

struct WritingScript {
    std::string_view name;  // "Cyrillic"
    // Language names as eSpeak NG knows its voices, separated by spaces; the first reads the
    // script for a voice of another language. Empty: no voice here says it.
    std::string_view languages;
};

// The script of a letter (or a mark that belongs to one) of a script in the table; nullptr for
// Latin, Chinese characters, digits, marks and spaces shared by every script.
const WritingScript* WritingScriptOf(char32_t c);

// Whether a voice of `language` ("ru", "cmn", "en-us": the part before a '-' counts) says the
// script's letters.
bool LanguageWrites(std::string_view language, const WritingScript& script);

}  // namespace lexavo::sp
