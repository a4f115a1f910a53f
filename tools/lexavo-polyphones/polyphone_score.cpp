/*
 * Reads the sentence file and the label file in step, one line of each, and strips the two marks
 * so the reader sees plain text. It then asks the reader for the syllables of that text and takes
 * the reading of the syllable that covers the marked character. That reading is compared with the
 * label, and the sentence is counted as right or kept as a miss. CommonMisses regroups the kept
 * misses by character and reading pair.
 */
#include "tools/lexavo-polyphones/polyphone_score.h"

#include <algorithm>
#include <fstream>

#include "tts/reading.h"

namespace lexavo::polyphones {
namespace {

// U+2581 takes three bytes in UTF-8, so every offset past a mark steps by kMark.size(), not by 1.
constexpr std::string_view kMark = "\u2581";

// The set writes ü as "u:".
std::string AsLabel(std::string reading) {
    // "ü" is two bytes in UTF-8, hence the 2; the "u:" put in its place holds no ü, so the loop
    // ends.
    for (std::size_t at; (at = reading.find("ü")) != std::string::npos;) reading.replace(at, 2, "u:");
    return reading;
}

}  // namespace

std::vector<std::pair<std::tuple<std::string, std::string, std::string>, std::size_t>> PolyphoneScore::CommonMisses() const {
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> counts;
    for (const auto& m : misses) {
        const auto open = m.sentence.find(kMark);
        // Misses come only from lines that passed the mark check, so both marks are found here.
        const auto close = m.sentence.find(kMark, open + kMark.size());
        counts[{m.sentence.substr(open + kMark.size(), close - open - kMark.size()), m.expected, m.read}]++;
    }
    std::vector<std::pair<std::tuple<std::string, std::string, std::string>, std::size_t>> sorted(counts.begin(), counts.end());
    // A stable sort keeps the map's order among equal counts, so ties stay ordered by character,
    // then expected, then read.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

PolyphoneScore ScorePolyphones(const std::string& sentences, const std::string& labels, const MandarinReader& reader,
                               int fold, int folds, bool lightAsSaid) {
    PolyphoneScore score;
    std::ifstream text(sentences), readings(labels);
    if (!text || !readings) {
        score.error = "cannot read " + (text ? labels : sentences);
        return score;
    }
    std::string line, label;
    for (std::size_t n = 1; std::getline(text, line); ++n) {
        if (!std::getline(readings, label)) {
            score.error = labels + " has fewer lines than " + sentences;
            return score;
        }
        if (folds > 1 && static_cast<int>((n - 1) % static_cast<std::size_t>(folds)) != fold) continue;
        const auto open = line.find(kMark);
        // When the first mark is missing, close stays npos, so the single check below covers both
        // marks.
        const auto close = open == std::string::npos ? open : line.find(kMark, open + kMark.size());
        if (close == std::string::npos) {
            score.error = sentences + ":" + std::to_string(n) + ": no character is marked";
            return score;
        }
        const std::string plain = line.substr(0, open) + line.substr(open + kMark.size(), close - open - kMark.size()) +
                                  line.substr(close + kMark.size());
        std::string read = "-";  // not read at all
        // An erhua syllable (na3r) stands for its character and the 儿 after it, which the set
        // writes r5.
        for (const auto& s : reader.Syllables(plain, lightAsSaid)) {
            // In the plain text the character spans open to close minus one mark; later matching
            // syllables overwrite earlier ones.
            if (s.position == open && s.position + s.length >= close - kMark.size())
                read = AsLabel(s.reading.ends_with('r') ? s.reading.substr(0, s.reading.size() - 1) : s.reading);
            else if (s.position < open && s.position + s.length >= close - kMark.size() && s.reading.ends_with('r'))
                read = "r5";
        }
        ++score.sentences;
        if (read == label) ++score.right;
        else score.misses.push_back({n, line, label, read});
    }
    return score;
}

}  // namespace lexavo::polyphones
