// An engine that reads each word as a tone of a fifth of a second (less at faster speeds)
// and a short pause (markup's tags say nothing), through the same pipeline as the real engines, with word and sentence
// places as they would give them. A voice file selects it ("Engine = fake", "Voice = tone")
// like any other engine: for tests of the voice, the tools and the behaviour every engine
// shares, without a real engine's sound or timing.
#pragma once

#include "platform/speech/engine/engine.h"
#include "platform/speech/engine/render_pipeline.h"

namespace lexavo::sp {

class FakeEngine final : public TtsEngine, private PieceReader {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr const char* kVoice = "tone";  // its one voice

    HRESULT Status() const override { return S_OK; }
    std::string Reason() const override { return {}; }
    AudioFormat NativeFormat() const override { return {kSampleRate, 1, 16}; }
    HRESULT CheckVoice(const VoiceAttributes& voice) override;
    HRESULT Speak(const SpeakJob& job, IAudioSink& sink) override { return RenderJob(job, sink, kSampleRate, *this); }

private:
    double NativeSpeed(double wanted) const override { return wanted; }
    HRESULT ReadPiece(const std::string& text, bool markup, const std::vector<VoiceStretch>& stretches, const VoiceAttributes& voice, double speed,
                      AudioConsumer& consumer) override;
};

}  // namespace lexavo::sp
