// lexavo-say's words to its user in the user's message language: English, or Chinese under a
// Chinese locale. The English text is the key; one table holds its Chinese.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/core/status.h"

namespace lexavo::say {

// `english` in the user's language, each "{}" filled in turn from `values`.
std::string Say(std::string_view english, std::initializer_list<std::string_view> values = {});

// A status's sentence in the user's language.
std::string StatusText(sp::HRESULT hr);

// "a.wav" or "a.wav and a.srt" (or "a.wav 和 a.srt").
std::string NamesJoined(const std::vector<std::string>& names);

// The usage text in the user's language; %FORMATS%, %QUALITY% and %EXTENSIONS% mark where the
// lines made from the table of formats go.
std::string_view UsageTemplate();

// Each table entry, for a test to check that both languages fill the same places.
struct Translation {
    std::string_view english, chinese;
};
std::vector<Translation> Translations();

}  // namespace lexavo::say
