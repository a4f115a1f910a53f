// A speech engine renders text into an audio sink. The voice talks to engines only through
// this interface, so another engine can stand beside eSpeak NG.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/audio/audio_sink.h"
#include "platform/speech/frontend/front_end.h"
#include "platform/speech/frontend/pronunciations.h"

namespace lexavo::sp {

// What a voice token tells its engine.
struct VoiceAttributes {
    std::string engine;    // "espeak-ng", "flite"; empty for the default engine
    std::string voice;     // the engine's own voice name, such as "cmn-latn-pinyin"
    std::string variant;   // the engine's variant, such as "f2"; may be empty
    std::string language;  // language id in hexadecimal, such as "804"
    std::string gender;
    std::string name;
    std::string frontEnd;  // "mandarin" or "cantonese": the text front end this voice's text goes through
};


// A word or a sentence about to be heard: bytes [begin, begin + length) of the job's text.
struct TextBoundary {
    enum class Kind { Word, Sentence };
    Kind kind = Kind::Word;
    std::size_t begin = 0;
    std::size_t length = 0;
};

// Told of each boundary in the order of the audio, with the samples of the utterance that
// came before it; called on the rendering thread.
class BoundaryListener {
public:
    virtual void OnBoundary(const TextBoundary& boundary, std::uint64_t samplesBefore) = 0;

protected:
    ~BoundaryListener() = default;
};

struct SpeakJob {
    std::string text;  // UTF-8
    bool markup = false;
    // For plain text, applied piece by piece as the engine renders, so that the first audio
    // does not wait for the whole text; markup is read as written.
    TextFrontEnd frontEnd;
    // The user's pronunciations, applied to plain text before the front end; may be null.
    std::shared_ptr<const Pronunciations> pronunciations;
    VoiceAttributes voice;
    long rate = 0;  // -10..10
    // Where plain text's pieces end, when it is a part of a longer text and must be cut as
    // the whole was (see CutIntoPieces); empty to cut it here.
    std::vector<std::size_t> pieceEnds;
    const std::atomic<bool>* cancel = nullptr;
    BoundaryListener* boundaries = nullptr;  // may be null
};

class TtsEngine {
public:
    virtual ~TtsEngine() = default;
    // S_OK when the engine can speak; otherwise the reason says why not.
    virtual HRESULT Status() const = 0;
    virtual std::string Reason() const = 0;
    virtual AudioFormat NativeFormat() const = 0;
    // Checks that the engine has this voice.
    virtual HRESULT CheckVoice(const VoiceAttributes& voice) = 0;
    // Makes the voice ready without speaking (its data read in), so that each render that
    // follows starts from the same state; an engine with nothing to load only checks it.
    virtual HRESULT LoadVoice(const VoiceAttributes& voice) { return CheckVoice(voice); }
    // Whether markup's <voice name="..."> names a voice of this engine, in the engine's own
    // syntax; an engine that renders no markup voices knows none.
    virtual bool KnowsMarkupVoice(std::string_view) { return false; }
    // Whether the engine can say the job's text at all (a script its voices have no sounds
    // for cannot be); asked before a request is queued, so that an asynchronous Speak
    // reports the refusal to its caller instead of reading nothing.
    virtual HRESULT CheckText(const SpeakJob&) { return S_OK; }
    // Renders the job into the sink; returns when done or when the job's cancel flag rises
    // (S_FALSE then). The sink's Begin/End are the caller's.
    virtual HRESULT Speak(const SpeakJob& job, IAudioSink& sink) = 0;
};

// One row per engine. A voice file's "Engine" line names its row; a new engine is a row in
// engines.cpp and its own folder.
struct EngineKind {
    const char* name;      // as a voice file names it: "espeak-ng"
    const char* anyVoice;  // a voice every installation of it has: what its tests speak with
    // Whether it can read the Chinese in a text by handing it to its Mandarin voice, for
    // voices without a Chinese front end of their own.
    bool handsChineseToMandarin;
    std::unique_ptr<TtsEngine> (*create)();
};
std::span<const EngineKind> Engines();

// The engine of a voice token with no "Engine" line: the first row.
inline constexpr const char* kDefaultEngine = "espeak-ng";
// The engine that reads words as tones (fake/), for tests.
inline constexpr const char* kFakeEngine = "fake";

// The row of the engine a voice token names; the default engine's for an empty name, null for
// a name no row has.
const EngineKind* EngineNamed(std::string_view name);

// The engine named by a voice token's "Engine" attribute; the default one for an empty name.
// Never null: an unknown engine comes back in its error state, knowing no voice.
std::unique_ptr<TtsEngine> CreateEngine(const std::string& engineName);

// The front end a voice's plain text goes through, looked up once for the voice: the one its
// token names; else, for a voice of Mandarin, the Mandarin one; else, where its engine hands
// Chinese on, the one that gives its Chinese to the Mandarin voice; else none.
TextFrontEnd FrontEndOf(const VoiceAttributes& voice);
// Whether a token's language ids ("804", "804;409": the first counts) are Mandarin Chinese.
bool IsMandarinLanguage(std::string_view languages);

// Speed factor of a rate: 3^(rate/10).
double RateSpeedFactor(long rate);

// The least time a job's speech can take: a Chinese voice says each Chinese character as a
// syllable of at least 0.1 s at rate 0 (shorter at faster rates); other text counts nothing.
// For refusing at once audio that cannot fit its output.
double LeastSpeechSeconds(const SpeakJob& job);

}  // namespace lexavo::sp
