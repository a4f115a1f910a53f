#include "tools/lexavo-say/word_highlighter.h"

#include <algorithm>

#include "platform/speech/text_codec.h"

namespace lexavo::say {
namespace {

constexpr const char* kSaveCursor = "\0337";
constexpr const char* kRestoreCursor = "\0338";
constexpr const char* kReverse = "\033[7m";
constexpr const char* kPlain = "\033[27m";

}  // namespace

WordHighlighter::WordHighlighter(std::u16string text, bool terminal, std::FILE* out)
    : text_(std::move(text)), terminal_(terminal), out_(out) {}

// The text is untrusted: its control characters would drive the terminal (set its title,
// write the clipboard), so they are shown as U+FFFD; a carriage return is dropped.
void WordHighlighter::Write(std::size_t from, std::size_t to) {
    if (to <= from) return;
    std::u16string shown(std::u16string_view(text_).substr(from, to - from));
    std::erase(shown, u'\r');
    for (char16_t& c : shown)
        if ((c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F)) c = u'\uFFFD';
    const std::string bytes = sp::Utf16ToUtf8(shown);
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
}

// The highlighted word is written again, plain, over itself.
void WordHighlighter::Unhighlight() {
    if (wordEnd_ <= wordBegin_) return;
    std::fputs(kRestoreCursor, out_);
    Write(wordBegin_, wordEnd_);
    wordBegin_ = wordEnd_ = 0;
}

void WordHighlighter::Reach(std::size_t position, std::size_t length) {
    position = std::min(position, text_.size());
    const std::size_t end = std::min(position + length, text_.size());
    if (position < written_ || end <= position) return;
    if (terminal_) Unhighlight();
    Write(written_, position);
    if (terminal_) {
        // A word that holds a line break cannot be drawn over in place: it is written plainly.
        const bool oneLine = std::find(text_.begin() + position, text_.begin() + end, u'\n') == text_.begin() + end;
        if (oneLine) {
            std::fputs(kSaveCursor, out_);
            std::fputs(kReverse, out_);
        }
        Write(position, end);
        if (oneLine) {
            std::fputs(kPlain, out_);
            wordBegin_ = position;
            wordEnd_ = end;
        }
    } else {
        Write(position, end);
    }
    written_ = end;
    std::fflush(out_);
}

void WordHighlighter::Finish() {
    if (terminal_) Unhighlight();
    Write(written_, text_.size());
    written_ = text_.size();
    if (text_.empty() || text_.back() != u'\n') std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace lexavo::say
