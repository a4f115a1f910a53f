// Plain text in the encodings Chinese text comes in, cut into chapters at lines such as
// "第一章 风起", "第12回", "卷一" and "Chapter 3".
#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/speech/documents/document.h"
#include "platform/speech/documents/document_blocks.h"
#include "platform/speech/documents/text_encoding.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

// `bytes` in `encoding` as UTF-8, or nothing when any byte does not belong to it.
std::optional<std::string> Converted(const std::string& bytes, const char* encoding) {
    const iconv_t cd = ::iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* at = out.data() + done;
        std::size_t outLeft = out.size() - done;
        const std::size_t r = ::iconv(cd, &in, &inLeft, &at, &outLeft);
        done = out.size() - outLeft;
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;  // EILSEQ, or EINVAL: a sequence cut short at the end
        break;
    }
    ::iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(done);
    return out;
}

// Whether most letters of a decoded text are Chinese: what a wrong guess between GB18030 and
// Big5 rarely gives.
bool MostlyChinese(const std::string& utf8) {
    std::size_t chinese = 0, other = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t c = Utf8CodePointAt(utf8, i, &length);
        i += std::max<std::size_t>(length, 1);
        if (c < 0x80) continue;
        if (IsChineseText(c)) ++chinese;
        else ++other;
    }
    return chinese > 0 && chinese >= 9 * other;
}

std::string GuessedEncoding(const std::string& bytes) {
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(), &uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? AsciiLower(name) : std::string();
}

// A UTF-16 text without its byte-order mark: NUL bytes in one pair in ten or more, and on one
// side of the pairs (the high byte of Latin letters, digits and spaces).
std::optional<const char*> Utf16WithoutMark(const std::string& bytes) {
    if (bytes.size() < 2 || bytes.size() % 2) return std::nullopt;
    std::size_t evenNul = 0, oddNul = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++(i % 2 ? oddNul : evenNul);
    const std::size_t pairs = bytes.size() / 2;
    if (oddNul * 10 >= pairs && oddNul > 4 * evenNul) return "UTF-16LE";
    if (evenNul * 10 >= pairs && evenNul > 4 * oddNul) return "UTF-16BE";
    return std::nullopt;
}

// Whether decoded text reads as text: nearly all of it in the scripts and punctuation people
// write, never a control character. A wrong guess at a binary file gives scattered rarities
// (private use, Yi, Vai ...).
bool ReadsAsText(const std::string& utf8) {
    std::size_t usual = 0, all = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t c = Utf8CodePointAt(utf8, i, &length);
        i += std::max<std::size_t>(length, 1);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
        ++all;
        if (c < 0x7F || IsChineseText(c) || (c >= 0xA0 && c < 0x250) || (c >= 0x370 && c < 0x530) || (c >= 0x2000 && c < 0x2070) ||
            (c >= 0x3040 && c < 0x3100) || (c >= 0xAC00 && c < 0xD7B0))
            ++usual;
    }
    return usual * 20 >= all * 19;
}

// Numerals as chapter numbers are written: digits, full-width digits, Chinese numerals.
bool IsChapterNumeral(char32_t c) {
    return IsAsciiDigit(c) || (c >= 0xFF10 && c <= 0xFF19) || std::u32string_view(U"一二三四五六七八九十百千万零〇两壹贰叁肆伍陆柒捌玖拾佰仟").find(c) != std::u32string_view::npos;
}

// Whether the line is a chapter's heading.
bool IsChapterHeading(const std::u32string& line) {
    if (line.empty() || line.size() > 40) return false;
    std::size_t at = 0;
    const auto numerals = [&] {
        const std::size_t from = at;
        while (at < line.size() && IsChapterNumeral(line[at])) ++at;
        return at > from;
    };
    const auto endsOrTitle = [&] { return at == line.size() || IsTextSpace(line[at]) || IsIn(U"：:、.．-—", line[at]); };
    if (line[0] == U'第') {
        ++at;
        if (!numerals() || at == line.size() || !IsIn(U"章回节卷集部篇幕", line[at])) return false;
        ++at;
        return endsOrTitle();
    }
    if (line[0] == U'卷') {
        ++at;
        return numerals() && endsOrTitle();
    }
    for (const std::u32string_view word : {U"序章", U"楔子", U"引子", U"尾声", U"后记", U"番外"})
        if (line.compare(0, word.size(), word) == 0) {
            at = word.size();
            return endsOrTitle();
        }
    // "Chapter 3", "CHAPTER IV", "Chapter One: The Wind".
    std::u32string lower;
    for (char32_t c : line) lower += (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (lower.compare(0, 8, U"chapter ") != 0) return false;
    at = 8;
    const std::size_t from = at;
    while (at < lower.size() && (IsAsciiDigit(lower[at]) || IsIn(U"ivxlc", lower[at]) || (lower[at] >= 'a' && lower[at] <= 'z'))) ++at;
    return at > from && endsOrTitle();
}

std::u32string Trimmed(std::u32string line) {
    const auto space = [](char32_t c) { return IsTextSpace(c) || c == 0xFEFF; };
    while (!line.empty() && space(line.back())) line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && space(line[start])) ++start;
    return line.substr(start);
}

}  // namespace

HRESULT DecodeText(const std::string& bytes, std::string* utf8, std::string* encoding) {
    utf8->clear();
    const auto take = [&](std::optional<std::string> text, const char* name) {
        if (!text) return false;
        *utf8 = std::move(*text);
        *encoding = name;
        return true;
    };
    bool decoded = false;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        decoded = take(Utf8ToUtf16Exact(std::string_view(bytes).substr(3)) ? std::optional(bytes.substr(3)) : std::nullopt, "UTF-8");
        if (!decoded) {
            *encoding = "UTF-8 with ill-formed bytes";
            return ToHresult(Status::UnknownTextEncoding);
        }
    } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        decoded = take(Converted(bytes.substr(2), "UTF-16LE"), "UTF-16LE");
    } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        decoded = take(Converted(bytes.substr(2), "UTF-16BE"), "UTF-16BE");
    } else if (bytes.find('\0') != std::string::npos) {
        // NUL bytes: UTF-16 without its mark, or no text at all.
        const auto utf16 = Utf16WithoutMark(bytes);
        if (!utf16) return ToHresult(Status::TextHoldsNul);
        decoded = take(Converted(bytes, *utf16), *utf16);
        if (decoded && !ReadsAsText(*utf8)) {
            utf8->clear();
            return ToHresult(Status::TextHoldsNul);
        }
    } else if (Utf8ToUtf16Exact(bytes)) {
        decoded = take(bytes, "UTF-8");
    } else {
        // The detector's guess first, if it is one of the encodings Chinese text comes in;
        // then each of them, kept only when the text it gives is Chinese.
        const std::string guess = GuessedEncoding(bytes);
        if (guess == "gb18030" || guess == "gbk" || guess == "gb2312") decoded = take(Converted(bytes, "GB18030"), "GB18030");
        else if (guess == "big5") decoded = take(Converted(bytes, "BIG5-HKSCS"), "Big5");
        else if (guess == "utf-16le" || guess == "utf-16be") decoded = take(Converted(bytes, guess == "utf-16le" ? "UTF-16LE" : "UTF-16BE"), "UTF-16");
        for (const auto& [name, shown] : {std::pair{"GB18030", "GB18030"}, std::pair{"BIG5-HKSCS", "Big5"}}) {
            if (decoded) break;
            if (auto text = Converted(bytes, name); text && MostlyChinese(*text)) decoded = take(std::move(text), shown);
        }
        if (!decoded) {
            *encoding = guess.empty() ? std::string("none found") : guess;
            return ToHresult(Status::UnknownTextEncoding);
        }
    }
    if (!decoded) return ToHresult(Status::UnknownTextEncoding);
    if (utf8->compare(0, 3, "\xEF\xBB\xBF") == 0) utf8->erase(0, 3);
    if (utf8->find('\0') != std::string::npos) {
        utf8->clear();
        return ToHresult(Status::TextHoldsNul);
    }
    return S_OK;
}

bool IsChapterHeadingLine(const std::string& line) {
    const auto points = Utf8ToCodePoints(line);
    return points && IsChapterHeading(Trimmed(*points));
}

std::vector<DocumentChapter> ChaptersFromLines(const std::string& text) {
    std::vector<TextBlock> blocks;
    std::size_t headings = 0;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        const auto points = Utf8ToCodePoints(line);
        const bool heading = points && IsChapterHeading(Trimmed(*points));
        if (heading) {
            ++headings;
            std::string trimmed;
            for (char32_t c : Trimmed(*points)) AppendUtf8(trimmed, c);
            blocks.push_back({1, trimmed});
        } else if (!blocks.empty() && blocks.back().headingLevel == 0) {
            blocks.back().text += "\n" + line;
        } else {
            blocks.push_back({0, line});
        }
        if (end == text.size()) break;
    }
    // One heading is no division into chapters: the text stays whole, as it is.
    if (headings < 2) {
        std::vector<DocumentChapter> whole;
        if (HasText(text)) whole.push_back({{}, text});
        return whole;
    }
    return ChaptersFromBlocks(blocks);
}

HRESULT ReadPlainTextDocument(const std::string& bytes, Document* document, std::string* detail) {
    std::string text;
    const HRESULT hr = DecodeText(bytes, &text, detail);
    if (FAILED(hr)) return hr;
    detail->clear();
    document->chapters = ChaptersFromLines(text);
    FinishDocument(document);
    return S_OK;
}

}  // namespace lexavo::sp
