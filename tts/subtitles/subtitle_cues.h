// Subtitle cues from a rendering's word and sentence events: one cue a sentence, a sentence
// longer than a line cut at its commas, else where the voice pauses between phrases, else
// between words (never inside one), each cue
// showing the caller's own text and timed by the audio offsets of its words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tts/speaker.h"

namespace lexavo::tts {

// A line holds at most this many columns, a Chinese (wide) character taking two: 21 Chinese
// characters or 42 Latin ones.
inline constexpr std::size_t kCueColumns = 42;

struct CueWord {
    double start = 0;
    std::string text;  // UTF-8, with the marks and spaces that follow the word
};

struct Cue {
    double start = 0, end = 0;
    std::string text;  // UTF-8, one line
    std::vector<CueWord> words;
};

// `text` is what the voice placed its events in (UTF-8); `markup` when it is SSML, whose tags are not
// shown and whose entities are. A cue lasts until the next one starts, the last one until
// `audioSeconds`, the end of the audio. `phraseBreaks`: where in `text` the voice pauses
// between phrases (the start of the word after each pause), ascending.
std::vector<Cue> MakeCues(const std::string& text, bool markup, const std::vector<SpokenPlace>& words,
                          const std::vector<SpokenPlace>& sentences, double audioSeconds,
                          std::size_t columns = kCueColumns, const std::vector<std::size_t>& phraseBreaks = {});

// The columns `utf8` takes on a line: two for each wide (East Asian) character, one for others.
std::size_t Columns(const std::string& utf8);

}  // namespace lexavo::tts
