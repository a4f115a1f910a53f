// PDF: the text of its pages in reading order (poppler), without the running headers, footers
// and page numbers that repeat page after page, with the lines of a paragraph joined across
// breaks and pages — Chinese without a space, other words with one. Chapters at heading lines,
// as in plain text.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "platform/speech/documents/document.h"
#include "platform/speech/documents/document_blocks.h"
#include "platform/speech/documents/text_encoding.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

std::string Utf8Of(const poppler::ustring& text) {
    const poppler::byte_array bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

// A line as it may repeat from page to page: digits stand for any number ("第 3 页").
std::string Shape(const std::string& line) {
    std::string shape;
    for (char c : line) shape += (c >= '0' && c <= '9') ? '#' : c;
    return shape;
}

bool IsPageNumber(const std::string& line) {
    std::string rest;
    for (char c : line)
        if (!(c >= '0' && c <= '9') && c != ' ' && c != '-' && c != '/' && c != '.') rest += c;
    const bool digits = line.find_first_of("0123456789") != std::string::npos;
    return digits && (rest.empty() || rest == "第页" || rest == "第頁" || rest == "Page" || rest == "page");
}

char32_t FirstCodePoint(const std::string& text) {
    std::size_t length = 0;
    return text.empty() ? 0 : Utf8CodePointAt(text, 0, &length);
}

std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t length = 0;
        const char32_t c = Utf8CodePointAt(line, i, &length);
        columns += IsWide(c) ? 2 : 1;
        i += std::max<std::size_t>(length, 1);
    }
    return columns;
}

}  // namespace

HRESULT ReadPdfDocument(const std::string& bytes, Document* document, std::string* detail) {
    // A file cut short (a download stopped) lacks the end-of-file mark; poppler would rebuild
    // what it can and part of the book would be read as if it were all.
    const std::size_t tail = bytes.size() > 1024 ? bytes.size() - 1024 : 0;
    if (bytes.compare(0, 5, "%PDF-") != 0 || bytes.find("%%EOF", tail) == std::string::npos) return ToHresult(Status::DocumentMalformed);
    // What poppler finds wrong is told by the status, not on the user's terminal.
    static const bool quiet = (poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr), true);
    (void)quiet;
    poppler::byte_array data(bytes.begin(), bytes.end());
    const std::unique_ptr<poppler::document> pdf(poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
    if (!pdf) {
        // A file poppler cannot open because of a password says so.
        if (bytes.find("/Encrypt") != std::string::npos) return ToHresult(Status::DocumentEncrypted);
        return ToHresult(Status::DocumentMalformed);
    }
    if (pdf->is_locked()) return ToHresult(Status::DocumentEncrypted);
    document->title = CollapsedWhitespace(Utf8Of(pdf->get_title()));
    document->author = CollapsedWhitespace(Utf8Of(pdf->get_author()));

    // Each page's lines, in reading order.
    std::vector<std::vector<std::string>> pages;
    for (int i = 0; i < pdf->pages(); ++i) {
        const std::unique_ptr<poppler::page> page(pdf->create_page(i));
        std::vector<std::string> lines;
        if (page) {
            const std::string text = Utf8Of(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
            for (std::size_t at = 0; at <= text.size();) {
                std::size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                const std::string line = CollapsedWhitespace(text.substr(at, end - at));
                lines.push_back(line);  // blank lines kept: they part paragraphs
                at = end + 1;
            }
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        pages.push_back(std::move(lines));
    }

    // A running header or footer: the first or last line of a page whose shape repeats on most
    // pages; a page number, alone at either end.
    std::map<std::string, int> edgeShapes;
    for (const auto& lines : pages) {
        const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
        if (first == lines.end()) continue;
        ++edgeShapes[Shape(*first)];
        if (&*first != &lines.back()) ++edgeShapes[Shape(lines.back())];
    }
    const auto running = [&](const std::string& line) {
        const auto found = edgeShapes.find(Shape(line));
        return IsPageNumber(line) || (pages.size() >= 2 && found != edgeShapes.end() && found->second * 2 > static_cast<int>(pages.size()) && found->second >= 2);
    };
    std::vector<std::string> body;
    for (auto& lines : pages) {
        std::size_t from = 0, to = lines.size();
        while (from < to && (lines[from].empty() || running(lines[from]))) ++from;
        while (to > from && (lines[to - 1].empty() || running(lines[to - 1]))) --to;
        for (std::size_t i = from; i < to; ++i) body.push_back(lines[i]);
    }

    // Lines joined into paragraphs: a line ends its paragraph when it is blank, or ends a
    // sentence and falls short of the full width that lines broken by the layout have.
    std::size_t width = 0;
    for (const auto& line : body) width = std::max(width, Columns(line));
    std::string text;
    bool paragraphEnded = true;
    for (const auto& line : body) {
        if (line.empty()) {
            paragraphEnded = true;
            continue;
        }
        const bool heading = IsChapterHeadingLine(line);  // a line of its own, whatever its width
        if (heading) paragraphEnded = true;
        if (!text.empty()) {
            const char32_t last = CodePointBefore(text, text.size()), next = FirstCodePoint(line);
            if (paragraphEnded) text += "\n";
            else if (last == '-' && next < 0x80 && std::isalpha(static_cast<int>(next))) text.pop_back();  // a hyphenated word
            else if (!(IsChineseText(last) && IsChineseText(next))) text += " ";
        }
        text += line;
        const char32_t last = CodePointBefore(line, line.size());
        const bool endsSentence = IsIn(kChineseSentenceEnds, last) || IsIn(kAsciiSentenceEnds, last) || IsIn(U"”」』\"'）)：:", last);
        paragraphEnded = heading || (endsSentence && Columns(line) * 10 < width * 9);
    }
    document->chapters = ChaptersFromLines(text);
    detail->clear();
    FinishDocument(document);
    return S_OK;
}

}  // namespace lexavo::sp
