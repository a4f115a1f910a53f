#include "platform/speech/engine/workers/engine_pool.h"

#include <fcntl.h>
#include <pthread.h>
#include <cerrno>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/speech/engine/workers/worker_protocol.h"
#include "platform/speech/text/text_pieces.h"

extern char** environ;

namespace lexavo::sp {
namespace {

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

constexpr std::size_t kNoPart = static_cast<std::size_t>(-1);

// Which engine renders which part, and what each has made of it until the caller writes it.
// An engine that is free takes the next part nobody has, so that a slow part holds up no
// engine; but none runs further ahead of the part being written than the engines can use,
// which bounds the audio kept waiting.
class Board {
public:
    enum class Step { RenderHere, Reply, Lost, Cancelled, Stalled };

    Board(std::size_t parts, std::size_t ahead, std::size_t workers) : states_(parts), ahead_(ahead), workers_(workers) {}

    // For a worker: the next part, once it is near enough to the one being written; kNoPart
    // when none is left, or the render stops.
    std::size_t TakeForWorker(std::size_t worker) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || next_ == states_.size() || next_ < writing_ + ahead_; });
        if (stopping_ || next_ == states_.size()) return kNoPart;
        states_[next_].owner = Owner::Worker;
        states_[next_].worker = worker;
        return next_++;
    }
    // The worker that took `part`.
    std::size_t WorkerOf(std::size_t part) {
        std::lock_guard lock(mutex_);
        return states_[part].worker;
    }

    void Add(std::size_t part, workers::Reply reply) {
        std::lock_guard lock(mutex_);
        states_[part].replies.push_back(std::move(reply));
        changed_.notify_all();
    }
    // The part's worker ended before the part's end.
    void Lose(std::size_t part) {
        std::lock_guard lock(mutex_);
        states_[part].lost = true;
        changed_.notify_all();
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // A worker takes no more parts.
    void WorkerGone() {
        std::lock_guard lock(mutex_);
        --workers_;
        changed_.notify_all();
    }

    // For the caller, writing `part`: the next thing its worker gave; Lost, once every reply
    // its worker gave has been taken and the worker is gone; RenderHere, for a part no worker
    // took and none is left to take.
    // Cancelled as soon as `cancel` rises; Stalled when the part's worker gave nothing for
    // `stall`, whatever it does (stopped, looping, its child stuck).
    Step Next(std::size_t part, workers::Reply* reply, const std::atomic<bool>* cancel, std::chrono::milliseconds stall) {
        std::unique_lock lock(mutex_);
        if (writing_ != part) {
            writing_ = part;
            changed_.notify_all();
        }
        auto lastProgress = std::chrono::steady_clock::now();
        std::size_t seen = states_[part].replies.size();
        for (;;) {
            if (cancel && cancel->load(std::memory_order_relaxed)) return Step::Cancelled;
            State& state = states_[part];
            if (state.owner == Owner::None && workers_ == 0) {
                state.owner = Owner::Here;
                next_ = std::max(next_, part + 1);
                return Step::RenderHere;
            }
            if (state.taken < state.replies.size()) {
                *reply = std::move(state.replies[state.taken++]);
                if (state.taken == state.replies.size()) {
                    std::vector<workers::Reply>().swap(state.replies);  // a written part keeps no memory
                    state.taken = 0;
                }
                return Step::Reply;
            }
            if (state.lost) return Step::Lost;
            const auto now = std::chrono::steady_clock::now();
            if (state.replies.size() != seen) {
                seen = state.replies.size();
                lastProgress = now;
            }
            if (state.owner == Owner::Worker && now - lastProgress >= stall) return Step::Stalled;
            // Woken by every reply; looked at anyway now and then, for the cancel flag and the
            // clock, which raise nothing.
            changed_.wait_for(lock, std::chrono::milliseconds(50));
        }
    }

private:
    enum class Owner : std::uint8_t { None, Here, Worker };
    struct State {
        Owner owner = Owner::None;
        std::size_t worker = 0;  // which one, when a worker took it
        // In order, an End last; [taken, size) wait. A vector, empty until its part is
        // rendered: a long text has thousands of parts, and an empty deque already holds
        // half a kilobyte.
        std::vector<workers::Reply> replies;
        std::size_t taken = 0;
        bool lost = false;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<State> states_;
    std::size_t ahead_;
    std::size_t workers_;      // still taking parts
    std::size_t next_ = 0;     // the first part nobody has taken
    std::size_t writing_ = 0;  // the part the caller writes
    bool stopping_ = false;
};

// One worker process, and the thread that hands it parts from the board and puts its replies
// there.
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

    // Hands the worker its setup, then parts from the board until none is left, from a thread
    // of its own.
    void Render(std::size_t index, const workers::Setup& setup, const std::string& text, const std::vector<Part>& parts,
                Board& board) {
        thread_ = std::thread([this, index, &setup, &text, &parts, &board] {
            // A worker that died makes our writes fail (EPIPE); the signal they raise is
            // this thread's own, blocked here, and dropped with the thread.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            workers::Sender sender(toWorker_);
            workers::Receiver receiver(fromWorker_);
            if (sender.SendSetup(setup)) {
                for (std::size_t k; (k = board.TakeForWorker(index)) != kNoPart;) {
                    const Part& part = parts[k];
                    if (!sender.SendTask({text.substr(part.begin, part.end - part.begin), part.pieceEnds}) ||
                        !ReadPart(receiver, k, board)) {
                        board.Lose(k);
                        break;
                    }
                }
            }
            board.WorkerGone();
        });
    }

    // Kills the worker (a stopped one too); its thread then reads the end of its replies.
    void Kill() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }

    // Ends the worker: at once when `kill`, else once it has read the end of its input, or
    // killed after a second when it does not end by itself (stopped, say). The descriptors are
    // closed only once the thread that uses them has ended: a number closed under it could be
    // reused for another file.
    void Stop(bool kill) {
        if (kill) Kill();
        if (thread_.joinable()) thread_.join();
        if (toWorker_ >= 0) ::close(toWorker_);
        toWorker_ = -1;
        if (fromWorker_ >= 0) ::close(fromWorker_);
        fromWorker_ = -1;
        if (pid_ > 0) {
            for (int waited = 0; ::waitpid(pid_, nullptr, WNOHANG) == 0; ++waited) {
                if (waited == 100) Kill();
                ::usleep(10000);
            }
        }
        pid_ = -1;
    }

private:
    // Puts the replies of one part on the board, up to its end; false when the worker ended
    // before it.
    static bool ReadPart(workers::Receiver& receiver, std::size_t part, Board& board) {
        for (workers::Reply reply; receiver.ReadReply(&reply);) {
            const bool end = reply.kind == workers::Reply::Kind::End;
            board.Add(part, std::move(reply));
            if (end) return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    int toWorker_ = -1, fromWorker_ = -1;
    std::thread thread_;
};

bool Cancelled(const SpeakJob& job) { return job.cancel && job.cancel->load(std::memory_order_relaxed); }

// How long a worker may give nothing for the part being written before it is taken for stuck.
// A part is a few kilobytes of text, rendered in well under a second; LEXAVO_WORKER_STALL_MS
// sets another limit (tests use a short one).
std::chrono::milliseconds WorkerStallLimit() {
    static const std::chrono::milliseconds limit = [] {
        const char* set = std::getenv("LEXAVO_WORKER_STALL_MS");
        const long ms = set ? std::strtol(set, nullptr, 10) : 0;
        return std::chrono::milliseconds(ms > 0 ? ms : 20000);
    }();
    return limit;
}

// Renders a part with the caller's engine.
HRESULT SpeakPart(TtsEngine& local, const SpeakJob& job, const Part& part, IAudioSink& sink,
                  BoundaryListener& boundaries) {
    SpeakJob sub;
    sub.text = job.text.substr(part.begin, part.end - part.begin);
    sub.pieceEnds = part.pieceEnds;
    sub.frontEnd = job.frontEnd;
    sub.pronunciations = job.pronunciations;
    sub.voice = job.voice;
    sub.rate = job.rate;
    sub.cancel = job.cancel;
    sub.boundaries = &boundaries;
    return local.Speak(sub, sink);
}

// Writes part `k` into the sink, rendering here what no other engine has, and parts further
// on while another engine is at this one.
HRESULT WritePart(TtsEngine& local, const SpeakJob& job, const std::vector<Part>& parts, std::size_t k, Board& board,
                  PartSink& sink, const std::function<void(std::size_t)>& killWorker) {
    bool given = false, stalled = false;
    for (;;) {
        if (Cancelled(job)) return S_FALSE;
        workers::Reply reply;
        switch (board.Next(k, &reply, job.cancel, WorkerStallLimit())) {
        case Board::Step::Cancelled: return S_FALSE;
        case Board::Step::Stalled:
            // Killed: its thread then finds the replies' end and the part is lost.
            stalled = true;
            killWorker(board.WorkerOf(k));
            break;
        case Board::Step::RenderHere: return SpeakPart(local, job, parts[k], sink, sink);
        case Board::Step::Reply:
            switch (reply.kind) {
            case workers::Reply::Kind::Audio:
                if (const HRESULT hr = sink.Write(reply.samples.data(), reply.samples.size()); hr != S_OK) return hr;
                given = true;
                break;
            case workers::Reply::Kind::Boundary:
                sink.OnWorkerBoundary(reply.boundary);
                given = true;
                break;
            case workers::Reply::Kind::End:
                // An engine that failed before it gave anything (a worker that cannot make
                // its engine, say) leaves the part whole to ours, whose own result then stands.
                if (FAILED(reply.result) && !given) return SpeakPart(local, job, parts[k], sink, sink);
                return reply.result;
            }
            break;
        case Board::Step::Lost:
            // Its worker is gone: before the part began, ours can still render it whole; after,
            // the audio would have a hole, and the render fails saying why.
            if (!given) return SpeakPart(local, job, parts[k], sink, sink);
            return ToHresult(stalled ? Status::RenderWorkerStalled : Status::RenderWorkerKilled);
        }
    }
}

}  // namespace

bool WorthSeveralEngines(const SpeakJob& job) { return !job.markup && job.text.size() > kSharedTextBytes; }
bool WorkersCanRender(const SpeakJob& job) { return !job.markup && !job.text.empty(); }

HRESULT SpeakOnEngines(TtsEngine& local, const SpeakJob& job, IAudioSink& sink, unsigned engines,
                       const std::string& workerProgram) {
    const std::vector<Part> parts = CutIntoParts(job.text);
    engines = std::min<unsigned>(std::max(engines, 1u), static_cast<unsigned>(parts.size()));
    if (engines < 1 || workerProgram.empty() || ::access(workerProgram.c_str(), X_OK) != 0) return local.Speak(job, sink);

    workers::Setup setup;
    setup.settings = CurrentPlatformSettings();
    setup.voice = job.voice;
    setup.rate = job.rate;
    // Every engine busy, and two parts more, so that an engine that finishes first need not
    // wait for the part being written. The board and the setup outlive the workers' threads.
    Board board(parts.size(), engines + 2, engines);
    std::vector<std::unique_ptr<Worker>> pool;
    for (unsigned i = 0; i < engines; ++i) {
        auto worker = std::make_unique<Worker>();
        if (!worker->Start(workerProgram)) break;
        pool.push_back(std::move(worker));
    }
    if (pool.empty()) return local.Speak(job, sink);
    for (std::size_t missing = pool.size(); missing < engines; ++missing) board.WorkerGone();
    for (std::size_t i = 0; i < pool.size(); ++i) pool[i]->Render(i, setup, job.text, parts, board);
    const auto killWorker = [&pool](std::size_t i) {
        if (i < pool.size()) pool[i]->Kill();
    };

    HRESULT hr = S_OK;
    std::uint64_t written = 0;
    for (std::size_t k = 0; k < parts.size() && hr == S_OK; ++k) {
        PartSink part(sink, job.boundaries, parts[k].begin, written);
        hr = WritePart(local, job, parts, k, board, part, killWorker);
        written += part.Written();
    }
    if (hr == S_OK && Cancelled(job)) hr = S_FALSE;
    board.Stop();
    const bool stopAtOnce = hr != S_OK;
    for (auto& worker : pool) worker->Stop(stopAtOnce);
    return hr;
}

}  // namespace lexavo::sp
