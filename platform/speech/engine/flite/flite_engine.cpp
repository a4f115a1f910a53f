#include "platform/speech/engine/flite/flite_engine.h"

#include <dlfcn.h>
#include <flite/flite.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

constexpr int kSampleRate = 16000;  // every voice below

// libflite's entry points, looked up once the library is loaded.
struct FliteApi {
    decltype(&flite_init) init;
    decltype(&flite_synth_text) synthText;
    decltype(&feat_set_float) setFloat;
    decltype(&utt_wave) wave;
    decltype(&utt_relation) relation;
    decltype(&relation_head) head;
    decltype(&item_next) next;
    decltype(&item_feat_float) featFloat;
    decltype(&item_feat_string) featString;
    decltype(&path_to_item) pathToItem;
    decltype(&item_equal) equal;
    decltype(&delete_utterance) deleteUtterance;
};

// libflite keeps process-wide state (its languages, lexicons and voices) and is not safe to
// enter from two threads: one adapter owns it and serialises every use. The library and its
// voices are loaded when the first Flite voice is used: linked in, their tables' relocations
// would cost every process about 6 MB, Flite or not. They stay loaded for the process.
class FliteAdapter {
public:
    static FliteAdapter& Instance() {
        static FliteAdapter adapter;
        return adapter;
    }
    // The entry points, or null with the reason when the library cannot be loaded.
    const FliteApi* Api(std::string* why) {
        std::lock_guard lock(mutex);
        if (!loaded_) Load();
        if (!api_ && why) *why = failure_;
        return api_ ? &*api_ : nullptr;
    }

    // The voice by its short name, loaded on first use; null when Flite has none by it.
    cst_voice* VoiceLocked(std::string_view name) {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (kNames[i] != name) continue;
            if (!voices_[i]) {
                const std::string library = "libflite_cmu_us_" + std::string(name) + ".so.1";
                void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
                const std::string entry = "register_cmu_us_" + std::string(name);
                auto* registerVoice = handle ? reinterpret_cast<cst_voice* (*)(const char*)>(::dlsym(handle, entry.c_str())) : nullptr;
                if (registerVoice) voices_[i] = registerVoice(nullptr);
            }
            return voices_[i];
        }
        return nullptr;
    }
    static bool Knows(std::string_view name) { return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames); }

    std::mutex mutex;  // serialises every call into the library

private:
    static constexpr std::string_view kNames[] = {"slt", "rms", "awb"};  // the voices Debian ships

    FliteAdapter() = default;
    template <class F>
    bool Find(void* handle, const char* name, F& out) {
        out = reinterpret_cast<F>(::dlsym(handle, name));
        return out != nullptr;
    }
    void Load() {
        loaded_ = true;
        void* handle = ::dlopen("libflite.so.1", RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            failure_ = std::string("Flite is not installed (libflite.so.1): ") + ::dlerror();
            return;
        }
        FliteApi api{};
        const bool all = Find(handle, "flite_init", api.init) && Find(handle, "flite_synth_text", api.synthText) &&
                         Find(handle, "feat_set_float", api.setFloat) && Find(handle, "utt_wave", api.wave) &&
                         Find(handle, "utt_relation", api.relation) && Find(handle, "relation_head", api.head) &&
                         Find(handle, "item_next", api.next) && Find(handle, "item_feat_float", api.featFloat) &&
                         Find(handle, "item_feat_string", api.featString) && Find(handle, "path_to_item", api.pathToItem) &&
                         Find(handle, "item_equal", api.equal) && Find(handle, "delete_utterance", api.deleteUtterance);
        if (!all) {
            failure_ = "libflite.so.1 lacks an entry point Lexavo uses";
            return;
        }
        api.init();
        api_ = api;
    }

    bool loaded_ = false;
    std::optional<FliteApi> api_;
    std::string failure_;
    cst_voice* voices_[std::size(kNames)] = {};
};

// The text Flite reads for markup: tags become spaces and an entity its character padded with
// spaces, so that every place stays where it was in the caller's text. Flite reads the words
// alone: breaks, voices and prosody are not rendered.
std::string MarkupAsText(const std::string& markup) {
    std::string text = markup;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const std::size_t end = text.find('>', i);
            const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
            for (std::size_t j = i; j < stop; ++j) text[j] = ' ';
            i = stop - 1;
        } else if (text[i] == '&') {
            static constexpr std::pair<std::string_view, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            for (const auto& [entity, c] : kEntities) {
                if (std::string_view(text).substr(i, entity.size()) != entity) continue;
                text[i] = c;
                for (std::size_t j = 1; j < entity.size(); ++j) text[i + j] = ' ';
                i += entity.size() - 1;
                break;
            }
        }
    }
    return text;
}

// Characters before byte `at` of `text`: places go to the pipeline in characters.
std::size_t CharsBefore(std::string_view text, std::size_t at) {
    std::size_t chars = 0;
    for (std::size_t i = 0, n; i < at && i < text.size(); i += n, ++chars) Utf8CodePointAt(text, i, &n);
    return chars;
}

struct Placed {
    std::size_t sample;  // where its audio starts
    TextBoundary boundary;
};

// The words of an utterance, each where its first sound starts, and a sentence at the first
// word and after each word that ends one. A token ("1234") is one word however many it says.
std::vector<Placed> Boundaries(const FliteApi& f, cst_utterance* u, std::string_view text) {
    std::vector<Placed> placed;
    std::size_t cursor = 0;
    std::size_t countedBytes = 0, countedChars = 0;  // words come in order: count on from the last
    const auto charsAt = [&](std::size_t at) {
        countedChars += CharsBefore(text.substr(countedBytes), at - countedBytes);
        countedBytes = at;
        return countedChars;
    };
    bool sentenceStarts = true;
    const cst_item* lastToken = nullptr;
    float segmentStart = 0;
    for (cst_item* s = f.head(f.relation(u, "Segment")); s; s = f.next(s)) {
        const float end = f.featFloat(s, "end");
        const cst_item* token = f.pathToItem(s, "R:SylStructure.parent.parent.R:Token.parent");
        if (token && (!lastToken || !f.equal(token, lastToken))) {
            lastToken = token;
            const std::string name = f.featString(token, "name");
            const std::size_t found = text.find(name, cursor);
            const std::size_t begin = found == std::string_view::npos ? cursor : found;
            const std::size_t length = found == std::string_view::npos ? 0 : name.size();
            const auto sample = static_cast<std::size_t>(segmentStart * kSampleRate);
            const std::size_t chars = charsAt(begin);
            const std::size_t charLength = CharsBefore(text.substr(begin), length);
            if (sentenceStarts) placed.push_back({sample, {TextBoundary::Kind::Sentence, chars, charLength}});
            placed.push_back({sample, {TextBoundary::Kind::Word, chars, charLength}});
            cursor = begin + length;
            const std::string_view punctuation = f.featString(token, "punc");
            sentenceStarts = punctuation.find_first_of(".!?") != std::string_view::npos;
        }
        segmentStart = end;
    }
    return placed;
}

}  // namespace

FliteEngine::FliteEngine() {
    if (!FliteAdapter::Instance().Api(&reason_)) status_ = REGDB_E_CLASSNOTREG;
}

HRESULT FliteEngine::CheckVoice(const VoiceAttributes& voice) {
    if (FAILED(status_)) return SPERR_NOT_FOUND;
    if (voice.engine != "flite") return SPERR_NOT_FOUND;
    return FliteAdapter::Knows(voice.voice) ? S_OK : SPERR_NOT_FOUND;
}

HRESULT FliteEngine::CheckText(const SpeakJob& job) {
    // The voices are English: a letter of another script would be left out, and a text of
    // them written as near-silence. Refused instead, before anything is written or queued.
    for (std::size_t i = 0; i < job.text.size();) {
        std::size_t n = 1;
        if (IsNonLatinLetter(Utf8CodePointAt(job.text, i, &n))) return ToHresult(Status::ScriptNotReadable);
        i += n;
    }
    return S_OK;
}

HRESULT FliteEngine::Speak(const SpeakJob& job, IAudioSink& sink) {
    if (FAILED(status_)) return status_;
    if (const HRESULT hr = CheckText(job); FAILED(hr)) return hr;
    return RenderJob(job, sink, kSampleRate, *this);
}

HRESULT FliteEngine::ReadPiece(const std::string& text, bool markup, const std::vector<VoiceStretch>&, const VoiceAttributes& voice, double speed,
                               AudioConsumer& consumer) {
    const std::string read = markup ? MarkupAsText(text) : text;
    std::vector<std::int16_t> samples;
    std::vector<Placed> placed;
    {
        auto& flite = FliteAdapter::Instance();
        const FliteApi* f = flite.Api(nullptr);
        if (!f) return REGDB_E_CLASSNOTREG;
        std::lock_guard lock(flite.mutex);
        cst_voice* v = flite.VoiceLocked(voice.voice);
        if (!v) return SPERR_NOT_FOUND;
        f->setFloat(v->features, "duration_stretch", static_cast<float>(1.0 / speed));
        cst_utterance* u = f->synthText(read.c_str(), v);
        if (!u) return ToHresult(Status::EngineFailed);
        if (const cst_wave* w = f->wave(u); w && w->num_samples > 0 && w->num_channels == 1)
            samples.assign(w->samples, w->samples + w->num_samples);
        placed = Boundaries(*f, u, read);
        f->deleteUtterance(u);
    }
    // Handed on with the library free: the consumer may wait on its output.
    std::size_t at = 0;
    for (const auto& p : placed) {
        const std::size_t before = std::min(p.sample, samples.size());
        if (before > at && !consumer.Consume(samples.data() + at, before - at)) return S_FALSE;
        at = std::max(at, before);
        consumer.Mark(p.boundary);
    }
    if (at < samples.size() && !consumer.Consume(samples.data() + at, samples.size() - at)) return S_FALSE;
    return S_OK;
}

}  // namespace lexavo::sp
