// Naming a voice on the command line: by any of its descriptions, in any language, or by
// the short name its file gives it (01-mandarin-male.voice: mandarin-male), in any case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexavo::say {

struct VoiceNames {
    std::string shortName;
    std::vector<std::string> descriptions;  // the default one first, then one a language
};

// The voices of the store in `folder`, in the order the speech object lists them.
std::vector<VoiceNames> ListVoiceNames(const std::string& folder);
// The file name's short form: "…\\Tokens\\01-mandarin-male" gives "mandarin-male".
std::string ShortVoiceName(std::u16string_view tokenId);
// The place in `voices` of the voice that `wanted` names.
std::optional<std::size_t> FindVoice(const std::vector<VoiceNames>& voices, const std::string& wanted);

}  // namespace lexavo::say
