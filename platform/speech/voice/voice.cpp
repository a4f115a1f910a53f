#include "platform/speech/voice/voice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <optional>

#include "platform/speech/text/markup.h"
#include "platform/speech/audio/sp_audio_out.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/engine/workers/engine_pool.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"
#include "platform/speech/voice/utterance_events.h"
#include "platform/speech/voice/voice_tokens.h"

namespace lexavo::sp {

struct SpVoice::Request {
    SpeakJob job;
    TtsEngine* engine = nullptr;  // the voice's engine when queued; lives as long as the voice
    ComPtr<ISpStreamFormat> output;  // the voice's mutex; reset by its renderer before `done`
    ULONG stream = 0;
    std::atomic<bool> cancel{false};
    bool done = false;  // guarded by the voice's mutex
    HRESULT result = S_OK;
    // A request rendered beside the queue: the thread that renders it (a purge from that
    // thread cannot wait for it).
    std::optional<std::thread::id> renderer;
    Progress progress;  // the voice's mutex
};

namespace {

// Passes everything on to the output and counts the samples it took, for the offset of the
// utterance's end.
class CountingSink final : public ScopedAudioSink {
public:
    explicit CountingSink(IAudioSink& sink) : sink_(sink) {}
    AudioFormat SinkFormat() override { return sink_.SinkFormat(); }
    HRESULT BeginUtterance() override { return sink_.BeginUtterance(); }
    HRESULT Write(const std::int16_t* samples, std::size_t count) override {
        const HRESULT hr = sink_.Write(samples, count);
        if (hr == S_OK) samples_ += count;
        return hr;
    }
    HRESULT WriteAvailable(const std::int16_t* samples, std::size_t count, std::size_t* taken) override {
        const HRESULT hr = sink_.WriteAvailable(samples, count, taken);
        if (hr == S_OK) samples_ += *taken;
        return hr;
    }
    HRESULT EndUtterance(bool cancelled) override { return sink_.EndUtterance(cancelled); }
    void Abort() override { sink_.Abort(); }
    unsigned RenderEngines() override { return sink_.RenderEngines(); }
    bool WantsRepeatableAudio() override { return sink_.WantsRepeatableAudio(); }
    std::uint64_t MaxAudioBytes() override { return sink_.MaxAudioBytes(); }
    std::uint64_t Samples() const { return samples_; }

private:
    IAudioSink& sink_;
    std::uint64_t samples_ = 0;
};

}  // namespace

struct SpVoice::NotifySlot {
    SPNOTIFYCALLBACK* callback;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<ThreadPoster> poster;
    std::atomic<bool> active{true};
};

namespace {

std::mutex g_failureMutex;
std::string g_creationFailure;

void NoteCreationFailure(std::string reason) {
    std::lock_guard lock(g_failureMutex);
    g_creationFailure = std::move(reason);
}

}  // namespace

std::string VoiceCreationFailure() {
    std::lock_guard lock(g_failureMutex);
    return g_creationFailure;
}

HRESULT CreateSpVoice(std::unique_ptr<TtsEngine> engine, REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!engine) engine = CreateEngine("");
    if (const HRESULT hr = engine->Status(); FAILED(hr)) {
        NoteCreationFailure(engine->Reason());
        return hr;
    }
    NoteCreationFailure({});
    auto* voice = new (std::nothrow) SpVoice(std::move(engine));
    if (!voice) return E_OUTOFMEMORY;
    HRESULT hr = voice->Init();
    if (SUCCEEDED(hr)) hr = voice->QueryInterface(iid, ppv);
    voice->Release();
    return hr;
}

HRESULT CreateSpVoice(REFIID iid, void** ppv) { return CreateSpVoice(nullptr, iid, ppv); }

namespace {

// Engines by the name a voice token gives; no name means the default engine.
std::string EngineKey(const std::string& name) { return name.empty() ? std::string(kDefaultEngine) : name; }

// The voice the token store lists first, with its token; the default engine's own default
// voice when the store is empty.
VoiceAttributes DefaultVoice(ComPtr<ISpObjectToken>* token) {
    auto tokens = LoadVoiceTokens(CurrentPlatformSettings().voicesFolder);
    if (tokens.empty()) return {};
    VoiceAttributes attributes = tokens.front().Attributes();
    CreateVoiceToken(std::move(tokens.front()), token->Put());
    return attributes;
}

}  // namespace

SpVoice::SpVoice(std::unique_ptr<TtsEngine> engine) {
    engine_ = engine.get();
    engines_.emplace(EngineKey(""), std::move(engine));
}

TtsEngine* SpVoice::EngineFor(const VoiceAttributes& voice) {
    std::lock_guard lock(enginesMutex_);
    auto& engine = engines_[EngineKey(voice.engine)];
    if (!engine) engine = CreateEngine(EngineKey(voice.engine));
    return engine.get();
}

HRESULT SpVoice::Init() {
    // The sound server answers while the engine starts.
    const bool connectNow = CurrentPlatformSettings().soundServerAtStart;
    SoundServerConnection connection = connectNow ? ConnectToSoundServer() : nullptr;
    // The first voice in the token store, spoken by its own engine; when that engine cannot
    // speak, the default engine's own voice.
    ComPtr<ISpObjectToken> token;
    VoiceAttributes voice = DefaultVoice(&token);
    if (TtsEngine* engine = EngineFor(voice); SUCCEEDED(engine->Status())) {
        engine_ = engine;
        voice_ = std::move(voice);
        token_ = std::move(token);
    }
    // The pronunciation lists are read at start, like the voices: a fault in them is told now.
    CurrentPronunciations(true);
    auto* out = new (std::nothrow)
        SpAudioOut(engine_->NativeFormat(), std::move(connection), connectNow ? SpAudioOut::Connect::Now : SpAudioOut::Connect::AtFirstUse);
    if (!out) return E_OUTOFMEMORY;
    output_ = ComPtr<ISpStreamFormat>::Adopt(out);
    ownOutput_ = output_;
    worker_ = std::thread([this] { WorkerLoop(); });
    return S_OK;
}

SpVoice::~SpVoice() {
    {
        std::lock_guard lock(mutex_);
        if (notify_) notify_->active = false;
        notify_.reset();
    }
    Purge();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

HRESULT SpVoice::QueryInterface(REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISpVoice || iid == IID_ISpEventSource || iid == IID_ISpNotifySource) {
        *ppv = static_cast<ISpVoice*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT SpVoice::SetNotifyCallbackFunction(SPNOTIFYCALLBACK* callback, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(mutex_);
    if (notify_) notify_->active = false;
    notify_.reset();
    if (!callback) return S_OK;
    auto slot = std::make_shared<NotifySlot>();
    slot->callback = callback;
    slot->wParam = wParam;
    slot->lParam = lParam;
    slot->poster = CurrentThreadPoster();
    notify_ = std::move(slot);
    return S_OK;
}

HRESULT SpVoice::SetInterest(ULONGLONG eventInterest, ULONGLONG queuedInterest) {
    const auto checked = [](ULONGLONG mask) { return mask == 0 || (mask & SPFEI_FLAGCHECK) == SPFEI_FLAGCHECK; };
    if (!checked(eventInterest) || !checked(queuedInterest)) return E_INVALIDARG;
    if ((queuedInterest & ~eventInterest) != 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    eventInterest_ = eventInterest;
    queuedInterest_ = queuedInterest;
    return S_OK;
}

HRESULT SpVoice::GetEvents(ULONG count, SPEVENT* events, ULONG* fetched) {
    if (!events) return E_POINTER;
    std::lock_guard lock(mutex_);
    ULONG n = 0;
    while (n < count && !events_.empty()) {
        events[n++] = events_.front();
        events_.pop_front();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

void SpVoice::QueueEvent(Request& request, std::uint16_t id, ULONGLONG audioOffset, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<NotifySlot> slot;
    {
        std::lock_guard lock(mutex_);
        const ULONGLONG bit = 1ull << id;
        if (queuedInterest_ & bit)
            events_.push_back(SPEVENT{id, SPET_LPARAM_IS_UNDEFINED, request.stream, audioOffset, wParam, lParam});
        Progress& p = request.progress;
        if (id == SPEI_WORD_BOUNDARY) {
            p.wordPos = static_cast<ULONG>(lParam);
            p.wordLen = static_cast<ULONG>(wParam);
            p.wordAudioOffset = audioOffset;
        } else if (id == SPEI_SENTENCE_BOUNDARY) {
            p.sentencePos = static_cast<ULONG>(lParam);
            p.sentenceLen = static_cast<ULONG>(wParam);
        }
        if (eventInterest_ & bit) slot = notify_;
    }
    if (slot && slot->poster)
        slot->poster->Post([slot] {
            if (slot->active) slot->callback(slot->wParam, slot->lParam);
        });
}

HRESULT SpVoice::SetOutput(IUnknown* output, BOOL) {
    const AudioFormat engineFormat = CurrentEngine()->NativeFormat();
    ComPtr<ISpStreamFormat> format;
    if (!output) {
        auto* out = new (std::nothrow) SpAudioOut(engineFormat);
        if (!out) return E_OUTOFMEMORY;
        format = ComPtr<ISpStreamFormat>::Adopt(out);
    } else {
        if (FAILED(output->QueryInterface(IID_ISpStreamFormat, reinterpret_cast<void**>(format.Put())))) return E_INVALIDARG;
        ComPtr<IAudioSink> sink = format.As<IAudioSink>(IID_IAudioSink);
        if (!sink) return E_INVALIDARG;
        // Audio is written in the engine's format; other formats are not converted.
        if (!(sink->SinkFormat() == engineFormat)) return SPERR_UNSUPPORTED_FORMAT;
    }
    std::lock_guard lock(mutex_);
    if (!output) ownOutput_ = format;
    output_ = std::move(format);
    return S_OK;
}

TtsEngine* SpVoice::CurrentEngine() {
    std::lock_guard lock(mutex_);
    return engine_;
}

HRESULT SpVoice::GetOutputStream(ISpStreamFormat** stream) {
    if (!stream) return E_POINTER;
    std::lock_guard lock(mutex_);
    *stream = ComPtr<ISpStreamFormat>(output_).Detach();
    return *stream ? S_OK : SPERR_UNINITIALIZED;
}

HRESULT SpVoice::SetVoice(ISpObjectToken* token) {
    VoiceAttributes attributes;
    ComPtr<ISpObjectToken> held;
    if (token) {
        ComPtr<IVoiceTokenData> data;
        if (FAILED(token->QueryInterface(IID_IVoiceTokenData, reinterpret_cast<void**>(data.Put())))) return E_INVALIDARG;
        attributes = data->Data().Attributes();
        held = ComPtr<ISpObjectToken>::Share(token);
    } else {
        attributes = DefaultVoice(&held);
    }
    // The token chooses the engine; the voice's own output follows that engine's format.
    TtsEngine* engine = EngineFor(attributes);
    if (const HRESULT hr = engine->CheckVoice(attributes); FAILED(hr)) return hr;
    bool newFormat;
    {
        std::lock_guard lock(mutex_);
        newFormat = !(engine_->NativeFormat() == engine->NativeFormat());
        // A caller's output in the old format; the voice's own one, even handed back by a
        // caller (after a file was written), is replaced by one in the new format.
        if (newFormat && output_.Get() != ownOutput_.Get()) return SPERR_UNSUPPORTED_FORMAT;
    }
    ComPtr<ISpStreamFormat> output;
    if (newFormat) {
        auto* out = new (std::nothrow) SpAudioOut(engine->NativeFormat());
        if (!out) return E_OUTOFMEMORY;
        output = ComPtr<ISpStreamFormat>::Adopt(out);
    }
    std::lock_guard lock(mutex_);
    if (output) {
        output_ = std::move(output);
        ownOutput_ = output_;
    }
    engine_ = engine;
    voice_ = std::move(attributes);
    token_ = std::move(held);
    return S_OK;
}

HRESULT SpVoice::GetVoice(ISpObjectToken** token) {
    if (!token) return E_POINTER;
    std::lock_guard lock(mutex_);
    *token = ComPtr<ISpObjectToken>(token_).Detach();
    return *token ? S_OK : SPERR_NOT_FOUND;
}

HRESULT SpVoice::SetRate(LONG rate) {
    if (rate < -10 || rate > 10) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    rate_ = rate;
    return S_OK;
}

HRESULT SpVoice::GetRate(LONG* rate) {
    if (!rate) return E_POINTER;
    std::lock_guard lock(mutex_);
    *rate = rate_;
    return S_OK;
}

HRESULT SpVoice::TextForRequest(const WCHAR* text, DWORD flags, std::string* utf8) {
    if (flags & SPF_IS_FILENAME) {
        const auto path = Utf16ToUtf8Exact(std::u16string_view(text, WideLength(text)));
        if (!path) return ToHresult(Status::InvalidName);  // never another file's name
        if (const HRESULT hr = ReadTextFile(*path, utf8); FAILED(hr)) return hr;
    } else {
        *utf8 = Utf16ToUtf8(std::u16string_view(text, WideLength(text)));
    }
    if (flags & SPF_IS_XML) {
        TtsEngine* engine = CurrentEngine();
        return ValidateMarkup(*utf8, [engine](std::string_view name) { return engine->KnowsMarkupVoice(name); });
    }
    return S_OK;
}

HRESULT SpVoice::Speak(const WCHAR* text, DWORD flags, ULONG* streamNumber) {
    if (streamNumber) *streamNumber = 0;
    if ((flags & ~SPF_VALID_FLAGS) != 0) return SPERR_INVALID_FLAGS;
    if ((flags & SPF_IS_XML) && (flags & SPF_IS_NOT_XML)) return SPERR_INVALID_FLAGS;
    if (flags & SPF_PURGEBEFORESPEAK) Purge();
    if (!text) return (flags & SPF_PURGEBEFORESPEAK) ? S_OK : E_POINTER;

    auto request = std::make_shared<Request>();
    if (const HRESULT hr = TextForRequest(text, flags, &request->job.text); FAILED(hr)) return hr;
    request->job.markup = (flags & SPF_IS_XML) != 0;
    request->job.cancel = &request->cancel;
    request->job.pronunciations = CurrentPronunciations(true);  // outside the lock: it may read the lists
    bool renderHere = false;
    {
        std::lock_guard lock(mutex_);
        request->job.voice = voice_;
        request->engine = engine_;
        request->job.rate = rate_;
        request->job.frontEnd = FrontEndOf(voice_);
        if (const HRESULT hr = engine_->CheckText(request->job); FAILED(hr)) return hr;
        request->output = output_;
        request->stream = nextStream_++;
        // A synchronous request to an output that nothing queued uses (a file while a
        // reading plays) neither stops nor waits for that reading: it is rendered here, and
        // the engine lets it in between the reading's pieces. When the voice is idle it
        // takes the queue like any other, where a purge reaches it.
        // It is tracked beside the queue, so that a purge stops it and the status follows it.
        renderHere = !(flags & SPF_ASYNC) && (current_ || !queue_.empty()) && !OutputInUseLocked(request->output.Get());
        if (renderHere) {
            request->renderer = std::this_thread::get_id();
            beside_.push_back(request);
        } else {
            queue_.push_back(request);
        }
    }
    if (streamNumber) *streamNumber = request->stream;
    if (renderHere) {
        Render(*request);
        {
            std::lock_guard lock(mutex_);
            request->output.Reset();
            request->done = true;
            lastProgress_ = request->progress;
            std::erase(beside_, request);
        }
        changed_.notify_all();
        return request->result;  // its own result: the reading's last result stays the reading's
    }
    changed_.notify_all();
    if (flags & SPF_ASYNC) return S_OK;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return request->done; });
    return request->result;
}

bool SpVoice::OutputInUseLocked(ISpStreamFormat* output) const {
    if (current_ && current_->output.Get() == output) return true;
    for (const auto& queued : queue_)
        if (queued->output.Get() == output) return true;
    for (const auto& running : beside_)
        if (running->output.Get() == output) return true;
    return false;
}

bool SpVoice::IdleLocked() const { return queue_.empty() && !current_ && beside_.empty(); }

const SpVoice::Request* SpVoice::FollowedLocked() const {
    for (const auto& running : beside_)
        if (running->output.Get() == output_.Get()) return running.get();
    return current_.get();
}

HRESULT SpVoice::WaitUntilDone(ULONG timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto idle = [&] { return IdleLocked(); };
    if (timeoutMs == INFINITE) {
        changed_.wait(lock, idle);
        return S_OK;
    }
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle) ? S_OK : S_FALSE;
}

HRESULT SpVoice::GetStatus(SPVOICESTATUS* status, WCHAR** lastBookmark) {
    if (!status) return E_POINTER;
    if (lastBookmark) *lastBookmark = nullptr;
    std::lock_guard lock(mutex_);
    const Request* followed = FollowedLocked();
    const Progress& p = followed ? followed->progress : lastProgress_;
    *status = SPVOICESTATUS{followed ? followed->stream : 0, nextStream_ - 1, lastResult_,
                            static_cast<DWORD>(IdleLocked() ? SPRS_DONE : SPRS_IS_SPEAKING),
                            p.wordPos, p.wordLen, p.sentencePos, p.sentenceLen, p.wordAudioOffset};
    return S_OK;
}

void SpVoice::Purge() {
    // The one the worker renders and those rendered beside it on callers' threads.
    std::vector<std::shared_ptr<Request>> running;
    std::vector<ComPtr<IAudioSink>> sinks;
    {
        std::lock_guard lock(mutex_);
        for (auto& dropped : queue_) {
            dropped->cancel = true;
            dropped->output.Reset();
            dropped->result = E_ABORT;  // a caller waiting for it learns it was not spoken
            dropped->done = true;
        }
        queue_.clear();
        if (current_) running.push_back(current_);
        running.insert(running.end(), beside_.begin(), beside_.end());
        for (auto& r : running) {
            r->cancel = true;
            if (r->output)
                if (auto sink = r->output.As<IAudioSink>(IID_IAudioSink)) sinks.push_back(std::move(sink));
        }
    }
    changed_.notify_all();
    for (auto& sink : sinks) sink->Abort();
    // A purge from inside a render on this thread (a callback it runs) cannot wait for it.
    const auto self = std::this_thread::get_id();
    std::erase_if(running, [&](const auto& r) { return r->renderer == self; });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return std::all_of(running.begin(), running.end(), [](const auto& r) { return r->done; }); });
}

void SpVoice::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (quit_) return;
        current_ = queue_.front();
        queue_.pop_front();
        std::shared_ptr<Request> request = current_;
        lock.unlock();
        Render(*request);
        lock.lock();
        request->output.Reset();
        request->done = true;
        lastProgress_ = request->progress;
        if (!request->cancel) lastResult_ = request->result;
        current_.reset();
        changed_.notify_all();
    }
}

void SpVoice::Render(Request& request) {
    if (request.cancel) {
        request.result = E_ABORT;
        return;
    }
    QueueEvent(request, SPEI_START_INPUT_STREAM, 0);
    ComPtr<IAudioSink> sink;
    {
        std::lock_guard lock(mutex_);  // a purge may read the output meanwhile
        sink = request.output.As<IAudioSink>(IID_IAudioSink);
    }
    HRESULT hr = sink ? sink->BeginUtterance() : E_INVALIDARG;
    ULONGLONG endOffset = 0;
    if (SUCCEEDED(hr)) {
        const AudioFormat format = sink->SinkFormat();
        CountingSink counted(*sink.Get());
        UtteranceEvents events(request.job.text, request.job.markup, format.channels * (format.bitsPerSample / 8u),
                               [&](std::uint16_t id, ULONGLONG audioOffset, WPARAM wParam, LPARAM lParam) {
                                   QueueEvent(request, id, audioOffset, wParam, lParam);
                               });
        request.job.boundaries = &events;
        // Audio that cannot fit the output (a wave file's 4 GiB) is refused before it is
        // rendered, where its least length is known: not after minutes of rendering.
        const double bytesPerSecond = static_cast<double>(format.sampleRate) * format.channels * (format.bitsPerSample / 8u);
        const unsigned engines = sink->RenderEngines();
        // Counted only for a bounded sink: a reading aloud never scans its text for it.
        const std::uint64_t room = sink->MaxAudioBytes();
        if (room != UINT64_MAX && LeastSpeechSeconds(request.job) * bytesPerSecond > static_cast<double>(room))
            hr = ToHresult(Status::WaveTooLong);
        // A text for a file is rendered by workers that start each part afresh (one per core
        // for a long one), so that it gives the same audio every time; what is played as it is
        // written keeps the one engine, whose first audio comes soonest.
        else if (sink->WantsRepeatableAudio() && WorkersCanRender(request.job))
            hr = SpeakOnEngines(*request.engine, request.job, counted, WorthSeveralEngines(request.job) ? engines : 1,
                                CurrentPlatformSettings().renderWorker);
        else
            hr = request.engine->Speak(request.job, counted);
        request.job.boundaries = nullptr;
        const HRESULT end = sink->EndUtterance(request.cancel || FAILED(hr));
        if (SUCCEEDED(hr) && FAILED(end)) hr = end;
        endOffset = counted.Samples() * format.channels * (format.bitsPerSample / 8u);
    }
    // An utterance stopped before its end is not spoken: a caller waiting for it is told.
    request.result = FAILED(hr) ? hr : request.cancel ? E_ABORT : S_OK;
    // As SAPI places it: after the utterance's last byte of audio.
    QueueEvent(request, SPEI_END_INPUT_STREAM, endOffset);
}

}  // namespace lexavo::sp
