// The engines this platform has, by the name a voice token gives in its "Engine" line.
#include "platform/speech/engine/engine.h"
#include "platform/speech/engine/espeak/espeak_engine.h"
#include "platform/speech/engine/flite/flite_engine.h"

namespace lexavo::sp {
namespace {

// An engine that could not be made: always in its error state.
class MissingEngine final : public TtsEngine {
public:
    explicit MissingEngine(std::string name) : reason_("no speech engine named " + name) {}
    HRESULT Status() const override { return REGDB_E_CLASSNOTREG; }
    std::string Reason() const override { return reason_; }
    AudioFormat NativeFormat() const override { return {}; }
    HRESULT CheckVoice(const VoiceAttributes&) override { return SPERR_NOT_FOUND; }  // no voice of it is here
    HRESULT Speak(const SpeakJob&, IAudioSink&) override { return REGDB_E_CLASSNOTREG; }

private:
    std::string reason_;
};

}  // namespace

std::unique_ptr<TtsEngine> CreateEngine(const std::string& engineName) {
    if (engineName.empty() || engineName == "espeak-ng") return std::make_unique<EspeakEngine>();
    if (engineName == "flite") return std::make_unique<FliteEngine>();
    return std::make_unique<MissingEngine>(engineName);
}

}  // namespace lexavo::sp
