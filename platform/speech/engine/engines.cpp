// The engines this platform has, by the name a voice token gives in its "Engine" line.
#include "platform/speech/engine/engine.h"
#include "platform/speech/engine/espeak/espeak_engine.h"
#include "platform/speech/engine/fake/fake_engine.h"
#include "platform/speech/engine/flite/flite_engine.h"
#include "platform/speech/text/text_codec.h"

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
    // A voice of Mandarin reads through the Mandarin front end unless its file names another
    // (or None): a voice file copied without that line still reads 银行 as yin2 hang2.
    if (voice.frontEnd.empty() && IsMandarinLanguage(voice.language)) return FrontEndNamed("mandarin");
    return FrontEndFor(voice.frontEnd, engine && engine->handsChineseToMandarin);
}

bool IsMandarinLanguage(std::string_view languages) {
    // The first of the ids ("804;409"), in hexadecimal: Chinese as written in mainland China,
    // Taiwan and Singapore.
    const std::string first = AsciiLower(languages.substr(0, languages.find_first_of(";, ")));
    const std::string_view id = std::string_view(first).substr(first.find_first_not_of('0') == std::string::npos ? first.size() : first.find_first_not_of('0'));
    return id == "804" || id == "404" || id == "1004";
}

}  // namespace lexavo::sp
