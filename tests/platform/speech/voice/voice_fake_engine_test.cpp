// The voice's queue, events and purge, against a recording engine and sink.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/voice/voice.h"
#include "tests/support/temp_dir.h"

namespace lexavo::sp {
namespace {

using namespace std::chrono_literals;

// State shared by the test thread and the voice's worker, guarded by mutex; changed is signalled
// when a job is recorded or the gate opens, and both kinds of waiter here wake on it.
struct EngineLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SpeakJob> jobs;
    // While false, Speak holds each job inside the engine until the gate opens, the job's cancel
    // flag is set or its text equals passesGate.
    bool gateOpen = true;
    std::string passesGate;  // a text that never waits at the gate
    // What Speak returns after writing its samples; a cancelled job returns S_FALSE instead and
    // writes nothing.
    HRESULT result = S_OK;
    // Counts jobs that found their cancel flag set, whether on entry or while held at the gate.
    int cancelled = 0;
};

// Writes 100 samples per job; waits at the gate while it is closed, as a long text would.
class RecordingEngine final : public TtsEngine {
public:
    explicit RecordingEngine(std::shared_ptr<EngineLog> log) : log_(std::move(log)) {}
    HRESULT Status() const override { return S_OK; }
    std::string Reason() const override { return {}; }
    AudioFormat NativeFormat() const override { return {22050, 1, 16}; }
    // Only the voice name "missing" is refused, with SPERR_NOT_FOUND.
    HRESULT CheckVoice(const VoiceAttributes& v) override { return v.voice == "missing" ? SPERR_NOT_FOUND : S_OK; }
    // The boundary is reported before the lock is taken, so a status read while the job is held at
    // the gate already carries its word; the job is then recorded and waiters are notified.
    HRESULT Speak(const SpeakJob& job, IAudioSink& sink) override {
        // The whole text is one word, heard at once.
        if (job.boundaries) job.boundaries->OnBoundary({TextBoundary::Kind::Word, 0, job.text.size()}, 0);
        std::unique_lock lock(log_->mutex);
        log_->jobs.push_back(job);
        log_->changed.notify_all();
        while (!log_->gateOpen && job.text != log_->passesGate && !job.cancel->load()) log_->changed.wait_for(lock, 5ms);
        if (job.cancel->load()) {
            ++log_->cancelled;
            return S_FALSE;
        }
        // The write happens outside the lock, so the test thread can take the mutex while samples
        // go to the sink.
        lock.unlock();
        std::int16_t samples[100] = {};
        sink.Write(samples, 100);
        return log_->result;
    }

private:
    std::shared_ptr<EngineLog> log_;
};

// A sink that only counts utterances begun, ended and aborted, and samples written; the counters
// are atomics because the voice's worker bumps them while the test thread reads them.
class RecordingSink final : public ISpStreamFormat, public IAudioSink, public RefCounted<RecordingSink> {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return QueryAudioOutput(this, iid, ppv); }
    LEXAVO_IMPLEMENT_REFCOUNT
    HRESULT GetFormat(GUID* id, WAVEFORMATEX** wfx) override {
        *id = SPDFID_WaveFormatEx;
        *wfx = NewWaveFormat(SinkFormat());
        return S_OK;
    }
    AudioFormat SinkFormat() override { return {22050, 1, 16}; }
    HRESULT BeginUtterance() override { return ++begun, S_OK; }
    HRESULT Write(const std::int16_t*, std::size_t count) override { return written += count, S_OK; }
    HRESULT EndUtterance(bool) override { return ++ended, S_OK; }
    void Abort() override { ++aborted; }

    std::atomic<int> begun{0}, ended{0}, aborted{0};
    std::atomic<std::size_t> written{0};

private:
    friend class RefCounted<RecordingSink>;
    // The destructor is private, so a sink goes only through RefCounted when its last reference is
    // released; the tests wrap each new one with ComPtr::Adopt.
    ~RecordingSink() = default;
};

// Notification callbacks land here, with the thread they ran on.
struct Notified {
    // Static so the plain function pointer the voice calls can reach them; SetUp clears both
    // before each test.
    static inline std::vector<std::thread::id> threads;
    static void Callback(WPARAM w, LPARAM) {
        threads.push_back(std::this_thread::get_id());
        // The tests register the voice itself as the callback's WPARAM, so the callback can drain
        // that voice.
        auto* voice = reinterpret_cast<ISpVoice*>(w);
        // Drains one event at a time until GetEvents stops returning S_OK, so every event queued
        // before this call is recorded.
        SPEVENT e;
        while (voice->GetEvents(1, &e, nullptr) == S_OK) ids.push_back(e.eEventId);
    }
    static inline std::vector<int> ids;
};

class VoiceQueue : public ::testing::Test {
protected:
    void SetUp() override {
        SetPlatformSettings(PlatformSettings{"", dir_.Path(), ""});  // no tokens
        log_ = std::make_shared<EngineLog>();
        ASSERT_EQ(CreateSpVoice(std::make_unique<RecordingEngine>(log_), IID_ISpVoice, reinterpret_cast<void**>(voice_.Put())), S_OK);
        sink_ = ComPtr<RecordingSink>::Adopt(new RecordingSink());
        ASSERT_EQ(voice_->SetOutput(static_cast<ISpStreamFormat*>(sink_.Get()), TRUE), S_OK);
        queue_ = std::make_shared<MessageQueue>();
        // Notifications are posted to this queue and run only when the test calls RunPending,
        // which lets the tests see on which thread callbacks run.
        SetCurrentThreadPoster(queue_);
        Notified::ids.clear();
        Notified::threads.clear();
    }
    void TearDown() override {
        // Released first, so its worker is gone before the poster and the settings are cleared.
        voice_.Reset();
        SetCurrentThreadPoster(nullptr);
        SetPlatformSettings(std::nullopt);
    }
    void CloseGate() {
        std::lock_guard lock(log_->mutex);
        log_->gateOpen = false;
    }
    void OpenGate() {
        std::lock_guard lock(log_->mutex);
        log_->gateOpen = true;
        log_->changed.notify_all();
    }
    // A reading held at the gate, and a new sink made the voice's output: the file of the
    // tests below. The reading's stream number goes to `readingStream`.
    ComPtr<RecordingSink> ReadingThenFileOutput(ULONG* readingStream = nullptr) {
        CloseGate();
        // With the gate closed the engine holds "reading", so it is still speaking when the output
        // changes below.
        EXPECT_EQ(voice_->Speak(u"reading", SPF_ASYNC, readingStream), S_OK);
        // Waiting for the job ensures the reading reached the engine with the old sink before the
        // output is swapped.
        WaitForJobs(1);
        auto file = ComPtr<RecordingSink>::Adopt(new RecordingSink());
        EXPECT_EQ(voice_->SetOutput(static_cast<ISpStreamFormat*>(file.Get()), TRUE), S_OK);
        return file;
    }
    std::size_t JobsSeen() {
        std::lock_guard lock(log_->mutex);
        return log_->jobs.size();
    }
    // Waits up to five seconds and returns either way; a timeout shows up in the job counts the
    // tests check next.
    void WaitForJobs(std::size_t n) {
        std::unique_lock lock(log_->mutex);
        log_->changed.wait_for(lock, 5s, [&] { return log_->jobs.size() >= n; });
    }

    test::TempDir dir_;
    std::shared_ptr<EngineLog> log_;
    ComPtr<ISpVoice> voice_;
    ComPtr<RecordingSink> sink_;
    std::shared_ptr<MessageQueue> queue_;
};

TEST_F(VoiceQueue, EventsStartThenEndPerRequestOnTheRegisteringThread) {
    const ULONGLONG interest = SPFEI(SPEI_START_INPUT_STREAM) | SPFEI(SPEI_END_INPUT_STREAM);
    // Pins the mask SPFEI builds for the two events, so the interest passed below carries the
    // check bits SetInterest requires.
    ASSERT_EQ(interest, 0x0000000240000006ull);
    ASSERT_EQ(voice_->SetInterest(interest, interest), S_OK);
    ASSERT_EQ(voice_->SetNotifyCallbackFunction(&Notified::Callback, reinterpret_cast<WPARAM>(voice_.Get()), 0), S_OK);
    ASSERT_EQ(voice_->Speak(u"one", SPF_ASYNC, nullptr), S_OK);
    ASSERT_EQ(voice_->Speak(u"two", SPF_ASYNC, nullptr), S_OK);
    ASSERT_EQ(voice_->WaitUntilDone(INFINITE), S_OK);
    // While the worker spoke, the callbacks were only posted to this thread's queue, not run.
    EXPECT_TRUE(Notified::ids.empty()) << "callbacks run only from the thread's own loop";
    while (queue_->RunPending() > 0) {}
    // Start then end for each of the two requests, in request order; 1 and 2 are the SPEI values
    // of those two events.
    EXPECT_EQ(Notified::ids, (std::vector<int>{1, 2, 1, 2}));
    ASSERT_FALSE(Notified::threads.empty());
    for (auto id : Notified::threads) EXPECT_EQ(id, std::this_thread::get_id());
    SPEVENT e;
    ULONG fetched = 7;
    // The callbacks drained the queue, so nothing is left and fetched is reset from 7 to 0.
    EXPECT_EQ(voice_->GetEvents(1, &e, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(VoiceQueue, EventsStayQueuedWithoutCallbackAndWithdrawnCallbacksNeverRun) {
    const ULONGLONG interest = SPFEI(SPEI_START_INPUT_STREAM) | SPFEI(SPEI_END_INPUT_STREAM);
    ASSERT_EQ(voice_->SetInterest(interest, interest), S_OK);
    ASSERT_EQ(voice_->SetNotifyCallbackFunction(&Notified::Callback, reinterpret_cast<WPARAM>(voice_.Get()), 0), S_OK);
    ASSERT_EQ(voice_->Speak(u"one", 0, nullptr), S_OK);
    // Withdrawn after the synchronous Speak returned, so the callbacks already posted for it must
    // not run when the queue is drained.
    ASSERT_EQ(voice_->SetNotifyCallbackFunction(nullptr, 0, 0), S_OK);
    while (queue_->RunPending() > 0) {}
    EXPECT_TRUE(Notified::ids.empty());
    SPEVENT events[3];
    ULONG fetched = 0;
    // Asking for three and receiving two gives S_FALSE; the events stayed in the voice's queue in
    // the order raised.
    EXPECT_EQ(voice_->GetEvents(3, events, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(events[0].eEventId, SPEI_START_INPUT_STREAM);
    EXPECT_EQ(events[1].eEventId, SPEI_END_INPUT_STREAM);
}

TEST_F(VoiceQueue, InterestMustCarryTheCheckBits) {
    // A bare bit without the SPFEI check bits is refused, as is a queued set holding an event the
    // interest lacks; clearing both is accepted.
    EXPECT_EQ(voice_->SetInterest(1ull << 1, 1ull << 1), E_INVALIDARG);
    EXPECT_EQ(voice_->SetInterest(SPFEI(1), SPFEI(1) | SPFEI(2)), E_INVALIDARG);
    EXPECT_EQ(voice_->SetInterest(0, 0), S_OK);
}

TEST_F(VoiceQueue, AsyncSpeakReturnsAtOnceAndWaitHonoursItsTimeout) {
    CloseGate();
    ULONG stream = 0;
    ASSERT_EQ(voice_->Speak(u"long text", SPF_ASYNC, &stream), S_OK);
    // The stream number is handed back even though the text is still held in the engine.
    EXPECT_GT(stream, 0u);
    WaitForJobs(1);
    // Times out after 50 ms with S_FALSE while the job is held at the gate.
    EXPECT_EQ(voice_->WaitUntilDone(50), S_FALSE);
    OpenGate();
    EXPECT_EQ(voice_->WaitUntilDone(5000), S_OK);
    // One job: 100 samples between one BeginUtterance and one EndUtterance.
    EXPECT_EQ(sink_->written, 100u);
    EXPECT_EQ(sink_->begun, 1);
    EXPECT_EQ(sink_->ended, 1);
}

TEST_F(VoiceQueue, PurgeDropsTheUtteranceInProgressAndEverythingQueued) {
    CloseGate();
    ASSERT_EQ(voice_->Speak(u"first", SPF_ASYNC, nullptr), S_OK);
    ASSERT_EQ(voice_->Speak(u"second", SPF_ASYNC, nullptr), S_OK);
    ASSERT_EQ(voice_->Speak(u"third", SPF_ASYNC, nullptr), S_OK);
    WaitForJobs(1);
    // A null text with only the purge flag queues nothing and purges what is held and queued.
    ASSERT_EQ(voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr), S_OK);
    // Purge returns with the output stopped and the voice idle.
    EXPECT_EQ(voice_->WaitUntilDone(0), S_OK);
    // The held first job aborted the sink once; second and third never reached the engine, so only
    // one job was seen and only one cancelled.
    EXPECT_EQ(sink_->aborted, 1);
    EXPECT_EQ(JobsSeen(), 1u);
    EXPECT_EQ(log_->cancelled, 1);
    OpenGate();
    // Synchronous, so the job is already recorded when Speak returns.
    ASSERT_EQ(voice_->Speak(u"after", 0, nullptr), S_OK);
    EXPECT_EQ(JobsSeen(), 2u);
    EXPECT_EQ(log_->jobs.back().text, "after");
    // Purging an idle voice is fine too.
    EXPECT_EQ(voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr), S_OK);
}

// A caller waiting on a synchronous request that another thread purged learns that it was
// not spoken (a file stream is then not completed), the one in progress and a queued one alike.
TEST_F(VoiceQueue, ASynchronousRequestPurgedFromAnotherThreadReturnsAborted) {
    CloseGate();
    HRESULT inProgress = S_OK, queued = S_OK;
    // Synchronous speaks block, so they run on their own threads.
    std::thread first([&] { inProgress = voice_->Speak(u"first", 0, nullptr); });
    WaitForJobs(1);
    ASSERT_EQ(voice_->Speak(u"second", SPF_ASYNC, nullptr), S_OK);
    std::thread third([&] { queued = voice_->Speak(u"third", 0, nullptr); });
    // Polls for up to about one second, 200 times 5 ms, until the third request is queued, so the
    // purge finds both the held first and the waiting third.
    for (int i = 0; i < 200; ++i) {
        SPVOICESTATUS status{};
        voice_->GetStatus(&status, nullptr);
        if (status.ulLastStreamQueued == 3) break;
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr), S_OK);
    first.join();
    third.join();
    // Both synchronous callers get E_ABORT, the one held in the engine and the one never started.
    EXPECT_EQ(inProgress, E_ABORT);
    EXPECT_EQ(queued, E_ABORT);
    OpenGate();
    EXPECT_EQ(voice_->Speak(u"after", 0, nullptr), S_OK);
}

TEST_F(VoiceQueue, EachRequestKeepsTheRateAndTextModeItWasGiven) {
    // Each Speak keeps the rate current at its call; the job queued at -10 keeps it though the
    // rate becomes 10 before it runs.
    ASSERT_EQ(voice_->SetRate(-10), S_OK);
    ASSERT_EQ(voice_->Speak(u"<b>plain</b>", SPF_ASYNC, nullptr), S_OK);
    ASSERT_EQ(voice_->SetRate(10), S_OK);
    ASSERT_EQ(voice_->Speak(u"<speak>x</speak>", SPF_ASYNC | SPF_IS_XML, nullptr), S_OK);
    // Rates outside -10 to 10 are refused and leave the stored rate at 10.
    EXPECT_EQ(voice_->SetRate(11), E_INVALIDARG);
    EXPECT_EQ(voice_->SetRate(-11), E_INVALIDARG);
    LONG rate = 0;
    voice_->GetRate(&rate);
    EXPECT_EQ(rate, 10);
    // Waits for the worker before reading the jobs it records.
    voice_->WaitUntilDone(INFINITE);
    ASSERT_EQ(log_->jobs.size(), 2u);
    EXPECT_EQ(log_->jobs[0].rate, -10);
    // Tags in a text spoken without SPF_IS_XML are not treated as markup.
    EXPECT_FALSE(log_->jobs[0].markup);
    EXPECT_EQ(log_->jobs[1].rate, 10);
    EXPECT_TRUE(log_->jobs[1].markup);
}

TEST_F(VoiceQueue, BadRequestsAreRefusedBeforeAnythingIsQueued) {
    test::TempDir files;
    const struct {
        const char* name;
        std::u16string text;
        bool nullText;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {"unknown flag", u"x", false, 128, SPERR_INVALID_FLAGS},
        {"xml and not xml", u"x", false, SPF_IS_XML | SPF_IS_NOT_XML, SPERR_INVALID_FLAGS},
        {"null text", u"", true, SPF_ASYNC, E_POINTER},
        {"malformed markup", u"<speak>open", false, SPF_ASYNC | SPF_IS_XML, ToHresult(Status::MalformedMarkup)},
        {"missing file", Utf8ToUtf16(files.File("none.txt")), false, SPF_IS_FILENAME, ToHresult(Status::FileNotFound)},
        {"folder as file", Utf8ToUtf16(files.Path()), false, SPF_IS_FILENAME, ToHresult(Status::IsAFolder)},
        {"file name that does not convert", u"a\xD800.txt", false, SPF_IS_FILENAME, ToHresult(Status::InvalidName)},
    };
    // Each case must fail inside Speak; the checks after waiting confirm none reached the engine
    // or began an utterance.
    for (const auto& c : cases)
        EXPECT_EQ(voice_->Speak(c.nullText ? nullptr : c.text.c_str(), c.flags, nullptr), c.expected) << c.name;
    voice_->WaitUntilDone(INFINITE);
    EXPECT_EQ(JobsSeen(), 0u);
    EXPECT_EQ(sink_->begun, 0);
}

TEST_F(VoiceQueue, TextsAreCleanedOnTheWayIn) {
    test::TempDir files;
    // A UTF-8 byte-order mark, then a byte 0xFF that is not valid UTF-8.
    const std::string path = files.Write("in.txt", "\xEF\xBB\xBF" "file \xFF text");
    ASSERT_EQ(voice_->Speak(Utf8ToUtf16(path).c_str(), SPF_IS_FILENAME, nullptr), S_OK);
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    ASSERT_EQ(voice_->Speak(lone, 0, nullptr), S_OK);
    ASSERT_EQ(log_->jobs.size(), 2u);
    // The mark is dropped and the stray byte becomes U+FFFD, while the caller's lone UTF-16
    // surrogate below becomes '?'.
    EXPECT_EQ(log_->jobs[0].text, "file \xEF\xBF\xBD text");
    EXPECT_EQ(log_->jobs[1].text, "a?b");
}

// Generating a file while a reading plays: the file neither stops nor waits for the reading.
TEST_F(VoiceQueue, ASynchronousRequestForAnotherOutputRunsBesideTheReading) {
    auto file = ReadingThenFileOutput();
    {
        std::lock_guard lock(log_->mutex);
        // Only the file's text passes the closed gate, so the reading stays held while the file is
        // rendered.
        log_->passesGate = "file";
    }
    EXPECT_EQ(voice_->Speak(u"file", 0, nullptr), S_OK);
    // The file got its 100 samples while the reading is still held, and nothing was cancelled.
    EXPECT_EQ(file->written, 100u);
    EXPECT_EQ(voice_->WaitUntilDone(0), S_FALSE) << "the reading goes on";
    EXPECT_EQ(log_->cancelled, 0);

    // To the reading's own output, a synchronous request waits its turn.
    ASSERT_EQ(voice_->SetOutput(static_cast<ISpStreamFormat*>(sink_.Get()), TRUE), S_OK);
    std::atomic<bool> returned{false};
    // The text "file" would pass the gate, so a Speak still blocked after 50 ms is waiting behind
    // the held reading, not at the gate.
    std::thread second([&] {
        voice_->Speak(u"file", 0, nullptr);
        returned = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned);
    OpenGate();
    second.join();
    // 100 samples from the reading and 100 from the request queued behind it.
    EXPECT_EQ(sink_->written, 200u);
}

// A file made beside a reading is tracked: a purge stops it as well as the reading, and the
// status follows whichever speaks into the voice's current output.
TEST_F(VoiceQueue, AFileRenderedBesideTheReadingIsFollowedAndPurged) {
    ULONG readingStream = 0;
    auto file = ReadingThenFileOutput(&readingStream);
    HRESULT fileResult = S_OK;
    // passesGate is empty here, so the file's job is held at the gate too, beside the reading.
    std::thread render([&] { fileResult = voice_->Speak(u"file", 0, nullptr); });
    WaitForJobs(2);

    const auto status = [&] {
        SPVOICESTATUS s{};
        EXPECT_EQ(voice_->GetStatus(&s, nullptr), S_OK);
        return s;
    };
    EXPECT_EQ(status().ulCurrentStream, readingStream + 1) << "the file, the voice's output now";
    // Word length 4 is the whole text "file", the one word the engine reports for it.
    EXPECT_EQ(status().ulInputWordLen, 4u);
    ASSERT_EQ(voice_->SetOutput(static_cast<ISpStreamFormat*>(sink_.Get()), TRUE), S_OK);
    EXPECT_EQ(status().ulCurrentStream, readingStream);
    // With the output switched back, the status follows the reading: its stream number and the 7
    // characters of "reading".
    EXPECT_EQ(status().ulInputWordLen, 7u);
    EXPECT_EQ(status().dwRunningState, static_cast<DWORD>(SPRS_IS_SPEAKING));

    ASSERT_EQ(voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr), S_OK);
    EXPECT_EQ(voice_->WaitUntilDone(0), S_OK) << "the purge returns with both stopped";
    render.join();
    EXPECT_EQ(fileResult, E_ABORT) << "a purged file is not completed";
    // Both held jobs saw the cancel; the file's own sink is aborted once.
    EXPECT_EQ(log_->cancelled, 2);
    EXPECT_EQ(file->aborted, 1);
}

// A file that fails beside a reading reports to its caller; the reading's result stays its own.
TEST_F(VoiceQueue, AFileFailingBesideTheReadingLeavesTheReadingsResult) {
    auto file = ReadingThenFileOutput();
    {
        std::lock_guard lock(log_->mutex);
        log_->passesGate = "file";
        // Only the file request passes the gate, so only it returns EngineFailed.
        log_->result = ToHresult(Status::EngineFailed);
    }
    EXPECT_EQ(voice_->Speak(u"file", 0, nullptr), ToHresult(Status::EngineFailed));
    SPVOICESTATUS status{};
    ASSERT_EQ(voice_->GetStatus(&status, nullptr), S_OK);
    // The file's failure is not taken as the voice's last result, and the reading still speaks.
    EXPECT_EQ(status.hrLastResult, S_OK);
    EXPECT_EQ(status.dwRunningState, static_cast<DWORD>(SPRS_IS_SPEAKING));
    {
        std::lock_guard lock(log_->mutex);
        // Reset before the gate opens so the reading finishes with S_OK.
        log_->result = S_OK;
    }
    OpenGate();
    EXPECT_EQ(voice_->WaitUntilDone(10000), S_OK);
}

TEST_F(VoiceQueue, SynchronousSpeakReportsTheEnginesVerdict) {
    log_->result = ToHresult(Status::EngineFailed);
    EXPECT_EQ(voice_->Speak(u"x", 0, nullptr), ToHresult(Status::EngineFailed));
    log_->result = S_OK;
    // Empty text still completes a synchronous Speak with S_OK.
    EXPECT_EQ(voice_->Speak(u"", 0, nullptr), S_OK);
}

TEST_F(VoiceQueue, ReleasingAVoiceWhileItSpeaksStopsItCleanly) {
    CloseGate();
    ASSERT_EQ(voice_->Speak(u"first", SPF_ASYNC, nullptr), S_OK);
    ASSERT_EQ(voice_->Speak(u"second", SPF_ASYNC, nullptr), S_OK);
    WaitForJobs(1);
    voice_.Reset();  // joins the worker
    // Only the first job reached the engine; the queued second was dropped and the sink aborted
    // once.
    EXPECT_EQ(JobsSeen(), 1u);
    EXPECT_EQ(sink_->aborted, 1);
}

TEST_F(VoiceQueue, OutputsAndVoicesAreChecked) {
    ComPtr<ISpStreamFormat> current;
    ASSERT_EQ(voice_->GetOutputStream(current.Put()), S_OK);
    EXPECT_EQ(current.Get(), static_cast<ISpStreamFormat*>(sink_.Get()));
    EXPECT_EQ(voice_->SetOutput(nullptr, TRUE), S_OK);  // the default audio output
    ASSERT_EQ(voice_->GetOutputStream(current.Put()), S_OK);
    // The default output has replaced the sink.
    EXPECT_NE(current.Get(), static_cast<ISpStreamFormat*>(sink_.Get()));
    GUID id;
    WAVEFORMATEX* wfx = nullptr;
    ASSERT_EQ(current->GetFormat(&id, &wfx), S_OK);
    // 22050 samples a second, the rate the engine and sink here also report.
    EXPECT_EQ(wfx->nSamplesPerSec, 22050u);
    // The format block handed back by GetFormat is freed with CoTaskMemFree.
    CoTaskMemFree(wfx);
    // Choosing the default voice succeeds though the voices folder holds no tokens.
    EXPECT_EQ(voice_->SetVoice(nullptr), S_OK);
}

}  // namespace
}  // namespace lexavo::sp
