// Shows a text as it is spoken, the word being spoken highlighted, as `say -i` does. On a
// terminal the word is drawn in reverse video and drawn plain again once the next one comes,
// found by its row and column, so the text may scroll; elsewhere the text is written out
// plainly, word by word. When the terminal is resized (SIGWINCH), the columns are taken
// again: terminals wrap the line being written anew at their width.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace lexavo::say {

class WordHighlighter {
public:
    // `text` is the text spoken (UTF-8), in whose bytes the speaker places its words.
    WordHighlighter(std::string text, bool terminal, std::FILE* out = stdout);
    // The voice reached the word at bytes [position, position + length); earlier places are
    // ignored.
    void Reach(std::size_t position, std::size_t length);
    // Writes the rest of the text and ends the line.
    void Finish();

private:
    std::string Shown(std::size_t from, std::size_t to) const;
    int ColumnAfter(int column, std::string_view bytes, int* rows = nullptr) const;
    void Write(std::size_t from, std::size_t to);
    void DrawWord(std::size_t position, std::size_t end);
    void Unhighlight();
    // After the terminal changed its width: the highlighted word drawn plain, and the cursor's
    // column taken again at the new width.
    void RedrawIfResized();

    std::string text_;
    bool terminal_;
    std::FILE* out_;
    int columns_;                             // the terminal's width, 0 when unknown
    int column_ = 0;                          // the cursor's column
    std::size_t written_ = 0;                 // the text before this is on the screen
    std::size_t wordBegin_ = 0, wordEnd_ = 0;  // the word drawn highlighted, if any
    int wordColumn_ = 0;                      // and its first column
};

}  // namespace lexavo::say
