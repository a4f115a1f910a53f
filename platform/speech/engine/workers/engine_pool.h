// A long text rendered on several engines at once, for a sink that is not played as it is
// written (a file). libespeak-ng keeps process-wide state, so the engines beyond the caller's
// own are worker processes (lexavo-render-worker), which end with their parent.
//
// The text is cut into pieces exactly as one engine cuts it; runs of whole pieces make parts;
// part k is rendered by engine k mod n (0 being the caller's), and the parts are joined in
// order. So the audio is the audio of one engine's render, and the word and sentence events
// keep their places in the text and in the audio.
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

// Renders the job on `engines` engines: `local`, and workers started from `workerProgram`.
// Falls back to `local` alone for what a worker cannot do (none starts, one dies). Returns
// as TtsEngine::Speak does.
HRESULT SpeakOnEngines(TtsEngine& local, const SpeakJob& job, IAudioSink& sink, unsigned engines,
                       const std::string& workerProgram);

}  // namespace lexavo::sp
