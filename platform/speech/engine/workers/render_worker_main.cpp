// lexavo-render-worker: renders parts of a long text for a parent that joins them into one
// file, so that a render uses more than one core (libespeak-ng's state is process-wide: one
// engine per process). It reads a Setup and tasks on standard input and answers on standard
// output (see worker_protocol.h). It ends with its parent, and when its input ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/speech/engine/workers/worker_protocol.h"
#include "platform/speech/frontend/mandarin_dictionary.h"
#include "platform/speech/frontend/pronunciations.h"

namespace lexavo::sp::workers {
namespace {

// Sends the audio and the boundaries on as the pipeline makes them, in order.
class ReplySink final : public ScopedAudioSink, public BoundaryListener {
public:
    ReplySink(Sender& sender, const AudioFormat& format) : sender_(sender), format_(format) {}
    AudioFormat SinkFormat() override { return format_; }
    HRESULT Write(const std::int16_t* samples, std::size_t count) override {
        return sender_.SendAudio(samples, count) ? S_OK : E_FAIL;
    }
    void OnBoundary(const TextBoundary& boundary, std::uint64_t) override { sender_.SendBoundary(boundary); }

private:
    Sender& sender_;
    AudioFormat format_;
};

int Run(pid_t parent) {
    // The parent may be killed without a word: its workers go with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) return 1;
    ::signal(SIGPIPE, SIG_IGN);
    // The answers go out on a descriptor of their own: what a library prints on standard
    // output goes to standard error instead of into them.
    const int replies = ::dup(STDOUT_FILENO);
    if (replies < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
    Receiver receiver(STDIN_FILENO);
    Sender sender(replies);
    Setup setup;
    if (!receiver.ReadSetup(&setup)) return 1;
    SetPlatformSettings(setup.settings);
    const auto engine = CreateEngine(setup.voice.engine);
    HRESULT ready = engine->Status();
    if (SUCCEEDED(ready)) ready = engine->LoadVoice(setup.voice);
    ReplySink sink(sender, engine->NativeFormat());
    const TextFrontEnd frontEnd = FrontEndOf(setup.voice);
    // Opened here, once: each part's child then reads this worker's copy of the dictionary
    // instead of making one of its own.
    if (frontEnd) MandarinDictionary::Shared();
    const auto pronunciations = CurrentPronunciations(false);  // the caller has told of their faults
    const auto render = [&](Task& task) {
        HRESULT hr = ready;
        if (SUCCEEDED(hr)) {
            SpeakJob job;
            job.text = std::move(task.text);
            job.frontEnd = frontEnd;
            job.pronunciations = pronunciations;
            job.voice = setup.voice;
            job.rate = setup.rate;
            job.pieceEnds = std::move(task.pieceEnds);
            job.boundaries = &sink;
            hr = engine->Speak(job, sink);
        }
        return sender.SendEnd(hr);
    };
    for (Task task; receiver.ReadTask(&task);) {
        // The engine's library keeps state from one rendering into the next (the phase of its
        // waveform, its queues), so the same part would sound a little different after
        // another. Each part is rendered by a child of this process, in which the engine has
        // never spoken, and the child ends with it: every part starts from the same state,
        // whichever worker takes it and whatever it rendered before.
        const pid_t worker = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            // It ends with this worker, as this worker ends with its parent.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != worker) ::_exit(1);
            ::_exit(render(task) ? 0 : 1);
        }
        if (child < 0) {
            if (!render(task)) return 1;
            continue;
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A child that died before its answer ended: the part failed.
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && !sender.SendEnd(E_FAIL)) return 1;
    }
    return 0;
}

}  // namespace
}  // namespace lexavo::sp::workers

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "lexavo-render-worker is started by the Lexavo programs, not by hand\n");
        return 2;
    }
    return lexavo::sp::workers::Run(static_cast<pid_t>(std::strtol(argv[1], nullptr, 10)));
}
