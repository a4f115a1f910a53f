// Flite (CMU's small English synthesiser) as a speech engine.
#pragma once

#include "platform/speech/engine/engine.h"
#include "platform/speech/engine/render_pipeline.h"

namespace lexavo::sp {

class FliteEngine final : public TtsEngine, private PieceReader {
public:
    // Never throws: a library that does not start leaves the engine in its error state.
    FliteEngine();
    HRESULT Status() const override { return status_; }
    std::string Reason() const override { return reason_; }
    AudioFormat NativeFormat() const override { return format_; }
    // Its voices: slt (female), rms and awb (male), all American English.
    HRESULT CheckVoice(const VoiceAttributes& voice) override;
    HRESULT CheckText(const SpeakJob& job) override;
    HRESULT Speak(const SpeakJob& job, IAudioSink& sink) override;

private:
    double NativeSpeed(double wanted) const override { return wanted; }  // its durations scale linearly
    HRESULT ReadPiece(const std::string& text, bool markup, const std::vector<VoiceStretch>& stretches, const VoiceAttributes& voice, double speed,
                      AudioConsumer& consumer) override;

    HRESULT status_ = S_OK;
    std::string reason_;
    AudioFormat format_{16000, 1, 16};
};

}  // namespace lexavo::sp
