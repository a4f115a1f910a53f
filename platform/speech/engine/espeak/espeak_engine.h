// eSpeak NG as a speech engine.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/speech/engine/engine.h"
#include "platform/speech/engine/render_pipeline.h"

namespace lexavo::sp {

// A word of a call's text written otherwise for the library: characters [from, from + length)
// of what it reads stand for [sourceFrom, sourceFrom + sourceLength) of the text given.
struct RewrittenWord {
    std::size_t from, length, sourceFrom, sourceLength;
};

// libespeak-ng keeps one process-wide state; this adapter owns it and serialises every use.
class EspeakAdapter {
public:
    static EspeakAdapter& Instance();

    // Starts the library once per process. Empty `dataPath` means the library's own default
    // location; a later start with another location is refused.
    HRESULT Start(const std::string& dataPath, std::string* reason);
    int SampleRate();

    // Whether the library has a voice by this name ("name" or "name+variant"), without
    // waiting for a render to end.
    bool KnowsVoice(std::string_view voiceName);
    // Selects the voice without rendering anything.
    HRESULT SelectVoice(const std::string& voiceName);
    // Renders `text` at `wordsPerMinute`; S_FALSE when the consumer stopped it.
    HRESULT Synthesize(const std::string& text, bool markup, const std::string& voiceName, int wordsPerMinute,
                       AudioConsumer& consumer);
    // Renders the stretches of `text`, each in its voice, into the consumer in their order.
    HRESULT SynthesizeStretches(const std::string& text, const std::vector<VoiceStretch>& stretches,
                                int wordsPerMinute, AudioConsumer& consumer);

private:
    EspeakAdapter() = default;
    HRESULT SelectVoiceLocked(const std::string& voiceName);
    // One call of the library in the voice selected; `endPause` ends it with a sentence's pause.
    HRESULT SynthesizeLocked(std::string_view text, bool markup, bool endPause, AudioConsumer& consumer);
    // `text` with each syllable with 儿化 written as the selected (pinyin) voice's phonemes
    // for it, each noted in `rewritten`.
    std::string ErhuaAsPhonemesLocked(std::string_view text, std::vector<RewrittenWord>* rewritten);
    // The phonemes the selected (pinyin) voice says for a syllable with 儿化, as input for
    // the library ("[[wA35r-]]"); empty where it reads the syllable otherwise.
    std::string ErhuaPhonemesLocked(const std::string& syllable);

    std::mutex mutex_;  // serialises every call into the library
    std::mutex namesMutex_;
    std::set<std::string> knownVoices_;    // lower-cased names, identifiers and languages
    std::set<std::string> knownVariants_;  // lower-cased variant file names
    bool started_ = false;
    std::string dataPath_;
    std::string currentVoice_;
    std::map<std::string, std::string> erhuaPhonemes_;  // by voice and syllable
    int sampleRate_ = 22050;
};

// What the engine reads for a front end's runs: the text itself when the voice reads it all;
// otherwise stretches, each read in its voice by a call of its own, English ones in the
// voice's variant (or its English companion: lexavo-male-english), acronyms spelt "C.P.U.",
// each character mapped back to the bytes it was read from. A phrase break ends a stretch
// with a short pause.
EngineText ComposeEspeakRuns(const std::vector<ReadingRun>& runs, const VoiceAttributes& voice);

// A toned pinyin syllable with 儿化 ("wan2r", "nü3r"): the syllable it is said as before
// its r, the coda n dropped as 儿化 drops it ("wa2"); empty for any other word.
std::string ErhuaSyllable(std::string_view word);

class EspeakEngine final : public TtsEngine, private PieceReader {
public:
    // Never throws: a library that does not start leaves the engine in its error state.
    EspeakEngine();
    HRESULT Status() const override { return status_; }
    std::string Reason() const override { return reason_; }
    AudioFormat NativeFormat() const override { return format_; }
    HRESULT CheckVoice(const VoiceAttributes& voice) override;
    // Refuses plain text holding letters of a script that neither the voice nor any voice of
    // the library says (Tibetan, say): they would be read as nothing.
    HRESULT CheckText(const SpeakJob& job) override;
    HRESULT LoadVoice(const VoiceAttributes& voice) override;
    // "name" or "name+variant".
    bool KnowsMarkupVoice(std::string_view name) override;
    HRESULT Speak(const SpeakJob& job, IAudioSink& sink) override;

    static std::string VoiceName(const VoiceAttributes& voice);

private:
    double NativeSpeed(double wanted) const override;
    EngineText Compose(const std::vector<ReadingRun>& runs, const VoiceAttributes& voice) const override;
    HRESULT ReadPiece(const std::string& text, bool markup, const std::vector<VoiceStretch>& stretches, const VoiceAttributes& voice, double speed,
                      AudioConsumer& consumer) override;

    HRESULT status_ = S_OK;
    std::string reason_;
    AudioFormat format_;
};

}  // namespace lexavo::sp
