#include "platform/speech/engine/render_pipeline.h"

#include <sonic.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_pieces.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

// A job's pieces, one at a time: markup whole; a part of a longer text where that text's cut
// put their ends; other plain text cut as it is read.
class PieceSource {
public:
    explicit PieceSource(const SpeakJob& job) : job_(job), cutter_(job.text, kFirstPieceBytes, kPieceBytes) {}
    // The next piece; empty once the job's text is done.
    std::string_view Next() {
        const std::string_view text = job_.text;
        if (job_.markup) return std::exchange(begin_, text.size()) == 0 ? text : std::string_view{};
        if (job_.pieceEnds.empty()) return cutter_.Next();
        std::size_t end = text.size();
        while (next_ < job_.pieceEnds.size()) {
            const std::size_t given = job_.pieceEnds[next_++];
            if (given > begin_ && given <= text.size()) {
                end = given;
                break;
            }
        }
        const std::string_view piece = text.substr(std::min(begin_, text.size()), end - std::min(begin_, end));
        begin_ = end;
        return piece;
    }

private:
    const SpeakJob& job_;
    PieceCutter cutter_;
    std::size_t begin_ = 0, next_ = 0;
};

// Keeps audio and its boundaries in memory, until the job is cancelled.
class BufferConsumer final : public AudioConsumer {
public:
    explicit BufferConsumer(const std::atomic<bool>* cancel) : cancel_(cancel) {}
    bool Consume(const std::int16_t* s, std::size_t count) override {
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) return false;
        samples_.insert(samples_.end(), s, s + count);
        return true;
    }
    void Mark(const TextBoundary& boundary) override { marks_.push_back({samples_.size(), boundary}); }
    // Hands everything on in its order; false when `next` stops taking it.
    bool HandOn(AudioConsumer& next) const {
        std::size_t at = 0;
        for (const auto& [before, boundary] : marks_) {
            if (before > at && !next.Consume(samples_.data() + at, before - at)) return false;
            at = std::max(at, before);
            next.Mark(boundary);
        }
        return at == samples_.size() || next.Consume(samples_.data() + at, samples_.size() - at);
    }
    std::size_t Samples() const { return samples_.size(); }
    void Clear() {
        samples_.clear();
        marks_.clear();
    }

private:
    const std::atomic<bool>* cancel_;
    std::vector<std::int16_t> samples_;
    std::vector<std::pair<std::size_t, TextBoundary>> marks_;
};

// Writes samples into the sink until the job is cancelled or the sink refuses, and tells the
// job's listener of each boundary as the audio before it has gone in.
//
// While the engine renders straight into it (`HoldingEngine`), it never waits on the sink:
// what the sink cannot take at once is kept and written once the engine is free again
// (`Release`). So a sound server that is slow or frozen never holds the engine, and a render
// for another output is not kept waiting. Past kMaxKeptSamples it writes and waits after all,
// which bounds the memory a long markup text may take.
class SinkConsumer final : public AudioConsumer {
public:
    static constexpr std::size_t kMaxKeptSamples = 22050 * 60;

    SinkConsumer(IAudioSink& sink, const SpeakJob& job)
        : sink_(sink), cancel_(job.cancel), listener_(job.boundaries), direct_(*this), kept_(nullptr) {}
    bool Consume(const std::int16_t* samples, std::size_t count) override {
        if (Cancelled()) return false;
        const bool keeping = holding_ && kept_.Samples() + count <= kMaxKeptSamples;
        if (keeping && kept_.Samples() == 0) {
            std::size_t taken = 0;
            result_ = sink_.WriteAvailable(samples, count, &taken);
            if (result_ != S_OK) return false;
            written_ += taken;
            samples += taken;
            count -= taken;
        }
        if (count == 0) return !Cancelled();
        if (keeping) return kept_.Consume(samples, count) && !Cancelled();
        return Release() && Send(samples, count);
    }
    void Mark(const TextBoundary& boundary) override {
        if (kept_.Samples() > 0) {
            kept_.Mark(boundary);
        } else {
            Report(boundary);
        }
    }
    void HoldingEngine(bool holding) { holding_ = holding; }
    // Writes what was kept, with its boundaries in their places; false when the sink stopped
    // taking it or the job was cancelled.
    bool Release() {
        const bool sent = kept_.HandOn(direct_);
        kept_.Clear();
        return sent;
    }
    bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    HRESULT Result() const { return result_; }

private:
    // Straight to the sink, waiting on it: how the kept audio is released.
    class Direct final : public AudioConsumer {
    public:
        explicit Direct(SinkConsumer& owner) : owner_(owner) {}
        bool Consume(const std::int16_t* samples, std::size_t count) override { return owner_.Send(samples, count); }
        void Mark(const TextBoundary& boundary) override { owner_.Report(boundary); }

    private:
        SinkConsumer& owner_;
    };

    bool Send(const std::int16_t* samples, std::size_t count) {
        if (Cancelled()) return false;
        result_ = sink_.Write(samples, count);
        written_ += count;
        return result_ == S_OK && !Cancelled();
    }
    void Report(const TextBoundary& boundary) {
        if (listener_ && !Cancelled()) listener_->OnBoundary(boundary, written_);
    }

    IAudioSink& sink_;
    const std::atomic<bool>* cancel_;
    BoundaryListener* listener_;
    Direct direct_;
    BufferConsumer kept_;
    std::uint64_t written_ = 0;
    HRESULT result_ = S_OK;
    bool holding_ = false;
};

// Takes boundaries from characters of the text the engine reads to bytes of the job's
// text, through the piece's map (or, without one, where the piece lies in the job's text).
class PlaceConsumer final : public AudioConsumer {
public:
    PlaceConsumer(AudioConsumer& next, std::string_view read, const MappedText* map, std::size_t offset,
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
    // Characters are counted forward from the last one asked for; the engine's places only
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

    AudioConsumer& next_;
    std::string_view read_;
    const MappedText* map_;
    std::size_t offset_;
    std::string_view jobText_;
    bool markup_;
    std::size_t char_ = 0, byte_ = 0;
};

// Places each word and sentence where its sound starts. An engine marks a word where its
// phonemes begin, which may be a stop's silent closure or the quiet lead of a sentence, and
// at slow rates that quiet lasts long enough to be seen: a word highlighted, or a subtitle
// shown, before anything is heard. A mark waits while the audio after it stays quiet, at
// most kMaxWait of it, and goes where the sound starts; in speech that runs on it stays put.
class OnsetConsumer final : public AudioConsumer {
public:
    static constexpr std::int16_t kQuiet = 600;     // the loudest sample of a quiet stretch
    static constexpr double kMaxWaitSeconds = 0.4;

    OnsetConsumer(AudioConsumer& next, int sampleRate)
        : next_(next), maxWait_(static_cast<std::size_t>(sampleRate * kMaxWaitSeconds)) {}
    bool Consume(const std::int16_t* samples, std::size_t count) override {
        if (marks_.empty()) return next_.Consume(samples, count);
        std::size_t loud = 0;
        while (loud < count && std::abs(static_cast<int>(samples[loud])) <= kQuiet) ++loud;
        if (loud == count && quiet_.size() + count <= maxWait_) {
            quiet_.insert(quiet_.end(), samples, samples + count);
            return true;
        }
        // The sound starts here, or the quiet has lasted too long to be the word's own.
        if (loud == count) return Release(true) && next_.Consume(samples, count);
        quiet_.insert(quiet_.end(), samples, samples + loud);
        return Release(false) && next_.Consume(samples + loud, count - loud);
    }
    void Mark(const TextBoundary& boundary) override {
        // A mark after quiet that came after another mark: the earlier one had no sound of its
        // own, and stays where it was made.
        if (!marks_.empty() && !quiet_.empty() && !Release(true)) return;
        marks_.push_back(boundary);
    }
    // Hands on what is held, the marks where they were made; false when `next` stops taking it.
    bool Finish() { return Release(true); }

private:
    // The marks and the quiet held: the marks before the quiet (`where they were made`) or
    // after it (where the sound starts).
    bool Release(bool whereMade) {
        if (!whereMade && !quiet_.empty() && !next_.Consume(quiet_.data(), quiet_.size())) return Clear(false);
        for (const TextBoundary& b : marks_) next_.Mark(b);
        if (whereMade && !quiet_.empty() && !next_.Consume(quiet_.data(), quiet_.size())) return Clear(false);
        return Clear(true);
    }
    bool Clear(bool result) {
        marks_.clear();
        quiet_.clear();
        return result;
    }

    AudioConsumer& next_;
    const std::size_t maxWait_;
    std::vector<TextBoundary> marks_;
    std::vector<std::int16_t> quiet_;
};

// Stretches time beyond the speeds the engine itself reaches, keeping the pitch.
class StretchConsumer final : public AudioConsumer {
public:
    StretchConsumer(AudioConsumer& next, int sampleRate, float speed)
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

    AudioConsumer& next_;
    sonicStream stream_;
    std::vector<short> buffer_;
};

}  // namespace

EngineText PieceReader::Compose(const std::vector<ReadingRun>& runs, const VoiceAttributes&) const {
    EngineText made;
    for (const auto& run : runs) made.text.Append(run.text);
    return made;
}

HRESULT RenderJob(const SpeakJob& job, IAudioSink& sink, int sampleRate, PieceReader& engine) {
    const double wanted = RateSpeedFactor(job.rate);
    const double stretchBy = wanted / engine.NativeSpeed(wanted);
    SinkConsumer toSink(sink, job);
    OnsetConsumer onsets(toSink, sampleRate);
    std::optional<StretchConsumer> stretch;
    if (std::abs(stretchBy - 1.0) > 1e-3) stretch.emplace(onsets, sampleRate, static_cast<float>(stretchBy));
    AudioConsumer& out = stretch ? static_cast<AudioConsumer&>(*stretch) : onsets;

    // The engine serves one piece at a time. The first piece streams straight to the sink, as
    // much as it takes without waiting, so its audio leaves at once; later pieces are rendered
    // into memory (milliseconds each) and played with the engine free, so that a render for
    // another output, such as a file, gets in between them instead of waiting for the whole
    // reading. Markup is one piece: cutting it would break its elements.
    PieceSource pieces(job);
    HRESULT hr = S_OK;
    for (std::size_t i = 0; hr == S_OK && !toSink.Cancelled(); ++i) {
        const std::string_view piece = pieces.Next();
        if (piece.empty()) break;
        const std::size_t offset = static_cast<std::size_t>(piece.data() - job.text.data());
        // The user's pronunciations come first, then the front end, then the engine's own
        // composition of the runs; the engine reads that, mapped back to the piece. With
        // neither it reads the piece itself.
        std::optional<EngineText> made;
        if (!job.markup)
            if (auto runs = PreparePiece(piece, job.frontEnd, job.pronunciations.get())) {
                made = job.frontEnd ? engine.Compose(*runs, job.voice) : EngineText{std::move(runs->front().text), false, {}};
                made->text.Shift(offset);
            }
        const std::string_view read = made ? std::string_view(made->text.Text()) : piece;
        const bool markup = made ? made->markup : job.markup;
        if (read.empty()) continue;
        const std::string engineText(read);
        const MappedText* map = made ? &made->text : nullptr;
        static const std::vector<VoiceStretch> kWholeText;
        const std::vector<VoiceStretch>& stretches = made ? made->stretches : kWholeText;
        if (i == 0) {
            PlaceConsumer placed(out, read, map, offset, job.text, job.markup);
            toSink.HoldingEngine(true);
            hr = engine.ReadPiece(engineText, markup, stretches, job.voice, wanted, placed);
            toSink.HoldingEngine(false);
            if (hr == S_OK && !toSink.Release()) hr = S_FALSE;
            continue;
        }
        BufferConsumer rendered(job.cancel);
        PlaceConsumer placed(rendered, read, map, offset, job.text, job.markup);
        hr = engine.ReadPiece(engineText, markup, stretches, job.voice, wanted, placed);
        if (hr == S_OK && !rendered.HandOn(out)) hr = S_FALSE;
    }
    if (hr == S_OK && stretch && !stretch->Finish()) hr = S_FALSE;
    if (hr == S_OK && !onsets.Finish()) hr = S_FALSE;
    if (FAILED(toSink.Result())) return toSink.Result();
    if (toSink.Cancelled()) return S_FALSE;
    return hr;
}

double RateSpeedFactor(long rate) { return std::pow(3.0, static_cast<double>(rate) / 10.0); }

double LeastSpeechSeconds(const SpeakJob& job) {
    if (job.markup || !job.frontEnd) return 0;
    constexpr double kLeastSyllableSeconds = 0.1;  // about half the quickest measured (一二三…: 0.21 s)
    std::size_t syllables = 0;
    for (std::size_t i = 0; i < job.text.size();) {
        std::size_t n = 1;
        syllables += IsHan(Utf8CodePointAt(job.text, i, &n));
        i += n;
    }
    return static_cast<double>(syllables) * kLeastSyllableSeconds / RateSpeedFactor(job.rate);
}

}  // namespace lexavo::sp
