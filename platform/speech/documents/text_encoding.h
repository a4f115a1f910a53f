// Plain text in the encodings Chinese text comes in, and its chapters.
#pragma once

#include <string>
#include <vector>

#include "platform/speech/documents/document.h"

namespace lexavo::sp {

// `bytes` as UTF-8: UTF-8 with or without a byte-order mark, UTF-16 (with a mark, or told by
// its NUL bytes), GB18030 (and so GBK and GB2312) or Big5, by a detector's guess checked
// against the text it gives. *encoding names what was found, or on failure the guess.
// Status::UnknownTextEncoding when none fits; Status::TextHoldsNul for a binary file.
HRESULT DecodeText(const std::string& bytes, std::string* utf8, std::string* encoding);

// Chapters at heading lines ("第一章 风起", "第12回", "卷一", "Chapter 3", "楔子"), when there
// are two or more; else one chapter, the text as it is. Line breaks stay.
std::vector<DocumentChapter> ChaptersFromLines(const std::string& text);
// Whether one line, spaces around it ignored, is such a heading.
bool IsChapterHeadingLine(const std::string& line);

}  // namespace lexavo::sp
