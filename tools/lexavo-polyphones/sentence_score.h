// Scores the Mandarin front end on whole sentences: lines "CATEGORY<TAB>SENTENCE<TAB>READING",
// the reading as the front end prints it. A sentence is right when every syllable is;
// syllables are counted by the edits between the two readings. Marks are not counted.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace lexavo::tts {
class MandarinReader;
}

namespace lexavo::polyphones {

using tts::MandarinReader;

struct SentenceScore {
    struct Tally {
        std::size_t sentences = 0, sentencesRight = 0;
        std::size_t syllables = 0, syllableEdits = 0;
        double SentenceAccuracy() const { return sentences ? double(sentencesRight) / double(sentences) : 0.0; }
        double SyllableAccuracy() const {
            return syllables ? double(syllables - std::min(syllables, syllableEdits)) / double(syllables) : 0.0;
        }
    };
    struct Miss {
        std::size_t line;
        std::string category, sentence, expected, read;
    };
    Tally all;
    std::map<std::string, Tally> categories;
    std::vector<Miss> misses;
    std::string error;
};

SentenceScore ScoreSentences(const std::string& path, const MandarinReader& reader);

}  // namespace lexavo::polyphones
