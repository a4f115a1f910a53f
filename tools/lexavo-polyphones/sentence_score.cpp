/*
 * Reads "CATEGORY, SENTENCE, READING" lines and skips blank lines and # lines. Each sentence is
 * passed to the reader, and the expected and read token lists are compared by edit distance. Every
 * line adds to the overall tally and to its category's tally, and any line with an edit is kept as
 * a miss.
 */
#include "tools/lexavo-polyphones/sentence_score.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tts/reading.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::polyphones {
namespace {

// The syllables and Latin words of a reading, without its marks.
std::vector<std::string> Syllables(const std::string& reading) {
    // A token counts only if it holds an ASCII letter or digit, so "ni3 hao3 ，" gives {ni3, hao3}.
    std::vector<std::string> out;
    std::istringstream in(reading);
    std::string token;
    while (in >> token)
        if (std::any_of(token.begin(), token.end(), [](char c) { return sp::IsAsciiAlnum(static_cast<unsigned char>(c)); }))
            out.push_back(token);
    return out;
}

// Levenshtein distance over tokens, keeping one row; {a, b, c} against {a, c} gives 1.
std::size_t Edits(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal holds the previous row's value at j-1 before that cell is overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

SentenceScore ScoreSentences(const std::string& path, const MandarinReader& reader) {
    SentenceScore score;
    std::ifstream in(path);
    if (!in) {
        score.error = "cannot read " + path;
        return score;
    }
    std::string line;
    for (std::size_t n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        // Without a first tab, the search for the second starts at npos and also yields npos, so
        // one check covers both tabs.
        const auto tab = line.find('\t'), tab2 = line.find('\t', tab == std::string::npos ? tab : tab + 1);
        if (tab2 == std::string::npos) {
            score.error = path + ":" + std::to_string(n) + ": CATEGORY<TAB>SENTENCE<TAB>READING";
            return score;
        }
        const std::string category = line.substr(0, tab), sentence = line.substr(tab + 1, tab2 - tab - 1);
        // The reading is the rest of the line, further tabs included.
        const std::string expected = line.substr(tab2 + 1);
        const std::string read = reader.Line(sentence);
        const auto want = Syllables(expected), got = Syllables(read);
        const std::size_t edits = Edits(want, got);
        // Both tallies get the same counts; operator[] creates a category's tally on its first
        // line.
        for (auto* tally : {&score.all, &score.categories[category]}) {
            ++tally->sentences;
            tally->sentencesRight += edits == 0;
            // Only expected tokens are counted, yet edits can exceed them when extra tokens are
            // read; SyllableAccuracy clamps that.
            tally->syllables += want.size();
            tally->syllableEdits += edits;
        }
        if (edits) score.misses.push_back({n, category, sentence, expected, read});
    }
    return score;
}

}  // namespace lexavo::polyphones
