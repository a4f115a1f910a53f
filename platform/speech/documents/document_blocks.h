// The shape every reader gives its text before it is cut into chapters: blocks, each a
// paragraph or a heading, in reading order.
#pragma once

#include <string>
#include <vector>

#include "platform/speech/documents/document.h"

namespace lexavo::sp {

struct TextBlock {
    int headingLevel = 0;  // 1 (top) to 6 for a heading; 0 for body text
    std::string text;      // one paragraph, or several lines
};

// Chapters start at the headings of the highest level that occurs more than once (or of the
// highest, when none repeats). Deeper headings stay in the text; a chapter with nothing but
// its title lends it to the next ("卷一" and "第一章 风起" give "卷一 第一章 风起"); text before
// the first chapter heading is a chapter of its own when it holds any.
std::vector<DocumentChapter> ChaptersFromBlocks(const std::vector<TextBlock>& blocks);

// Spaces and line breaks run together into one space, and the ends trimmed; a line break
// between two Chinese characters (a line broken in the source) leaves no space.
std::string CollapsedWhitespace(const std::string& text);

// What every reader does last: each text, title and author made well-formed UTF-8 without
// control characters (but line breaks and tabs in the text), whatever the file held; chapters
// left with no text dropped.
void FinishDocument(Document* document);

// The code point that ends before byte `end` of `text`, or 0 at its start.
char32_t CodePointBefore(const std::string& text, std::size_t end);

// Whether `text` holds anything but white space.
bool HasText(const std::string& text);

}  // namespace lexavo::sp
