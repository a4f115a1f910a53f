// Watches a voice while a call of lexavo-say waits for it: stops it once a stop signal came,
// and keeps one progress line on a terminal up to date.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/speech/core/sapi.h"

namespace lexavo::say {

struct ProgressLine {
    bool shown = false;          // drawn at all: standard error is a terminal and not -q
    std::string label;           // before the figures: "[2/5] notes.txt"
    std::size_t textUnits = 0;   // the text's length in UTF-16 units, as the voice places words
    double bytesPerSecond = 0;   // of the audio made
};

// "42%  123.4 s of audio  310x real time": what the line shows, from the voice's status.
std::string ProgressFigures(const sp::SPVOICESTATUS& status, const ProgressLine& line, double elapsedSeconds);

class RenderWatch {
public:
    RenderWatch(sp::ISpVoice* voice, ProgressLine line, std::FILE* terminal = stderr);
    ~RenderWatch();  // stops the thread and erases the line
    RenderWatch(const RenderWatch&) = delete;
    RenderWatch& operator=(const RenderWatch&) = delete;

private:
    void Run();

    sp::ISpVoice* voice_;
    ProgressLine line_;
    std::FILE* terminal_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<bool> done_{false};
    int wake_[2] = {-1, -1};
    bool drawn_ = false;
    std::thread thread_;  // last: starts once the members it reads exist
};

}  // namespace lexavo::say
