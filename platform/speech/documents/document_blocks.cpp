/*
 * Turns readers' text blocks into chapters and cleans finished documents, decoding UTF-8 with the
 * text codec throughout. ChaptersFromBlocks asks ChapterLevel for the level that starts chapters
 * and gathers paragraphs under each heading of that level. FinishDocument then makes every string
 * well-formed, strips control characters and drops chapters left empty. DocumentText joins the
 * chapters.
 */
#include "platform/speech/documents/document_blocks.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {

char32_t CodePointBefore(const std::string& text, std::size_t end) {
    std::size_t start = end;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return 0;
    std::size_t length = 0;
    return Utf8CodePointAt(text, start - 1, &length);
}

namespace {

// The heading level that starts chapters, or nothing without headings.
std::optional<int> ChapterLevel(const std::vector<TextBlock>& blocks) {
    // Counts only headings 1 to 6 that hold visible text, indexed by level, so slot 0 stays
    // unused. Example: levels {2,3,3} give 3, since 3 repeats and 2 does not; levels {2,3} give 2.
    std::array<int, 7> count{};
    for (const auto& block : blocks)
        if (block.headingLevel >= 1 && block.headingLevel <= 6 && HasText(block.text)) ++count[static_cast<std::size_t>(block.headingLevel)];
    for (int level = 1; level <= 6; ++level)
        if (count[static_cast<std::size_t>(level)] > 1) return level;
    for (int level = 1; level <= 6; ++level)
        if (count[static_cast<std::size_t>(level)] > 0) return level;
    return std::nullopt;
}

void AppendParagraph(std::string& text, const std::string& paragraph) {
    if (!HasText(paragraph)) return;
    if (!text.empty()) text += "\n";
    text += paragraph;
}

}  // namespace

bool HasText(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t c = Utf8CodePointAt(text, i, &length);
        // Byte-order marks and zero-width spaces count as blank too; each step is at least one
        // byte, so a zero length cannot stall the loop.
        if (!IsTextSpace(c) && c != 0xFEFF && c != 0x200B) return true;
        i += std::max<std::size_t>(length, 1);
    }
    return false;
}

std::string CollapsedWhitespace(const std::string& text) {
    std::string out;
    bool pendingSpace = false, lineBreak = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t c = Utf8CodePointAt(text, i, &length);
        length = std::max<std::size_t>(length, 1);
        // U+3000, the ideographic space, is kept as a character rather than collapsed.
        if (IsTextSpace(c) && c != 0x3000) {
            // A space is pending only after something has been written, so leading space is
            // dropped, and trailing space never lands because nothing follows it.
            pendingSpace = !out.empty();
            lineBreak = lineBreak || c == '\n' || c == '\r';
        } else {
            // A line broken between Chinese characters is no word break; a space typed is.
            if (pendingSpace && !(lineBreak && IsChineseText(CodePointBefore(out, out.size())) && IsChineseText(c))) out += ' ';
            pendingSpace = lineBreak = false;
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

std::vector<DocumentChapter> ChaptersFromBlocks(const std::vector<TextBlock>& blocks) {
    const std::optional<int> level = ChapterLevel(blocks);
    std::vector<DocumentChapter> chapters;
    DocumentChapter current;
    bool started = false;  // `current` is open
    for (const auto& block : blocks) {
        // Blank blocks are dropped here, so they neither open a chapter nor break the title-only
        // merge below.
        if (block.headingLevel < 0 || !HasText(block.text)) continue;  // a reader's own marks
        if (level && block.headingLevel == *level) {
            // A chapter with its title alone lends the title to the next one.
            const bool onlyTitle = started && !current.title.empty() && current.text == current.title;
            if (onlyTitle) {
                current.title += " " + block.text;
                current.text += "\n" + block.text;
                continue;
            }
            // The previous chapter is kept only if it holds visible text; text before the first
            // chapter heading is pushed here as an untitled chapter.
            if (started && HasText(current.text)) chapters.push_back(std::move(current));
            current = DocumentChapter{block.text, block.text};
            started = true;
            continue;
        }
        started = true;
        AppendParagraph(current.text, block.text);
    }
    if (started && HasText(current.text)) chapters.push_back(std::move(current));
    return chapters;
}

void FinishDocument(Document* document) {
    const auto clean = [](const std::string& text, bool lines) {
        std::string out;
        const std::string wellFormed = WellFormedUtf8(text);
        for (std::size_t i = 0; i < wellFormed.size();) {
            std::size_t length = 0;
            const char32_t c = Utf8CodePointAt(wellFormed, i, &length);
            length = std::max<std::size_t>(length, 1);
            if (!IsControl(c, lines)) out.append(wellFormed, i, length);
            else if (!lines && (c == '\n' || c == '\t')) out += ' ';
            i += length;
        }
        return out;
    };
    document->title = clean(document->title, false);
    document->author = clean(document->author, false);
    for (auto& chapter : document->chapters) {
        chapter.title = clean(chapter.title, false);
        chapter.text = clean(chapter.text, true);
    }
    // Dropping runs after cleaning, so a chapter that held only control characters is removed too.
    std::erase_if(document->chapters, [](const DocumentChapter& chapter) { return !HasText(chapter.text); });
}

std::string DocumentText(const Document& document) {
    std::string text;
    for (const auto& chapter : document.chapters) {
        // Chapters are separated by a blank line, and none is added before the first.
        if (!text.empty()) text += "\n\n";
        text += chapter.text;
    }
    return text;
}

}  // namespace lexavo::sp
