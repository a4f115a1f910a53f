// Runs an encoder on a thread of its own, beside the engine that makes the audio. Blocks of
// samples are encoded in the order they came; the writer waits only while the encoder is a
// minute behind, so memory stays flat. The encoder's first failure sticks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/speech/core/status.h"

namespace lexavo::sp {

class EncoderThread {
public:
    using Encode = std::function<HRESULT(const std::int16_t* samples, std::size_t count)>;
    // A minute of audio at 22,050 Hz (2.6 MB): more than the engine makes of one piece of text,
    // so that the engine renders the next piece while the encoder takes this one.
    static constexpr std::size_t kMaxQueuedSamples = 22050 * 60;

    explicit EncoderThread(Encode encode);
    // Drops what is still queued and joins the thread.
    ~EncoderThread();
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // Queues a copy of the samples; the encoder's failure so far, if any.
    HRESULT Queue(const std::int16_t* samples, std::size_t count);
    // Waits until everything queued is encoded; the encoder's outcome.
    HRESULT Drain();

private:
    void Run();

    Encode encode_;
    std::mutex mutex_;
    std::condition_variable wake_, drained_;
    std::deque<std::vector<std::int16_t>> queue_;
    std::size_t queued_ = 0;  // samples in queue_
    bool ending_ = false, busy_ = false;
    HRESULT result_ = S_OK;
    std::thread thread_;  // last: it starts once the members it uses are made
};

}  // namespace lexavo::sp
