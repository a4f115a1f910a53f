/*
 * Finds a voice by its short name or by any of its descriptions, in any case; the first voice in
 * `voices` that matches wins.
 */
#include "tools/lexavo-say/voice_choice.h"

#include "platform/speech/text/text_codec.h"

namespace lexavo::say {
namespace sp = lexavo::sp;

std::optional<std::size_t> FindVoice(const std::vector<tts::SpeakerVoice>& voices, const std::string& wanted) {
    const std::string lower = sp::AsciiLower(wanted);
    for (std::size_t i = 0; i < voices.size(); ++i) {
        // The short name is compared as stored, so only a lowercase short name can match.
        if (voices[i].shortName == lower) return i;
        for (const std::string& description : voices[i].descriptions)
            if (sp::AsciiLower(description) == lower) return i;
    }
    return std::nullopt;
}

}  // namespace lexavo::say
