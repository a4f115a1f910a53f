// Speaking, stopping and the rate: the host commands over the object's speaker.
#include <new>

#include "platform/speech/text/text_codec.h"
#include "tts/host.h"
#include "tts/speech_platform.h"
#include "tts/speech_state.h"

namespace lexavo::tts {

// Converts the caller's UTF-8 text to UTF-16 and copies it into a string allocated by the current
// platform. A null text gives null rather than an empty string. A conversion that runs out of
// memory and a failed SysAllocString both raise SpeechError with E_OUTOFMEMORY, so a caller
// catches one kind of error.
sp::BSTR WideCopy(const char* text) {
    if (!text) return nullptr;
    std::u16string wide;
    try {
        wide = sp::Utf8ToUtf16(text);
    } catch (const std::bad_alloc&) {
        throw SpeechError(sp::E_OUTOFMEMORY);
    }
    sp::BSTR copy = Platform().SysAllocString(wide.c_str());
    if (!copy) throw SpeechError(sp::E_OUTOFMEMORY);
    return copy;
}

// Frees through the same Platform() object that WideCopy allocates with.
WideText::~WideText() { Platform().SysFreeString(text_); }

// The mode indexes the table without a check: 0 gives Plain and 3 gives Nothing, and any other
// value reads past the table, so a caller checks the range first as Speak does.
TextKind KindOfMode(std::int32_t mode) {
    static constexpr TextKind kKinds[] = {TextKind::Plain, TextKind::FileName, TextKind::Markup, TextKind::Nothing};
    return kKinds[mode];
}

// Returns whether the text was queued, not whether it was heard. A missing speaker or an
// out-of-range mode returns false before anything is changed.
bool Speak(ETextToSpeech* object, std::int32_t mode, const char* text, std::optional<std::int32_t> waitMs,
           std::optional<EventTarget> eventTarget) {
    Speaker* speaker = SpeakerOf(object);
    if (!speaker) return false;
    if (mode < kModePlainText || mode > kModeNothing) return false;
    if (eventTarget) {
        // Before the text goes out, so that this utterance's events reach the new target.
        if (const host::NotifyFunction host = CurrentHost()) {
            const auto found = host(host::kFindWindow, eventTarget->windowId, eventTarget->controlId);
            // When the host finds no window, the previous event target is kept.
            if (found) speaker->RelayEventsTo(reinterpret_cast<sp::WindowObject*>(found));
        }
    }
    const bool queued = speaker->SpeakAsync(text, KindOfMode(mode));
    // A wait of 0 behaves like no wait, and a negative wait blocks until the speech ends.
    if (waitMs && *waitMs != 0) speaker->WaitUntilDone(*waitMs);
    return queued;
}

sp::HRESULT LastResult(const ETextToSpeech* object) {
    const Speaker* speaker = SpeakerOf(object);
    // An object without a speaker reports S_OK.
    return speaker ? speaker->LastResult() : sp::S_OK;
}

bool Stop(ETextToSpeech* object) {
    Speaker* speaker = SpeakerOf(object);
    return speaker && speaker->Stop();
}

bool SetRate(ETextToSpeech* object, std::int32_t rate) {
    Speaker* speaker = SpeakerOf(object);
    return speaker && speaker->SetRate(rate);
}

}  // namespace lexavo::tts
