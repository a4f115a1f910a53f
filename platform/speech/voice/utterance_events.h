// Raises one utterance's word and sentence events: places in UTF-16 units of the text as
// the caller gave it, each word once (a Chinese word's syllables are one word), each sentence
// once and with its length, and where its audio starts in the output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/speech/core/sapi.h"
#include "platform/speech/engine/engine.h"

namespace lexavo::sp {

class UtteranceEvents final : public BoundaryListener {
public:
    // Called with SPEI_WORD_BOUNDARY or SPEI_SENTENCE_BOUNDARY, the audio's offset in bytes,
    // the length (wParam) and the place (lParam) in UTF-16 units.
    using Raise = std::function<void(std::uint16_t id, ULONGLONG audioOffset, WPARAM wParam, LPARAM lParam)>;
    // `text` is the utterance's (UTF-8, as the engine's boundaries place it); it must outlive this.
    UtteranceEvents(const std::string& text, bool markup, ULONGLONG bytesPerSample, Raise raise);

    void OnBoundary(const TextBoundary& b, std::uint64_t samplesBefore) override;

private:
    bool IsSpoken(std::size_t begin, std::size_t length) const;
    std::size_t SentenceLength(std::size_t begin) const;
    std::size_t Utf16Units(std::size_t from, std::size_t to) const;
    std::size_t Utf16Offset(std::size_t at);

    const std::string& text_;
    const bool markup_;
    const ULONGLONG bytesPerSample_;
    const Raise raise_;
    std::size_t wordEnd_ = 0;
    std::size_t sentenceEnd_ = 0;
    std::size_t byte_ = 0, units_ = 0;
};

}  // namespace lexavo::sp
