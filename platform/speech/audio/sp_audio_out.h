// The default audio output: a PulseAudio playback stream, connected in the background as soon
// as the output exists so that the first utterance does not wait for the server.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/speech/audio/audio_sink.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace lexavo::sp {

class PulseConnection;
struct PulseConnectionDeleter {
    void operator()(PulseConnection* connection) const;
};
// A connection to the sound server opened before the audio's format is known, so that it is
// made while the engine starts (which tells the format), and handed to the output made then.
using SoundServerConnection = std::unique_ptr<PulseConnection, PulseConnectionDeleter>;
SoundServerConnection ConnectToSoundServer();

class SpAudioOut final : public ISpStreamFormat, public IAudioSink, public RefCounted<SpAudioOut> {
public:
    enum class Connect { Now, AtFirstUse };
    // With `early`, the connection begun before; else one of its own, begun now or when the
    // output is first used (a program that only writes files never reaches the server). The
    // playback stream is opened as soon as the server answers.
    explicit SpAudioOut(const AudioFormat& format, SoundServerConnection early = nullptr, Connect when = Connect::Now);

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    LEXAVO_IMPLEMENT_REFCOUNT
    HRESULT GetFormat(GUID* formatId, WAVEFORMATEX** waveFormat) override;

    AudioFormat SinkFormat() override { return format_; }
    HRESULT BeginUtterance() override;
    HRESULT Write(const std::int16_t* samples, std::size_t count) override;
    HRESULT WriteAvailable(const std::int16_t* samples, std::size_t count, std::size_t* taken) override;
    HRESULT EndUtterance(bool cancelled) override;
    void Abort() override;

private:
    friend class RefCounted<SpAudioOut>;
    ~SpAudioOut();

    PulseConnection& Connection();  // made at the first call, once

    const AudioFormat format_;
    std::once_flag connecting_;
    std::atomic<bool> connected_{false};
    SoundServerConnection connection_;
};

}  // namespace lexavo::sp
