#include "platform/speech/engine/workers/worker_protocol.h"

#include <algorithm>

#include "platform/speech/core/file_io.h"

namespace lexavo::sp::workers {
namespace {

// A task's text is at most what a text file may hold; a reply's audio at most what one write
// of the engine makes. Anything larger is a fault, not a request to allocate it.
constexpr std::uint32_t kMaxText = 64u << 20;
constexpr std::uint32_t kMaxSamples = 16u << 20;

template <class T>
bool WriteValue(int fd, T value) {
    return WriteFully(fd, &value, sizeof value) == 0;
}
template <class T>
bool ReadValue(int fd, T* value) {
    return ReadFully(fd, value, sizeof *value);
}

bool WriteText(int fd, const std::string& text) {
    return WriteValue(fd, static_cast<std::uint32_t>(text.size())) && WriteFully(fd, text.data(), text.size()) == 0;
}
bool ReadText(int fd, std::string* text) {
    std::uint32_t size = 0;
    if (!ReadValue(fd, &size) || size > kMaxText) return false;
    text->resize(size);
    return ReadFully(fd, text->data(), size);
}

}  // namespace

bool WriteSetup(int fd, const Setup& s) {
    for (const std::string* t : {&s.settings.engineDataPath, &s.settings.voicesFolder, &s.settings.mandarinDictionary,
                                 &s.voice.engine, &s.voice.voice, &s.voice.variant, &s.voice.language, &s.voice.gender,
                                 &s.voice.name, &s.voice.frontEnd})
        if (!WriteText(fd, *t)) return false;
    return WriteValue(fd, static_cast<std::int64_t>(s.rate));
}

bool ReadSetup(int fd, Setup* s) {
    for (std::string* t : {&s->settings.engineDataPath, &s->settings.voicesFolder, &s->settings.mandarinDictionary,
                           &s->voice.engine, &s->voice.voice, &s->voice.variant, &s->voice.language, &s->voice.gender,
                           &s->voice.name, &s->voice.frontEnd})
        if (!ReadText(fd, t)) return false;
    std::int64_t rate = 0;
    if (!ReadValue(fd, &rate) || rate < -10 || rate > 10) return false;
    s->rate = static_cast<long>(rate);
    return true;
}

bool WriteTask(int fd, const Task& task) {
    if (!WriteText(fd, task.text) || !WriteValue(fd, static_cast<std::uint32_t>(task.pieceEnds.size()))) return false;
    for (const std::size_t end : task.pieceEnds)
        if (!WriteValue(fd, static_cast<std::uint64_t>(end))) return false;
    return true;
}

bool ReadTask(int fd, Task* task) {
    std::uint32_t pieces = 0;
    if (!ReadText(fd, &task->text) || !ReadValue(fd, &pieces) || pieces > task->text.size()) return false;
    task->pieceEnds.resize(pieces);
    for (auto& end : task->pieceEnds) {
        std::uint64_t value = 0;
        if (!ReadValue(fd, &value) || value > task->text.size()) return false;
        end = static_cast<std::size_t>(value);
    }
    return true;
}

bool WriteAudio(int fd, const std::int16_t* samples, std::size_t count) {
    for (std::size_t at = 0; at < count;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count - at, kMaxSamples));
        if (!WriteValue(fd, Reply::Kind::Audio) || !WriteValue(fd, n) || WriteFully(fd, samples + at, n * sizeof *samples) != 0)
            return false;
        at += n;
    }
    return true;
}

bool WriteBoundary(int fd, const TextBoundary& b) {
    return WriteValue(fd, Reply::Kind::Boundary) && WriteValue(fd, static_cast<std::uint8_t>(b.kind)) &&
           WriteValue(fd, static_cast<std::uint64_t>(b.begin)) && WriteValue(fd, static_cast<std::uint64_t>(b.length));
}

bool WriteEnd(int fd, HRESULT result) { return WriteValue(fd, Reply::Kind::End) && WriteValue(fd, result); }

bool ReadReply(int fd, Reply* r) {
    r->samples.clear();
    if (!ReadValue(fd, &r->kind)) return false;
    switch (r->kind) {
    case Reply::Kind::Audio: {
        std::uint32_t n = 0;
        if (!ReadValue(fd, &n) || n > kMaxSamples) return false;
        r->samples.resize(n);
        return ReadFully(fd, r->samples.data(), n * sizeof(std::int16_t));
    }
    case Reply::Kind::Boundary: {
        std::uint8_t kind = 0;
        std::uint64_t begin = 0, length = 0;
        if (!ReadValue(fd, &kind) || !ReadValue(fd, &begin) || !ReadValue(fd, &length)) return false;
        if (kind > static_cast<std::uint8_t>(TextBoundary::Kind::Sentence)) return false;
        r->boundary = {static_cast<TextBoundary::Kind>(kind), static_cast<std::size_t>(begin), static_cast<std::size_t>(length)};
        return true;
    }
    case Reply::Kind::End: return ReadValue(fd, &r->result);
    }
    return false;
}

}  // namespace lexavo::sp::workers
