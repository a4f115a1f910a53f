// Speaking into an audio file.

#include "platform/speech/text/text_codec.h"
#include "tts/speech_platform.h"
#include "tts/speech_state.h"

namespace lexavo::tts {
namespace {

// What one call holds, given back in this order however the call ends: the voice's output,
// the wave format, the previous output, then the file stream. Not copied: given back once.
struct HeldForFile {
    explicit HeldForFile(sp::ISpVoice* v) : voice(v) {}
    HeldForFile(const HeldForFile&) = delete;
    HeldForFile& operator=(const HeldForFile&) = delete;
    ~HeldForFile() {
        RestoreOutput();
        if (waveFormat) Platform().CoTaskMemFree(waveFormat);
        previous.Reset();
        stream.Reset();
    }

    void RestoreOutput() {
        if (!redirected) return;
        voice->SetOutput(previous.Get(), sp::TRUE);
        redirected = false;
    }

    sp::ISpVoice* const voice;
    sp::ComPtr<sp::ISpStreamFormat> previous;
    sp::WAVEFORMATEX* waveFormat = nullptr;
    sp::ComPtr<sp::ISpStream> stream;
    bool redirected = false;
};

}  // namespace

bool SpeakToFile(ETextToSpeech* object, std::int32_t mode, const char* text, const char* filePath) {
    return SpeakToFile(object, mode, text, filePath, FileOptions{});
}

bool SpeakToFile(ETextToSpeech* object, std::int32_t mode, const char* text, const char* filePath,
                 const FileOptions& options) {
    sp::ISpVoice* voice = VoiceOf(object);
    if (!voice) return false;
    if (mode < kModePlainText || mode > kModeNothing) return false;
    SpeechPlatform& platform = Platform();
    sp::HRESULT& result = object->state->lastResult;
    result = sp::S_OK;
    object->state->lastWasAsync = false;
    {
        HeldForFile held(voice);
        voice->GetOutputStream(held.previous.Put());
        sp::GUID formatId = sp::GUID_NULL;
        if (held.previous) held.previous->GetFormat(&formatId, &held.waveFormat);

        // Exactly the caller's bytes: a path that is not UTF-8 would be bound under another name.
        const auto widePath = sp::Utf8ToUtf16Exact(filePath ? filePath : "");
        if (!widePath) {
            result = sp::ToHresult(sp::Status::InvalidName);
            return false;
        }
        result = platform.CoCreateInstance(sp::CLSID_SpStream, nullptr, sp::CLSCTX_ALL_LOCAL, sp::IID_ISpStream,
                                           reinterpret_cast<void**>(held.stream.Put()));
        if (sp::FAILED(result)) return false;
        const bool companion = !options.companionPath.empty();
        sp::ComPtr<sp::IAudioFileOptions> fileOptions;
        if (options.encoderQuality >= 0 || options.renderEngines > 0 || companion) {
            result = held.stream->QueryInterface(sp::IID_IAudioFileOptions, reinterpret_cast<void**>(fileOptions.Put()));
            if (sp::SUCCEEDED(result) && options.encoderQuality >= 0) result = fileOptions->SetEncoderQuality(options.encoderQuality);
            if (sp::SUCCEEDED(result) && options.renderEngines > 0) result = fileOptions->SetRenderEngines(options.renderEngines);
            if (sp::SUCCEEDED(result) && companion) {
                const auto wideCompanion = sp::Utf8ToUtf16Exact(options.companionPath);
                result = wideCompanion ? fileOptions->SetCompanionFile(wideCompanion->c_str()) : sp::ToHresult(sp::Status::InvalidName);
            }
            if (sp::FAILED(result)) return false;
        }
        result = held.stream->BindToFile(widePath->c_str(), sp::SPFM_CREATE_ALWAYS, &formatId, held.waveFormat,
                                         sp::SPFEI_ALL_EVENTS);
        if (sp::FAILED(result)) {
            held.stream.Reset();
            return false;
        }
        voice->SetOutput(held.stream.Get(), sp::TRUE);
        held.redirected = true;
        if (mode != kModeNothing) {
            static constexpr sp::DWORD kFlags[] = {0, sp::SPF_IS_FILENAME, sp::SPF_IS_XML};
            // A raised error leaves through `held`, which gives the output back first; the
            // stream, never closed, then leaves the path as it was.
            const WideText wide(text);
            result = voice->Speak(wide.Get(), kFlags[mode], nullptr);
        }
        held.RestoreOutput();
        if (sp::SUCCEEDED(result) && companion) {
            std::string content;
            result = options.companionContent ? options.companionContent(&content) : sp::S_OK;
            if (sp::SUCCEEDED(result)) result = fileOptions->WriteCompanion(content.data(), content.size());
        }
        fileOptions.Reset();
        // Only a complete file takes the path's place; one without the speech asked for is
        // dropped at the release, and an existing file stays as it was.
        if (sp::SUCCEEDED(result)) result = held.stream->Close();
    }
    return sp::SUCCEEDED(result);
}

}  // namespace lexavo::tts
