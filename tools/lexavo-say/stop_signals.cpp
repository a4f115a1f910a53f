#include "tools/lexavo-say/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace lexavo::say {
namespace {

// Lock-free, so the handler may set it and other threads read it without a race.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int g_pipe[2] = {-1, -1};

void OnStopSignal(int signal) {
    const int savedErrno = errno;  // write() may change it under the interrupted code
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);  // async-signal-safe; a full pipe is fine
    errno = savedErrno;
}

}  // namespace

void CatchStopSignals() {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored when we started stays ignored, as nohup and a shell's background
        // jobs expect of every program.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int StopSignal() { return g_signal.load(); }

int StopSignalDescriptor() { return g_pipe[0]; }

}  // namespace lexavo::say
