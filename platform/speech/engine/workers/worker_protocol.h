// What a render worker and its parent say to each other over two pipes. The parent sends one
// Setup, then tasks; the worker answers each task with its audio and boundaries, in the order
// of the audio, and an end with the task's result. Numbers are in the machine's own order:
// both ends are the same build on the same machine.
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

// Each returns false when the other end has gone or sent something malformed.
bool WriteSetup(int fd, const Setup& setup);
bool ReadSetup(int fd, Setup* setup);
bool WriteTask(int fd, const Task& task);
bool ReadTask(int fd, Task* task);  // false at the end of the tasks too
bool WriteAudio(int fd, const std::int16_t* samples, std::size_t count);
bool WriteBoundary(int fd, const TextBoundary& boundary);
bool WriteEnd(int fd, HRESULT result);
bool ReadReply(int fd, Reply* reply);

}  // namespace lexavo::sp::workers
