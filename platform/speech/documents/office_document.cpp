// Word processor documents: DOCX (Office Open XML) and ODT (OpenDocument). Paragraphs in order;
// chapters at the headings their styles or outline levels make; title and author from the
// document's properties. Nothing they link to outside the file is fetched.
#include <algorithm>
#include <map>
#include <memory>

#include "platform/speech/documents/document.h"
#include "platform/speech/documents/markup_tree.h"
#include "platform/speech/documents/zip_archive.h"
#include "platform/speech/text/text_codec.h"

namespace lexavo::sp {
namespace {

HRESULT ReadXmlPart(ZipArchive& zip, const std::string& part, XmlTree* tree, std::string* detail) {
    std::string bytes;
    if (const HRESULT hr = zip.Read(part, &bytes, detail); FAILED(hr)) return hr;
    *tree = ParseXml(bytes);
    if (!*tree || !xmlDocGetRootElement(tree->get())) {
        *detail = part;
        return ToHresult(Status::DocumentMalformed);
    }
    return S_OK;
}

// Title and author from Dublin Core properties (docProps/core.xml, meta.xml).
void ReadProperties(ZipArchive& zip, const std::string& part, const char* author, Document* document) {
    XmlTree tree;
    std::string ignored;
    if (!zip.Has(part) || FAILED(ReadXmlPart(zip, part, &tree, &ignored))) return;
    xmlNode* root = xmlDocGetRootElement(tree.get());
    if (xmlNode* title = FindElement(root, "title")) document->title = CollapsedWhitespace(TextBelow(title));
    if (xmlNode* creator = FindElement(root, author)) document->author = CollapsedWhitespace(TextBelow(creator));
}

// "1" to "9" as a heading level 1 to 6 (deeper ones are 6), else 0.
int LevelOf(const std::string& digits) {
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int level = std::stoi(digits);
    return level <= 0 ? 0 : level > 6 ? 6 : level;
}

// An outline level, 0 (top) to 8, as a heading level 1 to 6; 9 and others are body text.
int OutlineLevel(const std::string& value) {
    if (value.size() != 1 || value[0] < '0' || value[0] > '8') return 0;
    return std::min(6, value[0] - '0' + 1);
}

// --- DOCX ---

// Heading levels by style id: a style named "heading N" or "Title", or with an outline level.
std::map<std::string, int> DocxHeadingStyles(ZipArchive& zip) {
    std::map<std::string, int> levels;
    XmlTree tree;
    std::string ignored;
    if (!zip.Has("word/styles.xml") || FAILED(ReadXmlPart(zip, "word/styles.xml", &tree, &ignored))) return levels;
    for (xmlNode* style : FindElements(xmlDocGetRootElement(tree.get()), "style")) {
        const std::string id = AttributeOf(style, "styleId");
        const std::string name = AsciiLower(AttributeOf(FindElement(style, "name"), "val"));
        int level = 0;
        if (xmlNode* outline = FindElement(style, "outlineLvl")) level = OutlineLevel(AttributeOf(outline, "val"));
        if (name.rfind("heading ", 0) == 0) level = LevelOf(name.substr(8));
        if (level > 0) levels[id] = level;
    }
    return levels;
}

// The paragraph's words: runs' text, tabs and breaks; deleted text and field codes are not read.
void DocxText(const xmlNode* node, std::string* text) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const std::string name = LocalName(child);
        if (name == "t") *text += TextBelow(child);
        else if (name == "tab") *text += ' ';
        else if (name == "br" || name == "cr") *text += '\n';
        else if (name == "del" || name == "deltext" || name == "instrtext" || name == "footnotereference" || name == "commentreference" ||
                 name == "txbxcontent" || name == "fallback")
            continue;  // a text box's paragraphs are read as paragraphs of their own, after this one
        else DocxText(child, text);
    }
}

// The paragraphs below `node` in reading order: a paragraph, then those of any text box in it.
// Word writes a text box twice (mc:Choice and the older mc:Fallback); the fallback is not read.
void DocxParagraphs(xmlNode* node, std::vector<xmlNode*>* paragraphs) {
    for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const std::string name = LocalName(child);
        if (name == "fallback") continue;
        if (name == "p") paragraphs->push_back(child);
        DocxParagraphs(child, paragraphs);
    }
}

}  // namespace

HRESULT ReadDocxDocument(const std::string& bytes, Document* document, std::string* detail) {
    std::unique_ptr<ZipArchive> zip;
    if (const HRESULT hr = ZipArchive::Open(bytes, &zip, detail); FAILED(hr)) return hr;
    // Content pulled from outside the file (a remote template, a linked picture or object)
    // is how a document reaches out when opened: such a file is refused. Hyperlinks are only
    // text to read.
    for (const char* rels : {"word/_rels/document.xml.rels", "word/_rels/settings.xml.rels"}) {
        XmlTree tree;
        if (!zip->Has(rels) || FAILED(ReadXmlPart(*zip, rels, &tree, detail))) continue;
        for (xmlNode* relationship : FindElements(xmlDocGetRootElement(tree.get()), "Relationship")) {
            const std::string type = AttributeOf(relationship, "Type");
            if (AttributeOf(relationship, "TargetMode") == "External" && type.find("/hyperlink") == std::string::npos) {
                *detail = WithoutControls(AttributeOf(relationship, "Target"));
                return ToHresult(Status::DocumentLinksOutside);
            }
        }
    }
    detail->clear();
    XmlTree tree;
    if (const HRESULT hr = ReadXmlPart(*zip, "word/document.xml", &tree, detail); FAILED(hr)) return hr;
    ReadProperties(*zip, "docProps/core.xml", "creator", document);
    const std::map<std::string, int> headingStyles = DocxHeadingStyles(*zip);
    std::vector<TextBlock> blocks;
    xmlNode* body = FindElement(xmlDocGetRootElement(tree.get()), "body");
    std::vector<xmlNode*> paragraphs;
    DocxParagraphs(body, &paragraphs);
    for (xmlNode* paragraph : paragraphs) {
        std::string text;
        DocxText(paragraph, &text);
        int level = 0;
        if (xmlNode* properties = FindElement(paragraph, "pPr")) {
            if (xmlNode* style = FindElement(properties, "pStyle"))
                if (const auto found = headingStyles.find(AttributeOf(style, "val")); found != headingStyles.end()) level = found->second;
            if (xmlNode* outline = FindElement(properties, "outlineLvl")) level = OutlineLevel(AttributeOf(outline, "val"));
        }
        blocks.push_back({level, level ? CollapsedWhitespace(text) : text});
    }
    document->chapters = ChaptersFromBlocks(blocks);
    FinishDocument(document);
    return S_OK;
}

namespace {

// --- ODT ---

void OdtText(const xmlNode* node, std::string* text) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE && child->content) {
            *text += reinterpret_cast<const char*>(child->content);
            continue;
        }
        if (child->type != XML_ELEMENT_NODE) continue;
        const std::string name = LocalName(child);
        if (name == "s") {
            const int count = LevelOf(AttributeOf(child, "c"));
            text->append(static_cast<std::size_t>(count > 0 ? count : 1), ' ');
        } else if (name == "tab") {
            *text += ' ';
        } else if (name == "line-break") {
            *text += '\n';
        } else if (name == "annotation" || name == "note" || name == "tracked-changes") {
            continue;  // comments, footnotes and deleted text are not the running text
        } else {
            OdtText(child, text);
        }
    }
}

void OdtBlocks(const xmlNode* node, std::vector<TextBlock>* blocks) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const std::string name = LocalName(child);
        if (name == "h" || name == "p") {
            std::string text;
            OdtText(child, &text);
            const int level = name == "h" ? std::max(1, LevelOf(AttributeOf(child, "outline-level"))) : 0;
            blocks->push_back({level, level ? CollapsedWhitespace(text) : text});
        } else if (name != "tracked-changes" && name != "annotation") {
            OdtBlocks(child, blocks);  // lists, sections, tables hold paragraphs
        }
    }
}

}  // namespace

HRESULT ReadOdtDocument(const std::string& bytes, Document* document, std::string* detail) {
    std::unique_ptr<ZipArchive> zip;
    if (const HRESULT hr = ZipArchive::Open(bytes, &zip, detail); FAILED(hr)) return hr;
    if (zip->Has("META-INF/manifest.xml")) {
        std::string manifest, ignored;
        // An encrypted package lists how each part is encrypted.
        if (SUCCEEDED(zip->Read("META-INF/manifest.xml", &manifest, &ignored)) && manifest.find("encryption-data") != std::string::npos)
            return ToHresult(Status::DocumentEncrypted);
    }
    XmlTree tree;
    if (const HRESULT hr = ReadXmlPart(*zip, "content.xml", &tree, detail); FAILED(hr)) return hr;
    ReadProperties(*zip, "meta.xml", "initial-creator", document);
    if (document->author.empty()) ReadProperties(*zip, "meta.xml", "creator", document);
    std::vector<TextBlock> blocks;
    xmlNode* text = FindElement(FindElement(xmlDocGetRootElement(tree.get()), "body"), "text");
    if (text) OdtBlocks(text, &blocks);
    document->chapters = ChaptersFromBlocks(blocks);
    FinishDocument(document);
    return S_OK;
}

}  // namespace lexavo::sp
