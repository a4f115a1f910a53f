#include "platform/speech/engine/flite/flite_engine.h"

#include <flite/flite.h>

#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/speech/text/text_codec.h"

extern "C" {
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
}

namespace lexavo::sp {
namespace {

constexpr int kSampleRate = 16000;  // every voice below

// libflite keeps process-wide state (its languages, lexicons and voices) and is not safe to
// enter from two threads: one adapter owns it and serialises every use.
class FliteAdapter {
public:
    static FliteAdapter& Instance() {
        static FliteAdapter adapter;
        return adapter;
    }

    // The voice by its short name, loaded on first use; null when Flite has none by it.
    cst_voice* VoiceLocked(std::string_view name) {
        struct Known {
            std::string_view name;
            cst_voice* (*registerVoice)(const char*);
        };
        static constexpr Known kVoices[] = {{"slt", &register_cmu_us_slt}, {"rms", &register_cmu_us_rms}, {"awb", &register_cmu_us_awb}};
        for (std::size_t i = 0; i < std::size(kVoices); ++i) {
            if (kVoices[i].name != name) continue;
            if (!voices_[i]) voices_[i] = kVoices[i].registerVoice(nullptr);
            return voices_[i];
        }
        return nullptr;
    }
    static bool Knows(std::string_view name) { return name == "slt" || name == "rms" || name == "awb"; }

    std::mutex mutex;  // serialises every call into the library

private:
    FliteAdapter() { flite_init(); }
    cst_voice* voices_[3] = {};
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
std::vector<Placed> Boundaries(cst_utterance* u, std::string_view text) {
    std::vector<Placed> placed;
    std::size_t cursor = 0;
    bool sentenceStarts = true;
    const cst_item* lastToken = nullptr;
    float segmentStart = 0;
    for (cst_item* s = relation_head(utt_relation(u, "Segment")); s; s = item_next(s)) {
        const float end = item_feat_float(s, "end");
        const cst_item* token = path_to_item(s, "R:SylStructure.parent.parent.R:Token.parent");
        if (token && (!lastToken || !item_equal(token, lastToken))) {
            lastToken = token;
            const std::string name = item_feat_string(token, "name");
            const std::size_t found = text.find(name, cursor);
            const std::size_t begin = found == std::string_view::npos ? cursor : found;
            const std::size_t length = found == std::string_view::npos ? 0 : name.size();
            const auto sample = static_cast<std::size_t>(segmentStart * kSampleRate);
            const std::size_t chars = CharsBefore(text, begin);
            const std::size_t charLength = CharsBefore(text.substr(begin), length);
            if (sentenceStarts) placed.push_back({sample, {TextBoundary::Kind::Sentence, chars, charLength}});
            placed.push_back({sample, {TextBoundary::Kind::Word, chars, charLength}});
            cursor = begin + length;
            const std::string_view punctuation = item_feat_string(token, "punc");
            sentenceStarts = punctuation.find_first_of(".!?") != std::string_view::npos;
        }
        segmentStart = end;
    }
    return placed;
}

}  // namespace

FliteEngine::FliteEngine() { FliteAdapter::Instance(); }

HRESULT FliteEngine::CheckVoice(const VoiceAttributes& voice) {
    if (voice.engine != "flite") return SPERR_NOT_FOUND;
    return FliteAdapter::Knows(voice.voice) ? S_OK : SPERR_NOT_FOUND;
}

HRESULT FliteEngine::Speak(const SpeakJob& job, IAudioSink& sink) {
    if (FAILED(status_)) return status_;
    return RenderJob(job, sink, kSampleRate, *this);
}

HRESULT FliteEngine::ReadPiece(const std::string& text, bool markup, const VoiceAttributes& voice, double speed,
                               AudioConsumer& consumer) {
    const std::string read = markup ? MarkupAsText(text) : text;
    std::vector<std::int16_t> samples;
    std::vector<Placed> placed;
    {
        auto& flite = FliteAdapter::Instance();
        std::lock_guard lock(flite.mutex);
        cst_voice* v = flite.VoiceLocked(voice.voice);
        if (!v) return SPERR_NOT_FOUND;
        feat_set_float(v->features, "duration_stretch", static_cast<float>(1.0 / speed));
        cst_utterance* u = flite_synth_text(read.c_str(), v);
        if (!u) return ToHresult(Status::EngineFailed);
        if (const cst_wave* w = utt_wave(u); w && w->num_samples > 0 && w->num_channels == 1)
            samples.assign(w->samples, w->samples + w->num_samples);
        placed = Boundaries(u, read);
        delete_utterance(u);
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
