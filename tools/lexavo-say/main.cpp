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

#include "platform/speech/core/status.h"
#include "platform/speech/text/markup.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"
#include "tools/lexavo-say/batch_render.h"
#include "tools/lexavo-say/messages.h"
#include "tools/lexavo-say/options.h"
#include "tools/lexavo-say/render_watch.h"
#include "tools/lexavo-say/run_common.h"
#include "tools/lexavo-say/stop_signals.h"
#include "tools/lexavo-say/voice_choice.h"
#include "tools/lexavo-say/word_highlighter.h"
#include "tts/reading.h"
#include "tts/speaker.h"

namespace {

namespace sp = lexavo::sp;
namespace tts = lexavo::tts;
namespace say = lexavo::say;
using say::Fail;
using say::FilesOf;
using say::ForCount;
using say::MarkupFault;
using say::Mode;
using say::RenderWithProgress;
using say::Say;
using say::StatusText;
using say::Stopped;

// A document's text, read once: a text file in any common encoding, or an EPUB, DOCX, ODT,
// HTML, Markdown or PDF document. A binary file would be read aloud as noise and is refused.
std::optional<std::string> ReadTextOf(const std::string& path, std::string* text) {
    const sp::HRESULT hr = tts::ReadDocument(path, text);
    if (hr == sp::ToHresult(sp::Status::TextHoldsNul)) return Say("{}: {}", {path, StatusText(hr)});
    if (sp::FAILED(hr)) return Say("cannot read the text file {}: {}", {path, StatusText(hr)});
    return std::nullopt;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
        if (text->size() > sp::kMaxTextFileBytes) return Say("standard input is larger than {}", {sp::TextFileLimitText()});
    }
    return std::nullopt;
}

// What the speaker is given for -m MODE: with -m 1, the text of the file TEXT names, read
// here once; -m 2 checked as markup. A fault is named before anything is spoken or written.
std::optional<std::string> TakeInput(Mode mode, std::string* text, tts::TextKind* kind) {
    *kind = mode == Mode::Markup ? tts::TextKind::Markup : mode == Mode::Nothing ? tts::TextKind::Nothing : tts::TextKind::Plain;
    if (mode == Mode::TextFile) {
        const std::string path = *text;
        return ReadTextOf(path, text);
    }
    if (mode == Mode::Markup) return MarkupFault(*text);
    return std::nullopt;
}

// Shows each word as it is heard: words come ahead of their sound (by what the sound server
// holds), so each is shown once the audio before it has had the time to play.
class Highlighting final : public tts::SpeakerListener {
public:
    Highlighting(const std::string& text, bool terminal) : shown_(text, terminal), start_(std::chrono::steady_clock::now()) {}

    void OnWord(const tts::SpokenPlace& word) override {
        words_.push_back(word);
        ShowDue(false);
    }
    void OnProgress(const tts::SpeakProgress&) override { ShowDue(false); }
    void Finish() {
        ShowDue(true);
        shown_.Finish();
    }

private:
    void ShowDue(bool all) {
        const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        while (!words_.empty() && (all || words_.front().seconds <= played)) {
            if (!say::StopSignal()) shown_.Reach(words_.front().position, words_.front().length);
            words_.pop_front();
        }
    }

    say::WordHighlighter shown_;
    std::chrono::steady_clock::time_point start_;
    std::deque<tts::SpokenPlace> words_;
};

// Speaks aloud while the text is shown, the word being spoken highlighted.
int SpeakInteractively(tts::Speaker& speaker, tts::TextKind kind, const std::string& text) {
    Highlighting shown(kind == tts::TextKind::Nothing ? std::string() : text, ::isatty(1) != 0);
    sp::HRESULT hr;
    {
        say::RenderWatch watch(speaker, {});  // stops the speaker on Ctrl+C
        hr = speaker.Speak(text, kind, &shown);
    }
    shown.Finish();
    if (say::StopSignal()) return Stopped({});
    if (sp::FAILED(hr)) return Fail(Say("speaking failed: {}", {StatusText(hr)}));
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
    // Only what is read aloud needs the sound server.
    if (const auto fault = tts::ApplySpeakerSettings({o.pronunciations, !(o.file || o.outputFolder || o.list)})) return Fail(*fault);

    if (o.chapters) return say::PrintChapters(o);
    std::string text;
    if (o.pinyin) {
        if (const auto fault = ReadText(o.words, &text)) return Fail(*fault);
        // -m 1: the file's text, taken as a render takes it.
        if (o.mode == Mode::TextFile)
            if (const auto fault = ReadTextOf(std::string(text), &text)) return Fail(*fault);
        std::printf("%s\n", tts::MandarinReading(text).c_str());
        return 0;
    }

    tts::Speaker speaker;
    if (!speaker.Ready()) return Fail(speaker.Reason());
    const std::vector<tts::SpeakerVoice> voices = speaker.Voices();
    if (o.list) {
        // The short name first, the one to type; then the description in the interface language.
        std::size_t width = 0;
        for (const auto& voice : voices) width = std::max(width, voice.shortName.size());
        for (const auto& voice : voices)
            std::printf("%-*s  %s\n", static_cast<int>(width), sp::WithoutControls(voice.shortName).c_str(),
                        sp::WithoutControls(voice.description).c_str());
        return 0;
    }
    std::string voice;  // the description of the voice chosen; "" for the first Chinese voice
    if (o.voice) {
        // Any description, in any language, or the short name; the speaker chooses by the one
        // in the interface language.
        const auto found = say::FindVoice(voices, *o.voice);
        voice = found ? voices[*found].description : *o.voice;
        if (!speaker.SelectVoice(voice)) return Fail(Say("no voice named \"{}\" (see --list)", {*o.voice}));
    }
    if (o.rateGiven && !speaker.SetRate(o.rate)) return Fail(Say("the rate could not be set"));
    say::CatchStopSignals();
    if (o.outputFolder) return say::RenderBatch(speaker, o, voice);

    if (const auto fault = ReadText(o.words, &text)) return Fail(*fault);
    // A text that names a file may have meant the file: it is read as text all the same.
    if (o.mode == Mode::PlainText && o.words.size() == 1 && IsRegularFile(text))
        std::cerr << "lexavo-say: " << sp::WithoutControls(Say("{} is the name of a file; its name is read as text (-m 1 reads the file)", {text}))
                  << "\n";
    tts::TextKind kind;
    if (const auto fault = TakeInput(o.mode, &text, &kind)) {
        if (!o.file) return Fail(*fault);
        const auto files = FilesOf(*o.file, o.subtitles);
        return Fail(Say(ForCount(files, "{}; {} was not written", "{}; {} were not written"), {*fault, say::NamesJoined(files)}));
    }
    if (o.file) {
        const sp::HRESULT hr = RenderWithProgress(speaker, kind, text, *o.file, {}, o.quiet,
                                                  tts::FileRenderOptions{o.quality, o.jobs, {}, {}, {}, {}}, o.subtitles);
        if (say::StopSignal()) return Stopped(sp::SUCCEEDED(hr) ? std::vector<std::string>() : FilesOf(*o.file, o.subtitles));
        if (const auto files = FilesOf(*o.file, o.subtitles); sp::FAILED(hr))
            return Fail(Say(ForCount(files, "{} was not written: {}", "{} were not written: {}"), {say::NamesJoined(files), StatusText(hr)}));
        return 0;
    }
    if (o.interactive) return SpeakInteractively(speaker, kind, text);
    sp::HRESULT hr;
    {
        say::RenderWatch watch(speaker, {});  // stops the speaker on Ctrl+C
        hr = speaker.Speak(text, kind);
    }
    if (say::StopSignal()) return Stopped({});
    if (sp::FAILED(hr)) return Fail(Say("speaking failed: {}", {StatusText(hr)}));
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
    } catch (const std::bad_alloc&) {
        return Fail(StatusText(sp::E_OUTOFMEMORY));
    }
}
