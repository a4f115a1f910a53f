// Speaking into an audio file: the host command over the object's speaker.
#include "tts/speech_state.h"

namespace lexavo::tts {

bool SpeakToFile(ETextToSpeech* object, std::int32_t mode, const char* text, const char* filePath) {
    Speaker* speaker = SpeakerOf(object);
    if (!speaker) return false;
    if (mode < kModePlainText || mode > kModeNothing) return false;
    return speaker->WriteFile(text, KindOfMode(mode), filePath, FileOptions{});
}

}  // namespace lexavo::tts
