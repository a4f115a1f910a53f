/*
 * Turns a voice's own events into a subtitle file for one rendering into a file. ListenForPlaces
 * is called before the rendering: it sets which events the voice queues and empties the queue.
 * SubtitlesOfRendering, called after the rendering, reads that rendering's word, sentence and
 * end-of-stream events and turns their audio offsets into seconds. For plain text it also adds the
 * front end's phrase breaks, counted in UTF-16 units, before the cues are made and written.
 */
#include "tools/lexavo-say/subtitle_events.h"

#include <vector>

#include "platform/speech/engine/engine.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/voice/voice_tokens.h"

namespace lexavo::say {

void ListenForPlaces(sp::ISpVoice* voice) {
    const sp::ULONGLONG interest =
        sp::SPFEI(sp::SPEI_WORD_BOUNDARY) | sp::SPFEI(sp::SPEI_SENTENCE_BOUNDARY) | sp::SPFEI(sp::SPEI_END_INPUT_STREAM);
    voice->SetInterest(interest, interest);
    // The body is empty: each call takes one queued event off the queue, until the call stops
    // returning S_OK.
    for (sp::SPEVENT e{}; voice->GetEvents(1, &e, nullptr) == sp::S_OK;) {
    }
}

namespace {

// Where the voice pauses between phrases in `text`, in its UTF-16 units: its front end's breaks.
std::vector<std::size_t> PhraseBreaksOf(sp::ISpVoice* voice, const std::u16string& text) {
    sp::ComPtr<sp::ISpObjectToken> token;
    sp::ComPtr<sp::IVoiceTokenData> data;
    // Any failure to reach the voice's token data gives no phrase breaks, not an error.
    if (sp::FAILED(voice->GetVoice(token.Put())) || !token ||
        sp::FAILED(token->QueryInterface(sp::IID_IVoiceTokenData, reinterpret_cast<void**>(data.Put()))) || !data)
        return {};
    const std::string utf8 = sp::Utf16ToUtf8(text);
    std::vector<std::size_t> units;
    std::size_t byte = 0, unit = 0;
    // The break positions are UTF-8 byte offsets. Byte and unit carry over from one break to the
    // next, so an offset smaller than the last repeats the last count. For example, a 3-byte
    // Chinese character adds 1 unit and a 4-byte emoji adds 2.
    for (const std::size_t at : sp::PhraseBreakPositions(sp::FrontEndOf(data->Data().Attributes()), utf8)) {
        for (; byte < at && byte < utf8.size();) {
            std::size_t n = 1;
            unit += sp::Utf8CodePointAt(utf8, byte, &n) > 0xFFFF ? 2 : 1;
            byte += n;
        }
        units.push_back(unit);
    }
    return units;
}

}  // namespace

std::string SubtitlesOfRendering(sp::ISpVoice* voice, SubtitleFormat format, const std::u16string& text, bool markup,
                                 double bytesPerSecond) {
    std::vector<SpokenPlace> words, sentences;
    double end = 0;
    // When bytesPerSecond is 0 or less, every time is 0. For example, an offset of 32000 at 16000
    // bytes per second is 2.0 s.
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
        // A batch smaller than 256 means the queue is empty. A full batch may have more events
        // behind it, so another batch is read.
        if (got < 256) break;
    }
    // For markup no phrase breaks are looked up, and MakeCues gets an empty list.
    const std::vector<std::size_t> phraseBreaks = markup ? std::vector<std::size_t>() : PhraseBreaksOf(voice, text);
    return WriteSubtitles(format, MakeCues(text, markup, words, sentences, end, kCueColumns, phraseBreaks));
}

}  // namespace lexavo::say
