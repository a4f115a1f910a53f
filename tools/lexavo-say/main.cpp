// lexavo-say: list the voices, choose one, and speak a text aloud or into an audio file, or
// render many text files into a folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/speech/frontend/front_end.h"
#include "platform/speech/frontend/pronunciations.h"
#include "platform/speech/text/markup.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/core/status.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"
#include "tts/host.h"
#include "tts/speech_client.h"
#include "tools/lexavo-say/batch_inputs.h"
#include "tools/lexavo-say/options.h"
#include "tools/lexavo-say/render_watch.h"
#include "tools/lexavo-say/stop_signals.h"
#include "tools/lexavo-say/subtitle_events.h"
#include "tools/lexavo-say/voice_choice.h"
#include "tools/lexavo-say/word_highlighter.h"

namespace {

using namespace lexavo::tts;
namespace sp = lexavo::sp;
namespace tts = lexavo::tts;
namespace host = lexavo::host;
namespace say = lexavo::say;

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
    std::cerr << "lexavo-say: " << sp::WithoutControls(message) << "\n";
    return 1;
}

// Lines a text file as a text: UTF-8, no NUL byte. A binary file (a WAV, /proc/self/environ
// reached by a link) is refused, not read aloud as noise.
std::optional<std::string> NotPlainText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) return "cannot read the text file";
    if (bytes.find('\0') != std::string::npos) return "not a text file: it holds NUL bytes";
    if (!sp::Utf8ToUtf16Exact(bytes)) return "not a text file: it is not UTF-8";
    return std::nullopt;
}

// The fault in the input of modes 1 and 2, named before anything is spoken or written.
std::optional<std::string> InputFault(int mode, const std::string& text) {
    if (mode == tts::kModeFileName) {
        if (const sp::HRESULT hr = sp::CheckTextFile(text); sp::FAILED(hr))
            return "cannot read the text file " + text + ": " + sp::StatusMessage(hr);
        // As a batch refuses it: a binary file would be read aloud as noise.
        if (const auto bad = NotPlainText(text)) return text + ": " + *bad;
    } else if (mode == tts::kModeMarkup) {
        sp::MarkupFault where;
        const sp::HRESULT hr = sp::ValidateMarkup(text, {}, &where);
        const std::string at = where.line ? " at line " + std::to_string(where.line) + ", column " + std::to_string(where.column) : "";
        if (hr == sp::ToHresult(sp::Status::MalformedMarkup)) return "the markup is malformed" + at + (where.reason.empty() ? "" : ": " + where.reason);
        if (sp::FAILED(hr)) return sp::StatusMessage(hr) + (at.empty() ? "" : " (" + at.substr(1) + ")");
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
        if (text->size() > sp::kMaxTextFileBytes) return "standard input is larger than " + sp::TextFileLimitText();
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

// The text the voice places its words in: the file's for mode 1, none for mode 3.
std::u16string SpokenText(int mode, const std::string& text) {
    if (mode == tts::kModeNothing) return {};
    if (mode != tts::kModeFileName) return sp::Utf8ToUtf16(text);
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

// Renders into `path`, and subtitles timed to it into `subtitles` when that is named (both
// files or neither), a progress line on a terminal showing how far it is; stopped by Ctrl+C.
bool RenderWithProgress(const SpeechClient& client, ETextToSpeech* record, int mode, const std::string& text,
                        const std::string& path, std::string label, bool quiet, FileOptions options,
                        const std::optional<std::string>& subtitles) {
    sp::ISpVoice* voice = client.PlatformVoice(record);
    const double bytesPerSecond = AudioBytesPerSecond(voice);
    say::ProgressLine line{!quiet && ::isatty(2), std::move(label), 0, bytesPerSecond};
    // The text's length is only for the line: a file is not read twice for a line not shown.
    if (line.shown) line.textUnits = SpokenText(mode, text).size();
    if (subtitles) {
        say::ListenForPlaces(voice);
        const say::SubtitleFormat format = *say::SubtitleFormatFor(*subtitles);
        options.companionPath = *subtitles;
        options.companionContent = [=](std::string* content) {
            *content = say::SubtitlesOfRendering(voice, format, SpokenText(mode, text), mode == tts::kModeMarkup, bytesPerSecond);
            return sp::S_OK;
        };
    }
    say::RenderWatch watch(voice, std::move(line));
    return client.SpeakToFile(record, mode, text.c_str(), path.c_str(), options);
}

// The files a render writes: the audio, and its subtitles when asked for.
std::vector<std::string> FilesOf(const std::string& audio, const std::optional<std::string>& subtitles) {
    std::vector<std::string> files{audio};
    if (subtitles) files.push_back(*subtitles);
    return files;
}

// "a.wav was" or "a.wav and a.srt were".
std::string NamesWere(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i)
        joined += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return joined + (names.size() == 1 ? " was" : " were");
}

// The exit status of a run stopped by a signal, after the line that says what was dropped (a
// signal that came as the file was completed drops nothing).
int Stopped(const std::vector<std::string>& dropped) {
    if (!dropped.empty()) std::cerr << "lexavo-say: stopped; " << sp::WithoutControls(NamesWere(dropped)) << " not written\n";
    return 128 + say::StopSignal();
}

// The subtitle file beside a batch's audio file: out/ch1.wav gives out/ch1.srt.
std::optional<std::string> SubtitlesBeside(const std::string& audio, const std::optional<std::string>& format) {
    if (!format || audio.empty()) return std::nullopt;
    return audio.substr(0, audio.rfind('.')) + "." + *format;
}

// Renders each batch input into its file; one that fails is reported and the others go on.
int RenderBatch(const SpeechClient& client, ETextToSpeech* record, const say::Options& o) {
    if (::mkdir(o.outputFolder->c_str(), 0777) != 0 && errno != EEXIST)
        return Fail("cannot make the folder " + *o.outputFolder + ": " + std::strerror(errno));
    const std::vector<say::BatchItem> items = say::BatchItems(o.inputs, *o.outputFolder, o.format);
    int failed = 0;
    // What a stop leaves unwritten: the file in progress, if any, and every one after it.
    const auto stopped = [&](std::size_t from) {
        std::vector<std::string> unwritten;
        for (std::size_t j = from; j < items.size(); ++j)
            if (items[j].fault.empty())
                for (const auto& file : FilesOf(items[j].output, SubtitlesBeside(items[j].output, o.subtitles))) unwritten.push_back(file);
        return Stopped(unwritten);
    };
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (say::StopSignal()) return stopped(k);
        const say::BatchItem& item = items[k];
        std::string fault = item.fault;
        std::string text;
        int mode = tts::kModeFileName;
        if (fault.empty() && o.mode == tts::kModeMarkup) {
            const sp::HRESULT hr = sp::ReadTextFile(item.input, &text);
            if (sp::FAILED(hr)) fault = "cannot read the text file: " + sp::StatusMessage(hr);
            else if (const auto bad = InputFault(tts::kModeMarkup, text)) fault = *bad;
            mode = tts::kModeMarkup;
        } else if (fault.empty()) {
            text = item.input;
            if (const sp::HRESULT hr = sp::CheckTextFile(item.input); sp::FAILED(hr))
                fault = "cannot read the text file: " + sp::StatusMessage(hr);
            else if (const auto bad = NotPlainText(item.input)) fault = *bad;
        }
        if (fault.empty()) {
            const std::string label = "[" + std::to_string(k + 1) + "/" + std::to_string(items.size()) + "] " + item.input;
            const auto subtitles = SubtitlesBeside(item.output, o.subtitles);
            const bool written = RenderWithProgress(client, record, mode, text, item.output, label, o.quiet,
                                                    FileOptions{o.quality, o.jobs, {}, {}}, subtitles);
            if (say::StopSignal()) return stopped(written ? k + 1 : k);
            if (!written)
                fault = NamesWere(FilesOf(item.output, subtitles)) + " not written: " + sp::StatusMessage(client.LastResult(record));
        }
        if (!fault.empty()) {
            ++failed;
            std::cerr << "lexavo-say: " << sp::WithoutControls(item.input + ": " + fault) << "\n";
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
    say::Options o;
    bool help = false;
    if (const auto fault = say::ParseOptions(argc, argv, o, &help)) return Fail(*fault);
    if (help) {
        std::fputs(say::Usage().c_str(), stdout);
        return 0;
    }

    {
        sp::PlatformSettings settings = sp::CurrentPlatformSettings();
        // Each list named must be there; a fault inside one is told line by line as it is read.
        for (const auto& list : o.pronunciations) {
            if (const sp::HRESULT hr = sp::CheckTextFile(list, sp::Pronunciations::kMaxFileBytes); sp::FAILED(hr))
                return Fail("cannot read the pronunciation list " + list + ": " + sp::Pronunciations::NotReadReason(hr));
            settings.pronunciationFiles.push_back(list);
        }
        // Only what is read aloud needs the sound server.
        settings.soundServerAtStart = !(o.file || o.outputFolder || o.list);
        sp::SetPlatformSettings(settings);
    }

    std::string text;
    if (o.pinyin) {
        if (const auto fault = ReadText(o.words, &text)) return Fail(*fault);
        // -m 1: the file's text, taken as a render takes it.
        if (o.mode == tts::kModeFileName) {
            if (const auto fault = InputFault(tts::kModeFileName, text)) return Fail(*fault);
            const std::string path = text;
            if (const sp::HRESULT hr = sp::ReadTextFile(path, &text); sp::FAILED(hr))
                return Fail("cannot read the text file " + path + ": " + sp::StatusMessage(hr));
        }
        // Decoded as the voice decodes what it is given: each ill-formed byte sequence is
        // one U+FFFD, so the line is what the voice says.
        const std::string decoded = sp::Utf16ToUtf8(sp::Utf8ToUtf16(text));
        const auto pronunciations = sp::CurrentPronunciations(true);
        std::printf("%s\n", sp::EngineReading(sp::FrontEndNamed("mandarin"), decoded, pronunciations.get()).c_str());
        return 0;
    }

    SpeechLibraryNotify(host::kLibraryStart, reinterpret_cast<std::intptr_t>(&Host), 0);
    const SpeechClient client(SpeechCommandTable(), &std::free);
    SpeechObject speech(client);
    if (!client.IsInitialized(&speech.record)) {
        const std::string why = client.ConstructFailure();
        return Fail("the speech engine is not available" + (why.empty() ? "" : ": " + why));
    }

    // The store as the speech object lists it, with each voice's other names.
    const std::vector<say::VoiceNames> voices = say::ListVoiceNames(sp::CurrentPlatformSettings().voicesFolder);
    const VoiceNames names = client.GetVoiceNames(&speech.record);
    const bool namesAgree = static_cast<std::size_t>(names.Count()) == voices.size();
    if (o.list) {
        // The short name first, the one to type; then the description in the interface language.
        std::size_t width = 0;
        if (namesAgree)
            for (const auto& voice : voices) width = std::max(width, voice.shortName.size());
        for (std::int32_t i = 0; i < names.Count(); ++i) {
            const std::string description = sp::WithoutControls(names.At(i) ? names.At(i) : "");
            if (namesAgree) std::printf("%-*s  %s\n", static_cast<int>(width), sp::WithoutControls(voices[i].shortName).c_str(), description.c_str());
            else std::printf("%s\n", description.c_str());
        }
        return 0;
    }
    if (o.voice) {
        // Any description, in any language, or the short name; the speech object chooses by
        // the one in the interface language.
        const auto found = namesAgree ? say::FindVoice(voices, *o.voice) : std::nullopt;
        const char* chosen = found && names.At(static_cast<std::int32_t>(*found)) ? names.At(static_cast<std::int32_t>(*found)) : o.voice->c_str();
        if (!client.SelectVoice(&speech.record, chosen)) return Fail("no voice named \"" + *o.voice + "\" (see --list)");
    }
    if (o.rateGiven && !client.SetRate(&speech.record, o.rate)) return Fail("the rate could not be set");
    say::CatchStopSignals();
    if (o.outputFolder) return RenderBatch(client, &speech.record, o);

    if (const auto fault = ReadText(o.words, &text)) return Fail(*fault);
    if (const auto fault = InputFault(o.mode, text))
        return Fail(*fault + (o.file ? "; " + NamesWere(FilesOf(*o.file, o.subtitles)) + " not written" : ""));
    if (o.file) {
        const bool written = RenderWithProgress(client, &speech.record, o.mode, text, *o.file, {}, o.quiet,
                                                FileOptions{o.quality, o.jobs, {}, {}}, o.subtitles);
        if (say::StopSignal()) return Stopped(written ? std::vector<std::string>() : FilesOf(*o.file, o.subtitles));
        if (!written)
            return Fail(NamesWere(FilesOf(*o.file, o.subtitles)) + " not written: " + sp::StatusMessage(client.LastResult(&speech.record)));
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
    // Under a file-size limit (ulimit -f) a write past it fails like a full disk, and the file
    // is dropped, instead of the signal killing the process; the sound server's shared memory,
    // which it cannot size then, falls back to the socket.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const SpeechError& e) {
        return Fail(sp::StatusMessage(e.Result()));
    } catch (const std::bad_alloc&) {
        return Fail(sp::StatusMessage(sp::E_OUTOFMEMORY));
    }
}
