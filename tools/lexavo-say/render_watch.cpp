#include "tools/lexavo-say/render_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/speech/text/text_codec.h"
#include "tools/lexavo-say/messages.h"
#include "tools/lexavo-say/stop_signals.h"
#include "tools/lexavo-say/terminal_width.h"

namespace lexavo::say {
namespace {

constexpr int kStopCheckMs = 100;
// A render over before this is never drawn: no flicker for short texts.
constexpr double kFirstDrawSeconds = 0.3;

}  // namespace

std::string ProgressFigures(const tts::SpeakProgress& progress, double elapsed) {
    const int percent = progress.textBytes
                            ? static_cast<int>(std::min(100.0, 100.0 * static_cast<double>(progress.bytesDone) / static_cast<double>(progress.textBytes)))
                            : 0;
    char done[16], seconds[32], speed[32];
    std::snprintf(done, sizeof done, "%3d%%", percent);
    std::snprintf(seconds, sizeof seconds, "%.1f", progress.audioSeconds);
    std::snprintf(speed, sizeof speed, "%.0f", elapsed > 0 ? progress.audioSeconds / elapsed : 0.0);
    return Say("{}  {} s of audio  {}x real time", {done, seconds, speed});
}

RenderWatch::RenderWatch(tts::Speaker& speaker, ProgressLine line, std::FILE* terminal)
    : speaker_(speaker), line_(std::move(line)), terminal_(terminal), start_(std::chrono::steady_clock::now()) {
    line_.label = sp::WithoutControls(line_.label);  // a file name is shown, never obeyed
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Run(); });
}

RenderWatch::~RenderWatch() {
    done_ = true;
    const char byte = 1;
    if (wake_[1] >= 0) [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    thread_.join();
    if (drawn_) {
        std::fputs("\r\033[K", terminal_);
        std::fflush(terminal_);
    }
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void RenderWatch::Run() {
    while (!done_) {
        pollfd fds[2] = {{StopSignalDescriptor(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        ::poll(fds, 2, kStopCheckMs);
        if (done_) return;
        // Stopping purges again on every round: a request queued after the first purge is
        // dropped as well, until the waiting call returns.
        if (StopSignal()) speaker_.Stop();
    }
}

void RenderWatch::OnProgress(const tts::SpeakProgress& progress) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (!line_.shown || elapsed < kFirstDrawSeconds || StopSignal()) return;
    // One row, never wider than the terminal: a wrapped line would leave a copy at each redraw.
    std::string shown = line_.label + (line_.label.empty() ? "" : "  ") + ProgressFigures(progress, elapsed);
    if (const int columns = TerminalColumns(terminal_); columns > 1) shown = FitColumns(shown, columns - 1);
    std::fprintf(terminal_, "\r\033[K%s", shown.c_str());
    std::fflush(terminal_);
    drawn_ = true;
}

}  // namespace lexavo::say
