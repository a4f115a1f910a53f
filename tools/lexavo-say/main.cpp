// lexavo-say: list the voices, choose one, and speak a text aloud or into a WAV file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/speech/audio_file_writer.h"
#include "platform/speech/frontend/front_end.h"
#include "platform/speech/markup.h"
#include "platform/speech/settings.h"
#include "platform/speech/status.h"
#include "platform/speech/text_file.h"
#include "speech/host.h"
#include "speech/speech_client.h"

namespace {

using namespace lexavo::speech;
namespace sp = lexavo::sp;
namespace host = lexavo::host;

constexpr const char* kUsage =
    "usage: lexavo-say --list\n"
    "       lexavo-say [-v DESCRIPTION] [-r RATE] [-m MODE] [-w FILE [--quality Q]] [TEXT...]\n"
    "       lexavo-say --pinyin [TEXT...]\n"
    "\n"
    "Speaks TEXT (or, when no TEXT is given, standard input) aloud and waits until it is\n"
    "spoken, or renders it into FILE.\n"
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
    "  -w FILE         write an audio file instead of playing, in the format its name ends in:\n"
    "                  .wav (RIFF/WAVE), .flac, .ogg (Vorbis), .opus or .mp3; an existing file\n"
    "                  is replaced once the new one is complete, and stays as it was on any failure\n"
    "  --quality Q     for .flac, .ogg, .opus and .mp3: the encoder's quality from 0 to 1\n"
    "  -h, --help      this text\n"
    "\n"
    "Voices are the files in voices/ beside this program. The exit status is 0 on success\n"
    "and 1 when a voice, rate, mode or file cannot be used or speaking fails.\n";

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

int Run(int argc, char** argv) {
    bool list = false, pinyin = false;
    std::optional<std::string> voice, file;
    int rate = 0, mode = 0;
    bool rateGiven = false;
    double quality = -1;  // the encoder's own
    std::vector<std::string> words;  // the text, when given on the command line
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--pinyin") {
            pinyin = true;
        } else if (arg == "-v") {
            const char* v = value();
            if (!v) return Fail("-v needs a voice description");
            voice = v;
        } else if (arg == "-r") {
            const char* v = value();
            const auto r = ParseInt(v);
            if (!v) return Fail("-r needs a rate");
            if (!r || *r < -10 || *r > 10) return Fail(std::string("rate must be a whole number from -10 to 10: ") + v);
            rate = *r;
            rateGiven = true;
        } else if (arg == "-m") {
            const char* v = value();
            const auto m = ParseInt(v);
            if (!v) return Fail("-m needs a mode");
            if (!m || *m < 0 || *m > 3) return Fail(std::string("mode must be 0, 1, 2 or 3: ") + v);
            mode = *m;
        } else if (arg == "-w") {
            const char* v = value();
            if (!v) return Fail("-w needs a file name");
            file = v;
            // Refused before anything is spoken or written.
            if (!sp::AudioFileFormatFor(*file))
                return Fail("cannot write " + *file + ": the name must end in one of " + sp::KnownAudioFileExtensions());
        } else if (arg == "--quality") {
            const char* v = value();
            char* end = nullptr;
            const double q = v ? std::strtod(v, &end) : -1;
            if (!v || *end || !(q >= 0 && q <= 1)) return Fail(std::string("quality must be a number from 0 to 1: ") + (v ? v : ""));
            quality = q;
        } else if (arg == "--") {
            while (++i < argc) words.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option " + arg + " (see --help)");
        } else {
            words.push_back(arg);
        }
    }

    std::string text;
    if (pinyin) {
        if (const auto fault = ReadText(words, &text)) return Fail(*fault);
        std::printf("%s\n", sp::EngineReading(sp::FrontEndNamed("mandarin"), text).c_str());
        return 0;
    }

    if (quality >= 0) {
        sp::PlatformSettings settings = sp::CurrentPlatformSettings();
        settings.encoderQuality = quality;
        sp::SetPlatformSettings(settings);
    }
    SpeechLibraryNotify(host::kLibraryStart, reinterpret_cast<std::intptr_t>(&Host), 0);
    const SpeechClient client(SpeechCommandTable(), &std::free);
    SpeechObject speech(client);
    if (!client.IsInitialized(&speech.record)) {
        const std::string why = client.ConstructFailure();
        return Fail("the speech engine is not available" + (why.empty() ? "" : ": " + why));
    }

    if (list) {
        const VoiceNames names = client.GetVoiceNames(&speech.record);
        for (std::int32_t i = 0; i < names.Count(); ++i) std::printf("%s\n", names.At(i) ? names.At(i) : "");
        return 0;
    }
    if (voice && !client.SelectVoice(&speech.record, voice->c_str()))
        return Fail("no voice named \"" + *voice + "\" (see --list)");
    if (rateGiven && !client.SetRate(&speech.record, rate)) return Fail("the rate could not be set");
    if (const auto fault = ReadText(words, &text)) return Fail(*fault);
    if (const auto fault = InputFault(mode, text)) return Fail(*fault + (file ? "; " + *file + " was not written" : ""));
    if (file) {
        if (!client.SpeakToFile(&speech.record, mode, text.c_str(), file->c_str()))
            return Fail(*file + " was not written: " + sp::StatusMessage(client.LastResult(&speech.record)));
        return 0;
    }
    if (!client.Speak(&speech.record, mode, text.c_str(), -1) || sp::FAILED(client.LastResult(&speech.record)))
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
