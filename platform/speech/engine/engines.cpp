// The engines this platform has, by the name a voice token gives in its "Engine" line.
#include "platform/speech/engine/engine.h"
#include "platform/speech/engine/espeak/espeak_engine.h"
#include "platform/speech/engine/fake/fake_engine.h"
#include "platform/speech/engine/flite/flite_engine.h"

namespace lexavo::sp {
namespace {

template <class Engine>
std::unique_ptr<TtsEngine> Create() {
    return std::make_unique<Engine>();
}

// The first row is the default engine.
constexpr EngineKind kEngines[] = {
    {kDefaultEngine, "en-us", true, &Create<EspeakEngine>},
    {"flite", "slt", false, &Create<FliteEngine>},
    {kFakeEngine, FakeEngine::kVoice, false, &Create<FakeEngine>},
};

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

std::span<const EngineKind> Engines() { return kEngines; }

const EngineKind* EngineNamed(std::string_view name) {
    if (name.empty()) return &kEngines[0];
    for (const auto& engine : kEngines)
        if (name == engine.name) return &engine;
    return nullptr;
}

std::unique_ptr<TtsEngine> CreateEngine(const std::string& engineName) {
    if (const EngineKind* engine = EngineNamed(engineName)) return engine->create();
    return std::make_unique<MissingEngine>(engineName);
}

TextFrontEnd FrontEndOf(const VoiceAttributes& voice) {
    const EngineKind* engine = EngineNamed(voice.engine);
    return FrontEndFor(voice.frontEnd, engine && engine->handsChineseToMandarin);
}

}  // namespace lexavo::sp
