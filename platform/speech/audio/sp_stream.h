// The platform's stream object: an audio file bound by path, in the format its name ends in
// (.wav, .flac, .ogg, .opus or .mp3; WAV for any other). The file takes the path's
// place only at Close, once complete; a stream released without Close leaves the path as it was.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/speech/audio/audio_sink.h"
#include "platform/speech/audio/files/audio_file_writer.h"
#include "platform/speech/audio/files/replacing_file.h"

namespace lexavo::sp {

HRESULT CreateSpStream(REFIID iid, void** ppv);

class SpStream final : public ISpStream, public IAudioSink, public IAudioFileOptions, public RefCounted<SpStream> {
public:
    // ISpStream
    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    LEXAVO_IMPLEMENT_REFCOUNT
    HRESULT GetFormat(GUID* formatId, WAVEFORMATEX** waveFormat) override;
    HRESULT BindToFile(const WCHAR* fileName, SPFILEMODE mode, const GUID* formatId,
                       const WAVEFORMATEX* waveFormat, ULONGLONG eventInterest) override;
    HRESULT Close() override;

    // IAudioFileOptions
    HRESULT SetEncoderQuality(double quality) override;
    HRESULT SetRenderEngines(unsigned engines) override;
    HRESULT SetCompanionFile(const WCHAR* fileName) override;
    HRESULT WriteCompanion(const void* data, std::size_t size) override;
    HRESULT SetFinishingStep(FinishingStep step, void* context) override;
    HRESULT Abandon() override;

    // IAudioSink
    AudioFormat SinkFormat() override;
    HRESULT BeginUtterance() override;
    HRESULT Write(const std::int16_t* samples, std::size_t count) override;
    HRESULT EndUtterance(bool cancelled) override;
    void Abort() override;
    unsigned RenderEngines() override;
    bool WantsRepeatableAudio() override { return true; }
    std::uint64_t MaxAudioBytes() override;

private:
    friend class RefCounted<SpStream>;
    ~SpStream() = default;  // an unclosed file is discarded with the writer

    std::mutex mutex_;
    std::unique_ptr<AudioFileWriter> writer_;  // by the bound name's extension; null until bound
    std::optional<std::string> companionName_;  // UTF-8, as given
    std::unique_ptr<ReplacingFile> companion_;  // opened at the binding
    FinishingStep finishingStep_ = nullptr;
    void* finishingContext_ = nullptr;
    AudioFormat format_;
    bool bound_ = false;
    double encoderQuality_ = -1;
    unsigned renderEngines_ = 0;  // 0: one per usable core
    std::atomic<bool> abandoned_{false};  // read without the lock: a write waiting on it sees it
};

}  // namespace lexavo::sp
