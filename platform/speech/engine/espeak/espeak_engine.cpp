#include "platform/speech/engine/espeak/espeak_engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <optional>
#include <vector>

#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"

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

// What the engine itself is set to for a speed: the words per minute nearest within its range.
double EngineWordsPerMinute(double speedFactor) {
    return std::clamp(WordsPerMinuteFor(speedFactor), double(kSlowestWordsPerMinute), double(kFastestWordsPerMinute));
}

// The render in progress, handed to the library as user data.
struct Session {
    AudioConsumer* consumer;
    int sampleRate;
    std::uint64_t samples = 0;  // handed on so far in this call of the library
    bool stopped = false;
};

// The library calls back with no object; the user data leads back to the session.
int SynthCallback(short* wav, int numsamples, espeak_EVENT* events) {
    if (!events) return 0;
    auto* session = static_cast<Session*>(events[0].user_data);
    if (!session) return 0;
    if (session->stopped) return 1;
    // The events of a call fall within its buffer, each at its own millisecond of the audio:
    // the buffer is handed on in parts, each event between them where it falls.
    const auto* samples = reinterpret_cast<const std::int16_t*>(wav);
    const std::size_t count = wav && numsamples > 0 ? static_cast<std::size_t>(numsamples) : 0;
    std::size_t done = 0;
    const auto handOn = [&](std::size_t upTo) {
        if (upTo <= done) return true;
        const bool taken = session->consumer->Consume(samples + done, upTo - done);
        session->samples += upTo - done;
        done = upTo;
        return taken;
    };
    for (const espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_WORD && e->type != espeakEVENT_SENTENCE) continue;
        const std::uint64_t at = static_cast<std::uint64_t>(std::max(e->audio_position, 0)) * session->sampleRate / 1000;
        const std::uint64_t start = session->samples - done;  // of this buffer
        if (!handOn(static_cast<std::size_t>(std::clamp<std::uint64_t>(at, start, start + count) - start))) {
            session->stopped = true;
            return 1;
        }
        const auto kind = e->type == espeakEVENT_WORD ? TextBoundary::Kind::Word : TextBoundary::Kind::Sentence;
        session->consumer->Mark({kind, static_cast<std::size_t>(std::max(e->text_position - 1, 0)),
                                 static_cast<std::size_t>(std::max(e->length, 0))});
    }
    if (!handOn(count)) {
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

// Bytes [from, to) of `part` as markup text: escaped, each byte led back to its source.
void AppendMarkupText(MappedText& out, const MappedText& part, std::size_t from, std::size_t to) {
    const std::string& text = part.Text();
    if (from == 0 && to == text.size() && text.find_first_of("&<>\"") == std::string::npos) {
        out.Append(part);
        return;
    }
    for (std::size_t i = from; i < to; ++i) {
        std::string escaped;
        AppendEscaped(escaped, std::string_view(text).substr(i, 1));
        const SourceSpan source = part.SourceOf(i, i + 1);
        out.Append(escaped, source.begin, source.end);
    }
}

// A phrase break standing as a word of its own in what the voice reads ("jia1 | chi1") is a
// pause shorter than a comma's: long enough to be heard as a breath, and an end to the
// engine's tone changes, as a comma is.
constexpr std::string_view kPhrasePause = "<break time=\"120ms\"/>";

bool HoldsPhraseBreak(const std::string& text) {
    for (std::size_t i = text.find(kPhraseBreak); i != std::string::npos; i = text.find(kPhraseBreak, i + 1))
        if (IsPhraseBreakAt(text, i)) return true;
    return false;
}

// Bytes [from, to) of a run the voice reads, as markup text with its phrase breaks as pauses.
void AppendVoiceText(MappedText& out, const MappedText& part, std::size_t from, std::size_t to) {
    const std::string& text = part.Text();
    std::size_t done = from;
    for (std::size_t i = text.find(kPhraseBreak, from); i != std::string::npos && i < to; i = text.find(kPhraseBreak, i + 1)) {
        if (!IsPhraseBreakAt(text, i)) continue;
        AppendMarkupText(out, part, done, i);
        out.AppendInserted(kPhrasePause);
        done = i + kPhraseBreak.size();
    }
    AppendMarkupText(out, part, done, to);
}

}  // namespace

EngineText ComposeEspeakRuns(const std::vector<ReadingRun>& runs, const VoiceAttributes& voice) {
    if (runs.empty()) return {};
    if (runs.size() == 1 && runs[0].reader == ReadingRun::Reader::Voice) {
        if (!HoldsPhraseBreak(runs[0].text.Text())) return {runs[0].text, false};
        MappedText ssml;
        ssml.AppendInserted("<speak>");
        AppendVoiceText(ssml, runs[0].text, 0, runs[0].text.Text().size());
        ssml.AppendInserted("</speak>");
        return {std::move(ssml), true};
    }
    const std::string own = EspeakEngine::VoiceName(voice);
    // A variant made for Mandarin's tones has an English companion with the pitch range
    // English intonation wants ("lexavo-male-english"); any other variant serves both.
    std::string variant = voice.variant;
    if (!variant.empty() && EspeakAdapter::Instance().KnowsVoice("en-us+" + variant + "-english")) variant += "-english";
    const std::string english = "en-us" + (variant.empty() ? std::string() : "+" + variant);
    // Chinese in a voice that cannot say it: the Mandarin voice of the same gender.
    const std::string mandarin =
        std::string("cmn-latn-pinyin+") + (AsciiLower(voice.gender) == "female" ? "lexavo-female" : "lexavo-male");
    MappedText ssml;
    ssml.AppendInserted("<speak>");
    std::string open;         // the voice of the element being written
    bool inSentence = false;  // that element is inside <s>
    for (const auto& run : runs) {
        const std::string& text = run.text.Text();
        // English words and the marks after them ("world." "test!") are one element: the
        // English voice ends its sentence there and pauses, where marks handed to the next
        // voice would be read with neither pause nor sentence.
        std::size_t from = 0;
        if (run.reader == ReadingRun::Reader::Voice && open == english) {
            from = std::min(text.find_first_not_of(" .,;:!?"), text.size());
            AppendMarkupText(ssml, run.text, 0, from);
            if (from == text.size()) continue;
        }
        const std::string& name = run.reader == ReadingRun::Reader::Voice ? own : run.reader == ReadingRun::Reader::Mandarin ? mandarin : english;
        if (name != open) {
            // Nor does the library begin a sentence where the voice changes after an English
            // one ended: the new element is a sentence of its own.
            const char mark = ssml.Text()[ssml.Text().find_last_not_of(' ')];
            if (!open.empty()) ssml.AppendInserted(inSentence ? "</voice></s>" : "</voice>");
            inSentence = open == english && (mark == '.' || mark == '!' || mark == '?');
            ssml.AppendInserted((inSentence ? "<s><voice name=\"" : "<voice name=\"") + name + "\">");
            open = name;
        } else if (ssml.Text().back() != ' ' && text[from] != ' ') {
            ssml.AppendInserted(" ");
        }
        if (run.reader == ReadingRun::Reader::Letters) ssml.AppendInserted("<say-as interpret-as=\"characters\">");
        if (run.reader == ReadingRun::Reader::Voice || run.reader == ReadingRun::Reader::Mandarin)
            AppendVoiceText(ssml, run.text, from, text.size());
        else AppendMarkupText(ssml, run.text, from, text.size());
        if (run.reader == ReadingRun::Reader::Letters) ssml.AppendInserted("</say-as>");
    }
    ssml.AppendInserted(inSentence ? "</voice></s></speak>" : "</voice></speak>");
    return {std::move(ssml), true};
}

namespace {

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

// The variants ("+f2"), by the file names the library loads them from: the files of its
// voices/!v folder. Read from the folder, not from a second espeak_ListVoices, which would
// parse every voice file again to keep only these.
std::set<std::string> ListVariantNames() {
    std::set<std::string> names;
    const char* data = nullptr;
    espeak_Info(&data);
    if (!data) return names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(data) / "voices" / "!v", error))
        if (entry.is_regular_file(error)) names.insert(AsciiLower(entry.path().filename().string()));
    return names;
}

// The library would load an <audio> source itself, through a shell; no URI is ever followed.
int RefuseEveryUri(int, const char*, const char*) { return 1; }

std::string StatusText(espeak_ng_STATUS status) {
    char buf[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buf, sizeof buf);
    return buf;
}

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
    // By default, the library's data as laid out beside the program, with the variants our
    // voices name (voices/espeak-ng); else the library's own.
    std::string path = dataPath;
    if (const std::string beside = ProgramFolder() + "/data";
        path.empty() && ::access((beside + "/espeak-ng-data/phontab").c_str(), R_OK) == 0)
        path = beside;
    espeak_ng_InitializePath(path.empty() ? nullptr : path.c_str());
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

HRESULT EspeakAdapter::SelectVoice(const std::string& voiceName) {
    std::lock_guard lock(mutex_);
    return SelectVoiceLocked(voiceName);
}

HRESULT EspeakAdapter::Synthesize(const std::string& text, bool markup, const std::string& voiceName,
                                  int wordsPerMinute, AudioConsumer& consumer) {
    std::lock_guard lock(mutex_);
    if (const HRESULT hr = SelectVoiceLocked(voiceName); FAILED(hr)) return hr;
    espeak_ng_SetParameter(espeakRATE, wordsPerMinute, 0);
    Session session{&consumer, sampleRate_};
    // A piece ends at a sentence's end, and the pause that follows it is the library's to make
    // only when asked: without it, sentences in pieces of their own would run into each other.
    const unsigned flags = espeakCHARS_UTF8 | espeakENDPAUSE | (markup ? espeakSSML : 0u);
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

HRESULT EspeakEngine::LoadVoice(const VoiceAttributes& voice) {
    if (const HRESULT hr = CheckVoice(voice); FAILED(hr)) return hr;
    return EspeakAdapter::Instance().SelectVoice(VoiceName(voice));
}

bool EspeakEngine::KnowsMarkupVoice(std::string_view name) {
    if (FAILED(status_) || name.empty() || name.front() == '+') return false;
    return EspeakAdapter::Instance().KnowsVoice(name);
}

HRESULT EspeakEngine::CheckVoice(const VoiceAttributes& voice) {
    if (FAILED(status_)) return status_;
    if (!voice.engine.empty() && voice.engine != "espeak-ng") return SPERR_NOT_FOUND;
    return EspeakAdapter::Instance().KnowsVoice(VoiceName(voice)) ? S_OK : SPERR_NOT_FOUND;
}

HRESULT EspeakEngine::Speak(const SpeakJob& job, IAudioSink& sink) {
    if (FAILED(status_)) return status_;
    return RenderJob(job, sink, static_cast<int>(format_.sampleRate), *this);
}

// The engine's own range covers the middle rates; libsonic stretches time beyond it, since
// the engine's own speed-up past its maximum is not monotonic.
double EspeakEngine::NativeSpeed(double wanted) const {
    const double wordsPerMinute = WordsPerMinuteFor(wanted);
    return wanted * EngineWordsPerMinute(wanted) / wordsPerMinute;
}

EngineText EspeakEngine::Compose(const std::vector<ReadingRun>& runs, const VoiceAttributes& voice) const {
    return ComposeEspeakRuns(runs, voice);
}

HRESULT EspeakEngine::ReadPiece(const std::string& text, bool markup, const VoiceAttributes& voice, double speed,
                                AudioConsumer& consumer) {
    const int wordsPerMinute = static_cast<int>(std::lround(EngineWordsPerMinute(speed)));
    return EspeakAdapter::Instance().Synthesize(text, markup, VoiceName(voice), wordsPerMinute, consumer);
}

}  // namespace lexavo::sp
