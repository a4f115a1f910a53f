// Watches a speaker while a call of lexavo-say waits for it: stops it once a stop signal came,
// and, told of its progress, keeps one progress line on a terminal up to date.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tts/speaker.h"

namespace lexavo::say {

struct ProgressLine {
    bool shown = false;  // drawn at all: standard error is a terminal and not -q
    std::string label;   // before the figures: "[2/5] notes.txt"
};

// "42%  123.4 s of audio  310x real time": what the line shows.
std::string ProgressFigures(const tts::SpeakProgress& progress, double elapsedSeconds);

class RenderWatch final : public tts::SpeakerListener {
public:
    RenderWatch(tts::Speaker& speaker, ProgressLine line, std::FILE* terminal = stderr);
    ~RenderWatch();  // stops the thread and erases the line
    RenderWatch(const RenderWatch&) = delete;
    RenderWatch& operator=(const RenderWatch&) = delete;

    void OnProgress(const tts::SpeakProgress& progress) override;

private:
    void Run();

    tts::Speaker& speaker_;
    ProgressLine line_;
    std::FILE* terminal_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<bool> done_{false};
    int wake_[2] = {-1, -1};
    bool drawn_ = false;  // by OnProgress, read once the speaker is done with it
    std::thread thread_;  // last: starts once the members it reads exist
};

}  // namespace lexavo::say
