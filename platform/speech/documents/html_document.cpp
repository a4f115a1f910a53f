// A web page: its visible text, headings as chapters, the title and author from its head.
#include "platform/speech/documents/document.h"
#include "platform/speech/documents/markup_tree.h"
#include "platform/speech/documents/text_encoding.h"
#include "platform/speech/text/text_codec.h"

namespace lexavo::sp {

HRESULT ReadHtmlDocument(const std::string& bytes, Document* document, std::string* detail) {
    // UTF-8 unless the page says otherwise; a page in another encoding that does not say so is
    // decoded as a text file would be.
    const std::string head = AsciiLower(bytes.substr(0, 4096));
    const bool saysEncoding = head.find("charset") != std::string::npos || head.find("encoding=") != std::string::npos;
    std::string decoded;
    const char* encoding = nullptr;
    if (!saysEncoding) {
        std::string found;
        if (const HRESULT hr = DecodeText(bytes, &decoded, &found); FAILED(hr)) {
            *detail = found;
            return hr;
        }
        encoding = "UTF-8";
    }
    const XmlTree tree = ParseHtml(saysEncoding ? bytes : decoded, encoding);
    xmlNode* root = tree ? xmlDocGetRootElement(tree.get()) : nullptr;
    if (!root) return ToHresult(Status::DocumentMalformed);
    if (xmlNode* title = FindElement(root, "title")) document->title = CollapsedWhitespace(TextBelow(title));
    for (xmlNode* meta : FindElements(root, "meta"))
        if (AsciiLower(AttributeOf(meta, "name")) == "author") document->author = CollapsedWhitespace(AttributeOf(meta, "content"));
    std::vector<TextBlock> blocks;
    xmlNode* body = FindElement(root, "body");
    HtmlBlocks(body ? body : root, &blocks);
    document->chapters = ChaptersFromBlocks(blocks);
    FinishDocument(document);
    return S_OK;
}

}  // namespace lexavo::sp
