// The way every engine renders a job: the text cut into pieces, each piece through the
// voice's front end and read by the engine, the engine's places taken back to the caller's
// text, the first piece streamed and later ones rendered ahead, time stretched beyond the
// speeds the engine reaches. An engine supplies only the reading of one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/speech/engine/engine.h"
#include "platform/speech/text/mapped_text.h"

namespace lexavo::sp {

// Receives audio as an engine produces it; false stops synthesis. Each boundary comes before
// the audio it starts in; its place counts characters of the text the engine reads, from 0.
class AudioConsumer {
public:
    virtual ~AudioConsumer() = default;
    virtual bool Consume(const std::int16_t* samples, std::size_t count) = 0;
    virtual void Mark(const TextBoundary&) {}
};

// Bytes [begin, end) of an engine's text that one voice reads by itself, and the silence
// after them.
struct VoiceStretch {
    enum class Ending { Word, Clause, Sentence };  // what its last mark ends
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string voice;
    int pauseAfterMs = 0;
    Ending ending = Ending::Word;
};

// What an engine reads for a front end's runs, keeping the bytes of the front end's input
// each part was read from: markup, or stretches each read in a voice of their own (none: the
// whole text in the job's voice).
struct EngineText {
    MappedText text;
    bool markup = false;
    std::vector<VoiceStretch> stretches;
};

// An engine's part of the pipeline.
class PieceReader {
public:
    // The speed factor the engine itself renders for `wanted` (3^(rate/10)); the pipeline
    // stretches time by the rest.
    virtual double NativeSpeed(double wanted) const = 0;
    // What the engine reads for a front end's runs; by default their texts one after another.
    virtual EngineText Compose(const std::vector<ReadingRun>& runs, const VoiceAttributes& voice) const;
    // Reads one piece at (the engine's part of) `speed` into the consumer, in the stretches'
    // voices where there are any; S_FALSE when the consumer stopped it. The engine serves one
    // piece at a time.
    virtual HRESULT ReadPiece(const std::string& text, bool markup, const std::vector<VoiceStretch>& stretches,
                              const VoiceAttributes& voice, double speed, AudioConsumer& consumer) = 0;

protected:
    ~PieceReader() = default;
};

// Renders the job into the sink through `engine`, at the engine's sample rate.
HRESULT RenderJob(const SpeakJob& job, IAudioSink& sink, int sampleRate, PieceReader& engine);

}  // namespace lexavo::sp
