#include "platform/speech/voice/utterance_events.h"

#include <algorithm>
#include <string_view>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {

UtteranceEvents::UtteranceEvents(const std::string& text, bool markup, ULONGLONG bytesPerSample, Raise raise)
    : text_(text), markup_(markup), bytesPerSample_(bytesPerSample), raise_(std::move(raise)) {}

void UtteranceEvents::OnBoundary(const TextBoundary& b, std::uint64_t samplesBefore) {
    if (b.begin >= text_.size()) return;
    std::size_t begin = b.begin;
    std::size_t length = std::min(b.length, text_.size() - begin);
    std::uint16_t id = SPEI_WORD_BOUNDARY;
    if (b.kind == TextBoundary::Kind::Word) {
        // A word read in parts (a Chinese word's syllables, a number's digits) is raised
        // once; one that overlaps the last starts where that one ended.
        if (begin < wordEnd_) {
            if (begin + length <= wordEnd_) return;
            length -= wordEnd_ - begin;
            begin = wordEnd_;
        }
        if (!IsSpoken(begin, length)) return;
        wordEnd_ = begin + length;
    } else {
        // Each piece the engine reads starts a sentence of its own: only one that starts
        // past the sentence raised last is a new one.
        if (begin < sentenceEnd_) return;
        length = SentenceLength(begin);
        sentenceEnd_ = begin + length;
        id = SPEI_SENTENCE_BOUNDARY;
    }
    const std::size_t from = Utf16Offset(begin);
    raise_(id, samplesBefore * bytesPerSample_, static_cast<WPARAM>(Utf16Units(begin, begin + length)), static_cast<LPARAM>(from));
}

// Whether the bytes hold a letter, a digit or a Chinese character: marks are not words.
bool UtteranceEvents::IsSpoken(std::size_t begin, std::size_t length) const {
    for (std::size_t i = begin; i < begin + length;) {
        std::size_t n;
        const char32_t c = Utf8CodePointAt(text_, i, &n);
        i += n;
        const bool asciiWord = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool mark = c < 0x80 || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F && c != 0x3007) ||
                          (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || c == 0xFF5E;
        if (asciiWord || !mark) return true;
    }
    return false;
}
// Bytes from `begin` to its sentence's end, the closing mark (and a quote after it) included;
// in markup, not the tags that close the text.
std::size_t UtteranceEvents::SentenceLength(std::size_t begin) const {
    const auto ends = [](char32_t c) { return IsIn(kChineseSentenceEnds, c) || c == '!' || c == '?' || c == '\n'; };
    std::size_t i = begin;
    while (i < text_.size()) {
        std::size_t n;
        const char32_t c = Utf8CodePointAt(text_, i, &n);
        i += n;
        const bool end = ends(c) ||
                         (c == '.' && (i >= text_.size() || text_[i] == ' ' || text_[i] == '\n' || (markup_ && text_[i] == '<')));
        if (!end) continue;
        while (i < text_.size()) {
            const char32_t after = Utf8CodePointAt(text_, i, &n);
            if (!ends(after) && after != U'”' && after != U'」' && after != '"') break;
            i += n;
        }
        break;
    }
    while (markup_ && i > begin) {
        if (text_[i - 1] == ' ' || text_[i - 1] == '\n') {
            --i;
            continue;
        }
        const std::size_t tag = std::string_view(text_).substr(begin, i - begin).rfind('<');
        if (text_[i - 1] != '>' || tag == std::string_view::npos || text_.compare(begin + tag, 2, "</") != 0) break;
        i = begin + tag;
    }
    return i - begin;
}
// UTF-16 units in bytes [from, to).
std::size_t UtteranceEvents::Utf16Units(std::size_t from, std::size_t to) const {
    std::size_t units = 0;
    for (std::size_t n; from < to && from < text_.size(); from += n) units += Utf8CodePointAt(text_, from, &n) >= 0x10000 ? 2 : 1;
    return units;
}
// UTF-16 units before byte `at`, counted on from the last place asked for: places only move
// on, so a long text is walked once.
std::size_t UtteranceEvents::Utf16Offset(std::size_t at) {
    if (at < byte_) byte_ = units_ = 0;
    const std::size_t to = std::min(at, text_.size());
    if (to > byte_) {
        units_ += Utf16Units(byte_, to);
        byte_ = to;
    }
    return units_;
}

}  // namespace lexavo::sp
