#include "tools/lexavo-say/subtitle_events.h"

#include <vector>

namespace lexavo::say {

void ListenForPlaces(sp::ISpVoice* voice) {
    const sp::ULONGLONG interest =
        sp::SPFEI(sp::SPEI_WORD_BOUNDARY) | sp::SPFEI(sp::SPEI_SENTENCE_BOUNDARY) | sp::SPFEI(sp::SPEI_END_INPUT_STREAM);
    voice->SetInterest(interest, interest);
    for (sp::SPEVENT e{}; voice->GetEvents(1, &e, nullptr) == sp::S_OK;) {
    }
}

std::string SubtitlesOfRendering(sp::ISpVoice* voice, SubtitleFormat format, const std::u16string& text, bool markup,
                                 double bytesPerSecond) {
    std::vector<SpokenPlace> words, sentences;
    double end = 0;
    const auto seconds = [&](sp::ULONGLONG offset) { return bytesPerSecond > 0 ? static_cast<double>(offset) / bytesPerSecond : 0; };
    sp::SPEVENT events[256];
    for (sp::ULONG got = 0; voice->GetEvents(256, events, &got), got > 0;) {
        for (sp::ULONG i = 0; i < got; ++i) {
            const sp::SPEVENT& e = events[i];
            const SpokenPlace place{static_cast<std::size_t>(e.lParam), static_cast<std::size_t>(e.wParam),
                                    seconds(e.ullAudioStreamOffset)};
            if (e.eEventId == sp::SPEI_WORD_BOUNDARY) words.push_back(place);
            else if (e.eEventId == sp::SPEI_SENTENCE_BOUNDARY) sentences.push_back(place);
            else if (e.eEventId == sp::SPEI_END_INPUT_STREAM) end = place.seconds;
        }
        if (got < 256) break;
    }
    return WriteSubtitles(format, MakeCues(text, markup, words, sentences, end));
}

}  // namespace lexavo::say
