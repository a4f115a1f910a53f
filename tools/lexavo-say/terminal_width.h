// How wide text is on a terminal: Chinese characters take two columns, combining marks none.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace lexavo::say {

// The columns `c` takes on a terminal.
int CharColumns(char32_t c);
// The terminal's width in columns; 0 when `stream` is no terminal or does not say.
int TerminalColumns(std::FILE* stream);
// `utf8` cut to at most `columns` columns, never inside a character.
std::string FitColumns(std::string_view utf8, int columns);

}  // namespace lexavo::say
