// The Chinese front ends: any bytes in, runs the engine can read out. The Mandarin voice's
// runs hold toned syllables and marks only, never a character the engine would spell out; a
// voice that hands its Chinese to the Mandarin voice gets runs that lead back into the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_dictionary.h"
#include "platform/speech/frontend/front_end.h"
#include "platform/speech/frontend/mandarin_reading.h"
#include "platform/speech/text/text_codec.h"

namespace {

// A token the Mandarin voice reads: a syllable of lowercase letters (ü too) and a tone 1-5,
// perhaps with the r of erhua (dian3r), or one mark with no letter or digit in it.
bool IsReadableToken(std::string_view t) {
    if (t.size() >= 3 && t.back() == 'r' && t[t.size() - 2] >= '1' && t[t.size() - 2] <= '5') t.remove_suffix(1);
    if (t.empty()) return false;
    const bool syllable = t.back() >= '1' && t.back() <= '5';
    std::size_t letters = 0;
    for (std::size_t i = 0; i + (syllable ? 1 : 0) < t.size(); ++i) {
        const char c = t[i];
        if (c >= 'a' && c <= 'z') ++letters;
        else if (t.substr(i, 2) == "ü") ++letters, ++i;
        else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || syllable) return false;
    }
    if (syllable) return letters > 0;
    const std::u16string units = lexavo::sp::Utf8ToUtf16(t);
    for (char16_t u : units)
        if ((u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xD800 && u <= 0xDFFF)) return false;
    return letters == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lexavo::sp;
    const std::string text = Utf16ToUtf8(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
    FrontEndNamed("cantonese")(text);
    // A voice that hands its Chinese on: every run leads back into the text, in order.
    std::size_t last = 0;
    for (const auto& run : ReadChineseInMandarin(text)) {
        if (run.text.Empty()) __builtin_trap();
        for (std::size_t k = 0; k < run.text.Size(); ++k) {
            const SourceSpan from = run.text.SourceOf(k, k + 1);
            if (from.begin > from.end || from.end > text.size() || from.begin < last) __builtin_trap();
        }
        last = run.text.SourceOf(0, run.text.Size()).begin;
    }
    for (const auto& run : ReadMandarin(text, FuzzDictionary())) {
        if (run.text.Empty()) __builtin_trap();
        // Every part leads back into the text read, in order.
        for (std::size_t k = 0; k < run.text.Size(); ++k) {
            const SourceSpan from = run.text.SourceOf(k, k + 1);
            if (from.begin > from.end || from.end > text.size()) __builtin_trap();
        }
        if (run.reader == ReadingRun::Reader::Voice) {
            std::string_view rest = run.text.Text();
            while (!rest.empty()) {
                const auto space = rest.find(' ');
                if (!IsReadableToken(rest.substr(0, space))) __builtin_trap();
                rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            }
        } else {
            for (char c : run.text.Text())
                if (static_cast<unsigned char>(c) >= 0x80 || c == '<' || c == '&') __builtin_trap();
        }
    }
    return 0;
}
