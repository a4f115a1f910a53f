/*
 * Implements the file stream in two phases, separated by bound_. Before BindToFile, options are
 * stored under mutex_. BindToFile converts the name, makes a writer chosen by it, opens any
 * companion file, and marks the stream bound. After that, Write and EndUtterance pass samples to
 * the writer, and Close has the writer finish the audio and companion files together. State is
 * read and changed under mutex_, except abandoned_, which is atomic so that Abandon can set it
 * from any thread without waiting for a write.
 */
#include "platform/speech/audio/sp_stream.h"

#include <new>

#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"

namespace lexavo::sp {

// Has the ClassFactory signature, so it can be registered for CLSID_SpStream with
// RegisterClassFactory.
HRESULT CreateSpStream(REFIID iid, void** ppv) { return CreateObject<SpStream>(iid, ppv); }

HRESULT SpStream::QueryInterface(REFIID iid, void** ppv) {
    // Each interface handed out here gets an AddRef for the caller. Any other id, or a null ppv,
    // goes to QueryAudioOutput.
    if (ppv && iid == IID_ISpStream) {
        *ppv = static_cast<ISpStream*>(this);
        AddRef();
        return S_OK;
    }
    if (ppv && iid == IID_IAudioFileOptions) {
        *ppv = static_cast<IAudioFileOptions*>(this);
        AddRef();
        return S_OK;
    }
    return QueryAudioOutput(this, iid, ppv);
}

HRESULT SpStream::SetEncoderQuality(double quality) {
    // Only the upper bound is checked. A negative value is kept and asks for the encoder's own
    // quality.
    if (quality > 1) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (bound_) return SPERR_ALREADY_INITIALIZED;  // the file's encoder is made at the binding
    // Read only by BindToFile, when it makes the writer.
    encoderQuality_ = quality;
    return S_OK;
}

HRESULT SpStream::SetRenderEngines(unsigned engines) {
    std::lock_guard lock(mutex_);
    // Unlike the file options, this may change after binding, since RenderEngines reads it on each
    // call.
    renderEngines_ = engines;
    return S_OK;
}

HRESULT SpStream::SetCompanionFile(const WCHAR* fileName) {
    if (!fileName) return E_POINTER;
    // The name is converted before the lock is taken. A second call before binding replaces the
    // first name.
    const auto path = Utf16ToUtf8Exact(std::u16string_view(fileName, WideLength(fileName)));
    if (!path) return ToHresult(Status::InvalidName);
    std::lock_guard lock(mutex_);
    if (bound_) return SPERR_ALREADY_INITIALIZED;
    companionName_ = *path;
    return S_OK;
}

HRESULT SpStream::WriteCompanion(const void* data, std::size_t size) {
    // A null pointer is allowed only with size 0, which is an empty append.
    if (!data && size) return E_POINTER;
    std::lock_guard lock(mutex_);
    // companion_ exists only after a binding that named a companion, and Close resets it, so this
    // fails before binding and after Close.
    if (!companion_ || !companion_->IsOpen()) return SPERR_UNINITIALIZED;
    return companion_->Append(data, size);
}

HRESULT SpStream::SetFinishingStep(FinishingStep step, void* context) {
    std::lock_guard lock(mutex_);
    // There is no check on binding: Close reads these when it runs, so they may be set or replaced
    // up to then. A null step means none.
    finishingStep_ = step;
    finishingContext_ = context;
    return S_OK;
}

std::uint64_t SpStream::MaxAudioBytes() {
    std::lock_guard lock(mutex_);
    // An unbound stream has no writer and so no limit.
    return writer_ ? writer_->MaxAudioBytes() : UINT64_MAX;
}

unsigned SpStream::RenderEngines() {
    std::lock_guard lock(mutex_);
    // 0 picks UsableCores(): for example, 8 engines if it reports 8.
    return renderEngines_ > 0 ? renderEngines_ : UsableCores();
}

HRESULT SpStream::GetFormat(GUID* formatId, WAVEFORMATEX** waveFormat) {
    if (!formatId || !waveFormat) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!bound_) return SPERR_UNINITIALIZED;
    *formatId = SPDFID_WaveFormatEx;
    *waveFormat = NewWaveFormat(format_);
    return *waveFormat ? S_OK : E_OUTOFMEMORY;
}

HRESULT SpStream::BindToFile(const WCHAR* fileName, SPFILEMODE mode, const GUID* formatId,
                             const WAVEFORMATEX* waveFormat, ULONGLONG) {
    if (!fileName || !formatId || !waveFormat) return E_POINTER;
    // Only the creating modes are accepted. Whether the mode is SPFM_CREATE_ALWAYS is passed on as
    // a flag to both the writer's Create and the companion's Open.
    if (mode != SPFM_CREATE_ALWAYS && mode != SPFM_CREATE) return E_INVALIDARG;
    AudioFormat format;
    // The format is checked before anything is created, so a bad format leaves no file behind.
    if (const HRESULT hr = AudioFormatFromWave(formatId, waveFormat, &format); FAILED(hr)) return hr;
    // Exactly the name given: one that does not convert is refused, never written as another.
    const auto path = Utf16ToUtf8Exact(std::u16string_view(fileName, WideLength(fileName)));
    if (!path) return ToHresult(Status::InvalidName);
    std::lock_guard lock(mutex_);
    // bound_ is tested under the lock, so two concurrent binds cannot both succeed.
    if (bound_) return SPERR_ALREADY_INITIALIZED;
    // One name for both (through a link, say) would keep only one of them.
    if (companionName_ && ReplacingFile::SameTarget(*path, *companionName_)) return ToHresult(Status::SameFileTwice);
    // No member is assigned until every step has succeeded, so a failed bind leaves the stream
    // unbound and the bind can be tried again.
    auto writer = NewAudioFileWriter(*path, encoderQuality_);
    HRESULT hr = writer->Create(*path, mode == SPFM_CREATE_ALWAYS, format);
    if (FAILED(hr)) return hr;
    if (companionName_) {
        auto companion = std::make_unique<ReplacingFile>();
        hr = companion->Open(*companionName_, mode == SPFM_CREATE_ALWAYS);
        if (FAILED(hr)) return hr;  // the writer, gone with this call, leaves nothing behind
        companion_ = std::move(companion);
    }
    writer_ = std::move(writer);
    format_ = format;
    bound_ = true;
    return S_OK;
}

HRESULT SpStream::Abandon() {
    // A lone atomic store with no lock, so it returns at once even while a Write holds the mutex.
    abandoned_ = true;
    return S_OK;
}

HRESULT SpStream::Close() {
    std::lock_guard lock(mutex_);
    if (!bound_) return SPERR_UNINITIALIZED;
    if (abandoned_) return E_ABORT;  // dropped at the release, as an unclosed file is
    FinishedFileStep step;
    // The lambda captures this, so it reads finishingStep_ and finishingContext_ when Finish calls
    // it, while Close still holds the lock.
    if (finishingStep_)
        step = [this](const std::string& temporaryPath) { return finishingStep_(temporaryPath.c_str(), finishingContext_); };
    // The companion is handed to Finish so that both files take their places together. It is
    // released whatever Finish returns.
    const HRESULT hr = writer_->Finish(companion_.get(), step);
    companion_.reset();
    return hr;
}

AudioFormat SpStream::SinkFormat() {
    std::lock_guard lock(mutex_);
    return format_;
}

HRESULT SpStream::BeginUtterance() {
    std::lock_guard lock(mutex_);
    // A writer that exists but is no longer open fails the utterance at its start.
    return writer_ && writer_->IsOpen() ? S_OK : SPERR_UNINITIALIZED;
}

HRESULT SpStream::Write(const std::int16_t* samples, std::size_t count) {
    // Checked before the lock, so once the stream is abandoned, writes fail without waiting for
    // the mutex and never reach the writer.
    if (abandoned_) return E_ABORT;
    std::lock_guard lock(mutex_);
    return writer_ ? writer_->Write(samples, count) : SPERR_UNINITIALIZED;
}

// What was written reaches the file now, so that a full disk fails the Speak that wrote it.
HRESULT SpStream::EndUtterance(bool) {
    std::lock_guard lock(mutex_);
    return writer_ ? writer_->Flush() : SPERR_UNINITIALIZED;
}

// Nothing to drop: this sink holds no samples of its own, since Write hands them straight to the
// writer.
void SpStream::Abort() {}

}  // namespace lexavo::sp
