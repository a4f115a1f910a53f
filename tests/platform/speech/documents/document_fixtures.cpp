/*
 * Builds document bytes for tests in memory. Zip archives are written by libzip to a temporary
 * file and read back, and can include a large entry of zeros produced on demand. Encoded
 * re-encodes UTF-8 text with iconv. EpubParts lays out the files of an EPUB 2 or EPUB 3 book as
 * ZipParts, which ZipOf then packs.
 */
#include "tests/platform/speech/documents/document_fixtures.h"

#include <iconv.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lexavo::test {
namespace {

// A source of `left` zero bytes for libzip, made as they are read.
struct Zeros {
    // size is the entry's full length, and left is how much of it remains to be read in the
    // current pass.
    std::size_t size, left;
};

// A libzip source callback. OPEN resets left, so each pass starts over. READ fills up to the
// requested length: with size 10 and reads of 4, it returns 4, 4, 2, then 0 to mark the end. STAT
// reports the size in advance. FREE deletes the Zeros that Zip allocated, because the source owns
// it.
zip_int64_t ZeroSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* zeros = static_cast<Zeros*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN: zeros->left = zeros->size; return 0;
        case ZIP_SOURCE_READ: {
            const std::size_t n = std::min<std::size_t>(length, zeros->left);
            std::memset(data, 0, n);
            zeros->left -= n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = zeros->size;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return 0;
        case ZIP_SOURCE_FREE: delete zeros; return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Lists the commands handled; -1 ends the list, and any other command gets -1 from the
            // default case.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                                                  ZIP_SOURCE_FREE, -1);
        default: return -1;
    }
}

std::string Zip(const std::vector<ZipPart>& parts, const std::string& bombName, std::size_t bombBytes) {
    char path[] = "/tmp/lexavo-zip-XXXXXX";
    // mkstemp only reserves a unique path. The descriptor is closed because zip_open reopens the
    // file by name, and ZIP_TRUNCATE discards the empty file.
    const int fd = ::mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    int error = 0;
    zip_t* zip = zip_open(path, ZIP_TRUNCATE, &error);
    if (!zip) throw std::runtime_error("zip_open");
    for (const auto& part : parts) {
        // libzip reads this buffer only when zip_close writes the archive, so part.content must
        // stay alive until then; parts outlives this call.
        zip_source_t* source = zip_source_buffer(zip, part.content.data(), part.content.size(), 0);
        const zip_int64_t index = zip_file_add(zip, part.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip_file_add " + part.name);
        // A stored entry is written uncompressed.
        if (part.stored) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (!bombName.empty()) {
        // The zero entry is produced while zip_close writes it and is compressed by default, so
        // bombBytes never sit in memory at once.
        zip_source_t* source = zip_source_function(zip, &ZeroSource, new Zeros{bombBytes, bombBytes});
        if (zip_file_add(zip, bombName.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip_file_add bomb");
    }
    // The archive is written only here; the file is then read whole, unlinked and returned as
    // bytes.
    if (zip_close(zip) != 0) throw std::runtime_error("zip_close");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::unlink(path);
    return bytes;
}

}  // namespace

// An empty bomb name means no extra entry is added.
std::string ZipOf(const std::vector<ZipPart>& parts) { return Zip(parts, {}, 0); }

std::string ZipBombOf(const std::vector<ZipPart>& parts, const std::string& name, std::size_t bytes) { return Zip(parts, name, bytes); }

std::string Encoded(const std::string& utf8, const char* encoding) {
    const iconv_t cd = ::iconv_open(encoding, "UTF-8");
    // Allows four output bytes per input byte plus 8 spare. For example, two Chinese characters (6
    // UTF-8 bytes) get a 32-byte buffer; in GBK, 4 bytes are written and the string shrinks to 4.
    std::string out(utf8.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    char* at = out.data();
    // Throws when the input cannot be converted, such as a character the target encoding lacks.
    if (::iconv(cd, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv");
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<ZipPart> EpubParts(const std::string& title, const std::string& author, const std::vector<EpubChapter>& chapters, bool epub3) {
    std::vector<ZipPart> parts;
    // mimetype comes first and is stored uncompressed. container.xml points readers to
    // OEBPS/content.opf.
    parts.push_back({"mimetype", "application/epub+zip", true});
    parts.push_back({"META-INF/container.xml",
                     R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
                     R"(<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)"});
    std::string manifest, spine, nav, ncx;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        // Chapter i (from 0) becomes id c{i+1} in text/c{i+1}.xhtml. The manifest, spine and
        // table-of-contents entries are built together, so they stay in the same order. Titles and
        // bodies go in unescaped, so callers must pass text that is already valid XML.
        const std::string id = "c" + std::to_string(i + 1), file = "text/" + id + ".xhtml";
        manifest += R"(<item id=")" + id + R"(" href=")" + file + R"(" media-type="application/xhtml+xml"/>)";
        spine += R"(<itemref idref=")" + id + R"("/>)";
        nav += R"(<li><a href=")" + file + R"(">)" + chapters[i].title + "</a></li>";
        ncx += R"(<navPoint id="p)" + std::to_string(i + 1) + R"(" playOrder=")" + std::to_string(i + 1) + R"("><navLabel><text>)" +
               chapters[i].title + R"(</text></navLabel><content src=")" + file + R"("/></navPoint>)";
        parts.push_back({"OEBPS/" + file, R"(<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>)" +
                                              chapters[i].title + "</title></head><body>" + chapters[i].body + "</body></html>"});
    }
    // EPUB 3 lists a nav document marked properties="nav". EPUB 2 lists an NCX instead, which the
    // spine names with toc="ncx".
    if (epub3) {
        manifest += R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)";
        parts.push_back({"OEBPS/nav.xhtml", R"(<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml" )"
                                            R"(xmlns:epub="http://www.idpf.org/2007/ops"><head><title>目录</title></head><body>)"
                                            R"(<nav epub:type="toc"><h1>目录</h1><ol>)" + nav + "</ol></nav></body></html>"});
    } else {
        manifest += R"(<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)";
        parts.push_back({"OEBPS/toc.ncx", R"(<?xml version="1.0" encoding="UTF-8"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">)"
                                          R"(<head/><docTitle><text>)" + title + "</text></docTitle><navMap>" + ncx + "</navMap></ncx>"});
    }
    // The package file is added last, once the manifest and spine are complete. With no chapters,
    // it lists only the nav or NCX item and has an empty spine.
    parts.push_back({"OEBPS/content.opf", std::string(R"(<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version=")") +
                                              (epub3 ? "3.0" : "2.0") + R"(" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">)"
                                              R"(<dc:identifier id="id">urn:test</dc:identifier><dc:title>)" + title + "</dc:title><dc:creator>" + author +
                                              "</dc:creator><dc:language>zh</dc:language></metadata><manifest>" + manifest + "</manifest><spine" +
                                              (epub3 ? "" : R"( toc="ncx")") + ">" + spine + "</spine></package>"});
    return parts;
}

}  // namespace lexavo::test
