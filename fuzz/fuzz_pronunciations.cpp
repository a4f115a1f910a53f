// Pronunciation lists come from users and from other people's downloads: the list takes any
// bytes, and applying it to any text makes a text whose every part leads back inside that text.
// The input is the list, a NUL byte, then the text.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/speech/frontend/pronunciations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lexavo::sp;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view list = input.substr(0, nul), text = nul == std::string_view::npos ? "" : input.substr(nul + 1);
    Pronunciations pronunciations;
    std::vector<std::string> problems;
    pronunciations.Add(list, "fuzz", &problems);
    for (const bool mandarin : {true, false}) {
        const auto made = pronunciations.Apply(text, mandarin);
        if (!made) continue;
        for (std::size_t i = 0; i < made->Size(); ++i) {
            const SourceSpan from = made->SourceOf(i, i + 1);
            if (from.begin > from.end || from.end > text.size()) __builtin_trap();
        }
    }
    return 0;
}
