// Where the speech platform finds its engine data and its voice tokens.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lexavo::sp {

struct PlatformSettings {
    // Folder handed to the engine as its data location; empty means data/ beside the program
    // when the engine's data is laid out there, else the engine's own default.
    std::string engineDataPath;
    // Folder of voice token files.
    std::string voicesFolder;
    // The Mandarin reading dictionary; empty means none (Chinese is read character by character).
    std::string mandarinDictionary;
    // The program that renders parts of a long text beside the caller's engine; empty, or
    // missing, means every render uses one engine.
    std::string renderWorker = {};
    // The pronunciation lists, read in order (a later entry for a word wins): by default
    // pronunciations.txt beside the program, when there is one.
    std::vector<std::string> pronunciationFiles = {};
    // Whether a voice connects to the sound server as it is made, so that its first reading
    // aloud does not wait for the server; a program that only writes files says no.
    bool soundServerAtStart = true;
};

// Defaults: voices/, data/mandarin.dict, lexavo-render-worker and pronunciations.txt beside the program;
// overridden by the environment variables LEXAVO_ENGINE_DATA, LEXAVO_VOICES,
// LEXAVO_MANDARIN_DICTIONARY and LEXAVO_RENDER_WORKER, then by
// SetPlatformSettings. The environment is read at the first use, and again at the first use
// after ReloadPlatformSettings (the speech platform calls it as it starts).
PlatformSettings CurrentPlatformSettings();
void ReloadPlatformSettings();
// For embedding programs and tests; std::nullopt returns to the defaults.
void SetPlatformSettings(std::optional<PlatformSettings> settings);

// The cores this process may run on (at least 1).
unsigned UsableCores();

// The folder holding the running program file, without a trailing "/" ("" for "/").
std::string ProgramFolder();
// The folder part of a file's path: everything before its last "/".
std::string FolderOf(const std::string& filePath);

}  // namespace lexavo::sp
