/*
 * Supplies the SpeechPlatform that the speech code reaches through Platform(). By default this is
 * a RealPlatform that forwards each call to the matching sp function, and a test can swap in its
 * own object.
 */
#include "tts/speech_platform.h"

#include "platform/speech/core/settings.h"
#include "platform/speech/voice/register_classes.h"
#include "platform/speech/voice/voice.h"

namespace lexavo::tts {
namespace {

class RealPlatform final : public SpeechPlatform {
public:
    // The platform's classes are registered, and its settings read, before anything can ask
    // for an object.
    sp::HRESULT CoInitialize(void* reserved) override {
        // Registration and the settings reload run on every call, before sp::CoInitialize itself.
        sp::RegisterPlatformClasses();
        sp::ReloadPlatformSettings();
        return sp::CoInitialize(reserved);
    }
    void CoUninitialize() override { sp::CoUninitialize(); }
    sp::HRESULT CoCreateInstance(sp::REFCLSID clsid, sp::IUnknown* outer, sp::DWORD context, sp::REFIID iid,
                                 void** ppv) override {
        return sp::CoCreateInstance(clsid, outer, context, iid, ppv);
    }
    void CoTaskMemFree(void* p) override { sp::CoTaskMemFree(p); }
    sp::BSTR SysAllocString(const sp::WCHAR* text) override { return sp::SysAllocString(text); }
    void SysFreeString(sp::BSTR text) override { sp::SysFreeString(text); }
    sp::LANGID GetUserDefaultUILanguage() override { return sp::GetUserDefaultUILanguage(); }
    sp::LANGID GetUserDefaultLangID() override { return sp::GetUserDefaultLangID(); }
    sp::LRESULT SendMessageA(sp::HWND window, sp::UINT message, sp::WPARAM wParam, sp::LPARAM lParam) override {
        return sp::SendMessageA(window, message, wParam, lParam);
    }
    std::string VoiceCreationFailure() override { return sp::VoiceCreationFailure(); }
};

// This object lives for the whole program, so the default pointer never dangles.
RealPlatform g_real;
SpeechPlatform* g_platform = &g_real;

}  // namespace

SpeechPlatform& Platform() { return *g_platform; }
// Passing null restores the real platform, which lets a test undo its replacement.
void SetPlatformForTesting(SpeechPlatform* platform) { g_platform = platform ? platform : &g_real; }

}  // namespace lexavo::tts
