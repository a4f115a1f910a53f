/*
 * Calls the speech layer through its command table for C++ callers. Each method packs the object
 * and its arguments into ArgRecords and reads the single result record back as a bool or as a
 * VoiceNames. VoiceNames owns the list GetVoiceNames hands back and releases it with the host's
 * free function.
 */
#include "tts/speech_client.h"

#include <vector>

namespace lexavo::tts {

// A moved-from VoiceNames has a null list, so its destructor frees nothing and the list is not
// freed twice. Null descriptions are skipped, and each description is freed before the list that
// holds it.
VoiceNames::~VoiceNames() {
    if (!list_ || !free_) return;
    for (std::int32_t i = 0; i < list_->count; ++i)
        if (list_->items[i]) free_(list_->items[i]);
    free_(list_);
}

ArgRecord SpeechClient::Call(CommandIndex index, std::initializer_list<ArgRecord> args) const {
    // The result starts as omitted with value 0, so a command that sets nothing reads as false.
    ArgRecord result{0, kArgOmitted};
    const std::vector<ArgRecord> records(args);
    // The index is not checked against the table; the command receives a count and a pointer to
    // the records.
    table_.commands[index](&result, static_cast<std::int32_t>(records.size()), records.data());
    return result;
}

void SpeechClient::Construct(ETextToSpeech* o) const { Call(kConstruct, {ObjectArg(o)}); }
void SpeechClient::Destruct(ETextToSpeech* o) const { Call(kDestruct, {ObjectArg(o)}); }
bool SpeechClient::IsInitialized(ETextToSpeech* o) const { return Call(kIsInitialized, {ObjectArg(o)}).value != 0; }

VoiceNames SpeechClient::GetVoiceNames(ETextToSpeech* o) const {
    const ArgRecord r = Call(kGetVoiceNames, {ObjectArg(o)});
    // The value field carries the list's address, and the returned VoiceNames takes ownership of
    // it.
    return VoiceNames(reinterpret_cast<VoiceList*>(static_cast<std::intptr_t>(r.value)), free_);
}

bool SpeechClient::SelectVoice(ETextToSpeech* o, const char* name) const {
    return Call(kSelectVoice, {ObjectArg(o), TextArg(name)}).value != 0;
}

bool SpeechClient::Speak(ETextToSpeech* o, std::int32_t mode, const char* text, std::optional<std::int32_t> waitMs,
                         std::optional<EventTarget> target) const {
    // Absent arguments are passed as OmittedArg, so the wait and the target keep their positions
    // and the command sees them as missing.
    return Call(kSpeak, {ObjectArg(o), IntArg(mode), TextArg(text), waitMs ? IntArg(*waitMs) : OmittedArg(),
                         target ? WindowRefArg(target->windowId, target->controlId) : OmittedArg()})
               .value != 0;
}

bool SpeechClient::Stop(ETextToSpeech* o) const { return Call(kStop, {ObjectArg(o)}).value != 0; }
bool SpeechClient::SetRate(ETextToSpeech* o, std::int32_t rate) const {
    return Call(kSetRate, {ObjectArg(o), IntArg(rate)}).value != 0;
}
bool SpeechClient::SpeakToFile(ETextToSpeech* o, std::int32_t mode, const char* text, const char* path) const {
    return Call(kSpeakToFile, {ObjectArg(o), IntArg(mode), TextArg(text), TextArg(path)}).value != 0;
}

}  // namespace lexavo::tts
