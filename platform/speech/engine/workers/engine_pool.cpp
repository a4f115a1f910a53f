#include "platform/speech/engine/workers/engine_pool.h"

#include <fcntl.h>
#include <pthread.h>
#include <cerrno>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/speech/engine/workers/worker_protocol.h"
#include "platform/speech/text/text_pieces.h"

extern char** environ;

namespace lexavo::sp {
namespace {

// A part's audio (22,050 Hz) may wait for the caller: a worker renders its next part while
// the caller's engine renders one.
constexpr std::size_t kMaxWaitingSamples = 22050 * 45;

struct Part {
    std::size_t begin = 0, end = 0;     // bytes of the job's text
    std::vector<std::size_t> pieceEnds;  // within the part
};

std::vector<Part> CutIntoParts(std::string_view text) {
    std::vector<Part> parts;
    Part part;
    for (const std::string_view piece : CutIntoPieces(text, kFirstPieceBytes, kPieceBytes)) {
        const auto end = static_cast<std::size_t>(piece.data() - text.data()) + piece.size();
        part.pieceEnds.push_back(end - part.begin);
        part.end = end;
        if (part.end - part.begin >= kPartBytes) {
            parts.push_back(std::move(part));
            part = Part{end, end, {}};
        }
    }
    if (part.end > part.begin) parts.push_back(std::move(part));
    return parts;
}

// A sink that counts what goes through it, and a listener that moves a part's boundaries to
// their places in the whole text and its audio.
class PartSink final : public ScopedAudioSink, public BoundaryListener {
public:
    PartSink(IAudioSink& sink, BoundaryListener* listener, std::size_t offset, std::uint64_t samplesBefore)
        : sink_(sink), listener_(listener), offset_(offset), samplesBefore_(samplesBefore) {}
    AudioFormat SinkFormat() override { return sink_.SinkFormat(); }
    HRESULT Write(const std::int16_t* samples, std::size_t count) override {
        written_ += count;
        return sink_.Write(samples, count);
    }
    void Abort() override { sink_.Abort(); }
    void OnBoundary(const TextBoundary& b, std::uint64_t samplesBefore) override {
        if (listener_) listener_->OnBoundary({b.kind, b.begin + offset_, b.length}, samplesBefore_ + samplesBefore);
    }
    void OnWorkerBoundary(const TextBoundary& b) { OnBoundary(b, written_); }
    std::uint64_t Written() const { return written_; }

private:
    IAudioSink& sink_;
    BoundaryListener* listener_;
    std::size_t offset_;
    std::uint64_t samplesBefore_;
    std::uint64_t written_ = 0;
};

// One worker process and the thread that gives it its parts and keeps its replies until the
// caller takes them.
class Worker {
public:
    ~Worker() { Stop(true); }

    bool Start(const std::string& program) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // In a process group of its own, so that a terminal's Ctrl+C reaches the caller alone,
        // which stops its workers itself; with no signal blocked, whatever the caller's thread
        // had blocked.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
        const std::string parent = std::to_string(::getpid());
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toWorker_ = in[1];
        fromWorker_ = out[0];
        if (spawned != 0) pid_ = -1;
        return spawned == 0;
    }

    // Hands the worker its setup and its parts, in order, from a thread of its own.
    void Render(workers::Setup setup, std::vector<workers::Task> tasks) {
        thread_ = std::thread([this, setup = std::move(setup), tasks = std::move(tasks)] {
            // A worker that died makes our writes fail (EPIPE); the signal they raise is
            // this thread's own, blocked here, and dropped with the thread.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            if (workers::WriteSetup(toWorker_, setup)) {
                for (const auto& task : tasks)
                    if (!workers::WriteTask(toWorker_, task) || !ReadPart()) break;
            }
            std::lock_guard lock(mutex_);
            finished_ = true;
            changed_.notify_all();
        });
    }

    // The next reply, waiting for it; false once the worker has nothing more (it ended or died).
    bool Next(workers::Reply* reply) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !replies_.empty() || finished_; });
        if (replies_.empty()) return false;
        *reply = std::move(replies_.front());
        replies_.pop_front();
        waiting_ -= reply->samples.size();
        changed_.notify_all();
        return true;
    }

    // Ends the worker: at once when `kill`, else once it has read the end of its input (the
    // caller has then taken every part, so its thread is done). The descriptors are closed
    // only once the thread that uses them has ended: a number closed under it could be
    // reused for another file.
    void Stop(bool kill) {
        if (pid_ > 0 && kill) ::kill(pid_, SIGKILL);
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
        if (toWorker_ >= 0) ::close(toWorker_);
        toWorker_ = -1;
        if (fromWorker_ >= 0) ::close(fromWorker_);
        fromWorker_ = -1;
        if (pid_ > 0) {
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }

private:
    // Keeps the replies of one part, up to its end; false when the worker ended before it.
    bool ReadPart() {
        for (workers::Reply reply; workers::ReadReply(fromWorker_, &reply);) {
            const bool end = reply.kind == workers::Reply::Kind::End;
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return waiting_ < kMaxWaitingSamples || stopping_; });
            if (stopping_) return false;
            waiting_ += reply.samples.size();
            replies_.push_back(std::move(reply));
            changed_.notify_all();
            if (end) return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    int toWorker_ = -1, fromWorker_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<workers::Reply> replies_;
    std::size_t waiting_ = 0;  // samples in replies_
    bool finished_ = false, stopping_ = false;
    std::thread thread_;
};

bool Cancelled(const SpeakJob& job) { return job.cancel && job.cancel->load(std::memory_order_relaxed); }

// Renders a part with the caller's engine.
HRESULT SpeakPart(TtsEngine& local, const SpeakJob& job, const Part& part, PartSink& sink) {
    SpeakJob sub;
    sub.text = job.text.substr(part.begin, part.end - part.begin);
    sub.pieceEnds = part.pieceEnds;
    sub.frontEnd = job.frontEnd;
    sub.voice = job.voice;
    sub.rate = job.rate;
    sub.cancel = job.cancel;
    sub.boundaries = &sink;
    return local.Speak(sub, sink);
}

// Takes a part from its worker into the sink; S_FALSE when the worker ended or failed before
// the part began, which the caller's engine then renders; a failure when it ended in the
// middle.
HRESULT TakePart(Worker& worker, const SpeakJob& job, PartSink& sink, bool* taken) {
    *taken = false;
    for (workers::Reply reply; worker.Next(&reply);) {
        if (Cancelled(job)) return S_FALSE;
        switch (reply.kind) {
        case workers::Reply::Kind::Audio:
            if (const HRESULT hr = sink.Write(reply.samples.data(), reply.samples.size()); hr != S_OK) return hr;
            *taken = true;
            break;
        case workers::Reply::Kind::Boundary:
            sink.OnWorkerBoundary(reply.boundary);
            *taken = true;
            break;
        case workers::Reply::Kind::End:
            // A worker whose engine failed before it gave anything (one it cannot make, say)
            // leaves the part whole to ours, whose own result then stands.
            if (FAILED(reply.result) && !*taken) return S_FALSE;
            *taken = true;
            return reply.result;
        }
    }
    // The worker is gone: before the part began, another engine can still render it whole.
    return *taken ? E_FAIL : S_FALSE;
}

}  // namespace

bool WorthSeveralEngines(const SpeakJob& job) { return !job.markup && job.text.size() > 2 * kPartBytes; }

HRESULT SpeakOnEngines(TtsEngine& local, const SpeakJob& job, IAudioSink& sink, unsigned engines,
                       const std::string& workerProgram) {
    const std::vector<Part> parts = CutIntoParts(job.text);
    engines = std::min<unsigned>(engines, static_cast<unsigned>(parts.size()));
    if (engines < 2 || workerProgram.empty() || ::access(workerProgram.c_str(), X_OK) != 0) return local.Speak(job, sink);

    workers::Setup setup;
    setup.settings = CurrentPlatformSettings();
    setup.voice = job.voice;
    setup.rate = job.rate;
    // The parts are dealt among the workers that started.
    std::vector<std::unique_ptr<Worker>> pool;
    for (unsigned i = 1; i < engines; ++i) {
        auto worker = std::make_unique<Worker>();
        if (!worker->Start(workerProgram)) break;
        pool.push_back(std::move(worker));
    }
    if (pool.empty()) return local.Speak(job, sink);
    engines = static_cast<unsigned>(pool.size()) + 1;
    for (unsigned i = 1; i < engines; ++i) {
        std::vector<workers::Task> tasks;
        for (std::size_t k = i; k < parts.size(); k += engines)
            tasks.push_back({job.text.substr(parts[k].begin, parts[k].end - parts[k].begin), parts[k].pieceEnds});
        pool[i - 1]->Render(setup, std::move(tasks));
    }

    HRESULT hr = S_OK;
    std::uint64_t written = 0;
    std::vector<bool> alive(pool.size(), true);
    for (std::size_t k = 0; k < parts.size() && hr == S_OK; ++k) {
        if (Cancelled(job)) {
            hr = S_FALSE;
            break;
        }
        PartSink part(sink, job.boundaries, parts[k].begin, written);
        const std::size_t engine = k % engines;
        bool fromWorker = false;
        if (engine > 0 && alive[engine - 1]) {
            bool taken = false;
            hr = TakePart(*pool[engine - 1], job, part, &taken);
            fromWorker = taken || hr != S_FALSE || Cancelled(job);
            if (!fromWorker) {
                alive[engine - 1] = false;  // it died before the part began: ours renders it
                hr = S_OK;
            }
        }
        if (!fromWorker) hr = SpeakPart(local, job, parts[k], part);
        written += part.Written();
    }
    const bool stopAtOnce = hr != S_OK || Cancelled(job);
    for (auto& worker : pool) worker->Stop(stopAtOnce);
    return hr;
}

}  // namespace lexavo::sp
