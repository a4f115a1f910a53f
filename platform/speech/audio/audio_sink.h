// What a voice renders into: the default audio output or a file stream. Internal to the
// platform; reached from an output object through QueryInterface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/speech/audio/audio_format.h"
#include "platform/speech/core/sapi.h"

namespace lexavo::sp {

inline constexpr IID IID_IAudioSink{0x6C1E0A5B, 0x3F1D, 0x4E8B, {0x9A, 0x51, 0x4C, 0x65, 0x78, 0x61, 0x76, 0x6F}};

// Calls come from the voice's worker thread, except Abort, which may come from any thread.
struct IAudioSink : IUnknown {
    virtual AudioFormat SinkFormat() = 0;
    // Readies the sink for an utterance; clears an earlier Abort.
    virtual HRESULT BeginUtterance() = 0;
    // Blocks while the sink cannot take more; S_FALSE once aborted.
    virtual HRESULT Write(const std::int16_t* samples, std::size_t count) = 0;
    // Takes what it can without waiting, perhaps nothing, and says how many samples in
    // `taken`; S_FALSE once aborted. A sink that never waits takes everything.
    virtual HRESULT WriteAvailable(const std::int16_t* samples, std::size_t count, std::size_t* taken) {
        *taken = count;
        return Write(samples, count);
    }
    // Plays out (or stores) what was written; skips playing out when `cancelled`.
    virtual HRESULT EndUtterance(bool cancelled) = 0;
    // Drops what is buffered and wakes a blocked Write; returns once the output is silent.
    virtual void Abort() = 0;
    // How many engines may render a long text into this sink at once: one for a sink that is
    // played as it is written; a file takes what its options say.
    virtual unsigned RenderEngines() { return 1; }
    // Whether the same text must give the same audio every time (a file): rendered by engines
    // that start each part from the same state (see engine_pool.h).
    virtual bool WantsRepeatableAudio() { return false; }
    // The most audio the sink can hold, in bytes (a wave file's 4 GiB); past it a write fails.
    virtual std::uint64_t MaxAudioBytes() { return UINT64_MAX; }

protected:
    ~IAudioSink() = default;
};

// A sink made for one render and kept on its stack: not counted, with no other interface and
// nothing to ready or finish. A sink of this kind supplies its format and its writes.
class ScopedAudioSink : public IAudioSink {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT BeginUtterance() override { return S_OK; }
    HRESULT EndUtterance(bool) override { return S_OK; }
    void Abort() override {}

protected:
    ~ScopedAudioSink() = default;
};

// QueryInterface of an output object that is both a stream format and an audio sink:
// IUnknown and ISpStreamFormat give the first, IAudioSink the second, anything else nothing.
template <class Output>
HRESULT QueryAudioOutput(Output* output, REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISpStreamFormat) {
        *ppv = static_cast<ISpStreamFormat*>(output);
    } else if (iid == IID_IAudioSink) {
        *ppv = static_cast<IAudioSink*>(output);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    output->AddRef();
    return S_OK;
}

}  // namespace lexavo::sp
