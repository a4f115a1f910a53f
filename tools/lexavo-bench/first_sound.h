// Command to first sound, recorded at the sound server.
#pragma once

#include <string>

// Prints how long lexavo-say (from `programFolder`) and the espeak-ng command line each take
// from their start to their first sound of a short sentence, and the one against the other.
void PrintCommandToFirstSound(const std::string& programFolder);
