#include "platform/speech/core/settings.h"

#include <sched.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace lexavo::sp {
namespace {

std::mutex g_mutex;
std::optional<PlatformSettings> g_override;
std::optional<PlatformSettings> g_read;  // from the environment, once

PlatformSettings ReadPlatformSettings() {
    PlatformSettings s;
    const std::string folder = ProgramFolder();
    s.voicesFolder = folder + "/voices";
    s.mandarinDictionary = folder + "/data/mandarin.dict";
    if (const char* v = std::getenv("LEXAVO_VOICES"); v && *v) s.voicesFolder = v;
    if (const char* d = std::getenv("LEXAVO_ENGINE_DATA"); d && *d) s.engineDataPath = d;
    if (const char* m = std::getenv("LEXAVO_MANDARIN_DICTIONARY")) s.mandarinDictionary = m;
    s.renderWorker = folder + "/lexavo-render-worker";
    if (const std::string list = folder + "/pronunciations.txt"; ::access(list.c_str(), F_OK) == 0) s.pronunciationFiles.push_back(list);
    if (const char* w = std::getenv("LEXAVO_RENDER_WORKER")) s.renderWorker = w;
    return s;
}

}  // namespace

std::string ProgramFolder() {
    std::vector<char> buf(PATH_MAX + 1);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return ".";
        if (static_cast<std::size_t>(n) < buf.size()) return FolderOf(std::string(buf.data(), static_cast<std::size_t>(n)));
        buf.resize(buf.size() * 2);
    }
}

std::string FolderOf(const std::string& filePath) {
    const auto slash = filePath.rfind('/');
    return slash == std::string::npos ? std::string(".") : filePath.substr(0, slash);
}

PlatformSettings CurrentPlatformSettings() {
    std::lock_guard lock(g_mutex);
    if (g_override) return *g_override;
    if (!g_read) g_read = ReadPlatformSettings();
    return *g_read;
}

void ReloadPlatformSettings() {
    std::lock_guard lock(g_mutex);
    g_read.reset();
}

void SetPlatformSettings(std::optional<PlatformSettings> settings) {
    std::lock_guard lock(g_mutex);
    g_override = std::move(settings);
}

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace lexavo::sp
