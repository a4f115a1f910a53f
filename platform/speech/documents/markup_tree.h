// XML and HTML parts of documents as trees (libxml2), parsed without the network, without
// loading or expanding entities, and with libxml2's bounds on depth and size; and the walk
// that turns an (X)HTML body into paragraphs and headings.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/speech/documents/document_blocks.h"

namespace lexavo::sp {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlTree = std::unique_ptr<xmlDoc, XmlDocFree>;

// Null when the bytes are no XML, or declare entities of their own (how a few bytes ask
// for gigabytes).
XmlTree ParseXml(const std::string& bytes);
// HTML as browsers take it, in `encoding` (null: as its bytes or its <meta> say).
XmlTree ParseHtml(const std::string& bytes, const char* encoding);

// The element's name without its namespace prefix, "" for other nodes.
std::string LocalName(const xmlNode* node);
// The attribute of that local name in any namespace, or "".
std::string AttributeOf(const xmlNode* node, const char* localName);
// The first element below `node` (at any depth, in document order) of that local name, in
// any case.
xmlNode* FindElement(xmlNode* node, const char* localName);
// Every element below `node` of that local name, in document order.
std::vector<xmlNode*> FindElements(xmlNode* node, const char* localName);
// The text below `node`, entity references left out, white space as it stands.
std::string TextBelow(const xmlNode* node);

// Paragraphs and headings (h1 to h6) of an (X)HTML element, in order: what a reader sees.
// Scripts, styles, templates, ruby annotations and hidden elements are not read. Where an
// element's id is one of `marks`, a block of level kMarkBlock holding the id comes first.
inline constexpr int kMarkBlock = -1;
void HtmlBlocks(const xmlNode* root, std::vector<TextBlock>* blocks, const std::vector<std::string>& marks = {});

}  // namespace lexavo::sp
