/*
 * Runs a private PulseAudio daemon in a fresh temporary folder and records the monitor of its null
 * sink for timing checks. The PulseServer constructor spawns scripts/pulse-daemon, points this
 * process's XDG and Pulse environment variables at the folder, and polls with a probe playback
 * stream until the daemon answers. MonitorRecorder opens a record stream on lexavo_null.monitor,
 * and a background thread reads 10 ms chunks, appending the samples and one timestamped summary
 * per chunk under one mutex. The query methods scan those summaries.
 */
#include "tests/support/pulse_server.h"

#include <algorithm>
#include <cstdlib>

#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/wav_file.h"

extern char** environ;

namespace lexavo::test {
namespace {

// Opening a playback stream is the test of life; the stream is freed at once, and a failure for
// any reason counts as not answering.
bool ServerAnswers(const std::string& address) {
    pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, 22050, 1};
    int err = 0;
    pa_simple* s = pa_simple_new(address.c_str(), "probe", PA_STREAM_PLAYBACK, nullptr, "probe", &sampleSpec, nullptr, nullptr, &err);
    if (!s) return false;
    pa_simple_free(s);
    return true;
}

}  // namespace

PulseServer::PulseServer() {
    char templ[] = "/tmp/lexavo-pulse-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so templ holds the created folder's name afterwards.
    if (!::mkdtemp(templ)) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = templ;
    const std::string socket = dir_ + "/native";
    address_ = "unix:" + socket;
    // The daemon and its arguments are the ones scripts/with-pulse starts.
    std::vector<std::string> args = {"bash", LEXAVO_SOURCE_DIR "/scripts/pulse-daemon", dir_};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This process looks for the daemon in the private folder too.
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
    pid_t pid = -1;
    // The spawned shell inherits environ, so it sees the XDG and Pulse paths set just above;
    // PULSE_SERVER is set only after the spawn succeeds.
    if (::posix_spawnp(&pid, "bash", nullptr, nullptr, argv.data(), environ) != 0) {
        error_ = "scripts/pulse-daemon could not be started";
        return;
    }
    pid_ = pid;
    ::setenv("PULSE_SERVER", address_.c_str(), 1);
    // Polls up to 200 times with 25 ms sleeps, about five seconds plus probe time; pid_ stays set
    // on failure, so the destructor still stops the child.
    for (int i = 0; i < 200; ++i) {
        if (ServerAnswers(address_)) {
            ready_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    error_ = "pulseaudio did not answer (is it installed?)";
}

void PulseServer::Freeze() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void PulseServer::Thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

PulseServer::~PulseServer() {
    Thaw();  // a stopped daemon would not end
    StopChild(pid_);
    // dir_ is empty when mkdtemp failed, so nothing is removed then.
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

MonitorRecorder::MonitorRecorder(const std::string& server) : server_(server) {
    pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, kRate, 1};
    // kRate / 100 is 220 in integer division (the exact figure is 220.5), so fragsize is 440
    // bytes, 220 whole 16-bit samples; each -1 leaves that attribute to the server.
    pa_buffer_attr attr{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                        static_cast<std::uint32_t>(-1), kRate / 100 * 2};  // 10 ms fragments, whole frames
    int err = 0;
    simple_ = pa_simple_new(server_.c_str(), "recorder", PA_STREAM_RECORD, "lexavo_null.monitor", "monitor", &sampleSpec,
                            nullptr, &attr, &err);
    // On failure ready_ stays false and no thread starts, so the destructor has nothing to join or
    // free.
    if (!simple_) return;
    ready_ = true;
    thread_ = std::thread([this] { Run(); });
}

MonitorRecorder::~MonitorRecorder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (simple_) pa_simple_free(static_cast<pa_simple*>(simple_));
}

// The arrival time is taken after each read returns, so it marks the end of its 220-sample chunk;
// FirstSound depends on this when it subtracts the samples after the first loud one.
void MonitorRecorder::Run() {
    std::int16_t buf[kRate / 100];
    while (!stop_) {
        int err = 0;
        // A failed read ends the thread for good; later queries see only what was recorded before
        // it.
        if (pa_simple_read(static_cast<pa_simple*>(simple_), buf, sizeof buf, &err) < 0) break;
        const auto arrived = Clock::now();
        const std::vector<std::int16_t> chunk(buf, buf + kRate / 100);
        const double rms = Rms(chunk);
        // firstSound ends at chunk.size(), 220, when no sample's magnitude passes kSoundAmplitude.
        std::size_t firstSound = 0;
        while (firstSound < chunk.size() && std::abs(chunk[firstSound]) <= kSoundAmplitude) ++firstSound;
        // RMS and the first-sound scan are done before taking the lock, so the query methods wait
        // only for the appends.
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), chunk.begin(), chunk.end());
        chunks_.push_back({arrived, rms, firstSound});
    }
}

bool MonitorRecorder::WaitUntilFlowing(int timeoutMs) {
    // Counts only the 5 ms sleeps, so the real wait can run longer than timeoutMs.
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (Count() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<std::int16_t> MonitorRecorder::Samples() {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::size_t MonitorRecorder::Count() {
    std::lock_guard lock(mutex_);
    return samples_.size();
}

double MonitorRecorder::RecentRms(int ms) {
    std::lock_guard lock(mutex_);
    // Example: ms = 100 gives 22050 * 100 / 1000 = 2205 samples; with fewer recorded, Rms covers
    // them all.
    const std::size_t n = kRate * static_cast<std::size_t>(ms) / 1000;
    const std::size_t from = samples_.size() > n ? samples_.size() - n : 0;
    return Rms(samples_, from, n);
}

}  // namespace lexavo::test

namespace lexavo::test {

// A default time_point means no such chunk yet, so callers must check for it before measuring.
MonitorRecorder::Clock::time_point MonitorRecorder::FirstLoud(Clock::time_point since, double rms) {
    std::lock_guard lock(mutex_);
    for (const auto& c : chunks_)
        if (c.at >= since && c.rms > rms) return c.at;
    return {};
}

MonitorRecorder::Clock::time_point MonitorRecorder::FirstSound(Clock::time_point since) {
    constexpr std::size_t kChunk = kRate / 100;
    std::lock_guard lock(mutex_);
    for (const auto& c : chunks_) {
        if (c.at < since || c.firstSound >= kChunk) continue;
        // Example: firstSound = 120 leaves 100 samples, 100 * 1000000 / 22050 = 4535 microseconds
        // before the arrival; the result is never earlier than since.
        const auto after = std::chrono::microseconds((kChunk - c.firstSound) * 1000000 / kRate);
        return std::max(since, c.at - std::chrono::duration_cast<Clock::duration>(after));
    }
    return {};
}

MonitorRecorder::Clock::time_point MonitorRecorder::FirstQuiet(Clock::time_point since, double rms) {
    // The start of a quiet stretch that lasts (a pause between words does not).
    constexpr auto kHold = std::chrono::milliseconds(300);
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        if (chunks_[i].at < since || chunks_[i].rms >= rms) continue;
        std::size_t j = i;
        while (j < chunks_.size() && chunks_[j].rms < rms && chunks_[j].at - chunks_[i].at < kHold) ++j;
        // The inner scan stops at a loud chunk, at the end of the data, or once 300 ms have passed
        // since chunk i; only the last case ends on a quiet chunk and counts as lasting, while a
        // loud chunk inside the hold moves the outer loop on.
        if (j < chunks_.size() && chunks_[j].rms < rms) return chunks_[i].at;
        if (j == chunks_.size()) return {};  // not known yet
    }
    return {};
}

// Scans from the newest chunk backward, so the answer is the latest loud arrival, with no lower
// bound in time.
MonitorRecorder::Clock::time_point MonitorRecorder::LastLoud(double rms) {
    std::lock_guard lock(mutex_);
    for (auto it = chunks_.rbegin(); it != chunks_.rend(); ++it)
        if (it->rms > rms) return it->at;
    return {};
}

double MonitorRecorder::LoudSeconds(Clock::time_point since, double rms) {
    std::lock_guard lock(mutex_);
    std::size_t loud = 0;
    for (const auto& c : chunks_)
        if (c.at >= since && c.rms > rms) ++loud;
    // Each chunk holds 220 samples, about 9.98 ms, but counts as 0.01 s; 150 loud chunks give 1.5.
    return static_cast<double>(loud) / 100.0;  // 10 ms chunks
}

}  // namespace lexavo::test
