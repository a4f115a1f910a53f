// lexavo-say's command line: its usage text and its options, checked against each other.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lexavo::say {

// The text of --help, its list of formats made from the table of formats.
std::string Usage();

// -m: how TEXT is taken.
enum class Mode {
    PlainText = 0,
    TextFile = 1,  // TEXT names a UTF-8 text file
    Markup = 2,    // SSML
    Nothing = 3,   // nothing is spoken
};

struct Options {
    bool list = false, pinyin = false, interactive = false, quiet = false;
    std::optional<std::string> voice, file, outputFolder;
    // With -w, the subtitle file; with -o, the subtitles' format (srt, vtt or lrc).
    std::optional<std::string> subtitles;
    int rate = 0;
    Mode mode = Mode::PlainText;
    bool rateGiven = false, modeGiven = false;
    double quality = -1;  // the encoder's own
    unsigned jobs = 0;    // engines rendering a long text at once; 0: one per core
    std::string format;  // with -o, the extension of the files written; the first format's by default
    bool formatGiven = false;
    bool force = false;     // --force: render every -o file again, however up to date
    unsigned shard = 0, shards = 0;  // --shard K/N: only the items that fall to K of N; 0/0: all
    bool chapters = false;  // --chapters: print how each -f input is cut into chapters
    bool single = false;    // --single: a book into one file with chapter marks
    std::vector<std::string> inputs;  // -f
    std::vector<std::string> pronunciations;  // --pronunciations, in order
    std::vector<std::string> words;   // the text, when given on the command line
};

// The options, or the one line that says what is wrong with them; *help when --help was asked.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& o, bool* help);

}  // namespace lexavo::say
