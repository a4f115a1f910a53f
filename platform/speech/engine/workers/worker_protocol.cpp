/*
 * Carries the setup, the tasks and the replies between the pool and its worker processes over
 * pipes. Sender appends each value to a batch and writes the batch in one go on Flush; after one
 * failed write, `failed_` stays set and later flushes only drop their batches. Receiver reads
 * through a buffer refilled up to a batch at a time, and checks every length and count against a
 * limit before it allocates. Setup and Task are read field by field in the order they were sent,
 * so each Send and Read pair must change together.
 */
#include "platform/speech/engine/workers/worker_protocol.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/speech/core/file_io.h"

namespace lexavo::sp::workers {
namespace {

// A task's text is at most what a text file may hold; a reply's audio at most what one write
// of the engine makes. Anything larger is a fault, not a request to allocate it.
constexpr std::uint32_t kMaxText = 64u << 20;
// Bounds the file count that ReadSetup reads before it resizes the list.
constexpr std::uint32_t kMaxPronunciationFiles = 1024;
// SendAudio cuts longer writes into chunks of at most this many samples, so ReadReply's limit
// never rejects what a Sender made.
constexpr std::uint32_t kMaxSamples = 16u << 20;

// A pipe's default capacity: a batch of this size goes in one write while the reader keeps up.
constexpr std::size_t kBatchBytes = 64 * 1024;

}  // namespace

// Only appends: nothing reaches the descriptor before Flush.
void Sender::PutBytes(const void* data, std::size_t size) {
    batch_.append(static_cast<const char*>(data), size);
}

void Sender::PutText(const std::string& text) {
    Put(static_cast<std::uint32_t>(text.size()));
    PutBytes(text.data(), text.size());
}

// The batch is cleared even after a failure, so nothing piles up for a dead pipe.
bool Sender::Flush() {
    if (!failed_ && !batch_.empty()) failed_ = WriteFully(fd_, batch_.data(), batch_.size()) != 0;
    batch_.clear();
    return !failed_;
}

// The same ten texts, in the same order, as ReadSetup takes them.
bool Sender::SendSetup(const Setup& s) {
    for (const std::string* t : {&s.settings.engineDataPath, &s.settings.voicesFolder, &s.settings.mandarinDictionary,
                                 &s.voice.engine, &s.voice.voice, &s.voice.variant, &s.voice.language, &s.voice.gender,
                                 &s.voice.name, &s.voice.frontEnd})
        PutText(*t);
    Put(static_cast<std::uint32_t>(s.settings.pronunciationFiles.size()));
    for (const std::string& file : s.settings.pronunciationFiles) PutText(file);
    // ReadSetup rejects a rate outside -10..10.
    Put(static_cast<std::int64_t>(s.rate));
    return Flush();
}

bool Sender::SendTask(const Task& task) {
    PutText(task.text);
    Put(static_cast<std::uint32_t>(task.pieceEnds.size()));
    // Sent as 64-bit values whatever the width of size_t.
    for (const std::size_t end : task.pieceEnds) Put(static_cast<std::uint64_t>(end));
    return Flush();
}

// Flushes only once the batch reaches kBatchBytes; smaller audio and boundaries wait for a later
// write or SendEnd. For example, 40000 samples make one chunk of 80000 bytes, flushed at once.
bool Sender::SendAudio(const std::int16_t* samples, std::size_t count) {
    for (std::size_t at = 0; at < count;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count - at, kMaxSamples));
        Put(Reply::Kind::Audio);
        Put(n);
        PutBytes(samples + at, n * sizeof *samples);
        at += n;
        if (batch_.size() >= kBatchBytes && !Flush()) return false;
    }
    return !failed_;
}

// Never flushes, so the boundary goes out with the audio or End after it; reports only an earlier
// failure.
bool Sender::SendBoundary(const TextBoundary& b) {
    Put(Reply::Kind::Boundary);
    Put(static_cast<std::uint8_t>(b.kind));
    Put(static_cast<std::uint64_t>(b.begin));
    Put(static_cast<std::uint64_t>(b.length));
    return !failed_;
}

// End always flushes, so a part's replies have all been written once it returns true.
bool Sender::SendEnd(HRESULT result) {
    Put(Reply::Kind::End);
    Put(result);
    return Flush();
}

// False at end of input or on a read error; bytes already copied stay in `data`.
bool Receiver::TakeBytes(void* data, std::size_t size) {
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        if (at_ == buffer_.size()) {
            // What a whole batch or more would hold goes straight to where it belongs.
            if (size >= kBatchBytes) return ReadFully(fd_, out, size);
            buffer_.resize(kBatchBytes);
            ssize_t n;
            do n = ::read(fd_, buffer_.data(), buffer_.size());
            while (n < 0 && errno == EINTR);
            // On end or error the buffer is left empty, so a later call reads again.
            buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            at_ = 0;
            if (n <= 0) return false;
        }
        const std::size_t n = std::min(size, buffer_.size() - at_);
        std::memcpy(out, buffer_.data() + at_, n);
        at_ += n;
        out += n;
        size -= n;
    }
    return true;
}

bool Receiver::TakeText(std::string* text) {
    std::uint32_t size = 0;
    // The size is checked before resizing, so a damaged length cannot force a huge allocation.
    if (!Take(&size) || size > kMaxText) return false;
    text->resize(size);
    return TakeBytes(text->data(), size);
}

bool Receiver::ReadSetup(Setup* s) {
    for (std::string* t : {&s->settings.engineDataPath, &s->settings.voicesFolder, &s->settings.mandarinDictionary,
                           &s->voice.engine, &s->voice.voice, &s->voice.variant, &s->voice.language, &s->voice.gender,
                           &s->voice.name, &s->voice.frontEnd})
        if (!TakeText(t)) return false;
    std::uint32_t files = 0;
    if (!Take(&files) || files > kMaxPronunciationFiles) return false;
    s->settings.pronunciationFiles.resize(files);
    for (std::string& file : s->settings.pronunciationFiles)
        if (!TakeText(&file)) return false;
    std::int64_t rate = 0;
    if (!Take(&rate) || rate < -10 || rate > 10) return false;
    s->rate = static_cast<long>(rate);
    return true;
}

bool Receiver::ReadTask(Task* task) {
    std::uint32_t pieces = 0;
    // More piece ends than the text has bytes is taken for a fault.
    if (!TakeText(&task->text) || !Take(&pieces) || pieces > task->text.size()) return false;
    task->pieceEnds.resize(pieces);
    for (auto& end : task->pieceEnds) {
        std::uint64_t value = 0;
        if (!Take(&value) || value > task->text.size()) return false;
        end = static_cast<std::size_t>(value);
    }
    return true;
}

bool Receiver::ReadReply(Reply* r) {
    // Cleared first, so a reused Reply carries no samples from the one before.
    r->samples.clear();
    if (!Take(&r->kind)) return false;
    switch (r->kind) {
    case Reply::Kind::Audio: {
        std::uint32_t n = 0;
        if (!Take(&n) || n > kMaxSamples) return false;
        r->samples.resize(n);
        return TakeBytes(r->samples.data(), n * sizeof(std::int16_t));
    }
    case Reply::Kind::Boundary: {
        std::uint8_t kind = 0;
        std::uint64_t begin = 0, length = 0;
        if (!Take(&kind) || !Take(&begin) || !Take(&length)) return false;
        // Kinds above Sentence are rejected rather than cast.
        if (kind > static_cast<std::uint8_t>(TextBoundary::Kind::Sentence)) return false;
        r->boundary = {static_cast<TextBoundary::Kind>(kind), static_cast<std::size_t>(begin), static_cast<std::size_t>(length)};
        return true;
    }
    case Reply::Kind::End: return Take(&r->result);
    }
    return false;
}

}  // namespace lexavo::sp::workers
