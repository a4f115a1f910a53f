// Construct, Destruct, the library entry point and the event relay.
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

sp::ISpVoice* VoiceOf(const ETextToSpeech* object) {
    return object && object->state ? object->state->voice.Get() : nullptr;
}

bool IsInitialized(const ETextToSpeech* object) { return VoiceOf(object) != nullptr; }

sp::ISpVoice* PlatformVoice(const ETextToSpeech* object) { return VoiceOf(object); }

// The record is made whole before the object gets it: an object either has a voice or no
// record at all.
void Construct(ETextToSpeech* object) {
    if (!object || object->state) return;
    std::unique_ptr<SpeechState> state(new (std::nothrow) SpeechState);
    if (!state) return;
    SpeechPlatform& platform = Platform();
    platform.CoInitialize(nullptr);
    // On failure COM stays initialised on the thread; Destruct of the empty object will not undo it.
    if (sp::FAILED(platform.CoCreateInstance(sp::CLSID_SpVoice, nullptr, sp::CLSCTX_ALL_LOCAL, sp::IID_ISpVoice,
                                             reinterpret_cast<void**>(state->voice.Put()))) ||
        !state->voice)
        return;
    state->voice->SetInterest(kEventInterest, kEventInterest);
    state->voice->SetNotifyCallbackFunction(&OnVoiceNotify, reinterpret_cast<sp::WPARAM>(state.get()), 0);
    object->state = state.release();
    ChooseVoice(object->state->voice.Get(), nullptr);
}

std::string ConstructFailure() { return Platform().VoiceCreationFailure(); }

void Destruct(ETextToSpeech* object) {
    if (!object || !object->state) return;
    std::unique_ptr<SpeechState> state(std::exchange(object->state, nullptr));
    // No notification may reach the record once it is freed, and the voice goes before COM.
    state->voice->SetNotifyCallbackFunction(nullptr, 0, 0);
    state->voice.Reset();
    Platform().CoUninitialize();
}

void OnVoiceNotify(sp::WPARAM wParam, sp::LPARAM) {
    auto* state = reinterpret_cast<SpeechState*>(wParam);
    if (!state || !state->voice) return;
    sp::WindowObject* target = state->eventTarget;
    if (!target || !target->Handle()) return;
    sp::ISpVoice* voice = state->voice.Get();
    for (;;) {
        sp::SPEVENT event{};
        if (voice->GetEvents(1, &event, nullptr) != sp::S_OK) return;
        const auto id = static_cast<sp::WPARAM>(static_cast<std::intptr_t>(static_cast<std::int16_t>(event.eEventId)));
        Platform().SendMessageA(target->Handle(), kSpeechEventMessage, id, 0);
    }
}

}  // namespace lexavo::tts
