// A text rendered for a sink that is not played as it is written (a file), by worker processes
// (lexavo-render-worker), which end with their parent: libespeak-ng keeps process-wide state,
// and carries some of it from one rendering into the next, so that the same text would not
// give the same audio twice. Each worker renders each part in a child of its own, from the
// engine as it was made (see render_worker_main.cpp), and the caller's own engine renders
// nothing while a worker is there to: the audio is the same, byte for byte, whatever the
// number of engines and whatever was rendered before.
//
// The text is cut into pieces exactly as one engine cuts it; runs of whole pieces make parts;
// an engine that is free takes the next part, and the parts are joined in order. So the word
// and sentence events keep their places in the text and in the audio.
#pragma once

#include <string>

#include "platform/speech/engine/engine.h"

namespace lexavo::sp {

// A part is one piece or more, about 20 s of speech: its hand-over costs little, and the audio
// that waits for its turn (a few parts: see Board) stays small.
inline constexpr std::size_t kPartBytes = 200;
// Below about a minute of speech, a worker's start (some 30 ms) would not pay.
inline constexpr std::size_t kSharedTextBytes = 900;

// Whether the job is long enough to share: plain text of more than kSharedTextBytes.
bool WorthSeveralEngines(const SpeakJob& job);
// Whether workers can render the job: plain text (markup is one piece, read as a whole).
bool WorkersCanRender(const SpeakJob& job);

// Renders the job on `engines` workers started from `workerProgram` (one at least). Falls back
// to `local` for what a worker cannot do (none starts, one dies). Returns as
// TtsEngine::Speak does.
HRESULT SpeakOnEngines(TtsEngine& local, const SpeakJob& job, IAudioSink& sink, unsigned engines,
                       const std::string& workerProgram);

}  // namespace lexavo::sp
