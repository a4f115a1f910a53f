#include "tools/lexavo-say/render_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/speech/text/text_codec.h"
#include "tools/lexavo-say/stop_signals.h"
#include "tools/lexavo-say/terminal_width.h"

namespace lexavo::say {
namespace {

constexpr int kRedrawMs = 100;
// A render over before this is never drawn: no flicker for short texts.
constexpr double kFirstDrawSeconds = 0.3;

}  // namespace

std::string ProgressFigures(const sp::SPVOICESTATUS& status, const ProgressLine& line, double elapsed) {
    const double reached = static_cast<double>(status.ulInputWordPos) + status.ulInputWordLen;
    const int percent = line.textUnits ? static_cast<int>(std::min(100.0, 100.0 * reached / static_cast<double>(line.textUnits))) : 0;
    const double audio = line.bytesPerSecond > 0 ? static_cast<double>(status.ullAudioStreamOffset) / line.bytesPerSecond : 0;
    char figures[128];
    std::snprintf(figures, sizeof figures, "%3d%%  %.1f s of audio  %.0fx real time", percent, audio,
                  elapsed > 0 ? audio / elapsed : 0.0);
    return figures;
}

RenderWatch::RenderWatch(sp::ISpVoice* voice, ProgressLine line, std::FILE* terminal)
    : voice_(voice), line_(std::move(line)), terminal_(terminal), start_(std::chrono::steady_clock::now()) {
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
        ::poll(fds, 2, kRedrawMs);
        if (done_) return;
        // Stopping purges again on every round: a request queued after the first purge is
        // dropped as well, until the waiting call returns.
        if (StopSignal()) {
            voice_->Speak(nullptr, sp::SPF_PURGEBEFORESPEAK, nullptr);
            continue;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (!line_.shown || elapsed < kFirstDrawSeconds) continue;
        sp::SPVOICESTATUS status{};
        if (sp::FAILED(voice_->GetStatus(&status, nullptr))) continue;
        // One row, never wider than the terminal: a wrapped line would leave a copy at each redraw.
        std::string shown = line_.label + (line_.label.empty() ? "" : "  ") + ProgressFigures(status, line_, elapsed);
        if (const int columns = TerminalColumns(terminal_); columns > 1) shown = FitColumns(shown, columns - 1);
        std::fprintf(terminal_, "\r\033[K%s", shown.c_str());
        std::fflush(terminal_);
        drawn_ = true;
    }
}

}  // namespace lexavo::say
