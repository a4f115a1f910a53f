/*
 * Finds the script of a code point by a binary search over a table of Unicode blocks ordered by
 * first code point, and tells whether a language is among those listed for a script. A code point
 * before the first block, in a gap between blocks, or U+30FB gets no script. Several blocks share
 * one script entry's name and languages (Greek, Arabic, Hangul, Kana), so a caller comparing
 * scripts should compare those, not the entries.
 */
#include "platform/speech/text/writing_scripts.h"

#include <algorithm>
#include <iterator>

namespace lexavo::sp {
namespace {

// One block, both ends included; the table must stay ordered by `first`, since the search takes
// only the last block starting at or before a code point.
struct ScriptRange {
    char32_t first, last;
    WritingScript script;
};

// Unicode blocks, in order. Chinese characters are not here: every voice hands them to the
// Mandarin front end's reading.
constexpr ScriptRange kScripts[] = {
    {0x0370, 0x03FF, {"Greek", "el grc"}},
    {0x0400, 0x052F, {"Cyrillic", "ru uk bg sr mk be kk ky tt ba cv"}},
    {0x0530, 0x058F, {"Armenian", "hy"}},
    {0x0590, 0x05FF, {"Hebrew", "he"}},
    {0x0600, 0x06FF, {"Arabic", "ar fa ur sd ug ps"}},
    {0x0700, 0x074F, {"Syriac", ""}},
    {0x0750, 0x077F, {"Arabic", "ar fa ur sd ug ps"}},
    {0x0780, 0x07BF, {"Thaana", ""}},
    {0x0900, 0x097F, {"Devanagari", "hi mr ne kok sa"}},
    {0x0980, 0x09FF, {"Bengali", "bn as bpy"}},
    {0x0A00, 0x0A7F, {"Gurmukhi", "pa"}},
    {0x0A80, 0x0AFF, {"Gujarati", "gu"}},
    {0x0B00, 0x0B7F, {"Oriya", "or"}},
    {0x0B80, 0x0BFF, {"Tamil", "ta"}},
    {0x0C00, 0x0C7F, {"Telugu", "te"}},
    {0x0C80, 0x0CFF, {"Kannada", "kn"}},
    {0x0D00, 0x0D7F, {"Malayalam", "ml"}},
    {0x0D80, 0x0DFF, {"Sinhala", "si"}},
    {0x0E00, 0x0E7F, {"Thai", "th"}},
    {0x0E80, 0x0EFF, {"Lao", ""}},
    {0x0F00, 0x0FFF, {"Tibetan", ""}},
    {0x1000, 0x109F, {"Myanmar", "my"}},
    {0x10A0, 0x10FF, {"Georgian", "ka"}},
    {0x1100, 0x11FF, {"Hangul", "ko"}},
    {0x1200, 0x139F, {"Ethiopic", "am"}},
    {0x13A0, 0x13FF, {"Cherokee", "chr"}},
    {0x1400, 0x167F, {"Canadian syllabics", ""}},
    {0x1680, 0x169F, {"Ogham", ""}},
    {0x16A0, 0x16FF, {"Runic", ""}},
    {0x1780, 0x17FF, {"Khmer", ""}},
    {0x1800, 0x18AF, {"Mongolian", ""}},
    {0x1F00, 0x1FFF, {"Greek", "el grc"}},
    {0x2D30, 0x2D7F, {"Tifinagh", ""}},
    {0x3040, 0x30FF, {"Kana", "ja"}},
    {0x3130, 0x318F, {"Hangul", "ko"}},
    {0x31F0, 0x31FF, {"Kana", "ja"}},
    {0xA000, 0xA4CF, {"Yi", ""}},
    {0xAC00, 0xD7AF, {"Hangul", "ko"}},
};

}  // namespace

const WritingScript* WritingScriptOf(char32_t c) {
    // The kana's long-vowel mark and middle dot belong to kana; the other CJK marks do not.
    if (c == 0x30FB) return nullptr;
    // The last block starting at or before c.
    const auto* after = std::upper_bound(std::begin(kScripts), std::end(kScripts), c,
                                         [](char32_t x, const ScriptRange& r) { return x < r.first; });
    // Below the first block's start (0x0370): Latin letters, digits and ASCII marks.
    if (after == std::begin(kScripts)) return nullptr;
    const ScriptRange& r = *(after - 1);
    // A gap is caught here: 0x07C0 falls after Thaana (0x0780 to 0x07BF), past its last, so
    // nullptr.
    return c <= r.last ? &r.script : nullptr;
}

bool LanguageWrites(std::string_view language, const WritingScript& script) {
    // "en-us" gives "en"; with no '-' or '+', find gives npos and the whole name stays.
    language = language.substr(0, language.find_first_of("-+"));
    // An empty language list never enters the loop, so no language writes that script.
    for (std::string_view rest = script.languages; !rest.empty();) {
        const std::size_t space = rest.find(' ');
        if (rest.substr(0, space) == language) return true;
        // With no space left, the last name was just compared, so the walk ends.
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    return false;
}

}  // namespace lexavo::sp
