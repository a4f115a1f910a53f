#include "tools/lexavo-say/voice_choice.h"

#include "platform/speech/text/text_codec.h"
#include "platform/speech/voice/voice_tokens.h"

namespace lexavo::say {
namespace sp = lexavo::sp;

std::string ShortVoiceName(std::u16string_view tokenId) {
    const auto slash = tokenId.find_last_of(u"\\/");
    std::u16string_view name = slash == std::u16string_view::npos ? tokenId : tokenId.substr(slash + 1);
    // The digits that order the files are no part of the name.
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= u'0' && name[digits] <= u'9') ++digits;
    if (digits > 0 && digits + 1 < name.size() && (name[digits] == u'-' || name[digits] == u'_')) name.remove_prefix(digits + 1);
    return sp::AsciiLower(sp::Utf16ToUtf8(name));
}

std::vector<VoiceNames> ListVoiceNames(const std::string& folder) {
    std::vector<VoiceNames> voices;
    for (const sp::VoiceTokenData& token : sp::LoadVoiceTokens(folder)) {
        VoiceNames names{ShortVoiceName(token.id), {}};
        const auto fallback = token.values.find(u"");
        if (fallback != token.values.end()) names.descriptions.push_back(sp::Utf16ToUtf8(fallback->second));
        for (const auto& [key, value] : token.values)
            if (!key.empty()) names.descriptions.push_back(sp::Utf16ToUtf8(value));
        voices.push_back(std::move(names));
    }
    return voices;
}

std::optional<std::size_t> FindVoice(const std::vector<VoiceNames>& voices, const std::string& wanted) {
    const std::string lower = sp::AsciiLower(wanted);
    for (std::size_t i = 0; i < voices.size(); ++i) {
        if (voices[i].shortName == lower) return i;
        for (const std::string& description : voices[i].descriptions)
            if (sp::AsciiLower(description) == lower) return i;
    }
    return std::nullopt;
}

}  // namespace lexavo::say
