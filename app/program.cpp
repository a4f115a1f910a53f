/*
 * Holds the process's one speech object and the client that works on it, and ties both to the
 * runtime. ProgramConfig names the support library, window, icon and handlers. StartRoutine takes
 * the object's record from the runtime's allocator, zeroes it, constructs it and registers
 * SpeechExitCallback before loading the window. On exit, SpeechExitCallback destructs the object
 * and returns the record to the same allocator.
 */
#include "app/program.h"

#include <cstdio>
#include <cstring>

#include "app/app_icon.h"
#include "app/main_window.h"
#include "tts/host.h"

namespace lexavo::app {
namespace {

tts::ETextToSpeech* g_speechObject = nullptr;

void FreeHostBlock(void* block) { runtime::Runtime::Current().Free(block); }

}  // namespace

tts::ETextToSpeech* SpeechObject() { return g_speechObject; }

const tts::SpeechClient& Speech() {
    // Built on the first call and kept for the whole process; its free function hands blocks back
    // to the runtime's allocator.
    static const tts::SpeechClient client(tts::SpeechCommandTable(), &FreeHostBlock);
    return client;
}

runtime::Config ProgramConfig() {
    runtime::Config config;
    config.supportLibraries = {&tts::SpeechLibraryNotify};
    config.definitions = {{kMainWindow, "MainWindow.ui"}};
    config.desktopFileName = "org.lexavo.Lexavo";
    config.windowIcon = &AppIcon;
    config.handlers = {
        {"OnMainWindowCreated", &OnMainWindowCreated}, {"OnUsageNotesClick", &OnUsageNotesClick},
        {"OnPlayStopClick", &OnPlayStopClick},         {"OnRateChange", &OnRateChange},
        {"OnGenerateClick", &OnGenerateClick},
    };
    return config;
}

int StartRoutine() {
    auto& rt = runtime::Runtime::Current();
    auto* record = static_cast<tts::ETextToSpeech*>(rt.Allocate(sizeof(tts::ETextToSpeech)));
    std::memset(record, 0, sizeof *record);
    // Stored before Construct, so SpeechObject already returns this record while the object is
    // being built.
    g_speechObject = record;
    Speech().Construct(record);
    // The window says the speech platform is missing; the engine's own reason goes here.
    if (!Speech().IsInitialized(record))
        if (const std::string why = Speech().ConstructFailure(); !why.empty()) std::fprintf(stderr, "lexavo: %s\n", why.c_str());
    rt.AddExitCallback(&SpeechExitCallback);
    rt.LoadWindow(kMainWindow);
    rt.RunMessageLoop();
    return 0;
}

void SpeechExitCallback() {
    Speech().Destruct(g_speechObject);
    runtime::Runtime::Current().Free(g_speechObject);
}

}  // namespace lexavo::app
