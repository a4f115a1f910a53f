// Subtitles from a voice's own events: its word and sentence places and the end of its audio,
// gathered while it renders into a file.
#pragma once

#include <string>

#include "platform/speech/core/sapi.h"
#include "tools/lexavo-say/subtitle_formats.h"

namespace lexavo::say {

// Asks `voice` to queue its word, sentence and end-of-stream events, and drops those already
// queued, so that the next rendering's are the only ones.
void ListenForPlaces(sp::ISpVoice* voice);

// The subtitle file for the rendering just done: `text` is what the voice was given (its
// places are in it), `markup` when that is SSML, `bytesPerSecond` of the audio written.
std::string SubtitlesOfRendering(sp::ISpVoice* voice, SubtitleFormat format, const std::u16string& text, bool markup,
                                 double bytesPerSecond);

}  // namespace lexavo::say
