// The voice: a speak queue served by a worker thread that streams the engine's audio to the
// current output, with events announced on the thread that registered for them.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/speech/engine/engine.h"
#include "platform/speech/core/sapi.h"
#include "platform/speech/core/thread_poster.h"

namespace lexavo::sp {

// Creates a voice on the given engine (the default engine when null). Fails with the
// engine's status when the engine cannot speak.
HRESULT CreateSpVoice(std::unique_ptr<TtsEngine> engine, REFIID iid, void** ppv);
HRESULT CreateSpVoice(REFIID iid, void** ppv);
// Why the latest voice could not be made, in the engine's words ("engine data folder not
// found: ..."); empty when it was made.
std::string VoiceCreationFailure();

class SpVoice final : public ISpVoice, public RefCounted<SpVoice> {
public:
    explicit SpVoice(std::unique_ptr<TtsEngine> engine);

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    LEXAVO_IMPLEMENT_REFCOUNT

    HRESULT SetNotifyCallbackFunction(SPNOTIFYCALLBACK* callback, WPARAM wParam, LPARAM lParam) override;
    HRESULT SetInterest(ULONGLONG eventInterest, ULONGLONG queuedInterest) override;
    HRESULT GetEvents(ULONG count, SPEVENT* events, ULONG* fetched) override;

    HRESULT SetOutput(IUnknown* output, BOOL allowFormatChanges) override;
    HRESULT GetOutputStream(ISpStreamFormat** stream) override;
    HRESULT SetVoice(ISpObjectToken* token) override;
    HRESULT GetVoice(ISpObjectToken** token) override;
    HRESULT Speak(const WCHAR* text, DWORD flags, ULONG* streamNumber) override;
    HRESULT SetRate(LONG rate) override;
    HRESULT GetRate(LONG* rate) override;
    HRESULT WaitUntilDone(ULONG timeoutMs) override;
    HRESULT GetStatus(SPVOICESTATUS* status, WCHAR** lastBookmark) override;

    HRESULT Init();

private:
    friend class RefCounted<SpVoice>;
    ~SpVoice();

    // The word and sentence an utterance's audio last reached, as the status tells them.
    struct Progress {
        ULONG wordPos = 0, wordLen = 0, sentencePos = 0, sentenceLen = 0;
        ULONGLONG wordAudioOffset = 0;
    };
    struct Request;
    struct NotifySlot;

    void WorkerLoop();
    void Render(Request& request);
    void Purge();
    void QueueEvent(Request& request, std::uint16_t id, ULONGLONG audioOffset, WPARAM wParam = 0, LPARAM lParam = 0);
    HRESULT TextForRequest(const WCHAR* text, DWORD flags, std::string* utf8);
    // Whether the utterance in progress or a queued one speaks into `output`.
    bool OutputInUseLocked(ISpStreamFormat* output) const;
    // Nothing queued, nothing rendering: neither the worker nor a caller beside it.
    bool IdleLocked() const;
    // The request whose progress the status shows: the one rendering into the voice's
    // current output, else the worker's; null when neither.
    const Request* FollowedLocked() const;

    // The engine a voice token names, made the first time a voice needs it.
    TtsEngine* EngineFor(const VoiceAttributes& voice);
    // The engine of the current voice.
    TtsEngine* CurrentEngine();

    // Engines by name, kept until the voice goes: requests point at them. Each engine
    // serialises its own state, and no lock of ours is held while calling it.
    std::mutex enginesMutex_;
    std::map<std::string, std::unique_ptr<TtsEngine>> engines_;  // enginesMutex_

    // Guards every member below it but the worker; changed_ signals each change of the queue,
    // of a request's done flag and of quit_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Request>> queue_;  // mutex_: requests waiting for the worker
    std::shared_ptr<Request> current_;            // mutex_: the one the worker renders, or null
    // mutex_: synchronous requests for another output, rendered on their callers' threads
    // beside the worker's (a file made while a reading plays).
    std::vector<std::shared_ptr<Request>> beside_;
    bool quit_ = false;                           // mutex_: set by the destructor
    ULONG nextStream_ = 1;                        // mutex_
    HRESULT lastResult_ = S_OK;                   // mutex_: of the last utterance the worker rendered to its end

    // mutex_: copied into each request as it is queued, so a change applies to the next Speak.
    ComPtr<ISpStreamFormat> output_;
    // The voice's own audio output, in its engine's format; kept while a caller's output (a
    // file) stands in its place, so that it is known again when the caller gives it back.
    ComPtr<ISpStreamFormat> ownOutput_;
    ComPtr<ISpObjectToken> token_;
    VoiceAttributes voice_;
    TtsEngine* engine_ = nullptr;  // the current voice's, one of engines_
    LONG rate_ = 0;

    ULONGLONG eventInterest_ = 0;      // mutex_
    ULONGLONG queuedInterest_ = 0;     // mutex_
    std::deque<SPEVENT> events_;       // mutex_: queued for GetEvents
    Progress lastProgress_;            // mutex_: of the utterance that ended last
    std::shared_ptr<NotifySlot> notify_;  // mutex_; the slot's own flag stops a callback in flight

    std::thread worker_;  // last: starts after every member it uses exists
};

}  // namespace lexavo::sp
