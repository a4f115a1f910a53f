// Documents read for their text: the first byte picks the reader, the rest is the file. Any
// bytes in: no crash, no hang, and either well-formed text without NUL bytes or nothing.
#include <cstdint>
#include <string>

#include "platform/speech/documents/document.h"
#include "platform/speech/text/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lexavo::sp;
    if (size == 0) return 0;
    using Reader = HRESULT (*)(const std::string&, Document*, std::string*);
    constexpr Reader kReaders[] = {&ReadPlainTextDocument, &ReadEpubDocument, &ReadDocxDocument, &ReadOdtDocument,
                                   &ReadHtmlDocument,      &ReadMarkdownDocument, &ReadPdfDocument};
    const Reader reader = kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    Document document;
    std::string detail;
    const HRESULT hr = reader(bytes, &document, &detail);
    if (FAILED(hr)) return 0;
    for (const auto& chapter : document.chapters) {
        if (!Utf8ToUtf16Exact(chapter.text) || chapter.text.find('\0') != std::string::npos) __builtin_trap();
        if (!Utf8ToUtf16Exact(chapter.title)) __builtin_trap();
    }
    (void)DocumentText(document);
    return 0;
}
