// Naming a voice on lexavo-say's command line.
#include "tools/lexavo-say/voice_choice.h"

#include <gtest/gtest.h>

namespace lexavo::say {
namespace {

TEST(VoiceChoice, AnyDescriptionOrTheShortNameInAnyCase) {
    const std::vector<tts::SpeakerVoice> voices = {
        {"mandarin-male", "中文普通话（男声）", {"Mandarin Chinese (Male)", "中文普通话（男声）"}},
        {"english", "英语（男声）", {"English (Male)", "英语（男声）"}},
    };
    // Each case pairs a wanted name with the index FindVoice should return in voices, or nullopt
    // when no voice should match.
    const struct {
        const char* wanted;
        std::optional<std::size_t> found;
    } cases[] = {
        {"english", 1},       {"ENGLISH", 1}, {"english (male)", 1}, {"英语（男声）", 1},
        {"Mandarin-Male", 0}, {"中文普通话（男声）", 0}, {"Lexavo English", std::nullopt}, {"", std::nullopt},
    };
    // The short name and the descriptions match in any letter case, so "ENGLISH" and "english
    // (male)" both give index 1, while an unlisted name or the empty string finds nothing.
    for (const auto& c : cases) EXPECT_EQ(FindVoice(voices, c.wanted), c.found) << c.wanted;
}

}  // namespace
}  // namespace lexavo::say
