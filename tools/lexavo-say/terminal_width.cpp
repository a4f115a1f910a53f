/*
 * Measures text on a terminal by fixed code-point ranges, asks the kernel for a terminal's width,
 * and cuts UTF-8 to a width in whole characters.
 */
#include "tools/lexavo-say/terminal_width.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/speech/text/text_codec.h"

namespace lexavo::say {

int CharColumns(char32_t c) {
    // Combining diacritics, zero-width spaces and direction marks, and variation selectors take no
    // column. Any code point not in the wide ranges takes one column, control characters included.
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F)) return 0;
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
                      (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    // A failed ioctl gives 0. So does a terminal that reports a width of 0.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

std::string FitColumns(std::string_view utf8, int columns) {
    int used = 0;
    std::size_t end = 0;
    while (end < utf8.size()) {
        std::size_t length;
        const int width = CharColumns(sp::Utf8CodePointAt(utf8, end, &length));
        // The cut is made at the first character that does not fit, so zero-width characters after
        // it go too. For example, "ab中" at 3 columns keeps "ab", since 2 + 2 = 4 is more than 3.
        if (used + width > columns) break;
        used += width;
        end += length;
    }
    return std::string(utf8.substr(0, end));
}

}  // namespace lexavo::say
