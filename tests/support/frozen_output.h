// An audio output that takes nothing, as a frozen sound server does: Write waits until the
// output is aborted (a stop), WriteAvailable takes nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/speech/audio/audio_sink.h"
#include "platform/speech/core/sapi.h"

namespace lexavo::test {

// Write parks its caller until Abort sets aborted_, and BeginUtterance clears both flags so the
// next utterance freezes again. A test calls WaitUntilWriteWaits to learn that a writer is parked
// before it stops the voice.
class FrozenOutput final : public sp::ISpStreamFormat, public sp::IAudioSink, public sp::RefCounted<FrozenOutput> {
public:
    using ULONG = sp::ULONG;  // for the reference-counting macro
    explicit FrozenOutput(sp::AudioFormat format) : format_(format) {}
    sp::HRESULT QueryInterface(sp::REFIID iid, void** ppv) override { return sp::QueryAudioOutput(this, iid, ppv); }
    LEXAVO_IMPLEMENT_REFCOUNT
    sp::HRESULT GetFormat(sp::GUID* id, sp::WAVEFORMATEX** wfx) override {
        *id = sp::SPDFID_WaveFormatEx;
        *wfx = sp::NewWaveFormat(SinkFormat());
        return sp::S_OK;
    }
    sp::AudioFormat SinkFormat() override { return format_; }
    sp::HRESULT BeginUtterance() override {
        std::lock_guard lock(mutex_);
        aborted_ = waiting_ = false;
        return sp::S_OK;
    }
    // Sets waiting_ and wakes WaitUntilWriteWaits, then sleeps on the same condition variable
    // until Abort; it returns S_FALSE rather than S_OK once released.
    sp::HRESULT Write(const std::int16_t*, std::size_t) override {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return aborted_; });
        return sp::S_FALSE;
    }
    // Reports zero samples taken on every call, so a caller polling for room never makes progress.
    sp::HRESULT WriteAvailable(const std::int16_t*, std::size_t, std::size_t* taken) override {
        *taken = 0;
        return sp::S_OK;
    }
    sp::HRESULT EndUtterance(bool) override { return sp::S_OK; }
    void Abort() override {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        changed_.notify_all();
    }
    // True once a Write has parked since the last BeginUtterance; false after 30 seconds without
    // one.
    bool WaitUntilWriteWaits() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_; });
    }

private:
    friend class sp::RefCounted<FrozenOutput>;
    ~FrozenOutput() = default;
    const sp::AudioFormat format_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false, aborted_ = false;
};

}  // namespace lexavo::test
