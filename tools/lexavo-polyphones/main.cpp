// lexavo-polyphones: how often the Mandarin front end reads the marked character of each
// sentence of an annotated polyphone set right, and its commonest misses; with --sentences,
// how often it reads whole everyday sentences right, by category.
//
//   lexavo-polyphones [--set DIR] [--dictionary FILE] [--fold K/N] [--misses N] [--list] [--light-as-said]
// --light-as-said scores a word's light syllable (衣服's 服) in the neutral tone it is said in,
// rather than with the character's own tone (fu2) as the set annotates it.
//   lexavo-polyphones --sentences [FILE] [--dictionary FILE] [--list]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tts/reading.h"
#include "tools/lexavo-polyphones/polyphone_score.h"
#include "tools/lexavo-polyphones/sentence_score.h"

using namespace lexavo::polyphones;
using lexavo::tts::MandarinReader;

int main(int argc, char** argv) {
    std::string set = LEXAVO_POLYPHONE_SET;
    std::string dictionaryPath = LEXAVO_BIN_DIR "/data/mandarin.dict";
    std::size_t shown = 25;
    bool list = false, lightAsSaid = false;
    int fold = 0, folds = 0;
    std::string sentences;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--set" && i + 1 < argc) set = argv[++i];
        else if (arg == "--dictionary" && i + 1 < argc) dictionaryPath = argv[++i];
        else if (arg == "--misses" && i + 1 < argc) shown = std::strtoul(argv[++i], nullptr, 10);
        else if (arg == "--list") list = true;
        else if (arg == "--light-as-said") lightAsSaid = true;
        else if (arg == "--sentences") sentences = i + 1 < argc && argv[i + 1][0] != '-' ? argv[++i] : LEXAVO_EVERYDAY_SET;
        else if (arg == "--fold" && i + 1 < argc && std::sscanf(argv[i + 1], "%d/%d", &fold, &folds) == 2) ++i;
        else {
            std::fprintf(stderr, "usage: lexavo-polyphones [--set DIR] [--dictionary FILE] [--fold K/N] [--misses N] [--list]\n"
                                 "                         [--light-as-said]\n"
                                 "       lexavo-polyphones --sentences [FILE] [--dictionary FILE] [--list]\n");
            return 1;
        }
    }
    std::string why;
    const auto reader = MandarinReader::Open(dictionaryPath, &why);
    if (!reader) {
        std::fprintf(stderr, "lexavo-polyphones: %s: %s\n", dictionaryPath.c_str(), why.c_str());
        return 1;
    }
    if (!sentences.empty()) {
        const SentenceScore score = ScoreSentences(sentences, *reader);
        if (!score.error.empty()) {
            std::fprintf(stderr, "lexavo-polyphones: %s\n", score.error.c_str());
            return 1;
        }
        if (list)
            for (const auto& m : score.misses)
                std::printf("%zu\t%s\t%s\n\texpected %s\n\tread     %s\n", m.line, m.category.c_str(), m.sentence.c_str(),
                            m.expected.c_str(), m.read.c_str());
        const auto print = [](const char* name, const SentenceScore::Tally& t) {
            std::printf("%-20s sentences %6.2f%% (%zu of %zu)  syllables %6.2f%% (%zu edits in %zu)\n", name,
                        100.0 * t.SentenceAccuracy(), t.sentencesRight, t.sentences, 100.0 * t.SyllableAccuracy(),
                        t.syllableEdits, t.syllables);
        };
        print("everyday", score.all);
        for (const auto& [category, tally] : score.categories) print(("  " + category).c_str(), tally);
        return 0;
    }
    const PolyphoneScore score = ScorePolyphones(set + "/dev.sent", set + "/dev.lb", *reader, fold, folds, lightAsSaid);
    if (!score.error.empty()) {
        std::fprintf(stderr, "lexavo-polyphones: %s\n", score.error.c_str());
        return 1;
    }
    if (list)
        for (const auto& m : score.misses)
            std::printf("%zu\t%s\t%s\t%s\n", m.line, m.expected.c_str(), m.read.c_str(), m.sentence.c_str());
    std::printf("polyphone_accuracy %.2f%% (%zu of %zu sentences)\n", 100.0 * score.Accuracy(), score.right, score.sentences);
    std::printf("commonest misses (character: annotated, read × times):\n");
    std::size_t n = 0;
    for (const auto& [miss, count] : score.CommonMisses()) {
        if (n++ == shown) break;
        const auto& [ch, expected, read] = miss;
        std::printf("  %s: %s, %s × %zu\n", ch.c_str(), expected.c_str(), read.c_str(), count);
    }
    return 0;
}
