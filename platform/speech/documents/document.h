// Documents read for their text: a book or a page as chapters of plain UTF-8 text, in reading
// order, with the title and author where the file names them. Each kind of file has a reader
// of its own; every reader is given the file's bytes and never opens another file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/speech/core/status.h"

namespace lexavo::sp {

struct DocumentChapter {
    std::string title;  // empty for text before the first heading
    std::string text;   // the title's line first, when there is a title
};

struct Document {
    std::string title, author;  // empty where the file does not say
    std::vector<DocumentChapter> chapters;
};

enum class DocumentKind { PlainText, Epub, Docx, Odt, Html, Markdown, Pdf };

// By the file name's extension, in any case: .txt (and any unknown one) is plain text.
DocumentKind DocumentKindOf(const std::string& path);

// The largest document file read, and the most text its parts may unpack to.
inline constexpr std::size_t kMaxDocumentBytes = 256u << 20;
inline constexpr std::size_t kMaxUnpackedBytes = 256u << 20;

// Reads `path` as its kind. On failure the status says why and *detail, when not empty, says
// where (a part's name, the encoding found); *document is left empty.
HRESULT ReadDocumentFile(const std::string& path, Document* document, std::string* detail);

// Each reader, from the file's bytes.
HRESULT ReadPlainTextDocument(const std::string& bytes, Document* document, std::string* detail);
HRESULT ReadEpubDocument(const std::string& bytes, Document* document, std::string* detail);
HRESULT ReadDocxDocument(const std::string& bytes, Document* document, std::string* detail);
HRESULT ReadOdtDocument(const std::string& bytes, Document* document, std::string* detail);
HRESULT ReadHtmlDocument(const std::string& bytes, Document* document, std::string* detail);
HRESULT ReadMarkdownDocument(const std::string& bytes, Document* document, std::string* detail);
HRESULT ReadPdfDocument(const std::string& bytes, Document* document, std::string* detail);

// The whole text, chapter after chapter, a blank line between them.
std::string DocumentText(const Document& document);

}  // namespace lexavo::sp
