/*
 * Builds the --help text and turns argv into an Options. It returns the first fault as a message
 * in the user's language, or nullopt when the command line can be used. Usage fills the template's
 * marks with lines made from tts::FileFormats. ParseOptions works in two steps: the loop checks
 * each option and its value as it is met, and the checks after the loop refuse combinations. A bad
 * single value is therefore named before a bad pairing of options.
 */
#include "tools/lexavo-say/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tts/subtitles/subtitle_formats.h"
#include "platform/speech/text/text_codec.h"
#include "tts/speaker.h"
#include "tools/lexavo-say/messages.h"

namespace lexavo::say {
namespace sp = lexavo::sp;
namespace tts = lexavo::tts;

namespace {

// Only the first occurrence of `mark` is replaced. A template without the mark is left unchanged.
void Replace(std::string& text, std::string_view mark, const std::string& by) {
    if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), by);
}

}  // namespace

std::string Usage() {
    constexpr std::string_view kIndent = "                    ";
    std::string formats, quality;
    for (const auto& format : tts::FileFormats()) {
        std::string extension = "." + format.extension;
        // Pads the extension to at least 7 columns and always leaves at least one space after it,
        // so the descriptions line up. Example: ".mp3" (4 characters) is resized to max(5, 7) = 7,
        // giving ".mp3   ".
        extension.resize(std::max<std::size_t>(extension.size() + 1, 7), ' ');
        formats += std::string(kIndent) + extension + Say(format.name) + "\n";
        // A format whose quality text is empty gets a line in the format table but none in the
        // quality table.
        if (!format.quality.empty()) quality += std::string(kIndent) + extension + Say(format.quality) + "\n";
    }
    std::string text(UsageTemplate());
    Replace(text, "%FORMATS%", formats);
    Replace(text, "%EXTENSIONS%", tts::KnownAudioFileExtensions());
    Replace(text, "%QUALITY%", quality);
    return text;
}


namespace {

// The whole text must be a number: "5x" and "" give nullopt. The ±1000000 bound keeps the cast to
// int in range. Leading spaces and a '+' sign are taken, as strtol takes them.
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
    // Set before the loop so that a later --format replaces it. Without --format, -o writes in the
    // first format of the table.
    o.format = tts::FileFormats().front().extension;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i. At the end of argv it returns nullptr and i
        // is left as it was.
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        // Returns at once, so any fault in the arguments after --help, or in how the options
        // combine, is never reported.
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
            if (!v) return Say("-v needs a voice description");
            o.voice = v;
        } else if (arg == "-r") {
            const char* v = value();
            // ParseInt takes a null pointer and gives nullopt, so it can be called before the
            // missing-value check.
            const auto r = ParseInt(v);
            if (!v) return Say("-r needs a rate");
            if (!r || *r < -10 || *r > 10) return Say("rate must be a whole number from -10 to 10: {}", {v});
            o.rate = *r;
            o.rateGiven = true;
        } else if (arg == "-m") {
            const char* v = value();
            const auto m = ParseInt(v);
            if (!v) return Say("-m needs a mode");
            if (!m || *m < 0 || *m > 3) return Say("mode must be 0, 1, 2 or 3: {}", {v});
            o.mode = static_cast<Mode>(*m);
            o.modeGiven = true;
        } else if (arg == "-w") {
            const char* v = value();
            if (!v) return Say("-w needs a file name");
            // Both names are in the message, so the user sees which two -w values clashed.
            if (o.file) return Say("-w is given twice ({} and {}): one file is written", {*o.file, v});
            o.file = v;
            // Refused before anything is spoken or written.
            if (!tts::IsAudioFileName(*o.file))
                return Say("cannot write {}: the name must end in one of {}", {*o.file, tts::KnownAudioFileExtensions()});
        } else if (arg == "-f") {
            const char* v = value();
            if (!v) return Say("-f needs a text file or a folder");
            o.inputs.emplace_back(v);
        } else if (arg == "-o") {
            const char* v = value();
            if (!v) return Say("-o needs a folder");
            if (o.outputFolder) return Say("-o is given twice ({} and {}): one folder is written into", {*o.outputFolder, v});
            o.outputFolder = v;
        } else if (arg == "--format") {
            const char* v = value();
            // The value must name a known extension once a dot is put before it, and must hold no
            // '.' or '/'. "mp3" passes, but ".mp3" and "a/mp3" are refused. The stored value is
            // lowercase, so "MP3" becomes "mp3".
            if (!v || !tts::IsAudioFileName(std::string(".") + v) || std::string(v).find_first_of("./") != std::string::npos)
                return Say("format must be one of {}: {}", {tts::KnownAudioFileExtensions(), v ? v : ""});
            o.format = sp::AsciiLower(v);
            o.formatGiven = true;
        } else if (arg == "--quality") {
            const char* v = value();
            char* end = nullptr;
            const double q = v ? std::strtod(v, &end) : -1;
            // NaN compares false both ways, so "nan" fails the range test too. A value missing
            // after --quality is reported as "".
            if (!v || *end || !(q >= 0 && q <= 1)) return Say("quality must be a number from 0 to 1: {}", {v ? v : ""});
            o.quality = q;
        } else if (arg == "--subtitles") {
            const char* v = value();
            if (!v) return Say("--subtitles needs a subtitle file (with -w) or a format (with -o)");
            if (o.subtitles) return Say("--subtitles is given twice ({} and {})", {*o.subtitles, v});
            o.subtitles = v;
        } else if (arg == "--pronunciations") {
            const char* v = value();
            if (!v) return Say("--pronunciations needs a pronunciation list");
            o.pronunciations.emplace_back(v);
        } else if (arg == "-j") {
            const char* v = value();
            char* end = nullptr;
            // An empty value leaves jobs at 0 and fails the range check. Too large a value is
            // rejected by the upper bound of 64.
            const long jobs = v ? std::strtol(v, &end, 10) : 0;
            if (!v || *end || jobs < 1 || jobs > 64) return Say("-j must be a number of engines from 1 to 64: {}", {v ? v : ""});
            o.jobs = static_cast<unsigned>(jobs);
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--chapters") {
            o.chapters = true;
        } else if (arg == "--single") {
            o.single = true;
        } else if (arg == "--shard") {
            const char* v = value();
            unsigned k = 0, n = 0;
            char end = 0;
            // sscanf returns 2 only when nothing follows N, because any trailing character fills
            // %c and makes the count 3. Example: "2/4" gives part 2 of 4; "2/4x" and "5/4" are
            // refused.
            if (!v || std::sscanf(v, "%u/%u%c", &k, &n, &end) != 2 || k < 1 || n < 1 || k > n || n > 100000)
                return Say("--shard must be K/N, a part K from 1 to N: {}", {v ? v : ""});
            o.shard = k;
            // A nonzero shards is what the checks after the loop test to see that --shard was
            // given.
            o.shards = n;
        } else if (arg == "--") {
            while (++i < argc) o.words.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
            // A negative number is text to read (-5℃), as no option starts with a digit.
            return Say("unknown option {} (see --help)", {arg});
        } else {
            // Anything that is not an option is text to speak, in the order given.
            o.words.push_back(arg);
        }
    }
    // The combination checks run only after every argument is read, so an option given after its
    // partner still counts.
    if (o.list && !o.words.empty()) return Say("--list takes no text: {}", {o.words.front()});
    // With --chapters only -f is checked. The checks below are skipped, so other options given
    // with it are not refused here.
    if (o.chapters) {
        if (o.inputs.empty() || o.outputFolder || o.file || !o.words.empty()) return Say("--chapters takes -f inputs only: it prints how each is cut into chapters");
        return std::nullopt;
    }
    if ((o.force || o.shards || o.single) && !o.outputFolder) return Say("--force, --shard and --single are for -o");
    // True when exactly one of -f and -o was given: inputs without a folder, or a folder without
    // inputs.
    if (!o.inputs.empty() != o.outputFolder.has_value()) return Say("-f and -o go together: inputs, and the folder to render them into");
    if (o.outputFolder && (o.file || !o.words.empty())) return Say("-o renders the -f inputs; it takes no -w and no TEXT");
    if (o.formatGiven && !o.outputFolder) return Say("--format is for -o; with -w the file name's extension gives the format");
    // Only an explicit -m is refused here. Without -m the mode stays plain text, which -o takes.
    if (o.outputFolder && o.modeGiven && o.mode != Mode::PlainText && o.mode != Mode::Markup) return Say("with -f the inputs are text files (-m 0) or markup files (-m 2)");
    if (o.interactive && (o.file || o.outputFolder)) return Say("-i speaks aloud; it cannot be used with -w or -o");
    if (o.subtitles) {
        if (!o.file && !o.outputFolder) return Say("--subtitles goes with -w or -o: subtitles are timed to an audio file");
        // With -o the value is a bare format such as "srt". It gets "x." put before it so that the
        // same lookup by file name can check it.
        const std::string wanted = o.file ? *o.subtitles : "x." + *o.subtitles;
        // With -o a dot is refused, so "x.srt" or ".srt" will not pass as a format.
        if (!tts::SubtitleFormatFor(wanted) || (o.outputFolder && o.subtitles->find('.') != std::string::npos)) {
            return o.file ? Say("cannot write {}: the name must end in one of {}", {*o.subtitles, tts::KnownSubtitleExtensions()})
                          : Say("the subtitles' format must be one of {}: {}", {tts::KnownSubtitleExtensions(), *o.subtitles});
        }
        // Lowercased after the check, so an accepted "SRT" is stored as "srt".
        if (o.outputFolder) *o.subtitles = sp::AsciiLower(*o.subtitles);
    }
    return std::nullopt;
}

}  // namespace lexavo::say
