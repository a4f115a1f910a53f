// An EPUB 2 or 3 book: the spine's documents in order, cut into chapters where the table of
// contents (the navigation document, else the NCX) points; title and author from the package.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "platform/speech/documents/document.h"
#include "platform/speech/documents/markup_tree.h"
#include "platform/speech/documents/zip_archive.h"

namespace lexavo::sp {
namespace {

struct TocEntry {
    std::string part;      // the part's name in the archive
    std::string fragment;  // after '#', or ""
    std::string title;
};

struct ManifestItem {
    std::string part, mediaType, properties;
};

std::string Fragment(const std::string& href) {
    const auto hash = href.find('#');
    return hash == std::string::npos ? std::string() : href.substr(hash + 1);
}

// Parses a part as XML, else as HTML (content written by hand is often not well-formed); one
// that declares entities of its own is neither.
XmlTree ParsePart(const std::string& bytes, bool html) {
    if (XmlTree tree = ParseXml(bytes)) return tree;
    if (bytes.find("<!ENTITY") != std::string::npos) return nullptr;
    return html ? ParseHtml(bytes, nullptr) : nullptr;
}

// The top level of the navigation document's table of contents.
std::vector<TocEntry> NavEntries(xmlNode* root, const std::string& navPart) {
    std::vector<TocEntry> entries;
    xmlNode* toc = nullptr;
    for (xmlNode* nav : FindElements(root, "nav"))
        if (AttributeOf(nav, "type") == "toc" && !toc) toc = nav;
    if (!toc) toc = FindElement(root, "nav");
    xmlNode* list = toc ? FindElement(toc, "ol") : nullptr;
    for (xmlNode* item = list ? list->children : nullptr; item; item = item->next) {
        if (LocalName(item) != "li") continue;
        xmlNode* link = FindElement(item, "a");
        const std::string href = AttributeOf(link, "href");
        TocEntry entry;
        if (!link || href.empty() || !ResolvePartName(navPart, href, &entry.part)) continue;
        entry.fragment = Fragment(href);
        entry.title = CollapsedWhitespace(TextBelow(link));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The top level of an NCX's navigation map.
std::vector<TocEntry> NcxEntries(xmlNode* root, const std::string& ncxPart) {
    std::vector<TocEntry> entries;
    xmlNode* map = FindElement(root, "navMap");
    for (xmlNode* point = map ? map->children : nullptr; point; point = point->next) {
        if (LocalName(point) != "navpoint") continue;
        xmlNode* content = FindElement(point, "content");
        xmlNode* label = FindElement(point, "navLabel");
        const std::string src = AttributeOf(content, "src");
        TocEntry entry;
        if (src.empty() || !ResolvePartName(ncxPart, src, &entry.part)) continue;
        entry.fragment = Fragment(src);
        entry.title = CollapsedWhitespace(TextBelow(label));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The parts a DRM scheme encrypted (font obfuscation lists fonts, which are never read).
std::set<std::string> EncryptedParts(ZipArchive& zip) {
    std::set<std::string> parts;
    std::string bytes, detail;
    if (!zip.Has("META-INF/encryption.xml") || FAILED(zip.Read("META-INF/encryption.xml", &bytes, &detail))) return parts;
    const XmlTree tree = ParseXml(bytes);
    for (xmlNode* reference : FindElements(tree ? xmlDocGetRootElement(tree.get()) : nullptr, "CipherReference")) {
        std::string part;
        if (ResolvePartName("", AttributeOf(reference, "URI"), &part)) parts.insert(part);
    }
    return parts;
}

}  // namespace

HRESULT ReadEpubDocument(const std::string& bytes, Document* document, std::string* detail) {
    std::unique_ptr<ZipArchive> zip;
    if (const HRESULT hr = ZipArchive::Open(bytes, &zip, detail); FAILED(hr)) return hr;
    std::string container;
    if (const HRESULT hr = zip->Read("META-INF/container.xml", &container, detail); FAILED(hr)) return hr;
    const XmlTree containerTree = ParseXml(container);
    xmlNode* rootfile = containerTree ? FindElement(xmlDocGetRootElement(containerTree.get()), "rootfile") : nullptr;
    std::string packagePart;
    if (!rootfile || !ResolvePartName("", AttributeOf(rootfile, "full-path"), &packagePart)) {
        *detail = "META-INF/container.xml";
        return ToHresult(Status::DocumentMalformed);
    }
    std::string package;
    if (const HRESULT hr = zip->Read(packagePart, &package, detail); FAILED(hr)) return hr;
    const XmlTree packageTree = ParseXml(package);
    xmlNode* root = packageTree ? xmlDocGetRootElement(packageTree.get()) : nullptr;
    if (!root) {
        *detail = packagePart;
        return ToHresult(Status::DocumentMalformed);
    }
    if (xmlNode* title = FindElement(FindElement(root, "metadata"), "title")) document->title = CollapsedWhitespace(TextBelow(title));
    if (xmlNode* creator = FindElement(FindElement(root, "metadata"), "creator")) document->author = CollapsedWhitespace(TextBelow(creator));

    std::map<std::string, ManifestItem> manifest;
    std::string navPart;
    for (xmlNode* item : FindElements(FindElement(root, "manifest"), "item")) {
        ManifestItem entry{{}, AttributeOf(item, "media-type"), AttributeOf(item, "properties")};
        // A remote resource (a font, say) is never fetched, nor needed for the text.
        if (AttributeOf(item, "href").find("://") != std::string::npos) continue;
        if (!ResolvePartName(packagePart, AttributeOf(item, "href"), &entry.part)) {
            *detail = AttributeOf(item, "href");
            return ToHresult(Status::DocumentUnsafePath);
        }
        if (entry.properties.find("nav") != std::string::npos) navPart = entry.part;
        manifest[AttributeOf(item, "id")] = entry;
    }
    xmlNode* spine = FindElement(root, "spine");
    if (!spine) {
        *detail = packagePart;
        return ToHresult(Status::DocumentMalformed);
    }

    // The table of contents: the navigation document, else the NCX the spine names.
    std::vector<TocEntry> toc;
    std::string tocBytes, ignored;
    if (!navPart.empty() && SUCCEEDED(zip->Read(navPart, &tocBytes, &ignored)))
        if (const XmlTree tree = ParsePart(tocBytes, true)) toc = NavEntries(xmlDocGetRootElement(tree.get()), navPart);
    if (toc.empty())
        if (const auto ncx = manifest.find(AttributeOf(spine, "toc")); ncx != manifest.end() && SUCCEEDED(zip->Read(ncx->second.part, &tocBytes, &ignored)))
            if (const XmlTree tree = ParseXml(tocBytes)) toc = NcxEntries(xmlDocGetRootElement(tree.get()), ncx->second.part);

    const std::set<std::string> encrypted = EncryptedParts(*zip);
    std::vector<DocumentChapter> chapters;
    DocumentChapter current;
    bool open = false;
    const auto close = [&] {
        if (open && HasText(current.text)) chapters.push_back(std::move(current));
        current = {};
        open = false;
    };
    const auto append = [&](const std::string& paragraph) {
        if (!HasText(paragraph)) return;
        // The title is read first, once: the chapter's own heading often repeats it.
        if (current.text.empty() && !current.title.empty() && paragraph != current.title) current.text = current.title;
        current.text += (current.text.empty() ? "" : "\n") + paragraph;
        open = true;
    };
    for (xmlNode* itemref : FindElements(spine, "itemref")) {
        if (AttributeOf(itemref, "linear") == "no") continue;
        const auto item = manifest.find(AttributeOf(itemref, "idref"));
        if (item == manifest.end()) {
            *detail = AttributeOf(itemref, "idref");
            return ToHresult(Status::DocumentMissingPart);
        }
        const std::string& part = item->second.part;
        if (part == navPart) continue;  // the table of contents is not read as text
        if (encrypted.count(part)) {
            *detail = part;
            return ToHresult(Status::DocumentEncrypted);
        }
        std::string content;
        if (const HRESULT hr = zip->Read(part, &content, detail); FAILED(hr)) return hr;
        const XmlTree tree = ParsePart(content, true);
        if (!tree) {
            *detail = part;
            return ToHresult(Status::DocumentMalformed);
        }
        // The entries pointing into this part: at its start, or at an element inside it.
        std::vector<const TocEntry*> here;
        std::vector<std::string> marks;
        for (const auto& entry : toc)
            if (entry.part == part) {
                here.push_back(&entry);
                if (!entry.fragment.empty()) marks.push_back(entry.fragment);
            }
        xmlNode* htmlRoot = xmlDocGetRootElement(tree.get());
        xmlNode* body = FindElement(htmlRoot, "body");
        std::vector<TextBlock> partBlocks;
        HtmlBlocks(body ? body : htmlRoot, &partBlocks, marks);
        const auto startChapter = [&](const TocEntry& entry) {
            close();
            current.title = entry.title;
            open = true;
        };
        // An entry without a fragment, or whose element the file lacks, starts its chapter at
        // the file's start; the others where their element is.
        const auto marked = [&](const std::string& fragment) {
            return std::any_of(partBlocks.begin(), partBlocks.end(),
                               [&](const TextBlock& b) { return b.headingLevel == kMarkBlock && b.text == fragment; });
        };
        bool startedHere = false;
        for (const TocEntry* entry : here)
            if ((entry->fragment.empty() || !marked(entry->fragment)) && !startedHere) {
                startChapter(*entry);
                startedHere = true;
            }
        if (toc.empty()) {
            close();
            open = true;
        }
        for (const auto& block : partBlocks) {
            if (block.headingLevel == kMarkBlock) {
                for (const TocEntry* entry : here)
                    if (entry->fragment == block.text) {
                        startChapter(*entry);
                        break;
                    }
                continue;
            }
            // Without a table of contents each part is a chapter, titled by its first heading.
            if (toc.empty() && current.title.empty() && current.text.empty() && block.headingLevel > 0) current.title = block.text;
            append(block.text);
        }
    }
    close();
    document->chapters = std::move(chapters);
    FinishDocument(document);
    return S_OK;
}

}  // namespace lexavo::sp
