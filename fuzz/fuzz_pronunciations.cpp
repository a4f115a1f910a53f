// Pronunciation lists come from users and from other people's downloads: the list takes any
// bytes, and applying it to any text makes a text whose every part leads back inside that text.
// The input is the list, a NUL byte, then the text.
// The same bytes also choose a list of one-character words with toned readings and a text of
// those words side by side: the Mandarin voice reads each reading back exactly as written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_dictionary.h"
#include "platform/speech/frontend/front_end.h"
#include "platform/speech/frontend/mandarin_reading.h"
#include "platform/speech/frontend/pronunciations.h"

namespace {

void ReadingsComeBackAsWritten(std::string_view input) {
    using namespace lexavo::sp;
    static const char* const kWords[] = {"单", "雄", "信", "你", "好", "了", "一", "不", "长", "行", "二", "中"};
    static const char* const kReadings[] = {"shan4", "xiong2 xin4", "ni3", "hao3", "le5", "yi1", "bu4", "chang2",
                                            "er4", "zhong1 guo2 ren2", "a5", "ma1"};
    constexpr std::size_t kCount = std::size(kWords);
    if (input.empty()) return;
    // The first byte pairs words with readings; each later byte names the next word of the text.
    const std::size_t shift = static_cast<unsigned char>(input[0]);
    std::string list;
    for (std::size_t w = 0; w < kCount; ++w) list += std::string(kWords[w]) + "\t" + kReadings[(w + shift) % kCount] + "\n";
    Pronunciations pronunciations;
    std::vector<std::string> problems;
    pronunciations.Add(list, "fuzz", &problems);
    if (!problems.empty()) __builtin_trap();
    std::string text, expected;
    for (std::size_t i = 1; i < input.size() && i < 40; ++i) {
        const std::size_t w = static_cast<unsigned char>(input[i]) % kCount;
        text += kWords[w];
        expected += (expected.empty() ? "" : " ") + std::string(kReadings[(w + shift) % kCount]);
    }
    const auto made = pronunciations.Apply(text, true);
    if (text.empty() || !made) return;
    std::string read;
    for (const auto& run : ReadMandarin(made->Text(), FuzzDictionary())) {
        for (std::size_t at = 0; at < run.text.Text().size();) {
            std::size_t end = run.text.Text().find(' ', at);
            if (end == std::string::npos) end = run.text.Text().size();
            const std::string token = run.text.Text().substr(at, end - at);
            if (!token.empty() && token != kPhraseBreak) read += (read.empty() ? "" : " ") + token;
            at = end + 1;
        }
    }
    if (read != expected) __builtin_trap();
}

}  // namespace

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
    ReadingsComeBackAsWritten(input);
    return 0;
}
