#include "platform/speech/engine/espeak/espeak_engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <sonic.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_pieces.h"

namespace lexavo::sp {
namespace {

constexpr int kNormalWordsPerMinute = espeakRATE_NORMAL;
constexpr int kSlowestWordsPerMinute = espeakRATE_MINIMUM;
// At its nominal maximum (450) the engine switches to another speed-up and gets slower again.
constexpr int kFastestWordsPerMinute = espeakRATE_MAXIMUM - 2;
constexpr int kBufferMs = 20;  // audio per callback: small, so the first audio leaves early

// Above its normal rate the engine shortens speech faster than its words per minute rise
// (measured: 2.56 times the rate gives 3.07 times the speed), so fast rates are scaled down
// to keep the duration following 3^(rate/10).
double WordsPerMinuteFor(double speedFactor) {
    constexpr double kFastExponent = 1.0 / 1.19;
    return kNormalWordsPerMinute * (speedFactor > 1.0 ? std::pow(speedFactor, kFastExponent) : speedFactor);
}

// The render in progress, handed to the library as user data.
struct Session {
    EspeakAdapter::Consumer* consumer;
    bool stopped = false;
};

// The library calls back with no object; the user data leads back to the session.
int SynthCallback(short* wav, int numsamples, espeak_EVENT* events) {
    if (!events) return 0;
    auto* session = static_cast<Session*>(events[0].user_data);
    if (!session) return 0;
    if (session->stopped) return 1;
    // The events of a call fall within its buffer (kBufferMs): they go first.
    for (const espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_WORD && e->type != espeakEVENT_SENTENCE) continue;
        const auto kind = e->type == espeakEVENT_WORD ? TextBoundary::Kind::Word : TextBoundary::Kind::Sentence;
        session->consumer->Mark({kind, static_cast<std::size_t>(std::max(e->text_position - 1, 0)),
                                 static_cast<std::size_t>(std::max(e->length, 0))});
    }
    if (wav && numsamples > 0 &&
        !session->consumer->Consume(reinterpret_cast<const std::int16_t*>(wav), static_cast<std::size_t>(numsamples))) {
        session->stopped = true;
        return 1;
    }
    return 0;
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// What the engine reads for a front end's runs: the text itself when the voice reads it all;
// otherwise markup in which each run is its own <voice>, English ones in the voice's variant,
// so that the voices follow each other in one utterance with no gap.
// The text keeps the bytes of the front end's input each part was read from.
struct EngineText {
    MappedText text;
    bool markup = false;
};
EngineText ComposeRuns(const std::vector<ReadingRun>& runs, const VoiceAttributes& voice) {
    if (runs.empty()) return {};
    if (runs.size() == 1 && runs[0].reader == ReadingRun::Reader::Voice) return {runs[0].text, false};
    const std::string own = EspeakEngine::VoiceName(voice);
    const std::string english = "en-us" + (voice.variant.empty() ? std::string() : "+" + voice.variant);
    MappedText ssml;
    ssml.AppendInserted("<speak>");
    for (const auto& run : runs) {
        ssml.AppendInserted("<voice name=\"" + (run.reader == ReadingRun::Reader::Voice ? own : english) + "\">");
        if (run.reader == ReadingRun::Reader::Letters) ssml.AppendInserted("<say-as interpret-as=\"characters\">");
        const std::string& text = run.text.Text();
        if (text.find_first_of("&<>\"") == std::string::npos) {
            ssml.Append(run.text);
        } else {
            for (std::size_t i = 0; i < text.size(); ++i) {
                std::string escaped;
                AppendEscaped(escaped, std::string_view(text).substr(i, 1));
                const SourceSpan from = run.text.SourceOf(i, i + 1);
                ssml.Append(escaped, from.begin, from.end);
            }
        }
        if (run.reader == ReadingRun::Reader::Letters) ssml.AppendInserted("</say-as>");
        ssml.AppendInserted("</voice>");
    }
    ssml.AppendInserted("</speak>");
    return {std::move(ssml), true};
}


// Every name by which the library can select a voice.
std::set<std::string> ListVoiceNames() {
    std::set<std::string> names;
    const espeak_VOICE** voices = espeak_ListVoices(nullptr);
    for (int i = 0; voices && voices[i]; ++i) {
        const espeak_VOICE* v = voices[i];
        if (v->name) names.insert(AsciiLower(v->name));
        if (v->identifier) {
            const std::string id = AsciiLower(v->identifier);
            names.insert(id);
            names.insert(id.substr(id.rfind('/') + 1));
        }
        // languages: a priority byte, a zero-terminated name, ..., then a zero byte
        for (const char* p = v->languages; p && *p;) {
            const char* lang = p + 1;
            names.insert(AsciiLower(lang));
            p = lang + std::strlen(lang) + 1;
        }
    }
    return names;
}

// The variants ("+f2"), by the file names the library loads them from.
std::set<std::string> ListVariantNames() {
    std::set<std::string> names;
    espeak_VOICE variantsOnly{};
    variantsOnly.languages = "variant";
    const espeak_VOICE** variants = espeak_ListVoices(&variantsOnly);
    for (int i = 0; variants && variants[i]; ++i)
        if (const char* id = variants[i]->identifier) names.insert(AsciiLower(std::strrchr(id, '/') ? std::strrchr(id, '/') + 1 : id));
    return names;
}

// The library would load an <audio> source itself, through a shell; no URI is ever followed.
int RefuseEveryUri(int, const char*, const char*) { return 1; }

std::string StatusText(espeak_ng_STATUS status) {
    char buf[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buf, sizeof buf);
    return buf;
}

// Writes samples into the sink until the job is cancelled or the sink refuses, and tells the
// job's listener of each boundary as the audio before it has gone in.
//
// While the library renders straight into it (`HoldingLibrary`), it never waits on the sink:
// what the sink cannot take at once is kept and written once the library is free again
// (`Release`). So a sound server that is slow or frozen never holds the library, and a render
// for another output is not kept waiting. Past kMaxKeptSamples it writes and waits after all,
// which bounds the memory a long markup text may take.
class SinkConsumer final : public EspeakAdapter::Consumer {
public:
    static constexpr std::size_t kMaxKeptSamples = 22050 * 60;

    SinkConsumer(IAudioSink& sink, const SpeakJob& job) : sink_(sink), cancel_(job.cancel), listener_(job.boundaries) {}
    bool Consume(const std::int16_t* samples, std::size_t count) override {
        if (Cancelled()) return false;
        if (holding_ && kept_.empty() && kept_.size() + count <= kMaxKeptSamples) {
            std::size_t taken = 0;
            result_ = sink_.WriteAvailable(samples, count, &taken);
            if (result_ != S_OK) return false;
            written_ += taken;
            samples += taken;
            count -= taken;
        }
        if (count == 0) return !Cancelled();
        if (holding_ && kept_.size() + count <= kMaxKeptSamples) {
            kept_.insert(kept_.end(), samples, samples + count);
            return !Cancelled();
        }
        return Release() && Send(samples, count);
    }
    void Mark(const TextBoundary& boundary) override {
        if (!kept_.empty()) {
            keptMarks_.push_back({kept_.size(), boundary});
        } else if (listener_ && !Cancelled()) {
            listener_->OnBoundary(boundary, written_);
        }
    }
    void HoldingLibrary(bool holding) { holding_ = holding; }
    // Writes what was kept, with its boundaries in their places; false when the sink stopped
    // taking it or the job was cancelled.
    bool Release() {
        std::vector<std::int16_t> kept;
        std::vector<std::pair<std::size_t, TextBoundary>> marks;
        kept.swap(kept_);
        marks.swap(keptMarks_);
        std::size_t at = 0;
        for (const auto& [before, boundary] : marks) {
            if (before > at && !Send(kept.data() + at, before - at)) return false;
            at = std::max(at, before);
            if (listener_ && !Cancelled()) listener_->OnBoundary(boundary, written_);
        }
        return at == kept.size() || Send(kept.data() + at, kept.size() - at);
    }
    bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    HRESULT Result() const { return result_; }

private:
    bool Send(const std::int16_t* samples, std::size_t count) {
        if (Cancelled()) return false;
        result_ = sink_.Write(samples, count);
        written_ += count;
        return result_ == S_OK && !Cancelled();
    }

    IAudioSink& sink_;
    const std::atomic<bool>* cancel_;
    BoundaryListener* listener_;
    std::uint64_t written_ = 0;
    HRESULT result_ = S_OK;
    bool holding_ = false;
    std::vector<std::int16_t> kept_;
    std::vector<std::pair<std::size_t, TextBoundary>> keptMarks_;
};

// Keeps a piece's audio and boundaries in memory, until the job is cancelled.
class BufferConsumer final : public EspeakAdapter::Consumer {
public:
    explicit BufferConsumer(const std::atomic<bool>* cancel) : cancel_(cancel) {}
    bool Consume(const std::int16_t* s, std::size_t count) override {
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) return false;
        samples_.insert(samples_.end(), s, s + count);
        return true;
    }
    void Mark(const TextBoundary& boundary) override { marks_.push_back({samples_.size(), boundary}); }
    // Hands everything on in its order; false when `next` stops taking it.
    bool HandOn(EspeakAdapter::Consumer& next) {
        std::size_t at = 0;
        for (const auto& [before, boundary] : marks_) {
            if (before > at && !next.Consume(samples_.data() + at, before - at)) return false;
            at = std::max(at, before);
            next.Mark(boundary);
        }
        return at == samples_.size() || next.Consume(samples_.data() + at, samples_.size() - at);
    }

private:
    const std::atomic<bool>* cancel_;
    std::vector<std::int16_t> samples_;
    std::vector<std::pair<std::size_t, TextBoundary>> marks_;
};

// Takes boundaries from characters of the text the library reads to bytes of the job's
// text, through the piece's map (or, without one, where the piece lies in the job's text).
class PlaceConsumer final : public EspeakAdapter::Consumer {
public:
    PlaceConsumer(EspeakAdapter::Consumer& next, std::string_view read, const MappedText* map, std::size_t offset,
                  std::string_view jobText, bool markup)
        : next_(next), read_(read), map_(map), offset_(offset), jobText_(jobText), markup_(markup) {}
    bool Consume(const std::int16_t* samples, std::size_t count) override { return next_.Consume(samples, count); }
    void Mark(const TextBoundary& b) override {
        const std::size_t from = ByteOfChar(b.begin);
        const std::size_t to = BytesOn(from, b.length);
        SourceSpan span = map_ ? map_->SourceOf(from, to) : SourceSpan{from + offset_, to + offset_};
        // In markup the library places an entity's word at its last character: "&amp;" at ";".
        if (markup_ && !map_ && span.begin < jobText_.size() && jobText_[span.begin] == ';') {
            const std::size_t near = span.begin - std::min<std::size_t>(span.begin, 10);
            const std::string_view before = jobText_.substr(near, span.begin - near);
            const std::size_t amp = before.rfind('&');
            if (amp != std::string_view::npos && before.substr(amp).find_first_of(" <>\t\n") == std::string_view::npos)
                span.begin = near + amp;
        }
        next_.Mark({b.kind, span.begin, span.end > span.begin ? span.end - span.begin : 0});
    }

private:
    // Characters are counted forward from the last one asked for; the library's places only
    // move on, so a long text is walked once.
    std::size_t ByteOfChar(std::size_t n) {
        if (n < char_) char_ = byte_ = 0;
        while (char_ < n && byte_ < read_.size()) {
            std::size_t length;
            Utf8CodePointAt(read_, byte_, &length);
            byte_ += length;
            ++char_;
        }
        return byte_;
    }

    // The byte `chars` characters on from byte `from`, leaving the running count where it is.
    std::size_t BytesOn(std::size_t from, std::size_t chars) const {
        while (chars-- > 0 && from < read_.size()) {
            std::size_t length;
            Utf8CodePointAt(read_, from, &length);
            from += length;
        }
        return from;
    }

    EspeakAdapter::Consumer& next_;
    std::string_view read_;
    const MappedText* map_;
    std::size_t offset_;
    std::string_view jobText_;
    bool markup_;
    std::size_t char_ = 0, byte_ = 0;
};

// Slows audio down below the engine's slowest rate, keeping the pitch.
class StretchConsumer final : public EspeakAdapter::Consumer {
public:
    StretchConsumer(EspeakAdapter::Consumer& next, int sampleRate, float speed)
        : next_(next), stream_(sonicCreateStream(sampleRate, 1)) {
        if (stream_) sonicSetSpeed(stream_, speed);
    }
    ~StretchConsumer() override {
        if (stream_) sonicDestroyStream(stream_);
    }
    bool Consume(const std::int16_t* samples, std::size_t count) override {
        if (!stream_) return next_.Consume(samples, count);
        sonicWriteShortToStream(stream_, const_cast<short*>(samples), static_cast<int>(count));
        return Drain();
    }
    // Ahead of its audio by what the stretcher holds: a few milliseconds.
    void Mark(const TextBoundary& boundary) override { next_.Mark(boundary); }
    bool Finish() {
        if (!stream_) return true;
        sonicFlushStream(stream_);
        return Drain();
    }

private:
    bool Drain() {
        buffer_.resize(4096);
        for (;;) {
            const int n = sonicReadShortFromStream(stream_, buffer_.data(), static_cast<int>(buffer_.size()));
            if (n <= 0) return true;
            if (!next_.Consume(buffer_.data(), static_cast<std::size_t>(n))) return false;
        }
    }

    EspeakAdapter::Consumer& next_;
    sonicStream stream_;
    std::vector<short> buffer_;
};

}  // namespace

}  // namespace lexavo::sp

// libespeak-ng opens an audio device of its own through libpcaudio when its output starts,
// even in the synchronous mode used here (Debian's 1.51), and libpcaudio's PulseAudio client
// waits up to 30 s on a sound server that does not answer. The engine's audio comes to us
// through its callback and we play it ourselves, so these definitions, which the dynamic
// linker takes before libpcaudio's, give it no device: starting the engine never touches the
// sound server.
extern "C" {
struct audio_object;
__attribute__((visibility("default"))) audio_object* create_audio_device_object(const char*, const char*, const char*) {
    return nullptr;
}
__attribute__((visibility("default"))) int audio_object_open(audio_object*, int, std::uint32_t, std::uint8_t) { return -1; }
__attribute__((visibility("default"))) void audio_object_close(audio_object*) {}
__attribute__((visibility("default"))) void audio_object_destroy(audio_object*) {}
__attribute__((visibility("default"))) int audio_object_write(audio_object*, const void*, std::size_t) { return -1; }
__attribute__((visibility("default"))) int audio_object_drain(audio_object*) { return 0; }
__attribute__((visibility("default"))) int audio_object_flush(audio_object*) { return 0; }
__attribute__((visibility("default"))) const char* audio_object_strerror(audio_object*, int) { return "no audio device"; }
}

namespace lexavo::sp {

EspeakAdapter& EspeakAdapter::Instance() {
    static EspeakAdapter adapter;
    return adapter;
}

HRESULT EspeakAdapter::Start(const std::string& dataPath, std::string* reason) {
    std::lock_guard lock(mutex_);
    if (started_) {
        // The library cannot be restarted: espeak_ng_Terminate hangs on its own threads.
        if (dataPath == dataPath_) return S_OK;
        if (reason) *reason = "the speech engine already runs with its data in " + dataPath_;
        return REGDB_E_CLASSNOTREG;
    }
    if (!dataPath.empty()) {
        // The library silently falls back to its built-in location for a missing folder;
        // a configured location that is not there means the engine is absent.
        struct stat st {};
        if (::stat(dataPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (reason) *reason = "engine data folder not found: " + dataPath;
            return REGDB_E_CLASSNOTREG;
        }
    }
    espeak_ng_InitializePath(dataPath.empty() ? nullptr : dataPath.c_str());
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    if (status != ENS_OK) {
        if (reason)
            *reason = "the speech engine did not start with its data in " +
                      (dataPath.empty() ? std::string("its built-in folder") : dataPath) + ": " + StatusText(status);
        espeak_ng_ClearErrorContext(&context);
        return REGDB_E_CLASSNOTREG;
    }
    status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMs, nullptr);
    if (status != ENS_OK) {
        if (reason) *reason = "the speech engine has no output: " + StatusText(status);
        return REGDB_E_CLASSNOTREG;
    }
    espeak_SetSynthCallback(&SynthCallback);
    espeak_SetUriCallback(&RefuseEveryUri);
    sampleRate_ = espeak_ng_GetSampleRate();
    {
        std::lock_guard names(namesMutex_);
        knownVoices_ = ListVoiceNames();
        knownVariants_ = ListVariantNames();
    }
    dataPath_ = dataPath;
    started_ = true;
    return S_OK;
}

bool EspeakAdapter::KnowsVoice(std::string_view voiceName) {
    // The library turns names into file paths and copies variants into small buffers: only
    // names from its own lists go in.
    const auto plus = voiceName.find('+');
    const std::string base = AsciiLower(std::string(voiceName.substr(0, plus)));
    std::lock_guard names(namesMutex_);
    if (!knownVoices_.count(base)) return false;
    return plus == std::string_view::npos || knownVariants_.count(AsciiLower(std::string(voiceName.substr(plus + 1)))) > 0;
}

int EspeakAdapter::SampleRate() {
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

HRESULT EspeakAdapter::SelectVoiceLocked(const std::string& voiceName) {
    if (!started_) return REGDB_E_CLASSNOTREG;
    if (voiceName == currentVoice_) return S_OK;
    if (!KnowsVoice(voiceName) || espeak_ng_SetVoiceByName(voiceName.c_str()) != ENS_OK) {
        currentVoice_.clear();
        return SPERR_NOT_FOUND;
    }
    currentVoice_ = voiceName;
    return S_OK;
}

HRESULT EspeakAdapter::Synthesize(const std::string& text, bool markup, const std::string& voiceName,
                                  int wordsPerMinute, Consumer& consumer) {
    std::lock_guard lock(mutex_);
    if (const HRESULT hr = SelectVoiceLocked(voiceName); FAILED(hr)) return hr;
    espeak_ng_SetParameter(espeakRATE, wordsPerMinute, 0);
    Session session{&consumer};
    const unsigned flags = espeakCHARS_UTF8 | (markup ? espeakSSML : 0u);
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, &session);
    // <voice> elements change the library's voice behind our back: select again next time.
    if (markup) currentVoice_.clear();
    if (session.stopped) {
        espeak_ng_Cancel();
        return S_FALSE;
    }
    return status == ENS_OK ? S_OK : ToHresult(Status::EngineFailed);
}

EspeakEngine::EspeakEngine() {
    auto& adapter = EspeakAdapter::Instance();
    status_ = adapter.Start(CurrentPlatformSettings().engineDataPath, &reason_);
    if (SUCCEEDED(status_)) format_ = AudioFormat{static_cast<std::uint32_t>(adapter.SampleRate()), 1, 16};
}

std::string EspeakEngine::VoiceName(const VoiceAttributes& voice) {
    std::string name = voice.voice.empty() ? "en" : voice.voice;
    if (!voice.variant.empty()) name += "+" + voice.variant;
    return name;
}

HRESULT EspeakEngine::CheckVoice(const VoiceAttributes& voice) {
    if (FAILED(status_)) return status_;
    if (!voice.engine.empty() && voice.engine != "espeak-ng") return SPERR_NOT_FOUND;
    return EspeakAdapter::Instance().KnowsVoice(VoiceName(voice)) ? S_OK : SPERR_NOT_FOUND;
}

HRESULT EspeakEngine::Speak(const SpeakJob& job, IAudioSink& sink) {
    if (FAILED(status_)) return status_;
    // The engine's own range covers the middle rates; libsonic stretches time beyond it,
    // since the engine's own speed-up past its maximum is not monotonic.
    const double wordsPerMinute = WordsPerMinuteFor(RateSpeedFactor(job.rate));
    const double engineRate = std::clamp(wordsPerMinute, double(kSlowestWordsPerMinute), double(kFastestWordsPerMinute));
    const double speed = wordsPerMinute / engineRate;
    SinkConsumer toSink(sink, job);
    std::optional<StretchConsumer> stretch;
    if (std::abs(speed - 1.0) > 1e-3) stretch.emplace(toSink, static_cast<int>(format_.sampleRate), static_cast<float>(speed));
    EspeakAdapter::Consumer& out = stretch ? static_cast<EspeakAdapter::Consumer&>(*stretch) : toSink;
    auto& adapter = EspeakAdapter::Instance();
    const int engineWpm = static_cast<int>(std::lround(engineRate));
    const std::string voiceName = VoiceName(job.voice);

    // The library serves one render at a time. The first piece streams straight to the sink,
    // as much as it takes without waiting, so its audio leaves at once; later pieces are rendered into memory (milliseconds each)
    // and played with the library free, so that a render for another output, such as a file,
    // gets in between them instead of waiting for the whole reading. Markup is one piece:
    // cutting it would break its elements.
    const std::vector<std::string_view> pieces =
        job.markup ? std::vector<std::string_view>{job.text} : CutIntoPieces(job.text, kFirstPieceBytes, kPieceBytes);
    HRESULT hr = S_OK;
    for (std::size_t i = 0; i < pieces.size() && hr == S_OK && !toSink.Cancelled(); ++i) {
        const std::size_t offset = static_cast<std::size_t>(pieces[i].data() - job.text.data());
        // With a front end the library reads its own text, mapped back to the piece; without
        // one it reads the piece itself.
        std::optional<EngineText> made;
        if (job.frontEnd && !job.markup) {
            made = ComposeRuns(job.frontEnd(pieces[i]), job.voice);
            made->text.Shift(offset);
        }
        const std::string_view read = made ? std::string_view(made->text.Text()) : pieces[i];
        const bool markup = made ? made->markup : job.markup;
        if (read.empty()) continue;
        const std::string engineText(read);
        const MappedText* map = made ? &made->text : nullptr;
        if (i == 0) {
            PlaceConsumer placed(out, read, map, offset, job.text, job.markup);
            toSink.HoldingLibrary(true);
            hr = adapter.Synthesize(engineText, markup, voiceName, engineWpm, placed);
            toSink.HoldingLibrary(false);
            if (hr == S_OK && !toSink.Release()) hr = S_FALSE;
            continue;
        }
        BufferConsumer rendered(job.cancel);
        PlaceConsumer placed(rendered, read, map, offset, job.text, job.markup);
        hr = adapter.Synthesize(engineText, markup, voiceName, engineWpm, placed);
        if (hr == S_OK && !rendered.HandOn(out)) hr = S_FALSE;
    }
    if (hr == S_OK && stretch && !stretch->Finish()) hr = S_FALSE;
    if (FAILED(toSink.Result())) return toSink.Result();
    if (toSink.Cancelled()) return S_FALSE;
    return hr;
}

// An engine that could not be made: always in its error state.
class MissingEngine final : public TtsEngine {
public:
    explicit MissingEngine(std::string name) : reason_("no speech engine named " + name) {}
    HRESULT Status() const override { return REGDB_E_CLASSNOTREG; }
    std::string Reason() const override { return reason_; }
    AudioFormat NativeFormat() const override { return {}; }
    HRESULT CheckVoice(const VoiceAttributes&) override { return REGDB_E_CLASSNOTREG; }
    HRESULT Speak(const SpeakJob&, IAudioSink&) override { return REGDB_E_CLASSNOTREG; }

private:
    std::string reason_;
};

std::unique_ptr<TtsEngine> CreateEngine(const std::string& engineName) {
    if (engineName.empty() || engineName == "espeak-ng") return std::make_unique<EspeakEngine>();
    return std::make_unique<MissingEngine>(engineName);
}

double RateSpeedFactor(long rate) { return std::pow(3.0, static_cast<double>(rate) / 10.0); }

}  // namespace lexavo::sp
