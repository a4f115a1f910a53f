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
#include "platform/speech/text/unicode_classes.h"
#include "platform/speech/text/writing_scripts.h"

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

// Bytes [from, to) of `part`, each byte led back to its source.
void AppendSlice(MappedText& out, const MappedText& part, std::size_t from, std::size_t to) {
    if (from == 0 && to == part.Size()) {
        out.Append(part);
        return;
    }
    for (std::size_t i = from; i < to; ++i) {
        const SourceSpan source = part.SourceOf(i, i + 1);
        out.Append(std::string_view(part.Text()).substr(i, 1), source.begin, source.end);
    }
}

// A phrase break standing as a word of its own in what the voice reads ("jia1 | chi1") is a
// pause shorter than a comma's (about 180 ms): long enough to be heard as a breath, and an
// end to the engine's tone changes, as a comma is.
constexpr int kPhrasePauseMs = 120;

// What the last mark of `text` ends, spaces aside: the marks that end a sentence or a clause.
VoiceStretch::Ending EndingOf(std::string_view text) {
    std::size_t at = text.find_last_not_of(" \n");
    if (at == std::string_view::npos) return VoiceStretch::Ending::Word;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    std::size_t n = 1;
    const char32_t c = Utf8CodePointAt(text, at, &n);
    if (IsIn(kAsciiSentenceEnds, c) || IsIn(kChineseSentenceEnds, c)) return VoiceStretch::Ending::Sentence;
    if (IsIn(kAsciiClauseEnds, c) || IsIn(kChineseClauseEnds, c)) return VoiceStretch::Ending::Clause;
    return VoiceStretch::Ending::Word;
}

// Builds the stretches of an engine text, run by run.
class StretchWriter {
public:
    // Bytes [from, to) of `part`, read by `voice`: a stretch per phrase, a pause after each but
    // the last. Text in the voice of the stretch before, with no pause between, joins it.
    void Add(const MappedText& part, std::size_t from, std::size_t to, const std::string& voice) {
        const std::string& text = part.Text();
        std::size_t done = from;
        for (std::size_t i = text.find(kPhraseBreak, from); i != std::string::npos && i < to; i = text.find(kPhraseBreak, i + 1)) {
            if (!IsPhraseBreakAt(text, i)) continue;
            AddPhrase(part, done, i, voice);
            if (!made_.stretches.empty()) made_.stretches.back().pauseAfterMs = kPhrasePauseMs;
            done = i + kPhraseBreak.size();
        }
        AddPhrase(part, done, to, voice);
    }
    // Bytes [from, to) of `part` as the end of the stretch before (marks after a word).
    void Extend(const MappedText& part, std::size_t from, std::size_t to) {
        AppendSlice(made_.text, part, from, to);
        if (part.Text().find_first_not_of(' ', from) < to) Ended();  // marks, not only spaces
        else made_.stretches.back().end = made_.text.Size();
    }
    // The stretch just written ends in a word whatever its marks: "C.P.U.".
    void EndsInWord() { made_.stretches.back().ending = VoiceStretch::Ending::Word; }
    const std::string& LastVoice() const {
        static const std::string none;
        return made_.stretches.empty() ? none : made_.stretches.back().voice;
    }
    EngineText Take() { return std::move(made_); }

private:
    void AddPhrase(const MappedText& part, std::size_t from, std::size_t to, const std::string& voice) {
        const std::string& text = part.Text();
        if (text.find_first_not_of(' ', from) >= to) return;
        auto& stretches = made_.stretches;
        if (!stretches.empty() && stretches.back().voice == voice && stretches.back().pauseAfterMs == 0) {
            if (made_.text.Text().back() != ' ' && text[from] != ' ') made_.text.AppendInserted(" ");
        } else {
            // Stretches are read apart; the line between them only keeps the text legible.
            if (!made_.text.Empty()) made_.text.AppendInserted("\n");
            stretches.push_back({made_.text.Size(), made_.text.Size(), voice, 0});
        }
        AppendSlice(made_.text, part, from, to);
        Ended();
    }
    void Ended() {
        VoiceStretch& last = made_.stretches.back();
        last.end = made_.text.Size();
        last.ending = EndingOf(std::string_view(made_.text.Text()).substr(last.begin, last.end - last.begin));
    }

    EngineText made_;
};

// An acronym as the English voice spells it without markup: "CPU" as "C.P.U.".
void AppendSpelled(StretchWriter& out, const MappedText& run, const std::string& voice) {
    std::string letters;
    const std::string& text = run.Text();
    for (std::size_t i = 0, n = 1; i < text.size(); i += n) {
        Utf8CodePointAt(text, i, &n);
        letters.append(text, i, n).push_back('.');
    }
    // One word, as the voice reads it, made from the whole acronym.
    const SourceSpan source = run.SourceOf(0, text.size());
    MappedText spelled;
    spelled.Append(letters, source.begin, source.end);
    out.Add(spelled, 0, spelled.Size(), voice);
    out.EndsInWord();
}

// The language of an eSpeak NG voice name: "en-us+f2" is "en-us".
std::string_view LanguageOfVoice(std::string_view voice) { return voice.substr(0, voice.find('+')); }

// Whether `text` holds a letter of a script the voice's language is not written in.
bool HoldsUnwrittenScript(std::string_view text, std::string_view voice) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        if (const WritingScript* script = WritingScriptOf(Utf8CodePointAt(text, i, &n));
            script && !LanguageWrites(LanguageOfVoice(voice), *script))
            return true;
        i += n;
    }
    return false;
}

// The voice that reads a script for voices of other languages, in `variant` where the
// library has it; empty where it has none.
std::string VoiceForScript(const WritingScript& script, const std::string& variant) {
    for (std::string_view rest = script.languages; !rest.empty();) {
        const std::string language(rest.substr(0, rest.find(' ')));
        auto& adapter = EspeakAdapter::Instance();
        if (adapter.KnowsVoice(language)) {
            const std::string varied = language + "+" + variant;
            return !variant.empty() && adapter.KnowsVoice(varied) ? varied : language;
        }
        rest = rest.find(' ') == std::string_view::npos ? std::string_view() : rest.substr(rest.find(' ') + 1);
    }
    return {};
}

// Bytes [from, to) of `part`, read by `reader` but for words of a script its language is not
// written in, which go to a voice that says them (Привет to the Russian one). Marks, digits and
// spaces stay with the words before them.
void AddInVoicesThatSayIt(StretchWriter& out, const MappedText& part, std::size_t from, std::size_t to,
                          const std::string& reader, const std::string& variant) {
    const std::string_view text = part.Text();
    std::string current = reader;
    const WritingScript* lastScript = nullptr;  // and its reader, asked once a run of it
    std::string lastScriptReader;
    std::size_t start = from;
    for (std::size_t i = from; i < to;) {
        std::size_t n = 1;
        const char32_t c = Utf8CodePointAt(text, i, &n);
        std::string said = current;
        if (const WritingScript* script = WritingScriptOf(c)) {
            if (script != lastScript) {
                lastScript = script;
                lastScriptReader = LanguageWrites(LanguageOfVoice(reader), *script) ? reader : VoiceForScript(*script, variant);
                if (lastScriptReader.empty()) lastScriptReader = reader;
            }
            said = lastScriptReader;
        } else if (IsHan(c) || IsAsciiLetter(c) || (c >= 0xC0 && c <= 0x24F)) {
            said = reader;
        }
        if (said != current) {
            out.Add(part, start, i, current);
            start = i;
            current = said;
        }
        i += n;
    }
    out.Add(part, start, to, current);
}

}  // namespace

EngineText ComposeEspeakRuns(const std::vector<ReadingRun>& runs, const VoiceAttributes& voice) {
    if (runs.empty()) return {};
    const std::string own = EspeakEngine::VoiceName(voice);
    if (runs.size() == 1 && runs[0].reader == ReadingRun::Reader::Voice) {
        const std::string& text = runs[0].text.Text();
        bool breaks = false;
        for (std::size_t i = text.find(kPhraseBreak); !breaks && i != std::string::npos; i = text.find(kPhraseBreak, i + 1))
            breaks = IsPhraseBreakAt(text, i);
        if (!breaks && !HoldsUnwrittenScript(text, own)) return {runs[0].text, false, {}};
    }
    // A variant made for Mandarin's tones has an English companion with the pitch range
    // English intonation wants ("lexavo-male-english"); any other variant serves both. Other
    // languages take the same.
    std::string variant = voice.variant;
    if (!variant.empty() && EspeakAdapter::Instance().KnowsVoice("en-us+" + variant + "-english")) variant += "-english";
    const std::string english = "en-us" + (variant.empty() ? std::string() : "+" + variant);
    // Chinese in a voice that cannot say it: the Mandarin voice of the same gender.
    const std::string mandarin =
        std::string("cmn-latn-pinyin+") + (AsciiLower(voice.gender) == "female" ? "lexavo-female" : "lexavo-male");
    StretchWriter out;
    const auto add = [&](const MappedText& part, std::size_t from, std::size_t to, const std::string& reader) {
        AddInVoicesThatSayIt(out, part, from, to, reader, variant);
    };
    for (const auto& run : runs) {
        const std::string& text = run.text.Text();
        switch (run.reader) {
        case ReadingRun::Reader::Voice:
        case ReadingRun::Reader::Mandarin: {
            // English words and the marks after them ("world." "test!") are one stretch: the
            // English voice ends its sentence there and pauses, where marks handed to the next
            // voice would be read with neither pause nor sentence.
            std::size_t from = 0;
            if (out.LastVoice() == english && run.reader == ReadingRun::Reader::Voice) {
                from = std::min(text.find_first_not_of(" .,;:!?"), text.size());
                out.Extend(run.text, 0, from);
            }
            add(run.text, from, text.size(), run.reader == ReadingRun::Reader::Voice ? own : mandarin);
            break;
        }
        case ReadingRun::Reader::English: add(run.text, 0, text.size(), english); break;
        case ReadingRun::Reader::Letters: AppendSpelled(out, run.text, english); break;
        }
    }
    return out.Take();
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

// A stretch's audio and places, held until the stretches before it have been handed on.
class HeldAudio final : public AudioConsumer {
public:
    bool Consume(const std::int16_t* samples, std::size_t count) override {
        if (items_.empty() || items_.back().mark) items_.emplace_back();
        items_.back().samples.insert(items_.back().samples.end(), samples, samples + count);
        return true;
    }
    void Mark(const TextBoundary& boundary) override { items_.push_back({{}, boundary}); }
    bool HandOn(AudioConsumer& to) const {
        for (const auto& item : items_) {
            if (item.mark) to.Mark(*item.mark);
            else if (!to.Consume(item.samples.data(), item.samples.size())) return false;
        }
        return true;
    }

private:
    struct Item {
        std::vector<std::int16_t> samples;
        std::optional<TextBoundary> mark;
    };
    std::vector<Item> items_;
};

// A stretch's places moved to where it lies in the whole text. The library starts a sentence
// at every call; where the stretch goes on with a sentence already begun, that is dropped.
class StretchPlaces final : public AudioConsumer {
public:
    StretchPlaces(AudioConsumer& next, std::size_t offset, bool continuesSentence)
        : next_(next), offset_(offset), continuesSentence_(continuesSentence) {}
    bool Consume(const std::int16_t* samples, std::size_t count) override { return next_.Consume(samples, count); }
    void Mark(const TextBoundary& boundary) override {
        if (boundary.kind == TextBoundary::Kind::Word) continuesSentence_ = false;
        else if (continuesSentence_) return;
        next_.Mark({boundary.kind, boundary.begin + offset_, boundary.length});
    }

private:
    AudioConsumer& next_;
    std::size_t offset_;
    bool continuesSentence_;
};

// Places in the rewritten text led back to the text given: a place inside a rewritten word is
// that word.
class RewrittenPlaces final : public AudioConsumer {
public:
    RewrittenPlaces(AudioConsumer& next, const std::vector<RewrittenWord>& words) : next_(next), words_(words) {}
    bool Consume(const std::int16_t* samples, std::size_t count) override { return next_.Consume(samples, count); }
    void Mark(const TextBoundary& boundary) override {
        std::ptrdiff_t shift = 0;
        for (const auto& w : words_) {
            if (boundary.begin < w.from) break;
            if (boundary.begin < w.from + w.length) {
                next_.Mark({boundary.kind, w.sourceFrom, w.sourceLength});
                return;
            }
            shift += static_cast<std::ptrdiff_t>(w.sourceLength) - static_cast<std::ptrdiff_t>(w.length);
        }
        next_.Mark({boundary.kind, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(boundary.begin) + shift),
                    boundary.length});
    }

private:
    AudioConsumer& next_;
    const std::vector<RewrittenWord>& words_;
};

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

std::string ErhuaSyllable(std::string_view word) {
    if (word.size() < 3 || word.back() != 'r' || word[word.size() - 2] < '1' || word[word.size() - 2] > '5') return {};
    std::string letters(word.substr(0, word.size() - 2));
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const bool umlaut = letters.compare(i, 2, "\xC3\xBC") == 0;
        if (!umlaut && (letters[i] < 'a' || letters[i] > 'z')) return {};
        i += umlaut;
    }
    if (letters.size() > 1 && letters.back() == 'n' && letters.find_first_of("aeiouv\xC3") < letters.size() - 1) letters.pop_back();
    return letters + word[word.size() - 2];
}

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

std::string EspeakAdapter::ErhuaPhonemesLocked(const std::string& syllable) {
    const std::string key = currentVoice_ + ' ' + syllable;
    if (const auto found = erhuaPhonemes_.find(key); found != erhuaPhonemes_.end()) return found->second;
    const void* at = syllable.c_str();
    std::string phonemes = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
    while (!phonemes.empty() && (phonemes.back() == '|' || phonemes.back() == '_' || phonemes.back() == ' ')) phonemes.pop_back();
    // A syllable the voice's rules read as anything but one pinyin syllable stays as written.
    if (phonemes.empty() || phonemes.find_first_of("(_ []") != std::string::npos) phonemes.clear();
    else phonemes = "[[" + phonemes + "r-]]";
    if (erhuaPhonemes_.size() >= 4096) erhuaPhonemes_.clear();  // the syllables are few; a flood is not kept
    return erhuaPhonemes_[key] = phonemes;
}

std::string EspeakAdapter::ErhuaAsPhonemesLocked(std::string_view text, std::vector<RewrittenWord>* rewritten) {
    std::string call;
    std::vector<std::size_t> written;  // bytes of `call` where phonemes written here begin
    std::size_t characters = 0, callCharacters = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \n", i), text.size());
        const std::string_view word = text.substr(i, end - i);
        const std::size_t length = Utf8CharacterCount(word);
        const std::string syllable = ErhuaSyllable(word);
        const std::string phonemes = syllable.empty() ? std::string() : ErhuaPhonemesLocked(syllable);
        if (!phonemes.empty()) {
            rewritten->push_back({callCharacters, phonemes.size(), characters, length});
            written.push_back(call.size());
            call += phonemes;
            callCharacters += phonemes.size();
        } else {
            call += word;
            callCharacters += length;
        }
        characters += length;
        if (end < text.size()) {
            call += text[end];
            ++characters;
            ++callCharacters;
        }
        i = end + 1;
    }
    // Phonemes are read only where written here: a "[[" of the text itself is taken apart.
    if (!rewritten->empty())
        for (std::size_t at = call.find("[["); at != std::string::npos; at = call.find("[[", at + 1))
            if (std::find(written.begin(), written.end(), at) == written.end()) call[at + 1] = ' ';
    return call;
}

HRESULT EspeakAdapter::SynthesizeLocked(std::string_view text, bool markup, bool endPause, AudioConsumer& consumer) {
    // 儿化: the library reads a final r ("wan2r") as a syllable of its own, a schwa with a
    // tone of its own ("wA35n@r33"). Written as phonemes, the syllable keeps its tone and ends
    // in the library's r ("[[wA35r-]]"): one syllable, its third formant about 300 Hz lower
    // at its end than without the r.
    std::vector<RewrittenWord> rewritten;
    const bool pinyin = !markup && currentVoice_.rfind("cmn-latn-pinyin", 0) == 0;
    const std::string call = pinyin ? ErhuaAsPhonemesLocked(text, &rewritten) : std::string(text);
    RewrittenPlaces placed(consumer, rewritten);
    Session session{rewritten.empty() ? &consumer : &placed, sampleRate_};
    const unsigned flags = espeakCHARS_UTF8 | (endPause ? espeakENDPAUSE : 0u) | (markup ? espeakSSML : 0u) |
                           (rewritten.empty() ? 0u : espeakPHONEMES);
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(call.c_str(), call.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, &session);
    // <voice> elements, and the end of any markup, change the library's voice behind our
    // back: select again next time.
    if (markup) currentVoice_.clear();
    if (session.stopped) {
        espeak_ng_Cancel();
        return S_FALSE;
    }
    return status == ENS_OK ? S_OK : ToHresult(Status::EngineFailed);
}

HRESULT EspeakAdapter::Synthesize(const std::string& text, bool markup, const std::string& voiceName,
                                  int wordsPerMinute, AudioConsumer& consumer) {
    std::lock_guard lock(mutex_);
    if (const HRESULT hr = SelectVoiceLocked(voiceName); FAILED(hr)) return hr;
    espeak_ng_SetParameter(espeakRATE, wordsPerMinute, 0);
    // A piece ends at a sentence's end, and the pause that follows it is the library's to make
    // only when asked: without it, sentences in pieces of their own would run into each other.
    return SynthesizeLocked(text, markup, true, consumer);
}

HRESULT EspeakAdapter::SynthesizeStretches(const std::string& text, const std::vector<VoiceStretch>& stretches,
                                           int wordsPerMinute, AudioConsumer& consumer) {
    std::lock_guard lock(mutex_);
    // The library reads its dictionary again at every change of voice, a megabyte and more
    // for Mandarin, so each voice reads all its stretches at one go: the voice loaded first,
    // then the others as they come. A stretch is handed on once those before it are; until
    // then it waits in memory.
    std::vector<std::string> voices;
    for (const auto& stretch : stretches)
        if (std::find(voices.begin(), voices.end(), stretch.voice) == voices.end()) voices.push_back(stretch.voice);
    std::stable_partition(voices.begin(), voices.end(), [&](const std::string& v) { return v == currentVoice_; });
    std::vector<std::size_t> offsets;  // of each stretch, in characters of the text
    for (const auto& stretch : stretches) offsets.push_back(Utf8CharacterCount(std::string_view(text).substr(0, stretch.begin)));
    std::vector<std::optional<HeldAudio>> held(stretches.size());
    std::size_t next = 0;  // the first stretch not yet handed on
    const auto read = [&](std::size_t i, AudioConsumer& into) {
        const VoiceStretch& stretch = stretches[i];
        const bool continues = i > 0 && stretches[i - 1].ending != VoiceStretch::Ending::Sentence;
        StretchPlaces placed(into, offsets[i], continues);
        const std::string_view said = std::string_view(text).substr(stretch.begin, stretch.end - stretch.begin);
        if (said.find_first_not_of(" \n") != std::string_view::npos) {
            // A stretch ending with a mark is paused after as the mark wants (a comma less than a
            // full stop), as in one call; one ending with a word runs on into the next voice.
            const bool endPause = i + 1 == stretches.size() || stretch.ending != VoiceStretch::Ending::Word;
            if (const HRESULT hr = SynthesizeLocked(said, false, endPause, placed); hr != S_OK) return hr;
        }
        const std::vector<std::int16_t> pause(static_cast<std::size_t>(stretch.pauseAfterMs) * sampleRate_ / 1000, 0);
        return pause.empty() || placed.Consume(pause.data(), pause.size()) ? S_OK : S_FALSE;
    };
    for (const auto& voice : voices) {
        if (const HRESULT hr = SelectVoiceLocked(voice); FAILED(hr)) return hr;
        espeak_ng_SetParameter(espeakRATE, wordsPerMinute, 0);
        for (std::size_t i = next; i < stretches.size(); ++i) {
            if (stretches[i].voice != voice) continue;
            HRESULT hr = S_OK;
            if (i == next) {
                hr = read(i, consumer);
                for (++next; hr == S_OK && next < stretches.size() && held[next]; ++next)
                    if (!held[next]->HandOn(consumer)) hr = S_FALSE;
            } else {
                hr = read(i, held[i].emplace());
            }
            if (hr != S_OK) return hr;
        }
    }
    return S_OK;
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

HRESULT EspeakEngine::CheckText(const SpeakJob& job) {
    if (FAILED(status_) || job.markup) return S_OK;
    const std::string own = VoiceName(job.voice);
    const WritingScript* said = nullptr;  // the last script found said, asked once in a row
    for (std::size_t i = 0; i < job.text.size();) {
        std::size_t n = 1;
        const WritingScript* script = WritingScriptOf(Utf8CodePointAt(job.text, i, &n));
        i += n;
        if (!script || script == said) continue;
        if (!LanguageWrites(LanguageOfVoice(own), *script) && VoiceForScript(*script, "").empty())
            return ToHresult(Status::ScriptNotReadable);
        said = script;
    }
    return S_OK;
}

HRESULT EspeakEngine::Speak(const SpeakJob& job, IAudioSink& sink) {
    if (FAILED(status_)) return status_;
    if (const HRESULT hr = CheckText(job); FAILED(hr)) return hr;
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

HRESULT EspeakEngine::ReadPiece(const std::string& text, bool markup, const std::vector<VoiceStretch>& stretches,
                                const VoiceAttributes& voice, double speed, AudioConsumer& consumer) {
    const int wordsPerMinute = static_cast<int>(std::lround(EngineWordsPerMinute(speed)));
    if (!stretches.empty()) {
        // The stretches name the voices they are read in; the job's own must exist all the same.
        if (!EspeakAdapter::Instance().KnowsVoice(VoiceName(voice))) return SPERR_NOT_FOUND;
        return EspeakAdapter::Instance().SynthesizeStretches(text, stretches, wordsPerMinute, consumer);
    }
    return EspeakAdapter::Instance().Synthesize(text, markup, VoiceName(voice), wordsPerMinute, consumer);
}

}  // namespace lexavo::sp
