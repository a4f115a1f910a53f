/*
 * Hands copies of sample blocks from the caller to one worker thread, which passes them in order
 * to the encode callback, with every field guarded by mutex_. The worker waits on wake_ and
 * signals drained_ after each block; Queue and Drain both wait on drained_.
 */
#include "platform/speech/audio/files/encoder_thread.h"

#include <utility>

namespace lexavo::sp {

EncoderThread::EncoderThread(Encode encode) : encode_(std::move(encode)), thread_([this] { Run(); }) {}

EncoderThread::~EncoderThread() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        queue_.clear();
        queued_ = 0;
    }
    wake_.notify_all();
    thread_.join();
}

HRESULT EncoderThread::Queue(const std::int16_t* samples, std::size_t count) {
    std::unique_lock lock(mutex_);
    // A block bigger than the cap still goes in once the queue is empty, so no call waits forever.
    drained_.wait(lock, [&] { return queued_ + count <= kMaxQueuedSamples || queue_.empty() || FAILED(result_); });
    if (FAILED(result_)) return result_;
    queue_.emplace_back(samples, samples + count);
    queued_ += count;
    lock.unlock();
    wake_.notify_one();
    return S_OK;
}

HRESULT EncoderThread::Drain() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return (queue_.empty() && !busy_) || FAILED(result_); });
    return result_;
}

// Takes blocks in order until the thread ends; after a failure the rest is dropped unread.
void EncoderThread::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !queue_.empty() || ending_; });
        if (queue_.empty()) return;
        std::vector<std::int16_t> block = std::move(queue_.front());
        queue_.pop_front();
        queued_ -= block.size();
        // busy_ covers the unlocked encode, so Drain cannot return between the pop and the result.
        busy_ = SUCCEEDED(result_);
        if (busy_) {
            lock.unlock();
            const HRESULT hr = encode_(block.data(), block.size());
            lock.lock();
            busy_ = false;
            if (SUCCEEDED(result_)) result_ = hr;
        }
        drained_.notify_all();
    }
}

}  // namespace lexavo::sp
