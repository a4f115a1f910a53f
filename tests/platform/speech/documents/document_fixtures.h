// Documents made for the tests, each written as its format's standard lays it out: zips built with
// libzip (EPUB, DOCX, ODT), and text in the encodings Chinese text comes in (iconv).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace lexavo::test {

struct ZipPart {
    std::string name, content;
    bool stored = false;  // kept as it is, as an EPUB's mimetype must be
};
// The bytes of a zip holding `parts` in order.
std::string ZipOf(const std::vector<ZipPart>& parts);
// A zip whose one part `name` unpacks to `bytes` zero bytes, made without holding them.
std::string ZipBombOf(const std::vector<ZipPart>& parts, const std::string& name, std::size_t bytes);

// `utf8` in `encoding` ("GBK", "BIG5", "UTF-16LE").
std::string Encoded(const std::string& utf8, const char* encoding);

// An EPUB: the package's metadata, the chapters (title, body XHTML), and the table of
// contents as a navigation document (EPUB 3) or an NCX (EPUB 2).
struct EpubChapter {
    std::string title, body;
};
std::vector<ZipPart> EpubParts(const std::string& title, const std::string& author, const std::vector<EpubChapter>& chapters,
                               bool epub3);

}  // namespace lexavo::test
