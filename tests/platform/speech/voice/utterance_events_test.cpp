// From an engine's boundaries (bytes of the UTF-8 text) to the events a caller sees.
#include "platform/speech/voice/utterance_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lexavo::sp {
namespace {

// One event as the callback got it: the event id, the audio offset, and the wParam and lParam,
// which the cases below fill with the UTF-16 length and the UTF-16 start of the text the event
// names.
struct Raised {
    std::uint16_t id;
    ULONGLONG offset;
    WPARAM length;
    LPARAM place;
    bool operator==(const Raised&) const = default;
};

// Feeds each boundary, in order, to a fresh UtteranceEvents over the UTF-8 text and returns every
// event its callback raised, so a boundary that is dropped shows as a missing entry.
std::vector<Raised> Raise(const std::string& text, bool markup, const std::vector<std::pair<TextBoundary, std::uint64_t>>& boundaries) {
    std::vector<Raised> raised;
    // The cases expect offsets of twice the sample count with 2 here: a word heard at sample 10 is
    // raised at offset 20, one at sample 8 at offset 16.
    UtteranceEvents events(text, markup, 2, [&](std::uint16_t id, ULONGLONG offset, WPARAM w, LPARAM l) { raised.push_back({id, offset, w, l}); });
    for (const auto& [b, samples] : boundaries) events.OnBoundary(b, samples);
    return raised;
}

constexpr auto W = TextBoundary::Kind::Word;
constexpr auto S = TextBoundary::Kind::Sentence;
constexpr std::uint16_t kWord = SPEI_WORD_BOUNDARY, kSentence = SPEI_SENTENCE_BOUNDARY;

TEST(UtteranceEvents, PlacesWordsAndSentencesInTheCallersUtf16Text) {
    const struct {
        const char* name;
        std::string text;
        bool markup;
        std::vector<std::pair<TextBoundary, std::uint64_t>> in;
        std::vector<Raised> out;
    } cases[] = {
        {"a sentence ends at its mark and a quote after it", "Go now!\" Then", false,
         {{{S, 0, 2}, 0}, {{W, 0, 2}, 0}, {{W, 3, 3}, 10}},
         {{kSentence, 0, 8, 0}, {kWord, 0, 2, 0}, {kWord, 20, 3, 3}}},
        {"a Chinese word's syllables are one word", "你好。", false,
         {{{W, 0, 6}, 0}, {{W, 0, 3}, 0}, {{W, 3, 3}, 5}},
         {{kWord, 0, 2, 0}}},
        {"marks are not words", "好，好", false,
         {{{W, 0, 3}, 0}, {{W, 3, 3}, 4}, {{W, 6, 3}, 8}},
         {{kWord, 0, 1, 0}, {kWord, 16, 1, 2}}},
        {"places count UTF-16 units: a character beyond the BMP is two", "\xF0\xA0\x80\x80 a", false,
         {{{W, 0, 4}, 0}, {{W, 5, 1}, 3}},
         {{kWord, 0, 2, 0}, {kWord, 6, 1, 3}}},
        {"a piece inside the last sentence starts none", "One two. Three", false,
         {{{S, 0, 3}, 0}, {{S, 4, 3}, 5}, {{S, 9, 5}, 9}},
         {{kSentence, 0, 8, 0}, {kSentence, 18, 5, 9}}},
        {"in markup the closing tags are not the sentence's", "<speak>Hi.</speak>", true,
         {{{S, 7, 2}, 0}},
         {{kSentence, 0, 3, 7}}},
        {"a place past the text is dropped", "ab", false, {{{W, 5, 1}, 0}}, {}},
    };
    // Traced through the first case: the sentence boundary covers bytes 0 to 2 yet is raised with
    // length 8, reaching past the "!" and the closing quote, while the word "now" at byte 3 lands
    // at UTF-16 place 3.
    for (const auto& c : cases) EXPECT_EQ(Raise(c.text, c.markup, c.in), c.out) << c.name;
}

}  // namespace
}  // namespace lexavo::sp
