#include "tools/lexavo-say/word_highlighter.h"

#include <signal.h>

#include <algorithm>
#include <csignal>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"
#include "tools/lexavo-say/terminal_width.h"

namespace lexavo::say {
namespace {

constexpr const char* kSaveCursor = "\0337";
constexpr const char* kRestoreCursor = "\0338";
constexpr const char* kReverse = "\033[7m";
constexpr const char* kPlain = "\033[27m";

// Raised by SIGWINCH; the highlighter looks at it before it draws.
volatile std::sig_atomic_t g_resized = 0;
void NoteResize(int) { g_resized = 1; }

}  // namespace

WordHighlighter::WordHighlighter(std::string text, bool terminal, std::FILE* out)
    : text_(std::move(text)), terminal_(terminal), out_(out), columns_(terminal ? TerminalColumns(out) : 0) {
    if (terminal_) {
        struct sigaction action {};
        action.sa_handler = NoteResize;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGWINCH, &action, nullptr);
    }
}

// The text is untrusted: its control characters would drive the terminal (set its title,
// write the clipboard), so they are shown as U+FFFD; a carriage return is dropped.
std::string WordHighlighter::Shown(std::size_t from, std::size_t to) const {
    if (to <= from || from >= text_.size()) return {};
    // Bytes that are not UTF-8 show as U+FFFD, as the voice took them.
    const std::string part = sp::WellFormedUtf8(std::string_view(text_).substr(from, to - from));
    std::string shown;
    for (std::size_t i = 0; i < part.size();) {
        std::size_t n = 1;
        const char32_t c = sp::Utf8CodePointAt(part, i, &n);
        if (c != '\r') sp::AppendUtf8(shown, sp::IsControl(c, /*keepTabAndNewline=*/true) ? U'\uFFFD' : c);
        i += n;
    }
    return shown;
}

// Where the cursor is after `bytes`, from `column`: a character that does not fit on the row
// goes to the next one, as terminals wrap.
// `rows`, when given, counts the rows it moves down.
int WordHighlighter::ColumnAfter(int column, std::string_view bytes, int* rows) const {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length;
        const char32_t c = sp::Utf8CodePointAt(bytes, i, &length);
        i += length;
        bool down = false;
        if (c == '\n') {
            column = 0;
            down = true;
        } else if (c == '\t') {
            down = column >= columns_;
            column = down ? 8 : std::min(columns_, (column / 8 + 1) * 8);
        } else {
            const int width = CharColumns(c);
            down = column + width > columns_;
            column = down ? width : column + width;
        }
        if (rows && down) ++*rows;
    }
    return column;
}

void WordHighlighter::Write(std::size_t from, std::size_t to) {
    const std::string bytes = Shown(from, to);
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
    if (columns_ > 0) column_ = ColumnAfter(column_, bytes);
}

// The highlighted word is written again, plain, over itself: back to its row's start, then
// across to its column. The word lies on the cursor's row, so scrolling cannot move it away.
void WordHighlighter::Unhighlight() {
    if (wordEnd_ <= wordBegin_) return;
    const int after = column_;  // the word was the last thing written: the cursor ends there again
    if (columns_ > 0) {
        std::fputc('\r', out_);
        if (wordColumn_ > 0) std::fprintf(out_, "\033[%dC", wordColumn_);
    } else {
        std::fputs(kRestoreCursor, out_);  // a terminal of no known width: where the word began
    }
    Write(wordBegin_, wordEnd_);
    column_ = after;
    wordBegin_ = wordEnd_ = 0;
}

void WordHighlighter::RedrawIfResized() {
    if (!g_resized) return;
    g_resized = 0;
    const int columns = TerminalColumns(out_);
    if (columns <= 0 || columns_ <= 0 || columns == columns_) return;
    // The highlighted word was the last thing written, so it ends at the cursor, on the
    // cursor's row whatever the terminal did to the rows above: drawn plain again from there,
    // counted back in columns, never found by a row or column of the old width.
    if (wordEnd_ > wordBegin_) {
        const std::string word = Shown(wordBegin_, wordEnd_);
        // Drawn only where it fit on one row at the old width: its width is where it ends.
        const int width = ColumnAfter(0, word);
        if (width > 0) std::fprintf(out_, "\033[%dD", width);
        std::fwrite(word.data(), 1, word.size(), out_);
        wordBegin_ = wordEnd_ = 0;
    }
    // Where the cursor now is: terminals wrap the line being written again at their width.
    const std::size_t nl = std::string_view(text_).substr(0, written_).rfind('\n');
    columns_ = columns;
    column_ = ColumnAfter(0, Shown(nl == std::string::npos ? 0 : nl + 1, written_));
}

void WordHighlighter::Reach(std::size_t position, std::size_t length) {
    position = std::min(position, text_.size());
    const std::size_t end = std::min(position + length, text_.size());
    if (position < written_ || end <= position) return;
    if (terminal_) {
        RedrawIfResized();
        Unhighlight();
    }
    Write(written_, position);
    DrawWord(position, end);
    written_ = end;
    std::fflush(out_);
}

// Writes the word at [position, end), highlighted on a terminal where it fits on one row.
void WordHighlighter::DrawWord(std::size_t position, std::size_t end) {
    if (terminal_) {
        // Only a word that fits on one row is drawn over in place; one that holds a line break
        // or would wrap is written plainly. A terminal of no known width gets the cursor saved.
        const std::string word = Shown(position, end);
        const int start = column_ >= columns_ ? 0 : column_;
        const bool plain = word.find('\n') != std::string::npos || word.find('\t') != std::string::npos;
        const bool oneRow = !plain && (columns_ == 0 || (ColumnAfter(start, word) - start == ColumnAfter(0, word) &&
                                                          start + ColumnAfter(0, word) <= columns_));
        if (oneRow && columns_ == 0) std::fputs(kSaveCursor, out_);
        if (oneRow) std::fputs(kReverse, out_);
        Write(position, end);
        if (oneRow) {
            std::fputs(kPlain, out_);
            wordBegin_ = position;
            wordEnd_ = end;
            wordColumn_ = start;
        }
    } else {
        Write(position, end);
    }
}

void WordHighlighter::Finish() {
    if (terminal_) {
        RedrawIfResized();
        Unhighlight();
    }
    Write(written_, text_.size());
    written_ = text_.size();
    if (text_.empty() || text_.back() != '\n') std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace lexavo::say
