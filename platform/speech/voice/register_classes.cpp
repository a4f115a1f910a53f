/*
 * Registers the voice, token category and stream classes with the class factory, once per process.
 */
#include "platform/speech/voice/register_classes.h"

#include <mutex>

#include "platform/speech/audio/sp_stream.h"
#include "platform/speech/voice/voice.h"
#include "platform/speech/voice/voice_tokens.h"

namespace lexavo::sp {

void RegisterPlatformClasses() {
    static std::once_flag once;
    // Later or concurrent calls wait for the first to finish and register nothing more.
    std::call_once(once, [] {
        // A lambda, since CreateSpVoice is overloaded; it calls the two-argument form.
        RegisterClassFactory(CLSID_SpVoice, [](REFIID iid, void** ppv) { return CreateSpVoice(iid, ppv); });
        RegisterClassFactory(CLSID_SpObjectTokenCategory, &CreateSpObjectTokenCategory);
        RegisterClassFactory(CLSID_SpStream, &CreateSpStream);
    });
}

}  // namespace lexavo::sp
