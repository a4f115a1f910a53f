/*
 * Renders text as one tone per word for the shared render pipeline. ReadPiece walks the piece,
 * skipping spaces, dots and (in markup) tags, and reports each word's place to the consumer before
 * handing on a tone and a pause. A sentence mark comes before the first word and after any word
 * that ends at a dot.
 */
#include "platform/speech/engine/fake/fake_engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/speech/text/text_codec.h"

namespace lexavo::sp {

HRESULT FakeEngine::CheckVoice(const VoiceAttributes& voice) {
    return voice.engine == kFakeEngine && voice.voice == kVoice ? S_OK : SPERR_NOT_FOUND;
}

HRESULT FakeEngine::ReadPiece(const std::string& text, bool markup, const std::vector<VoiceStretch>&, const VoiceAttributes&, double speed, AudioConsumer& consumer) {
    // At speed 1 the tone is 8000/5 = 1600 samples (0.2 s) and the pause 400; at speed 2, 800 and
    // 200.
    const auto tone = static_cast<std::size_t>(kSampleRate / 5 / speed), pause = static_cast<std::size_t>(kSampleRate / 20 / speed);
    std::vector<std::int16_t> sound(tone), silence(pause, 0);
    for (std::size_t i = 0; i < tone; ++i) sound[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.2));
    // Places count characters of the text, as engines give them.
    const auto characters = [&](std::size_t from, std::size_t to) {
        return Utf8CharacterCount(std::string_view(text).substr(from, to - from));
    };
    bool sentenceStarts = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t begin = text.find_first_not_of(" .", at);
        if (begin == std::string::npos) break;
        if (markup && text[begin] == '<') {  // a tag says nothing
            // For an unclosed tag, find gives npos, which the min clamps to size-1, so `at`
            // becomes size and the loop ends.
            at = std::min(text.find('>', begin), text.size() - 1) + 1;
            continue;
        }
        const std::size_t end = std::min(text.find_first_of(markup ? " .<" : " .", begin), text.size());
        // Places are in characters, which PlaceConsumer maps back to bytes.
        const TextBoundary word{TextBoundary::Kind::Word, characters(0, begin), characters(begin, end)};
        if (sentenceStarts) consumer.Mark({TextBoundary::Kind::Sentence, word.begin, word.length});
        consumer.Mark(word);
        if (!consumer.Consume(sound.data(), tone) || !consumer.Consume(silence.data(), pause)) return S_FALSE;
        // Only a dot right after the word counts: in "a . b" the word ends at the space, so "b"
        // starts no sentence.
        sentenceStarts = end < text.size() && text[end] == '.';
        at = end;
    }
    return S_OK;
}

}  // namespace lexavo::sp
