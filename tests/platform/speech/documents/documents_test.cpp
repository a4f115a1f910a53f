// Documents read for their text: each kind in reading order with its chapters, title and
// author; and every kind of bad file refused with its own status, nothing read from it.
#include "platform/speech/documents/document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/speech/documents/text_encoding.h"
#include "platform/speech/documents/zip_archive.h"
#include "tests/platform/speech/documents/document_fixtures.h"
#include "tests/support/temp_dir.h"

namespace lexavo::sp {
namespace {

using test::EpubChapter;
using test::ZipPart;

// Shared Chinese sample text for the encoding cases; the GBK case encodes it alone, while the
// UTF-8, UTF-16 and GB18030 cases append a line of traditional characters to it.
constexpr const char* kParagraph =
    "今天天气很好，我们一起去公园散步。湖边的柳树发芽了，孩子们在草地上放风筝，老人们坐在长椅上聊天。"
    "傍晚的时候，我们沿着小路慢慢走回家，心里觉得很平静。";

// Collects the chapter titles in reading order, so that a test can compare a whole chapter list in
// one EXPECT_EQ; a document with no chapters gives an empty list.
std::vector<std::string> Titles(const Document& d) {
    std::vector<std::string> titles;
    for (const auto& chapter : d.chapters) titles.push_back(chapter.title);
    return titles;
}

// Runs any reader with this signature on in-memory bytes and checks its HRESULT against
// `expected`. It returns the document even when the read fails, so a test can check that nothing
// was filled in. `detail` is optional and receives the part or target the reader named.
Document Read(HRESULT (*reader)(const std::string&, Document*, std::string*), const std::string& bytes, HRESULT expected = S_OK,
              std::string* detail = nullptr) {
    Document document;
    std::string where;
    // The reader's detail string is streamed into the failure message, so a wrong status also
    // shows which part it blamed.
    EXPECT_EQ(reader(bytes, &document, &where), expected) << where;
    if (detail) *detail = where;
    return document;
}

// Each case must decode to UTF-8 and report its encoding by name. GBK bytes are expected to be
// reported as GB18030, and the unmarked UTF-16LE case carries only English.
TEST(PlainText, EveryCommonEncodingIsToldAndConverted) {
    const std::string text = std::string(kParagraph) + "\n繁體字也可以：這是臺灣的書。\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* encoding;
    } cases[] = {
        {"UTF-8", text, "UTF-8"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text, "UTF-8"},
        {"UTF-16LE with its mark", "\xFF\xFE" + test::Encoded(text, "UTF-16LE"), "UTF-16LE"},
        {"UTF-16BE with its mark", "\xFE\xFF" + test::Encoded(text, "UTF-16BE"), "UTF-16BE"},
        {"UTF-16LE without a mark", test::Encoded("Chapter 1\nHello there, a plain English line.\n", "UTF-16LE"), "UTF-16LE"},
        {"GB18030", test::Encoded(text, "GB18030"), "GB18030"},
        {"GBK", test::Encoded(kParagraph, "GBK"), "GB18030"},
        {"Big5", test::Encoded("今天天氣很好，我們一起去公園散步。湖邊的柳樹發芽了，孩子們在草地上放風箏，老人們坐在長椅上聊天。", "BIG5"), "Big5"},
    };
    for (const auto& c : cases) {
        std::string utf8, encoding;
        ASSERT_EQ(DecodeText(c.bytes, &utf8, &encoding), S_OK) << c.name;
        EXPECT_EQ(encoding, c.encoding) << c.name;
        // Either sample phrase is accepted, because the unmarked UTF-16LE case holds only the
        // English line.
        EXPECT_TRUE(utf8.find("今天天") != std::string::npos || utf8.find("Hello there") != std::string::npos) << c.name << ": " << utf8;
        // No zero byte may survive decoding; UTF-16 misread as a one-byte encoding would leave a
        // NUL after each ASCII character.
        EXPECT_EQ(utf8.find('\0'), std::string::npos) << c.name;
    }
    std::string utf8, encoding;
    // Stray high bytes that the test expects no encoding to accept: the call fails with
    // UnknownTextEncoding and leaves the output empty.
    EXPECT_EQ(DecodeText("caf\x80 \x80\x80 na\xEFve", &utf8, &encoding), ToHresult(Status::UnknownTextEncoding));
    EXPECT_TRUE(utf8.empty());
    // A 20-byte WAV header; the length argument keeps its embedded zero bytes, which the string
    // constructor would otherwise stop at. Binary data like this is refused as TextHoldsNul.
    EXPECT_EQ(DecodeText(std::string("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0", 20), &utf8, &encoding), ToHresult(Status::TextHoldsNul));
}

// Heading lines (第N章, 第N回, 楔子, Chapter N in any case) each start a chapter. Text before the first
// heading becomes a chapter with an empty title. A 卷 line is folded into the title of the chapter
// heading that follows it, e.g. "卷一 第一章 风起". A text with a single heading stays as one untitled
// chapter.
TEST(PlainText, ChaptersAtTheLinesThatHeadThem) {
    const struct {
        const char* text;
        std::vector<std::string> titles;
    } cases[] = {
        {"第一章 风起\n正文一。\n第二章 云涌\n正文二。\n", {"第一章 风起", "第二章 云涌"}},
        {"书名\n作者：某人\n\n第1回 开端\n甲。\n第12回 结局\n乙。", {"", "第1回 开端", "第12回 结局"}},
        {"卷一\n第一章 风起\n正文一。\n第二章 云涌\n正文二。\n卷二\n第三章 雨落\n正文三。", {"卷一 第一章 风起", "第二章 云涌", "卷二 第三章 雨落"}},
        {"Chapter 1\nOne.\nCHAPTER II: The Road\nTwo.\nchapter three\nThree.", {"Chapter 1", "CHAPTER II: The Road", "chapter three"}},
        {"楔子\n引。\n第一章\n甲。", {"楔子", "第一章"}},
        // Lines that only begin like a heading, and a text with one heading, stay whole.
        {"第一次见面时，他说了很多话。\n第三章节选自一本书。\n", {""}},
        {"第一章 风起\n只有一章。\n", {""}},
    };
    // Titles are collected by hand here because ChaptersFromLines returns the chapters alone, not
    // a Document.
    for (const auto& c : cases) {
        const auto chapters = ChaptersFromLines(c.text);
        std::vector<std::string> titles;
        for (const auto& chapter : chapters) titles.push_back(chapter.title);
        EXPECT_EQ(titles, c.titles) << c.text;
    }
    const auto chapters = ChaptersFromLines("第一章 风起\n正文一。\n第二章 云涌\n正文二。\n");
    // A chapter's text begins with its own heading line and drops the trailing newline before the
    // next heading.
    EXPECT_EQ(chapters[0].text, "第一章 风起\n正文一。");
}

// An EPUB in both versions: the spine's order, the table of contents' titles, the package's
// title and author; scripts and styles are not read.
TEST(Epub, ChaptersTitleAndAuthorInBothVersions) {
    // The bodies carry a script, a style, inline bold, a hidden paragraph and a line break inside
    // a paragraph. The expectations below drop the first two and the hidden text, and join the
    // broken line with no space.
    const std::vector<EpubChapter> chapters = {
        {"第一章 风起", "<h1>第一章 风起</h1><p>这是第一章。今天天气\n很好。</p><script>alert('不读')</script>"},
        {"第二章 云涌", "<h1>第二章 云涌</h1><style>p { color: red }</style><p>这是<b>第二</b>章。</p>"},
        {"第三章 雨落", "<p>没有标题的第三章。</p><p hidden>藏起来的字</p>"},
    };
    // EPUB 3 (navigation document) and EPUB 2 (NCX) must yield the same title, author and
    // chapters. The third chapter's text starts with its table-of-contents title even though its
    // body has no heading.
    for (const bool epub3 : {true, false}) {
        const Document d = Read(&ReadEpubDocument, test::ZipOf(test::EpubParts("风起长安", "李四", chapters, epub3)));
        EXPECT_EQ(d.title, "风起长安");
        EXPECT_EQ(d.author, "李四");
        EXPECT_EQ(Titles(d), (std::vector<std::string>{"第一章 风起", "第二章 云涌", "第三章 雨落"})) << "EPUB " << (epub3 ? 3 : 2);
        ASSERT_EQ(d.chapters.size(), 3u);
        EXPECT_EQ(d.chapters[0].text, "第一章 风起\n这是第一章。今天天气很好。");
        EXPECT_EQ(d.chapters[1].text, "第二章 云涌\n这是第二章。");
        EXPECT_EQ(d.chapters[2].text, "第三章 雨落\n没有标题的第三章。");
    }
}

// Chapters that start inside a file, where the table of contents points at an element.
TEST(Epub, ChaptersAtAnchorsInsideOneFile) {
    // One spine file holds all three chapters. The navigation document is replaced so that its
    // entries point at the file itself, then at anchors a and b inside it.
    auto parts = test::EpubParts("书", "某人", {{"前言", "<p>前言的话。</p><h2 id=\"a\">第一章</h2><p>甲。</p><h2 id=\"b\">第二章</h2><p>乙。</p>"}}, true);
    for (auto& part : parts)
        if (part.name == "OEBPS/nav.xhtml")
            part.content = R"(<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><body><nav><ol>)"
                           R"(<li><a href="text/c1.xhtml">前言</a></li><li><a href="text/c1.xhtml#a">第一章</a></li>)"
                           R"(<li><a href="text/c1.xhtml#b">第二章</a></li></ol></nav></body></html>)";
    const Document d = Read(&ReadEpubDocument, test::ZipOf(parts));
    EXPECT_EQ(Titles(d), (std::vector<std::string>{"前言", "第一章", "第二章"}));
    ASSERT_EQ(d.chapters.size(), 3u);
    // The last chapter runs from anchor b to the end of the file, so it holds only the second
    // heading and its paragraph.
    EXPECT_EQ(d.chapters[2].text, "第二章\n乙。");
}

// An entry pointing at an element the file lacks starts its chapter at the file's start.
TEST(Epub, AnAnchorTheFileLacksStartsTheChapterAtTheFile) {
    // The second entry's anchor #gone matches no element in c2.xhtml. The chapter is still made
    // and holds that whole file.
    auto parts = test::EpubParts("书", "某人", {{"第一章", "<p>甲。</p>"}, {"第二章", "<p>乙。</p>"}}, true);
    for (auto& part : parts)
        if (part.name == "OEBPS/nav.xhtml")
            part.content = R"(<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><body><nav><ol>)"
                           R"(<li><a href="text/c1.xhtml">第一章</a></li><li><a href="text/c2.xhtml#gone">第二章</a></li></ol></nav></body></html>)";
    const Document d = Read(&ReadEpubDocument, test::ZipOf(parts));
    EXPECT_EQ(Titles(d), (std::vector<std::string>{"第一章", "第二章"}));
    ASSERT_EQ(d.chapters.size(), 2u);
    EXPECT_EQ(d.chapters[1].text, "第二章\n乙。");
}

// A remote resource the package lists (a font on the web) is neither fetched nor a fault.
TEST(Epub, RemoteResourcesAreLeftAlone) {
    // "<manifest>" is 10 characters long, so the replace swaps the tag for itself followed by a
    // manifest item whose href is a web URL.
    auto parts = test::EpubParts("书", "某人", {{"第一章", "<p>甲。</p>"}, {"第二章", "<p>乙。</p>"}}, true);
    for (auto& part : parts)
        if (part.name == "OEBPS/content.opf")
            part.content.replace(part.content.find("<manifest>"), 10,
                                 R"(<manifest><item id="font" href="https://fonts.example/a.woff" media-type="font/woff"/>)");
    EXPECT_EQ(Titles(Read(&ReadEpubDocument, test::ZipOf(parts))), (std::vector<std::string>{"第一章", "第二章"}));
}

// Each case pairs a broken book with the status it must produce and the detail naming the
// offending part. An empty detail means no part is named.
TEST(Epub, BadBooksAreRefusedEachWithItsReason) {
    const std::vector<EpubChapter> one = {{"第一章", "<p>甲。</p>"}};
    // A one-chapter EPUB 3 with one extra part appended to the zip.
    auto withPart = [&](ZipPart extra) {
        auto parts = test::EpubParts("书", "某人", one, true);
        parts.push_back(std::move(extra));
        return parts;
    };
    // The package still lists c1.xhtml in its spine, but the part is taken out of the zip, so the
    // reader must report it missing by name.
    auto missingSpineItem = test::EpubParts("书", "某人", one, true);
    std::erase_if(missingSpineItem, [](const ZipPart& p) { return p.name == "OEBPS/text/c1.xhtml"; });
    // An encryption.xml listing c1.xhtml as encrypted; the book is refused as DocumentEncrypted,
    // naming that chapter.
    auto encrypted = withPart({"META-INF/encryption.xml", R"(<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" )"
                                                          R"(xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData><enc:CipherData>)"
                                                          R"(<enc:CipherReference URI="OEBPS/text/c1.xhtml"/></enc:CipherData></enc:EncryptedData></encryption>)"});
    // The chapter file is replaced with one whose DOCTYPE declares entities of its own. The reader
    // must refuse it as malformed, naming the chapter; the &lol9; in the original body is never
    // parsed.
    auto entities = test::EpubParts("书", "某人", {{"第一章", "<p>&lol9;</p>"}}, true);
    for (auto& part : entities)
        if (part.name == "OEBPS/text/c1.xhtml")
            part.content = "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>&lol2;</p></body></html>";
    const struct {
        const char* name;
        std::string bytes;
        Status status;
        const char* detail;
    } cases[] = {
        {"a path with ..", test::ZipOf(withPart({"../../etc/evil.xhtml", "<p>x</p>"})), Status::DocumentUnsafePath, "../../etc/evil.xhtml"},
        {"a missing spine item", test::ZipOf(missingSpineItem), Status::DocumentMissingPart, "OEBPS/text/c1.xhtml"},
        {"a zip bomb", test::ZipBombOf(test::EpubParts("书", "某人", one, true), "OEBPS/text/c2.xhtml", kMaxUnpackedBytes + (1u << 20)),
         Status::Ok, ""},
        {"an encrypted chapter", test::ZipOf(encrypted), Status::DocumentEncrypted, "OEBPS/text/c1.xhtml"},
        {"entities of its own", test::ZipOf(entities), Status::DocumentMalformed, "OEBPS/text/c1.xhtml"},
        {"no zip at all", "PK\x03\x04 this is no zip", Status::DocumentMalformed, ""},
        {"no package", test::ZipOf({{"mimetype", "application/epub+zip", true}}), Status::DocumentMissingPart, "META-INF/container.xml"},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        // The bomb case is rebuilt so the oversized part is one the spine lists. The package keeps
        // c2.xhtml, the plain part is removed, and ZipBombOf adds c2.xhtml unpacking to the bound
        // plus 1u << 20 (1,048,576) zero bytes.
        if (std::string(c.name) == "a zip bomb") {
            // The bomb is in the spine: the book reads it, and stops at the bound.
            auto parts = test::EpubParts("书", "某人", {{"第一章", "<p>甲。</p>"}, {"第二章", "<p>乙。</p>"}}, true);
            std::erase_if(parts, [](const ZipPart& p) { return p.name == "OEBPS/text/c2.xhtml"; });
            bytes = test::ZipBombOf(parts, "OEBPS/text/c2.xhtml", kMaxUnpackedBytes + (1u << 20));
            std::string detail;
            const Document d = Read(&ReadEpubDocument, bytes, ToHresult(Status::DocumentTooLarge), &detail);
            // Nothing is returned, not even the valid first chapter: a too-large part fails the
            // whole book.
            EXPECT_TRUE(d.chapters.empty());
            EXPECT_EQ(detail, "OEBPS/text/c2.xhtml");
            continue;
        }
        // Every other case: the status must match, and so must the detail naming the part, or an
        // empty detail where no part is at fault.
        std::string detail;
        Read(&ReadEpubDocument, bytes, ToHresult(c.status), &detail);
        EXPECT_EQ(detail, c.detail) << c.name;
    }
}

// Hrefs resolve against the folder of the base part. Percent escapes are decoded and fragments
// dropped, and a leading slash starts from the archive root. A path that climbs above the root, or
// a URL with a scheme, is refused.
TEST(ZipArchive, PartNamesResolveInsideTheArchiveOnly) {
    const struct {
        const char* base;
        const char* href;
        const char* name;  // null: refused
    } cases[] = {
        {"OEBPS/content.opf", "text/c1.xhtml", "OEBPS/text/c1.xhtml"},
        {"OEBPS/text/nav.xhtml", "../images/a%20b.png#x", "OEBPS/images/a b.png"},
        {"OEBPS/content.opf", "/META-INF/container.xml", "META-INF/container.xml"},
        {"OEBPS/content.opf", "../../outside.xhtml", nullptr},
        {"content.opf", "http://example.com/c1.xhtml", nullptr},
    };
    for (const auto& c : cases) {
        std::string name;
        const bool resolved = ResolvePartName(c.base, c.href, &name);
        // Success must match whether a name is expected; the resolved name is checked only when
        // resolution succeeded.
        EXPECT_EQ(resolved, c.name != nullptr) << c.href;
        if (c.name) {
            EXPECT_EQ(name, c.name) << c.href;
        }
    }
}

// Builds a minimal DOCX with content types, the body, two paragraph styles, the relationships and
// core properties. Style id "1" carries the name "heading 1", so a chapter is found by the style's
// name rather than its id; "Heading2" is named "heading 2".
std::string Docx(const std::string& body, const std::string& relationships = "") {
    return test::ZipOf({
        {"[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"word/document.xml", R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
                                  body + "</w:body></w:document>"},
        {"word/styles.xml", R"(<?xml version="1.0"?><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                            R"(<w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/></w:style>)"
                            R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/></w:style></w:styles>)"},
        {"word/_rels/document.xml.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                                             relationships + "</Relationships>"},
        {"docProps/core.xml", R"(<?xml version="1.0"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
                              R"(xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>报告</dc:title><dc:creator>王五</dc:creator></cp:coreProperties>)"},
    });
}

// One paragraph holding one run of `text`; the pStyle element is written only when a style id is
// given.
std::string WordParagraph(const std::string& text, const std::string& style = "") {
    return "<w:p>" + (style.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>") + "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// Only "heading 1" paragraphs start chapters. The "heading 2" paragraph 小节 stays inside the first
// chapter's text, and text inside w:del is not read.
TEST(Docx, ParagraphsInOrderChaptersAtHeadingStyles) {
    const std::string body = WordParagraph("第一部分", "1") + WordParagraph("甲。") + WordParagraph("小节", "Heading2") +
                             "<w:p><w:r><w:t>乙</w:t></w:r><w:del><w:r><w:delText>删掉的字</w:delText></w:r></w:del><w:r><w:t>。</w:t></w:r></w:p>" +
                             WordParagraph("第二部分", "1") + WordParagraph("丙。");
    // An external hyperlink relationship is accepted; only relationships that pull content in when
    // opened are refused, as the next test shows.
    const std::string hyperlink = R"(<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" )"
                                  R"(Target="https://example.com" TargetMode="External"/>)";
    // A text box, as Word writes it: once for new readers and again as a fallback.
    const std::string textBox =
        "<w:p><w:r><w:t>丁。</w:t><mc:AlternateContent xmlns:mc=\"m\"><mc:Choice><w:drawing><w:txbxContent>" + WordParagraph("框里的字。") +
        "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" + WordParagraph("框里的字。") +
        "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
    const Document d = Read(&ReadDocxDocument, Docx(body + textBox, hyperlink));
    EXPECT_EQ(d.title, "报告");
    EXPECT_EQ(d.author, "王五");
    EXPECT_EQ(Titles(d), (std::vector<std::string>{"第一部分", "第二部分"}));
    ASSERT_EQ(d.chapters.size(), 2u);
    EXPECT_EQ(d.chapters[0].text, "第一部分\n甲。\n小节\n乙。");
    // The text box is written twice, as Choice and as Fallback, yet its text appears once after
    // 丁。.
    EXPECT_EQ(d.chapters[1].text, "第二部分\n丙。\n丁。\n框里的字。");
}

// A document that would pull content from outside itself when opened (a remote template) is
// refused, named by what it points at; nothing is fetched.
TEST(Docx, ExternalContentIsRefused) {
    // An external attachedTemplate relationship makes the read fail with DocumentLinksOutside. The
    // detail carries the target URL, and no chapters are returned.
    const std::string remoteTemplate =
        R"(<Relationship Id="r9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate" )"
        R"(Target="http://attacker.example/t.dotm" TargetMode="External"/>)";
    std::string detail;
    const Document d = Read(&ReadDocxDocument, Docx(WordParagraph("甲。"), remoteTemplate), ToHresult(Status::DocumentLinksOutside), &detail);
    EXPECT_EQ(detail, "http://attacker.example/t.dotm");
    EXPECT_TRUE(d.chapters.empty());
}

// Outline-level-1 headings start chapters. text:s with c="2" becomes two spaces, annotation text
// is dropped, and each list item becomes its own line. Title and author come from meta.xml's
// dc:title and meta:initial-creator.
TEST(Odt, HeadingsByOutlineLevelAndTheMetadata) {
    const std::string content =
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>)"
        R"(<text:h text:outline-level="1">第一章</text:h><text:p>甲<text:s text:c="2"/>乙。<office:annotation><text:p>批注</text:p></office:annotation></text:p>)"
        R"(<text:list><text:list-item><text:p>列表一项。</text:p></text:list-item></text:list>)"
        R"(<text:h text:outline-level="1">第二章</text:h><text:p>丙。</text:p></office:text></office:body></office:document-content>)";
    const std::string meta = R"(<?xml version="1.0"?><office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                             R"(xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/">)"
                             R"(<office:meta><dc:title>文集</dc:title><meta:initial-creator>赵六</meta:initial-creator></office:meta></office:document-meta>)";
    // The zip is built with mimetype first and stored uncompressed.
    const Document d = Read(&ReadOdtDocument, test::ZipOf({{"mimetype", "application/vnd.oasis.opendocument.text", true},
                                                            {"content.xml", content}, {"meta.xml", meta}}));
    EXPECT_EQ(d.title, "文集");
    EXPECT_EQ(d.author, "赵六");
    EXPECT_EQ(Titles(d), (std::vector<std::string>{"第一章", "第二章"}));
    ASSERT_EQ(d.chapters.size(), 2u);
    EXPECT_EQ(d.chapters[0].text, "第一章\n甲  乙。\n列表一项。");
}

// The page is GBK-encoded and declares that charset in its meta tag. Script, style and noscript
// text is dropped, a newline inside a paragraph is joined without a space, and br becomes a line
// break. Title and author come from <title> and the author meta tag.
TEST(Html, VisibleTextHeadingsAsChaptersInItsOwnEncoding) {
    const std::string page = "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>网页标题</title><meta name=\"author\" content=\"钱七\">"
                             "<script>var x = '不读';</script><style>h2 { }</style></head><body>"
                             "<h2>第一节</h2><p>甲，\n乙。</p><noscript>不读</noscript><h2>第二节</h2><p>丙<br>丁。</p></body></html>";
    const Document d = Read(&ReadHtmlDocument, test::Encoded(page, "GBK"));
    EXPECT_EQ(d.title, "网页标题");
    EXPECT_EQ(d.author, "钱七");
    EXPECT_EQ(Titles(d), (std::vector<std::string>{"第一节", "第二节"}));
    ASSERT_EQ(d.chapters.size(), 2u);
    EXPECT_EQ(d.chapters[0].text, "第一节\n甲，乙。");
    EXPECT_EQ(d.chapters[1].text, "第二节\n丙\n丁。");
    // DocumentText joins every chapter, so the check for 不读 covers the whole document, not just
    // the two chapters examined above.
    const std::string text = DocumentText(d);
    EXPECT_EQ(text.find("不读"), std::string::npos) << text;
}

// Front matter supplies the title and author, and ATX and setext headings both start chapters.
// Emphasis and link markup go but their words stay, and images go entirely. List items, quotes and
// fenced code become plain lines. Underscores inside snake_case survive, and footnote markers and
// their definitions are dropped.
TEST(Markdown, HeadingsAsChaptersAndNoMarkupReadAloud) {
    const std::string markdown =
        "---\ntitle: \"我的笔记\"\nauthor: 孙八\n---\n"
        "# 第一章\n\n这是**重要**的一段，见[说明](http://example.com)。![图](a.png)\n\n"
        "- 第一项\n- 第二项\n\n> 引用的话\n\n```\ncode_line()\n```\n\n"
        "第二章\n======\n\n一段`代码`和_强调_，snake_case 不变。[^1]\n\n[^1]: 脚注\n";
    const Document d = Read(&ReadMarkdownDocument, markdown);
    EXPECT_EQ(d.title, "我的笔记");
    EXPECT_EQ(d.author, "孙八");
    EXPECT_EQ(Titles(d), (std::vector<std::string>{"第一章", "第二章"}));
    ASSERT_EQ(d.chapters.size(), 2u);
    EXPECT_EQ(d.chapters[0].text, "第一章\n这是重要的一段，见说明。\n第一项\n第二项\n引用的话\ncode_line()");
    EXPECT_EQ(d.chapters[1].text, "第二章\n一段代码和强调，snake_case 不变。");
}

// A PDF made with a CJK font: reading order, the running header and page numbers left out,
// lines and pages joined without a space between Chinese characters, chapters at headings.
TEST(Pdf, TextInReadingOrderWithoutRunningHeadersAndPageNumbers) {
    // Two PDFs are generated by the Python script at LEXAVO_MAKE_PDF: one plain, one locked with a
    // password.
    test::TempDir dir;
    const std::string pdf = dir.File("book.pdf"), locked = dir.File("locked.pdf");
    ASSERT_EQ(std::system(("/usr/bin/python3 " LEXAVO_MAKE_PDF " " + pdf).c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/python3 " LEXAVO_MAKE_PDF " " + locked + " --password secret").c_str()), 0);
    Document d;
    std::string detail;
    ASSERT_EQ(ReadDocumentFile(pdf, &d, &detail), S_OK);
    EXPECT_EQ(d.title, "风起长安");
    EXPECT_EQ(d.author, "李四");
    EXPECT_EQ(Titles(d), (std::vector<std::string>{"第一章 风起", "第二章 云涌"}));
    const std::string text = DocumentText(d);
    // Each phrase must appear unbroken, so lines and pages must be joined without inserting spaces
    // between Chinese characters.
    for (const char* joined : {"柳树已经发芽了", "一座很高的楼，楼上挂着", "轻轻地摇动起来"}) EXPECT_NE(text.find(joined), std::string::npos) << joined << " in\n" << text;
    // 小说 and the digits must not appear in the text; the digit checks rely on the body text itself
    // holding no 1 or 2.
    EXPECT_EQ(text.find("小说"), std::string::npos) << text;
    EXPECT_EQ(text.find('1'), std::string::npos) << text;
    EXPECT_EQ(text.find('2'), std::string::npos) << text;

    std::string bytes;
    {
        std::ifstream in(pdf, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The same file cut to two thirds of its length must be refused as malformed.
    EXPECT_EQ(ReadDocumentFile(dir.Write("cut.pdf", bytes.substr(0, bytes.size() * 2 / 3)), &d, &detail), ToHresult(Status::DocumentMalformed));
    EXPECT_EQ(ReadDocumentFile(locked, &d, &detail), ToHresult(Status::DocumentEncrypted));
    // d was filled by the first successful read; after the two failed reads it must hold no
    // chapters.
    EXPECT_TRUE(d.chapters.empty());
}

// The kind comes from the extension of the last path component, case-insensitively.
// "dir.epub/notes" has no extension, so it falls back to plain text.
TEST(Documents, KindByExtensionAndFilesReadWithTheirReader) {
    EXPECT_EQ(DocumentKindOf("a/BOOK.EPUB"), DocumentKind::Epub);
    EXPECT_EQ(DocumentKindOf("notes.md"), DocumentKind::Markdown);
    EXPECT_EQ(DocumentKindOf("page.htm"), DocumentKind::Html);
    EXPECT_EQ(DocumentKindOf("dir.epub/notes"), DocumentKind::PlainText);
    test::TempDir dir;
    Document d;
    std::string detail;
    // A GBK .txt file with a Chinese name is decoded and split into chapters like an in-memory
    // text.
    ASSERT_EQ(ReadDocumentFile(dir.Write("小说.txt", test::Encoded("第一章 风起\n甲。\n第二章 云涌\n乙。\n", "GBK")), &d, &detail), S_OK);
    EXPECT_EQ(Titles(d), (std::vector<std::string>{"第一章 风起", "第二章 云涌"}));
    EXPECT_EQ(ReadDocumentFile(dir.File("missing.epub"), &d, &detail), ToHresult(Status::FileNotFound));
    EXPECT_EQ(ReadDocumentFile(dir.Path(), &d, &detail), ToHresult(Status::IsAFolder));
    // The .epub extension chooses the EPUB reader even for plain words, which then fail as
    // malformed rather than being read as text.
    EXPECT_EQ(ReadDocumentFile(dir.Write("not.epub", "plain words"), &d, &detail), ToHresult(Status::DocumentMalformed));
    EXPECT_TRUE(d.chapters.empty());
}

}  // namespace
}  // namespace lexavo::sp
