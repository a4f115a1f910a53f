// Text from anywhere spoken the whole way a text is spoken: the voice's front end, stretches in
// the voices that say them (English words, other scripts, 儿化 as phonemes) and the engine, for
// the Mandarin voice, the English one and a pinyin voice without a front end (whose text goes
// to the engine as written). No crash, no hang, every word place inside the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/speech/audio/audio_sink.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/engine/espeak/espeak_engine.h"
#include "platform/speech/text/text_codec.h"

namespace {

using namespace lexavo::sp;

// Counts the audio and stops a long reading early: a piece of fuzz is read in seconds.
class CountingSink final : public ScopedAudioSink {
public:
    AudioFormat SinkFormat() override { return AudioFormat{22050, 1, 16}; }
    HRESULT Write(const std::int16_t*, std::size_t count) override {
        samples_ += count;
        return samples_ < 22050 * 30 ? S_OK : S_FALSE;
    }

private:
    std::size_t samples_ = 0;
};

class PlacesInside final : public BoundaryListener {
public:
    explicit PlacesInside(std::size_t size) : size_(size) {}
    void OnBoundary(const TextBoundary& b, std::uint64_t) override {
        if (b.begin > size_ || b.length > size_ - b.begin) __builtin_trap();
    }

private:
    std::size_t size_;
};

EspeakEngine& Engine() {
    static EspeakEngine engine;
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetPlatformSettings(PlatformSettings{"", "", LEXAVO_MANDARIN_DICTIONARY});
    return Engine().Status() == S_OK ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    SpeakJob job;
    switch (data[0] % 3) {
    case 0: job.voice = {"", "cmn-latn-pinyin", "lexavo-male", "804", "Male", "Mandarin", "mandarin"}; break;
    case 1: job.voice = {"", "en-us", "lexavo-steady", "409", "Male", "English", ""}; break;
    default: job.voice = {"", "cmn-latn-pinyin", "lexavo-female", "804", "Female", "Pinyin", "none"}; break;
    }
    job.frontEnd = FrontEndOf(job.voice);
    job.text = Utf16ToUtf8(Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)));
    PlacesInside places(job.text.size());
    job.boundaries = &places;
    if (Engine().CheckText(job) != S_OK) return 0;
    CountingSink sink;
    Engine().Speak(job, sink);
    return 0;
}
