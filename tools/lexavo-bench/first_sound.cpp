// From starting a program that reads a short sentence aloud to its first sound at the sound
// server, recorded at the null sink's monitor as the end-to-end tests record a click's sound:
// lexavo-say and the espeak-ng command line in turn, so that both meet the same machine.
// The two read the sentence differently, and the quiet before the first loud sample of each
// one's own audio (written to a file) is taken off: what is left is the time to its audio's
// start.
#include "tools/lexavo-bench/first_sound.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/pulse_server.h"
#include "tests/support/wav_file.h"
#include "tools/lexavo-bench/median.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using lexavo::test::MonitorRecorder;

// Starts `command` with its output to /dev/null; -1 when it cannot.
pid_t Start(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

void Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Milliseconds from the start of `command` to its first sound; negative when none came.
double FirstSoundMs(MonitorRecorder& recorder, const std::vector<std::string>& command) {
    // The last reading's tail must not count as this one's start.
    for (int i = 0; i < 300 && recorder.RecentRms(300) >= 30; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = Clock::now();
    const pid_t pid = Start(command);
    if (pid < 0) return -1;
    Clock::time_point first{};
    for (int i = 0; i < 2000 && (first = recorder.FirstSound(start)) == Clock::time_point{}; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Wait(pid);
    if (first == Clock::time_point{}) return -1;
    return std::chrono::duration<double, std::milli>(first - start).count();
}

// Milliseconds of the command's own audio, written to `path` with -w, before its first
// sample as loud as the recorder's first sound.
double LeadingQuietMs(std::vector<std::string> command, const std::string& path) {
    command.insert(command.end() - 1, {"-w", path});
    const pid_t pid = Start(command);
    if (pid < 0) return -1;
    Wait(pid);
    const lexavo::test::WavFile wav = lexavo::test::ReadWav(path);
    std::remove(path.c_str());
    if (!wav.valid || wav.sampleRate == 0) return -1;
    for (std::size_t i = 0; i < wav.samples.size(); ++i)
        if (std::abs(wav.samples[i]) > MonitorRecorder::kSoundAmplitude) return 1000.0 * i / wav.sampleRate;
    return -1;
}

}  // namespace

void PrintCommandToFirstSound(const std::string& programFolder) {
    const char* server = std::getenv("PULSE_SERVER");
    if (!server) {
        std::fprintf(stderr, "lexavo-bench: no PULSE_SERVER; command to first sound skipped\n");
        return;
    }
    MonitorRecorder recorder(server);
    if (!recorder.Ready() || !recorder.WaitUntilFlowing()) {
        std::fprintf(stderr, "lexavo-bench: the sound server's monitor records nothing; command to first sound skipped\n");
        return;
    }
    const std::string sentence = "你好。";
    const std::vector<std::string> lexavo = {programFolder + "/lexavo-say", sentence};
    const std::vector<std::string> espeak = {"espeak-ng", "-v", "cmn", sentence};
    // In a folder of its own: espeak-ng writes through a link that a guessable name in /tmp
    // could be.
    char folder[] = "/tmp/lexavo-bench-XXXXXX";
    if (!::mkdtemp(folder)) return;
    const std::string file = std::string(folder) + "/first-sound.wav";
    const double ourQuiet = LeadingQuietMs(lexavo, file), theirQuiet = LeadingQuietMs(espeak, file);
    ::rmdir(folder);
    std::vector<double> ours, theirs;
    for (int i = 0; i < 15; ++i) {
        if (const double ms = FirstSoundMs(recorder, lexavo); ms >= 0) ours.push_back(ms);
        if (const double ms = FirstSoundMs(recorder, espeak); ms >= 0) theirs.push_back(ms);
    }
    if (ours.empty() || ourQuiet < 0) {
        std::fprintf(stderr, "lexavo-bench: no sound from lexavo-say\n");
        return;
    }
    std::printf("command_to_first_sound_ms %.1f ms\n", Median(ours) - ourQuiet);
    std::printf("command_to_first_loud_sample_ms %.1f ms\n", Median(ours));
    if (theirs.empty() || theirQuiet < 0) {
        std::fprintf(stderr, "lexavo-bench: no sound from espeak-ng (is it installed?)\n");
        return;
    }
    std::printf("espeak_ng_command_to_first_sound_ms %.1f ms\n", Median(theirs) - theirQuiet);
    std::printf("espeak_ng_command_to_first_loud_sample_ms %.1f ms\n", Median(theirs));
    std::printf("command_to_first_sound_against_espeak_ng %.2f ratio\n",
                (Median(ours) - ourQuiet) / (Median(theirs) - theirQuiet));
}
