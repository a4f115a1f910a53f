// The speech object, typed: the voices, choosing one, the rate, speaking aloud or into a file,
// stopping. Lexavo's own tools (lexavo-say, lexavo-bench and any later one) use it directly;
// the host command table (text_to_speech.h) is a thin adapter over it for the window. Every
// place it reports is a UTF-8 byte range of the caller's own text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/core/status.h"

namespace lexavo::sp {
struct ISpVoice;
class WindowObject;
}  // namespace lexavo::sp

namespace lexavo::tts {

struct FileOptions;

// What a text is to the voice.
enum class TextKind {
    Plain,
    FileName,  // the text names a UTF-8 text file the voice reads
    Markup,    // SSML
    Nothing,   // nothing is spoken: an empty rendering
};

struct SpeakerVoice {
    std::string shortName;  // from its file's name: 01-mandarin-male.voice gives "mandarin-male"
    std::string description;  // in the interface language: the name SelectVoice takes
    std::vector<std::string> descriptions;  // every one it has, the default first, then one a language
};

// A word or a sentence heard: bytes [position, position + length) of the caller's text, after
// `seconds` of audio.
struct SpokenPlace {
    std::size_t position = 0;
    std::size_t length = 0;
    double seconds = 0;
};

// Where a rendering into a file put the text, for what is written beside it (subtitles).
struct Rendering {
    std::vector<SpokenPlace> words, sentences;  // in the order of the audio
    // Where the voice pauses between phrases: the byte where each next phrase starts, ascending.
    std::vector<std::size_t> phraseBreaks;
    double audioSeconds = 0;  // the whole audio
};

struct SpeakProgress {
    std::size_t textBytes = 0;  // the whole text
    std::size_t bytesDone = 0;  // up to the end of the word being said
    double audioSeconds = 0;    // of audio made so far
};

// Told what a speaking or a rendering reaches, one call at a time: on the calling thread while
// Speak waits, on a thread of the speaker's while RenderToFile renders.
class SpeakerListener {
public:
    virtual void OnWord(const SpokenPlace&) {}
    // While speaking aloud; a render into a file gives its sentences in the Rendering.
    virtual void OnSentence(const SpokenPlace&) {}
    // About ten times a second.
    virtual void OnProgress(const SpeakProgress&) {}

protected:
    ~SpeakerListener() = default;
};

struct FileRenderOptions {
    double quality = -1;   // 0 to 1 for the compressed formats; negative: the encoder's own
    unsigned engines = 0;  // engines rendering a long text at once; 0: one per core
    // A file written beside the audio from the rendering's places, both files or neither;
    // none when the path is empty.
    std::string companionPath;
    std::function<std::string(const Rendering&)> companionContent;
    // Run on the complete audio file under its temporary name, before it takes the path's
    // place: tags written into it, say. A failure fails the render; the path stays as it was.
    std::function<sp::HRESULT(const std::string& temporaryPath)> finishing;
    // Told where the rendering put the text once the speech is rendered, before `finishing`.
    std::function<void(const Rendering&)> rendered;
};

// What every speaker of this process takes, set before the first is made.
struct SpeakerSettings {
    // Pronunciation lists read after the program's own pronunciations.txt, a later list's
    // word winning.
    std::vector<std::string> pronunciationLists;
    // Whether a speaker connects to the sound server as it is made, so that its first reading
    // aloud does not wait for it; a program that only writes files says no.
    bool soundServerAtStart = true;
};
// Nothing when the settings are taken; else why not (a list that cannot be read, named), in
// the user's message language, and nothing changes.
std::optional<std::string> ApplySpeakerSettings(const SpeakerSettings& settings);

// The formats audio files are written in, by the extension a file's name ends in.
struct FileFormat {
    std::string extension;  // "opus"
    std::string name;       // "Ogg Opus, 48 kHz"
    std::string quality;    // what a quality from 0 to 1 sets; empty when nothing
};
std::vector<FileFormat> FileFormats();
// Their extensions for a message: "wav, flac, ogg, opus, mp3".
std::string KnownAudioFileExtensions();
// Whether `path` ends in the extension of one of them, in any case.
bool IsAudioFileName(const std::string& path);

class Speaker {
public:
    // Never throws: a speaker without a voice is not Ready() and says why in Reason(). A ready
    // one speaks with the first Chinese voice until another is chosen.
    Speaker();
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    bool Ready() const;
    std::string Reason() const;

    // The installed voices, in the order the speech object lists them.
    std::vector<SpeakerVoice> Voices() const;
    // By its description in the interface language (SpeakerVoice::description), byte for byte.
    bool SelectVoice(const std::string& description);
    // The voice a speaker starts with: the first whose description names Chinese.
    bool SelectStartUpVoice();
    // -10 (about three times slower) to 10 (about three times faster).
    bool SetRate(int rate);

    // Speaks aloud and returns once the speech is heard out, stopped or failed.
    sp::HRESULT Speak(const std::string& text, TextKind kind, SpeakerListener* listener = nullptr);
    // Renders into `path`, in the format its extension names, replacing a file there only once
    // the new one is complete.
    sp::HRESULT RenderToFile(const std::string& text, TextKind kind, const std::string& path,
                             const FileRenderOptions& options = {}, SpeakerListener* listener = nullptr);
    // From any thread: what is being spoken or rendered stops, and a call waiting for it
    // returns. False when the voice refused.
    bool Stop();
    // From any thread: a render into a file in progress is given up. It stops soon and fails,
    // and its target stays as it was; a reading aloud goes on.
    void CancelFileRender();

    // Speaking as the window does it. SpeakAsync queues the text and returns; it raises
    // SpeechError when the text cannot be copied for the voice. `text` may be null (nothing).
    bool SpeakAsync(const char* text, TextKind kind);
    // Waits at most `ms` milliseconds (a negative wait: until done) for the speech to end.
    void WaitUntilDone(int ms);
    // Renders into `path` as RenderToFile does, raising SpeechError as SpeakAsync does.
    bool WriteFile(const char* text, TextKind kind, const char* path, const FileOptions& options);
    // Why the latest speaking or render failed: S_OK when it succeeded; once an asynchronous
    // one is done, how its rendering ended (a sound server gone, say).
    sp::HRESULT LastResult() const;
    // The voice's events are sent to `window` as speech event messages, from the next
    // utterance on; none are sent before a window is named.
    void RelayEventsTo(sp::WindowObject* window);
    sp::WindowObject* EventTarget() const;
    // The platform voice, borrowed, for a caller that follows a reading (its status).
    sp::ISpVoice* PlatformVoice() const;

private:
    // The voice's notification: its events relayed to the event target; `wParam` is the speaker.
    static void OnVoiceNotify(std::uintptr_t wParam, std::intptr_t lParam);

    struct State;
    std::unique_ptr<State> state_;
};

// A voice's short name, from its token's id (its file's name): "…\\Tokens\\01-mandarin-male"
// gives "mandarin-male", in lower case, without the digits that order the files.
std::string ShortVoiceName(std::u16string_view tokenId);

}  // namespace lexavo::tts
