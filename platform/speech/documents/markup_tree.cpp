/*
 * Parses XML and HTML bytes into libxml2 trees and looks elements and attributes up by local name
 * in any case. HtmlBlocks turns an element into blocks through BlockWalk. The walk gathers text
 * depth-first in `current_` and flushes a TextBlock at the start and end of each block element, so
 * blocks come out in document order. Text left after the last block element is only emitted by the
 * final Flush(0) in HtmlBlocks.
 */
#include "platform/speech/documents/markup_tree.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

namespace lexavo::sp {
namespace {

// XML_PARSE_NOENT is not set, so entity references stay reference nodes rather than being
// expanded; NOCDATA merges CDATA into plain text nodes.
constexpr int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
// RECOVER keeps a tree for malformed markup instead of failing.
constexpr int kHtmlOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;

// Names are compared in any case: HTML's are any case, and callers write XML's as they stand.
bool Is(const xmlNode* node, const char* name) { return node->type == XML_ELEMENT_NODE && strcasecmp(LocalName(node).c_str(), name) == 0; }

// Pre-order: a match is pushed before its descendants, so nested matches are each collected, outer
// one first.
void Collect(xmlNode* node, const char* name, std::vector<xmlNode*>* found) {
    for (xmlNode* child = node->children; child; child = child->next) {
        if (Is(child, name)) found->push_back(child);
        if (child->type == XML_ELEMENT_NODE) Collect(child, name, found);
    }
}

// A hidden element is skipped with its whole subtree. Spaces are removed from `style` so "display:
// none" matches "display:none"; aria-hidden must be exactly "true".
bool Hidden(const xmlNode* node) {
    static const char* const kUnread[] = {"script", "style", "noscript", "template", "head", "title", "rt", "rp", "iframe", "object"};
    const std::string name = LocalName(node);
    if (std::any_of(std::begin(kUnread), std::end(kUnread), [&](const char* unread) { return name == unread; })) return true;
    if (xmlHasProp(const_cast<xmlNode*>(node), reinterpret_cast<const xmlChar*>("hidden"))) return true;
    std::string style = AttributeOf(node, "style");
    style.erase(std::remove(style.begin(), style.end(), ' '), style.end());
    return style.find("display:none") != std::string::npos || AttributeOf(node, "aria-hidden") == "true";
}

// Expects the lowercase name LocalName gives.
bool IsBlock(const std::string& name) {
    static const char* const kBlocks[] = {"p", "div", "li", "ul", "ol", "dl", "dt", "dd", "blockquote", "pre", "section", "article",
                                          "aside", "header", "footer", "main", "nav", "figure", "figcaption", "table", "tr", "td",
                                          "th", "caption", "hr", "address", "body", "html", "center", "h1", "h2", "h3", "h4", "h5",
                                          "h6"};
    return std::any_of(std::begin(kBlocks), std::end(kBlocks), [&](const char* block) { return name == block; });
}

class BlockWalk {
public:
    BlockWalk(std::vector<TextBlock>* blocks, const std::vector<std::string>& marks) : blocks_(blocks), marks_(marks) {}

    // `pre` passes down to every descendant of a <pre>, so its line breaks are kept as breaks.
    void Walk(const xmlNode* node, bool pre) {
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                if (child->content) {
                    std::string text = reinterpret_cast<const char*>(child->content);
                    // Outside <pre> a line break in the source is white space ('\r' here, which
                    // joins Chinese without a space); only <br> breaks a line.
                    if (!pre) std::replace(text.begin(), text.end(), '\n', '\r');
                    current_ += text;
                }
                continue;
            }
            // Comments, processing instructions and hidden elements add nothing, not even white
            // space.
            if (child->type != XML_ELEMENT_NODE || Hidden(child)) continue;
            const std::string name = LocalName(child);
            if (!marks_.empty()) {
                const std::string id = AttributeOf(child, "id");
                // Pending text is flushed first so the mark block sits before the marked element's
                // own text.
                if (!id.empty() && std::find(marks_.begin(), marks_.end(), id) != marks_.end()) {
                    Flush(0);
                    blocks_->push_back({kMarkBlock, id});
                }
            }
            if (name == "br") {
                // The one line break Flush splits on; source newlines were turned into '\r' above.
                current_ += "\n";
                continue;
            }
            if (name == "img") {
                continue;  // alt text is a description, not the text
            }
            const bool block = IsBlock(name);
            // Flushing before and after a block element keeps the text before, inside and after it
            // in separate blocks.
            if (block) Flush(0);
            Walk(child, pre || name == "pre");
            if (block) {
                // "h3" gives 3; "hr" and "header" give 0.
                const int level = name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6' ? name[1] - '0' : 0;
                Flush(level);
            }
        }
    }

    void Flush(int level) {
        // A heading is one line; a paragraph keeps its <br> breaks as lines.
        std::string text;
        std::size_t at = 0;
        // `<=` lets the last segment, which has no '\n' after it, be read too. For "a\n\nb" the
        // segments are "a", "" and "b": the empty one is dropped, giving "a\nb" for a paragraph
        // and "a b" for a heading.
        while (at <= current_.size()) {
            std::size_t end = current_.find('\n', at);
            if (end == std::string::npos) end = current_.size();
            const std::string line = CollapsedWhitespace(current_.substr(at, end - at));
            if (!line.empty()) text += (text.empty() ? "" : level ? " " : "\n") + line;
            at = end + 1;
        }
        current_.clear();
        // A flush with nothing readable adds no block and only clears the buffer.
        if (HasText(text)) blocks_->push_back({level, text});
    }

private:
    std::vector<TextBlock>* blocks_;
    // Held by reference: the caller's vector must outlive the walk.
    const std::vector<std::string>& marks_;
    std::string current_;
};

}  // namespace

XmlTree ParseXml(const std::string& bytes) {
    // libxml2 takes an int length, so input beyond INT32_MAX bytes is cut at that size.
    XmlTree tree(xmlReadMemory(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)), nullptr, nullptr, kXmlOptions));
    if (!tree) return nullptr;
    // Any entity declared in the internal subset refuses the whole document, used or not.
    if (tree->intSubset && tree->intSubset->entities) return nullptr;
    return tree;
}

XmlTree ParseHtml(const std::string& bytes, const char* encoding) {
    // Unlike ParseXml, no check on declared entities is made here.
    return XmlTree(htmlReadMemory(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)), nullptr, encoding, kHtmlOptions));
}

std::string LocalName(const xmlNode* node) {
    if (!node || node->type != XML_ELEMENT_NODE || !node->name) return {};
    std::string name = reinterpret_cast<const char*>(node->name);
    // The HTML parser keeps "dc:title" whole; XML takes the prefix off.
    if (const auto colon = name.find(':'); colon != std::string::npos) name.erase(0, colon + 1);
    // Only ASCII letters are lowered.
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return name;
}

// The first attribute whose local name matches wins; its value is the concatenation of its text
// children.
std::string AttributeOf(const xmlNode* node, const char* localName) {
    if (!node || node->type != XML_ELEMENT_NODE) return {};
    for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
        std::string name = reinterpret_cast<const char*>(attr->name);
        if (const auto colon = name.find(':'); colon != std::string::npos) name.erase(0, colon + 1);
        if (strcasecmp(name.c_str(), localName) != 0) continue;
        std::string value;
        for (const xmlNode* text = attr->children; text; text = text->next)
            if (text->content) value += reinterpret_cast<const char*>(text->content);
        return value;
    }
    return {};
}

// Depth-first, pre-order: an element is tested before its descendants, which are searched before
// its next sibling.
xmlNode* FindElement(xmlNode* node, const char* localName) {
    for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (Is(child, localName)) return child;
        if (child->type == XML_ELEMENT_NODE)
            if (xmlNode* found = FindElement(child, localName)) return found;
    }
    return nullptr;
}

std::vector<xmlNode*> FindElements(xmlNode* node, const char* localName) {
    std::vector<xmlNode*> found;
    if (node) Collect(node, localName, &found);
    return found;
}

std::string TextBelow(const xmlNode* node) {
    std::string text;
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        // Entity reference nodes match neither branch and add nothing.
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            text += reinterpret_cast<const char*>(child->content);
        else if (child->type == XML_ELEMENT_NODE)
            text += TextBelow(child);
    }
    return text;
}

// Appends to `blocks` without clearing it; a null root leaves it unchanged.
void HtmlBlocks(const xmlNode* root, std::vector<TextBlock>* blocks, const std::vector<std::string>& marks) {
    if (!root) return;
    BlockWalk walk(blocks, marks);
    walk.Walk(root, false);
    walk.Flush(0);
}

}  // namespace lexavo::sp
