#include "tools/lexavo-say/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tts/subtitles/subtitle_formats.h"
#include "platform/speech/text/text_codec.h"
#include "tts/speaker.h"

namespace lexavo::say {
namespace sp = lexavo::sp;
namespace tts = lexavo::tts;

namespace {

// The usage text; %FORMATS% and %QUALITY% stand for lines made from the table of formats.
const char* const kUsageText =
    "usage: lexavo-say --list\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-m MODE] [-i] [TEXT...]\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-m MODE] [-q] [-j N] -w FILE [--quality Q] [--subtitles S] [TEXT...]\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-q] [-j N] -f INPUT [-f INPUT...] -o FOLDER [--format F] [--quality Q]\n"
    "                  [--subtitles S]\n"
    "       lexavo-say --pinyin [-m 1] [TEXT...]\n"
    "       (each form but --list also takes --pronunciations FILE, as many as wanted)\n"
    "\n"
    "Speaks TEXT (or, when no TEXT is given, standard input) aloud and waits until it is\n"
    "spoken, or renders it into FILE, or renders each INPUT into a file in FOLDER.\n"
    "\n"
    "  --list          print the voices, one a line, in their order: the short name, then the\n"
    "                  description in the interface language\n"
    "  --pinyin        print what the Mandarin voices read for TEXT: syllables with their tone\n"
    "                  (1-4, 5 the neutral tone), punctuation, and Latin words as written;\n"
    "                  with -m 1, for the text of the file TEXT names\n"
    "  -v DESCRIPTION  the voice with this short name or description, in any of its languages,\n"
    "                  in any case (english, \"English (Male)\", \"英语（男声）\");\n"
    "                  without -v the first Chinese voice is used\n"
    "  -r RATE         speaking rate from -10 (about three times slower) to 10 (about three\n"
    "                  times faster); 0 is normal\n"
    "  -m MODE         0 plain text (default), 1 TEXT names a UTF-8 text file to read,\n"
    "                  2 SSML markup, 3 nothing is spoken\n"
    "  -i              interactive: show the text while it is spoken aloud, the word being\n"
    "                  spoken highlighted\n"
    "  -w FILE         write an audio file instead of playing, in the format its name ends in\n"
    "                  (any case):\n"
    "%FORMATS%"
    "                  an existing file is replaced once the new one is complete, and stays as it\n"
    "                  was on any failure\n"
    "  -f INPUT        a UTF-8 text file (SSML with -m 2), or a folder whose .txt files are all\n"
    "                  taken; may be given many times, with -o\n"
    "  -o FOLDER       render each input into FOLDER, named after it: ch1.txt gives FOLDER/ch1.wav;\n"
    "                  FOLDER is made when missing. A failed input is reported and the others go on\n"
    "  --format F      the format of the files -o writes, by its extension (the first is the\n"
    "                  default): %EXTENSIONS%\n"
    "  --quality Q     the encoder's quality from 0 to 1; what it sets:\n"
    "%QUALITY%"
    "  --subtitles S   with -w: also write subtitles timed to the audio into the file S, in the\n"
    "                  format its name ends in: .srt (SubRip), .vtt (WebVTT) or .lrc (LRC, with\n"
    "                  a time for every word); with -o: S is srt, vtt or lrc, and each audio\n"
    "                  file gets one beside it. A cue is a sentence, cut at commas (else between\n"
    "                  words) when longer than 42 columns, a Chinese character taking two.\n"
    "                  Both files are written, or neither\n"
    "  --pronunciations FILE  a pronunciation list of your own, read after pronunciations.txt\n"
    "                  in the program's folder (a later list's word wins): lines WORD<TAB>READING\n"
    "                  (or spaces for the tab),\n"
    "                  READING toned pinyin for the Mandarin voices (曾国藩<TAB>zeng1 guo2 fan1) or\n"
    "                  text to read instead, for any voice (km<TAB>公里); # starts a comment.\n"
    "                  The longest word wins, over the dictionary; --pinyin shows the result\n"
    "  -j N            how many engines render a long text into a file at once (default: one\n"
    "                  for each core); the audio is the same, byte for byte, only sooner\n"
    "  -q              quiet: no progress line while a file is written\n"
    "  -h, --help      this text\n"
    "\n"
    "While a file is written and standard error is a terminal, one line shows how much of the\n"
    "text is done, the seconds of audio made and the speed against real time. Ctrl+C stops:\n"
    "the file being written is dropped and an older file of that name stays as it was.\n"
    "\n"
    "Voices are the files in voices/ beside this program. The exit status is 0 on success,\n"
    "1 when a voice, rate, mode or file cannot be used or speaking fails (with -o: when any\n"
    "input failed), and 128 plus the signal's number when stopped (130 for Ctrl+C).\n";

// "wav, flac, ogg, opus, mp3": for messages.
std::string KnownExtensions() {
    std::string list;
    for (const auto& format : tts::FileFormats()) list += (list.empty() ? "" : ", ") + format.extension;
    return list;
}

void Replace(std::string& text, std::string_view mark, const std::string& by) {
    if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), by);
}

}  // namespace

std::string Usage() {
    constexpr std::string_view kIndent = "                    ";
    std::string formats, quality;
    for (const auto& format : tts::FileFormats()) {
        std::string extension = "." + format.extension;
        extension.resize(std::max<std::size_t>(extension.size() + 1, 7), ' ');
        formats += std::string(kIndent) + extension + format.name + "\n";
        if (!format.quality.empty()) quality += std::string(kIndent) + extension + format.quality + "\n";
    }
    std::string text = kUsageText;
    Replace(text, "%FORMATS%", formats);
    Replace(text, "%EXTENSIONS%", KnownExtensions());
    Replace(text, "%QUALITY%", quality);
    return text;
}


namespace {

std::optional<int> ParseInt(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (*end || errno == ERANGE || v < -1000000 || v > 1000000) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::optional<std::string> ParseOptions(int argc, char** argv, Options& o, bool* help) {
    o.format = tts::FileFormats().front().extension;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "-h" || arg == "--help") {
            *help = true;
            return std::nullopt;
        } else if (arg == "--list") {
            o.list = true;
        } else if (arg == "--pinyin") {
            o.pinyin = true;
        } else if (arg == "-i") {
            o.interactive = true;
        } else if (arg == "-q") {
            o.quiet = true;
        } else if (arg == "-v") {
            const char* v = value();
            if (!v) return "-v needs a voice description";
            o.voice = v;
        } else if (arg == "-r") {
            const char* v = value();
            const auto r = ParseInt(v);
            if (!v) return "-r needs a rate";
            if (!r || *r < -10 || *r > 10) return std::string("rate must be a whole number from -10 to 10: ") + v;
            o.rate = *r;
            o.rateGiven = true;
        } else if (arg == "-m") {
            const char* v = value();
            const auto m = ParseInt(v);
            if (!v) return "-m needs a mode";
            if (!m || *m < 0 || *m > 3) return std::string("mode must be 0, 1, 2 or 3: ") + v;
            o.mode = static_cast<Mode>(*m);
            o.modeGiven = true;
        } else if (arg == "-w") {
            const char* v = value();
            if (!v) return "-w needs a file name";
            if (o.file) return "-w is given twice (" + *o.file + " and " + v + "): one file is written";
            o.file = v;
            // Refused before anything is spoken or written.
            if (!tts::IsAudioFileName(*o.file))
                return "cannot write " + *o.file + ": the name must end in one of " + KnownExtensions();
        } else if (arg == "-f") {
            const char* v = value();
            if (!v) return "-f needs a text file or a folder";
            o.inputs.emplace_back(v);
        } else if (arg == "-o") {
            const char* v = value();
            if (!v) return "-o needs a folder";
            if (o.outputFolder) return "-o is given twice (" + *o.outputFolder + " and " + v + "): one folder is written into";
            o.outputFolder = v;
        } else if (arg == "--format") {
            const char* v = value();
            if (!v || !tts::IsAudioFileName(std::string(".") + v) || std::string(v).find_first_of("./") != std::string::npos)
                return "format must be one of " + KnownExtensions() + ": " + (v ? v : "");
            o.format = sp::AsciiLower(v);
            o.formatGiven = true;
        } else if (arg == "--quality") {
            const char* v = value();
            char* end = nullptr;
            const double q = v ? std::strtod(v, &end) : -1;
            if (!v || *end || !(q >= 0 && q <= 1)) return std::string("quality must be a number from 0 to 1: ") + (v ? v : "");
            o.quality = q;
        } else if (arg == "--subtitles") {
            const char* v = value();
            if (!v) return "--subtitles needs a subtitle file (with -w) or a format (with -o)";
            if (o.subtitles) return "--subtitles is given twice (" + *o.subtitles + " and " + v + ")";
            o.subtitles = v;
        } else if (arg == "--pronunciations") {
            const char* v = value();
            if (!v) return "--pronunciations needs a pronunciation list";
            o.pronunciations.emplace_back(v);
        } else if (arg == "-j") {
            const char* v = value();
            char* end = nullptr;
            const long jobs = v ? std::strtol(v, &end, 10) : 0;
            if (!v || *end || jobs < 1 || jobs > 64) return std::string("-j must be a number of engines from 1 to 64: ") + (v ? v : "");
            o.jobs = static_cast<unsigned>(jobs);
        } else if (arg == "--") {
            while (++i < argc) o.words.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
            // A negative number is text to read (-5℃), as no option starts with a digit.
            return "unknown option " + arg + " (see --help)";
        } else {
            o.words.push_back(arg);
        }
    }
    if (o.list && !o.words.empty()) return "--list takes no text: " + o.words.front();
    if (!o.inputs.empty() != o.outputFolder.has_value()) return "-f and -o go together: inputs, and the folder to render them into";
    if (o.outputFolder && (o.file || !o.words.empty())) return "-o renders the -f inputs; it takes no -w and no TEXT";
    if (o.formatGiven && !o.outputFolder) return "--format is for -o; with -w the file name's extension gives the format";
    if (o.outputFolder && o.modeGiven && o.mode != Mode::PlainText && o.mode != Mode::Markup) return "with -f the inputs are text files (-m 0) or markup files (-m 2)";
    if (o.interactive && (o.file || o.outputFolder)) return "-i speaks aloud; it cannot be used with -w or -o";
    if (o.subtitles) {
        if (!o.file && !o.outputFolder) return "--subtitles goes with -w or -o: subtitles are timed to an audio file";
        const std::string wanted = o.file ? *o.subtitles : "x." + *o.subtitles;
        if (!tts::SubtitleFormatFor(wanted) || (o.outputFolder && o.subtitles->find('.') != std::string::npos)) {
            return o.file ? "cannot write " + *o.subtitles + ": the name must end in one of " + tts::KnownSubtitleExtensions()
                          : "the subtitles' format must be one of " + std::string(tts::KnownSubtitleExtensions()) + ": " + *o.subtitles;
        }
        if (o.outputFolder) *o.subtitles = sp::AsciiLower(*o.subtitles);
    }
    return std::nullopt;
}

}  // namespace lexavo::say
