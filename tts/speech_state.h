// The routines the speech layer's operations share, and what a render into a file may ask.
#pragma once

#include <functional>
#include <string>

#include "platform/speech/core/ui_language.h"
#include "platform/speech/core/unknown.h"
#include "platform/speech/core/window_messages.h"
#include "tts/speaker.h"
#include "tts/text_to_speech.h"

namespace lexavo::tts {

// What a render into a file may ask beyond the host command's arguments.
struct FileOptions {
    double encoderQuality = -1;  // 0 to 1 for the compressed formats; negative: the encoder's own
    unsigned renderEngines = 0;  // engines rendering a long text at once; 0: one per core
    // A file written beside the audio (subtitles, say), which takes its place with the audio:
    // both files or neither. None when the path is empty. Its content is asked for once the
    // speech is rendered, before either file is put in place; a failure there fails both.
    std::string companionPath;
    std::function<sp::HRESULT(std::string* content)> companionContent;
    // Run on the complete audio file under its temporary name before it takes its place (its
    // tags, say); a failure fails the render and leaves the path as it was.
    std::function<sp::HRESULT(const std::string& temporaryPath)> finishing;
};

// The speaker of an object that holds one (an initialised object), else null.
Speaker* SpeakerOf(const ETextToSpeech* object);
// Its voice, else null.
sp::ISpVoice* VoiceOf(const ETextToSpeech* object);
// What a host command's speech mode (kModePlainText ... kModeNothing) gives the speaker.
TextKind KindOfMode(std::int32_t mode);

// The platform's wide copy of a text; null for a null text. Raises SpeechError when no
// memory is left. The caller frees it with Platform().SysFreeString.
sp::BSTR WideCopy(const char* text);

// A wide copy that lives for one platform call.
class WideText {
public:
    explicit WideText(const char* text) : text_(WideCopy(text)) {}
    ~WideText();
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    const sp::WCHAR* Get() const { return text_; }

private:
    sp::BSTR text_;
};

// A host block holding a copy of `text`; null for an empty text.
char* CopyToHostBlock(const std::string& text);

// Voice catalogue routines.
bool ChooseVoice(sp::ISpVoice* voice, const char* name);
sp::LANGID UserUiLanguage();
std::u16string LangIdHex(sp::LANGID id);
// Reads hexadecimal text: leading blanks, an optional sign and 0x, then hex digits.
sp::LANGID ParseHexLangId(const char* text);
std::string LowerMultiByte(const std::string& text);

}  // namespace lexavo::tts
