// Naming a voice on the command line: by any of its descriptions, in any language, or by
// the short name its file gives it (01-mandarin-male.voice: mandarin-male), in any case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tts/speaker.h"

namespace lexavo::say {

// The place in `voices` of the voice that `wanted` names.
std::optional<std::size_t> FindVoice(const std::vector<tts::SpeakerVoice>& voices, const std::string& wanted);

}  // namespace lexavo::say
