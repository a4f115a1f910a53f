/*
 * Picks a reader by the file's extension and reads the file's bytes under a size cap that depends
 * on the kind. It then hands the bytes to that reader. An allocation failure inside a reader
 * becomes E_OUTOFMEMORY, and any failure empties the document before the title, author and chapter
 * titles are cleaned.
 */
#include "platform/speech/documents/document.h"

#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"

namespace lexavo::sp {

DocumentKind DocumentKindOf(const std::string& path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // An extension counts only when its dot follows the last slash: "dir.v2/notes" has none and is
    // plain text, while "Book.EPUB" lowers to "epub".
    const std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : AsciiLower(path.substr(dot + 1));
    if (extension == "epub") return DocumentKind::Epub;
    if (extension == "docx") return DocumentKind::Docx;
    if (extension == "odt") return DocumentKind::Odt;
    if (extension == "html" || extension == "htm" || extension == "xhtml") return DocumentKind::Html;
    if (extension == "md" || extension == "markdown") return DocumentKind::Markdown;
    if (extension == "pdf") return DocumentKind::Pdf;
    return DocumentKind::PlainText;
}

HRESULT ReadDocumentFile(const std::string& path, Document* document, std::string* detail) {
    *document = {};
    detail->clear();
    std::string bytes;
    const DocumentKind kind = DocumentKindOf(path);
    // Plain text and Markdown are read under the text-file cap and every other kind under
    // kMaxDocumentBytes; a failed read returns before any reader runs.
    if (const HRESULT hr = ReadFileBytes(path, &bytes, kind == DocumentKind::PlainText || kind == DocumentKind::Markdown ? kMaxTextFileBytes : kMaxDocumentBytes);
        FAILED(hr))
        return hr;
    HRESULT hr = E_FAIL;
    try {
        switch (kind) {
            case DocumentKind::PlainText: hr = ReadPlainTextDocument(bytes, document, detail); break;
            case DocumentKind::Epub: hr = ReadEpubDocument(bytes, document, detail); break;
            case DocumentKind::Docx: hr = ReadDocxDocument(bytes, document, detail); break;
            case DocumentKind::Odt: hr = ReadOdtDocument(bytes, document, detail); break;
            case DocumentKind::Html: hr = ReadHtmlDocument(bytes, document, detail); break;
            case DocumentKind::Markdown: hr = ReadMarkdownDocument(bytes, document, detail); break;
            case DocumentKind::Pdf: hr = ReadPdfDocument(bytes, document, detail); break;
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // A failed reader may have filled some fields; clearing them here keeps the rule that failure
    // leaves *document empty.
    if (FAILED(hr)) *document = {};
    // What the file says of itself is shown, never obeyed.
    document->title = WithoutControls(document->title);
    document->author = WithoutControls(document->author);
    for (auto& chapter : document->chapters) chapter.title = WithoutControls(chapter.title);
    return hr;
}

}  // namespace lexavo::sp
