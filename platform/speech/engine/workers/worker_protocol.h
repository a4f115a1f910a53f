// What a render worker and its parent say to each other over two pipes. The parent sends one
// Setup, then tasks; the worker answers each task with its audio and boundaries, in the order
// of the audio, and an end with the task's result. Numbers are in the machine's own order:
// both ends are the same build on the same machine.
//
// Records are gathered and sent in large writes, and read in large reads: a part's audio comes
// in many small pieces with a boundary between words, and a system call (and a wake-up of the
// other side) for each would cost more than the copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/speech/core/settings.h"
#include "platform/speech/engine/engine.h"

namespace lexavo::sp::workers {

struct Setup {
    PlatformSettings settings;
    VoiceAttributes voice;
    long rate = 0;
};

struct Task {
    std::string text;
    std::vector<std::size_t> pieceEnds;  // where the whole text's cut ended its pieces
};

// One record of a worker's answer.
struct Reply {
    enum class Kind : std::uint8_t { Audio = 'A', Boundary = 'B', End = 'E' };
    Kind kind = Kind::End;
    std::vector<std::int16_t> samples;  // Audio
    TextBoundary boundary;              // Boundary: bytes of the task's text
    HRESULT result = S_OK;              // End
};

// Each returns false once the other end has gone. The setup, a task and an end are sent at
// once; audio and boundaries wait for a full batch or the end that follows them.
class Sender {
public:
    explicit Sender(int fd) : fd_(fd) {}
    bool SendSetup(const Setup& setup);
    bool SendTask(const Task& task);
    bool SendAudio(const std::int16_t* samples, std::size_t count);
    bool SendBoundary(const TextBoundary& boundary);
    bool SendEnd(HRESULT result);
    bool Flush();

private:
    template <class T>
    void Put(T value) {
        PutBytes(&value, sizeof value);
    }
    void PutBytes(const void* data, std::size_t size);
    void PutText(const std::string& text);

    int fd_;
    std::string batch_;
    bool failed_ = false;
};

// Each returns false at the end of what was sent, or at anything malformed.
class Receiver {
public:
    explicit Receiver(int fd) : fd_(fd) {}
    bool ReadSetup(Setup* setup);
    bool ReadTask(Task* task);
    bool ReadReply(Reply* reply);

private:
    template <class T>
    bool Take(T* value) {
        return TakeBytes(value, sizeof *value);
    }
    bool TakeBytes(void* data, std::size_t size);
    bool TakeText(std::string* text);

    int fd_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;  // the next unread byte of buffer_
};

}  // namespace lexavo::sp::workers
