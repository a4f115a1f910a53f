// Scores the Mandarin front end on an annotated polyphone set: sentences with one character
// marked by U+2581 on both sides, and that character's reading on the same line of a second
// file ("le5", "lu:4").
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace lexavo::tts {
class MandarinReader;
}

namespace lexavo::polyphones {

using tts::MandarinReader;

struct PolyphoneScore {
    struct Miss {
        std::size_t line;      // 1-based
        std::string sentence;  // as marked in the set
        std::string expected, read;
    };
    std::size_t sentences = 0;
    std::size_t right = 0;
    std::vector<Miss> misses;
    std::string error;  // why the set could not be read; empty when it was

    double Accuracy() const { return sentences ? double(right) / double(sentences) : 0.0; }
    // (character, expected, read) → how often, commonest first.
    std::vector<std::pair<std::tuple<std::string, std::string, std::string>, std::size_t>> CommonMisses() const;
};

// `sentences` and `labels` are the two files' paths. With `folds` above 1, only the lines
// whose 0-based number modulo `folds` is `fold` are scored: those a dictionary built with
// --hold-out fold/folds has not learnt from. `lightAsSaid`: a word's light syllable is compared
// in the neutral tone it is said in, not with its character's own tone.
PolyphoneScore ScorePolyphones(const std::string& sentences, const std::string& labels, const MandarinReader& reader,
                               int fold = 0, int folds = 0, bool lightAsSaid = false);

}  // namespace lexavo::polyphones
