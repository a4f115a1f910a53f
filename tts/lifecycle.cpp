// Construct, Destruct and the library entry point: the object's speaker made and let go.
#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "tts/host.h"
#include "tts/speech_platform.h"
#include "tts/speech_state.h"

namespace lexavo::tts {
namespace {

std::atomic<host::NotifyFunction> g_host{nullptr};

}  // namespace

std::intptr_t SpeechLibraryNotify(std::int32_t code, std::intptr_t p1, std::intptr_t) {
    if (code != host::kLibraryStart) return -1;
    g_host = reinterpret_cast<host::NotifyFunction>(p1);
    return 0;
}

host::NotifyFunction CurrentHost() { return g_host.load(); }

void* HostAllocate(std::size_t bytes) {
    const host::NotifyFunction host = g_host.load();
    return host ? reinterpret_cast<void*>(host(host::kAllocate, static_cast<std::intptr_t>(bytes), 0)) : nullptr;
}

SpeechError::SpeechError(sp::HRESULT hr) : std::runtime_error(sp::StatusMessage(hr)), hr_(hr) {}

Speaker* SpeakerOf(const ETextToSpeech* object) { return object ? object->state : nullptr; }

sp::ISpVoice* VoiceOf(const ETextToSpeech* object) {
    const Speaker* speaker = SpeakerOf(object);
    return speaker ? speaker->PlatformVoice() : nullptr;
}

bool IsInitialized(const ETextToSpeech* object) { return VoiceOf(object) != nullptr; }

sp::ISpVoice* PlatformVoice(const ETextToSpeech* object) { return VoiceOf(object); }

// The speaker is made whole before the object gets it: an object either has a voice or no
// speaker at all.
void Construct(ETextToSpeech* object) {
    if (!object || object->state) return;
    std::unique_ptr<Speaker> speaker(new (std::nothrow) Speaker);
    if (!speaker || !speaker->Ready()) return;
    object->state = speaker.release();
}

std::string ConstructFailure() { return Platform().VoiceCreationFailure(); }

void Destruct(ETextToSpeech* object) {
    if (!object || !object->state) return;
    std::unique_ptr<Speaker>(std::exchange(object->state, nullptr)).reset();
}

}  // namespace lexavo::tts
