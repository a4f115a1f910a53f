// lexavo-say: list the voices, choose one, and speak a text aloud or into an audio file, or
// render many text files into a folder.
#include <cerrno>
#include <chrono>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/speech/audio_file_writer.h"
#include "platform/speech/frontend/front_end.h"
#include "platform/speech/markup.h"
#include "platform/speech/settings.h"
#include "platform/speech/status.h"
#include "platform/speech/text_codec.h"
#include "platform/speech/text_file.h"
#include "speech/host.h"
#include "speech/speech_client.h"
#include "tools/lexavo-say/batch_inputs.h"
#include "tools/lexavo-say/render_watch.h"
#include "tools/lexavo-say/stop_signals.h"
#include "tools/lexavo-say/word_highlighter.h"

namespace {

using namespace lexavo::speech;
namespace sp = lexavo::sp;
namespace host = lexavo::host;
namespace say = lexavo::say;

constexpr const char* kUsage =
    "usage: lexavo-say --list\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-m MODE] [-i] [TEXT...]\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-m MODE] [-q] -w FILE [--quality Q] [TEXT...]\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-q] -f INPUT [-f INPUT...] -o FOLDER [--format F] [--quality Q]\n"
    "       lexavo-say --pinyin [TEXT...]\n"
    "\n"
    "Speaks TEXT (or, when no TEXT is given, standard input) aloud and waits until it is\n"
    "spoken, or renders it into FILE, or renders each INPUT into a file in FOLDER.\n"
    "\n"
    "  --list          print the voice descriptions, one a line, in the order of the voices\n"
    "  --pinyin        print what the Mandarin voices read for TEXT: syllables with their tone\n"
    "                  (1-4, 5 the neutral tone), punctuation, and Latin words as written\n"
    "  -v DESCRIPTION  the voice whose description is exactly DESCRIPTION (as --list shows it);\n"
    "                  without -v the first Chinese voice is used\n"
    "  -r RATE         speaking rate from -10 (about three times slower) to 10 (about three\n"
    "                  times faster); 0 is normal\n"
    "  -m MODE         0 plain text (default), 1 TEXT names a UTF-8 text file to read,\n"
    "                  2 SSML markup, 3 nothing is spoken\n"
    "  -i              interactive: show the text while it is spoken aloud, the word being\n"
    "                  spoken highlighted\n"
    "  -w FILE         write an audio file instead of playing, in the format its name ends in:\n"
    "                  .wav (RIFF/WAVE), .flac, .ogg (Vorbis), .opus or .mp3; an existing file\n"
    "                  is replaced once the new one is complete, and stays as it was on any failure\n"
    "  -f INPUT        a UTF-8 text file (SSML with -m 2), or a folder whose .txt files are all\n"
    "                  taken; may be given many times, with -o\n"
    "  -o FOLDER       render each input into FOLDER, named after it: ch1.txt gives FOLDER/ch1.wav;\n"
    "                  FOLDER is made when missing. A failed input is reported and the others go on\n"
    "  --format F      the format of the files -o writes: wav (default), flac, ogg, opus or mp3\n"
    "  --quality Q     for .flac, .ogg, .opus and .mp3: the encoder's quality from 0 to 1\n"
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

// The host services the speech layer asks for: memory, and no windows.
std::intptr_t Host(std::int32_t code, std::intptr_t p1, std::intptr_t) {
    if (code == host::kAllocate) {
        void* block = std::malloc(static_cast<std::size_t>(p1) ? static_cast<std::size_t>(p1) : 1);
        if (!block) {
            std::fputs("lexavo-say: out of memory\n", stderr);
            std::exit(1);
        }
        return reinterpret_cast<std::intptr_t>(block);
    }
    return 0;
}

int Fail(const std::string& message) {
    std::cerr << "lexavo-say: " << message << "\n";
    return 1;
}

std::optional<int> ParseInt(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (*end || errno == ERANGE || v < -1000000 || v > 1000000) return std::nullopt;
    return static_cast<int>(v);
}

// The fault in the input of modes 1 and 2, named before anything is spoken or written.
std::optional<std::string> InputFault(int mode, const std::string& text) {
    if (mode == 1) {
        if (const sp::HRESULT hr = sp::CheckTextFile(text); sp::FAILED(hr))
            return "cannot read the text file " + text + ": " + sp::StatusMessage(hr);
    } else if (mode == 2) {
        const sp::HRESULT hr = sp::ValidateMarkup(text);
        if (hr == sp::ToHresult(sp::Status::MalformedMarkup)) return "the markup is malformed";
        if (sp::FAILED(hr)) return sp::StatusMessage(hr);
    }
    return std::nullopt;
}

// The text from the command line's words, or else from standard input.
std::optional<std::string> ReadText(const std::vector<std::string>& words, std::string* text) {
    if (!words.empty()) {
        for (const auto& word : words) {
            if (!text->empty()) *text += ' ';
            *text += word;
        }
        return std::nullopt;
    }
    // Bounded like a text file: more would be days of speech, and memory is not.
    char buf[64 * 1024];
    while (std::cin.read(buf, sizeof buf) || std::cin.gcount() > 0) {
        text->append(buf, static_cast<std::size_t>(std::cin.gcount()));
        if (text->size() > sp::kMaxTextFileBytes) return "standard input is larger than 32 MiB";
    }
    return std::nullopt;
}

// Frees the record after Destruct, whatever path main takes.
struct SpeechObject {
    const SpeechClient& client;
    ETextToSpeech record{nullptr, 0};
    explicit SpeechObject(const SpeechClient& c) : client(c) { client.Construct(&record); }
    ~SpeechObject() { client.Destruct(&record); }
};

// The exit status of a run stopped by a signal, after the line that says what was dropped.
int Stopped(const std::string& dropped) {
    if (!dropped.empty()) std::cerr << "lexavo-say: stopped; " << dropped << " was not written\n";
    return 128 + say::StopSignal();
}

// The text the voice places its words in: the file's for mode 1, none for mode 3.
std::u16string SpokenText(int mode, const std::string& text) {
    if (mode == 3) return {};
    if (mode != 1) return sp::Utf8ToUtf16(text);
    std::string content;
    if (sp::FAILED(sp::ReadTextFile(text, &content))) return {};
    return sp::Utf8ToUtf16(content);
}

// Bytes a second of the voice's audio.
double AudioBytesPerSecond(sp::ISpVoice* voice) {
    sp::ComPtr<sp::ISpStreamFormat> output;
    if (sp::FAILED(voice->GetOutputStream(output.Put())) || !output) return 0;
    sp::GUID id{};
    sp::WAVEFORMATEX* format = nullptr;
    if (sp::FAILED(output->GetFormat(&id, &format)) || !format) return 0;
    const double rate = format->nAvgBytesPerSec;
    sp::CoTaskMemFree(format);
    return rate;
}

// Renders into `path`, a progress line on a terminal showing how far it is; stopped by Ctrl+C.
bool RenderWithProgress(const SpeechClient& client, ETextToSpeech* record, int mode, const std::string& text,
                        const std::string& path, std::string label, bool quiet) {
    sp::ISpVoice* voice = client.PlatformVoice(record);
    say::ProgressLine line{!quiet && ::isatty(2), std::move(label), SpokenText(mode, text).size(), AudioBytesPerSecond(voice)};
    say::RenderWatch watch(voice, std::move(line));
    return client.SpeakToFile(record, mode, text.c_str(), path.c_str());
}

struct Options {
    bool list = false, pinyin = false, interactive = false, quiet = false;
    std::optional<std::string> voice, file, outputFolder;
    int rate = 0, mode = 0;
    bool rateGiven = false, modeGiven = false;
    double quality = -1;  // the encoder's own
    std::string format = "wav";
    bool formatGiven = false;
    std::vector<std::string> inputs;  // -f
    std::vector<std::string> words;   // the text, when given on the command line
};

// The options, or the one line that says what is wrong with them.
std::optional<std::string> ParseOptions(int argc, char** argv, Options& o, bool* help) {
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
            o.mode = *m;
            o.modeGiven = true;
        } else if (arg == "-w") {
            const char* v = value();
            if (!v) return "-w needs a file name";
            o.file = v;
            // Refused before anything is spoken or written.
            if (!sp::AudioFileFormatFor(*o.file))
                return "cannot write " + *o.file + ": the name must end in one of " + sp::KnownAudioFileExtensions();
        } else if (arg == "-f") {
            const char* v = value();
            if (!v) return "-f needs a text file or a folder";
            o.inputs.emplace_back(v);
        } else if (arg == "-o") {
            const char* v = value();
            if (!v) return "-o needs a folder";
            o.outputFolder = v;
        } else if (arg == "--format") {
            const char* v = value();
            if (!v || !sp::AudioFileFormatFor(std::string("x.") + v) || std::string(v).find('.') != std::string::npos)
                return std::string("format must be one of ") + sp::KnownAudioFileExtensions() + ": " + (v ? v : "");
            o.format = sp::AsciiLower(v);
            o.formatGiven = true;
        } else if (arg == "--quality") {
            const char* v = value();
            char* end = nullptr;
            const double q = v ? std::strtod(v, &end) : -1;
            if (!v || *end || !(q >= 0 && q <= 1)) return std::string("quality must be a number from 0 to 1: ") + (v ? v : "");
            o.quality = q;
        } else if (arg == "--") {
            while (++i < argc) o.words.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg + " (see --help)";
        } else {
            o.words.push_back(arg);
        }
    }
    if (!o.inputs.empty() != o.outputFolder.has_value()) return "-f and -o go together: inputs, and the folder to render them into";
    if (o.outputFolder && (o.file || !o.words.empty())) return "-o renders the -f inputs; it takes no -w and no TEXT";
    if (o.formatGiven && !o.outputFolder) return "--format is for -o; with -w the file name's extension gives the format";
    if (o.outputFolder && o.modeGiven && o.mode != 0 && o.mode != 2) return "with -f the inputs are text files (-m 0) or markup files (-m 2)";
    if (o.interactive && (o.file || o.outputFolder)) return "-i speaks aloud; it cannot be used with -w or -o";
    return std::nullopt;
}

// Renders each batch input into its file; one that fails is reported and the others go on.
int RenderBatch(const SpeechClient& client, ETextToSpeech* record, const Options& o) {
    if (::mkdir(o.outputFolder->c_str(), 0777) != 0 && errno != EEXIST)
        return Fail("cannot make the folder " + *o.outputFolder + ": " + std::strerror(errno));
    const std::vector<say::BatchItem> items = say::BatchItems(o.inputs, *o.outputFolder, o.format);
    int failed = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const say::BatchItem& item = items[k];
        std::string fault = item.fault;
        std::string text;
        int mode = 1;
        if (fault.empty() && o.mode == 2) {
            const sp::HRESULT hr = sp::ReadTextFile(item.input, &text);
            if (sp::FAILED(hr)) fault = "cannot read the text file: " + sp::StatusMessage(hr);
            else if (const auto bad = InputFault(2, text)) fault = *bad;
            mode = 2;
        } else if (fault.empty()) {
            text = item.input;
            if (const sp::HRESULT hr = sp::CheckTextFile(item.input); sp::FAILED(hr))
                fault = "cannot read the text file: " + sp::StatusMessage(hr);
        }
        if (fault.empty()) {
            const std::string label = "[" + std::to_string(k + 1) + "/" + std::to_string(items.size()) + "] " + item.input;
            const bool written = RenderWithProgress(client, record, mode, text, item.output, label, o.quiet);
            if (say::StopSignal()) return Stopped(item.output);
            if (!written) fault = item.output + " was not written: " + sp::StatusMessage(client.LastResult(record));
        }
        if (!fault.empty()) {
            ++failed;
            std::cerr << "lexavo-say: " << item.input << ": " << fault << "\n";
        }
    }
    return failed ? 1 : 0;
}

// Speaks aloud while the text is shown, the word being spoken highlighted. Words come as
// events ahead of their sound (by what the sound server holds), so each is shown when the
// audio before it has had the time to play.
int SpeakInteractively(const SpeechClient& client, ETextToSpeech* record, int mode, const std::string& text) {
    sp::ISpVoice* voice = client.PlatformVoice(record);
    const sp::ULONGLONG interest = sp::SPFEI(sp::SPEI_START_INPUT_STREAM) | sp::SPFEI(sp::SPEI_END_INPUT_STREAM) |
                                   sp::SPFEI(sp::SPEI_WORD_BOUNDARY);
    voice->SetInterest(interest, interest);
    const double bytesPerSecond = AudioBytesPerSecond(voice);
    say::WordHighlighter shown(SpokenText(mode, text), ::isatty(1) != 0);
    say::RenderWatch watch(voice, {});  // stops the voice on Ctrl+C
    const auto start = std::chrono::steady_clock::now();
    if (!client.Speak(record, mode, text.c_str())) {
        shown.Finish();
        return Fail("speaking failed: " + sp::StatusMessage(client.LastResult(record)));
    }
    std::deque<sp::SPEVENT> words;
    for (bool done = false; !done;) {
        done = voice->WaitUntilDone(10) == sp::S_OK;
        for (sp::SPEVENT e{}; voice->GetEvents(1, &e, nullptr) == sp::S_OK;)
            if (e.eEventId == sp::SPEI_WORD_BOUNDARY) words.push_back(e);
        const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        while (!words.empty() && (done || bytesPerSecond <= 0 || words.front().ullAudioStreamOffset / bytesPerSecond <= played)) {
            if (!say::StopSignal()) shown.Reach(static_cast<std::size_t>(words.front().lParam), words.front().wParam);
            words.pop_front();
        }
    }
    shown.Finish();
    if (say::StopSignal()) return Stopped({});
    if (sp::FAILED(client.LastResult(record))) return Fail("speaking failed: " + sp::StatusMessage(client.LastResult(record)));
    return 0;
}

int Run(int argc, char** argv) {
    Options o;
    bool help = false;
    if (const auto fault = ParseOptions(argc, argv, o, &help)) return Fail(*fault);
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    std::string text;
    if (o.pinyin) {
        if (const auto fault = ReadText(o.words, &text)) return Fail(*fault);
        std::printf("%s\n", sp::EngineReading(sp::FrontEndNamed("mandarin"), text).c_str());
        return 0;
    }

    if (o.quality >= 0) {
        sp::PlatformSettings settings = sp::CurrentPlatformSettings();
        settings.encoderQuality = o.quality;
        sp::SetPlatformSettings(settings);
    }
    SpeechLibraryNotify(host::kLibraryStart, reinterpret_cast<std::intptr_t>(&Host), 0);
    const SpeechClient client(SpeechCommandTable(), &std::free);
    SpeechObject speech(client);
    if (!client.IsInitialized(&speech.record)) {
        const std::string why = client.ConstructFailure();
        return Fail("the speech engine is not available" + (why.empty() ? "" : ": " + why));
    }

    if (o.list) {
        const VoiceNames names = client.GetVoiceNames(&speech.record);
        for (std::int32_t i = 0; i < names.Count(); ++i) std::printf("%s\n", names.At(i) ? names.At(i) : "");
        return 0;
    }
    if (o.voice && !client.SelectVoice(&speech.record, o.voice->c_str()))
        return Fail("no voice named \"" + *o.voice + "\" (see --list)");
    if (o.rateGiven && !client.SetRate(&speech.record, o.rate)) return Fail("the rate could not be set");
    say::CatchStopSignals();
    if (o.outputFolder) return RenderBatch(client, &speech.record, o);

    if (const auto fault = ReadText(o.words, &text)) return Fail(*fault);
    if (const auto fault = InputFault(o.mode, text)) return Fail(*fault + (o.file ? "; " + *o.file + " was not written" : ""));
    if (o.file) {
        const bool written = RenderWithProgress(client, &speech.record, o.mode, text, *o.file, {}, o.quiet);
        if (say::StopSignal()) return Stopped(*o.file);
        if (!written) return Fail(*o.file + " was not written: " + sp::StatusMessage(client.LastResult(&speech.record)));
        return 0;
    }
    if (o.interactive) return SpeakInteractively(client, &speech.record, o.mode, text);
    bool spoken;
    {
        say::RenderWatch watch(client.PlatformVoice(&speech.record), {});  // stops the voice on Ctrl+C
        spoken = client.Speak(&speech.record, o.mode, text.c_str(), -1);
    }
    if (say::StopSignal()) return Stopped({});
    if (!spoken || sp::FAILED(client.LastResult(&speech.record)))
        return Fail("speaking failed: " + sp::StatusMessage(client.LastResult(&speech.record)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const SpeechError& e) {
        return Fail(sp::StatusMessage(e.Result()));
    } catch (const std::bad_alloc&) {
        return Fail(sp::StatusMessage(sp::E_OUTOFMEMORY));
    }
}
