// Markdown: headings (# and underlined) as chapters; the markup itself is not read aloud —
// emphasis, code marks, links' addresses, pictures, list and quote marks, tables' rules, HTML
// tags and fenced blocks' fences.
#include <cctype>
#include <string_view>

#include "platform/speech/documents/document.h"
#include "platform/speech/documents/document_blocks.h"
#include "platform/speech/documents/text_encoding.h"

namespace lexavo::sp {
namespace {

std::string_view TrimmedLeft(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

bool AllOf(std::string_view line, char mark) {
    line = TrimmedLeft(line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    // Needs at least two of the mark once both ends are trimmed, so a lone "-" is no rule; a
    // spaced rule such as "- - -" does not match.
    return line.size() >= 2 && line.find_first_not_of(mark) == std::string_view::npos;
}

// The inline markup taken out of one line of text.
std::string Inline(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash before one of these punctuation marks emits the mark alone, so "\*" stays a
        // literal asterisk.
        if (c == '\\' && i + 1 < line.size() && std::string_view("\\`*_{}[]()#+-.!<>|~").find(line[i + 1]) != std::string_view::npos) {
            out += line[++i];
        } else if (c == '!' && i + 1 < line.size() && line[i + 1] == '[') {
            // A picture: its description is not the text.
            const std::size_t close = line.find("](", i);
            // Skips to the ")" after "](": "![cat](c.png) ok" leaves " ok". Without that pair only
            // the "!" is dropped, and scanning resumes at the "[".
            const std::size_t end = close == std::string_view::npos ? close : line.find(')', close);
            if (end == std::string_view::npos) continue;
            i = end;
        } else if (c == '[') {
            // [text](address) and [text][ref]: the text; [^1], a footnote's mark, nothing.
            const std::size_t close = line.find(']', i);
            // An unmatched "[" is dropped and the rest of the line is read on.
            if (close == std::string_view::npos) continue;
            const std::string_view text = line.substr(i + 1, close - i - 1);
            if (!text.empty() && text[0] == '^') {
                i = close;
                continue;
            }
            out += Inline(text);
            i = close;
            if (i + 1 < line.size() && (line[i + 1] == '(' || line[i + 1] == '[')) {
                const std::size_t end = line.find(line[i + 1] == '(' ? ')' : ']', i + 1);
                if (end != std::string_view::npos) i = end;
            }
        } else if (c == '<') {
            // An HTML tag or an autolink's brackets.
            const std::size_t end = line.find('>', i);
            if (end == std::string_view::npos) {
                out += c;
                continue;
            }
            const std::string_view inside = line.substr(i + 1, end - i - 1);
            if (inside.find("://") != std::string_view::npos || inside.find('@') != std::string_view::npos) out += inside;
            i = end;
        } else if (c == '*' || c == '_' || c == '`' || c == '~') {
            // Emphasis and code marks; an underscore inside a word stays (snake_case).
            if (c == '_' && i > 0 && i + 1 < line.size() && std::isalnum(static_cast<unsigned char>(line[i - 1])) &&
                std::isalnum(static_cast<unsigned char>(line[i + 1])))
                out += c;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// DecodeText's detail is passed on only on failure; on success it is cleared.
HRESULT ReadMarkdownDocument(const std::string& bytes, Document* document, std::string* detail) {
    std::string text;
    if (const HRESULT hr = DecodeText(bytes, &text, detail); FAILED(hr)) return hr;
    detail->clear();
    std::vector<std::string> lines;
    // The <= bound adds a final empty line after a trailing newline, and gives one empty line for
    // empty text; "a\r\nb" gives "a" and "b".
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    std::vector<TextBlock> blocks;
    std::string paragraph;
    const auto flush = [&] {
        if (HasText(paragraph)) blocks.push_back({0, paragraph});
        paragraph.clear();
    };
    bool fenced = false;
    std::size_t first = 0;
    // Front matter between "---" lines: its title and author, never read aloud.
    if (!lines.empty() && lines[0] == "---") {
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i] == "---" || lines[i] == "...") {
                first = i + 1;
                break;
            }
            // Keys must start the line exactly and in lower case; a value wrapped in matching
            // quotes loses them, and a repeated key keeps its last value.
            for (const auto& [key, field] : {std::pair{"title:", &document->title}, std::pair{"author:", &document->author}}) {
                if (lines[i].rfind(key, 0) != 0) continue;
                std::string value = CollapsedWhitespace(lines[i].substr(std::string_view(key).size()));
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                    value = value.substr(1, value.size() - 2);
                *field = value;
            }
        }
        if (first == 0) document->title.clear(), document->author.clear();
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
        std::string_view line = TrimmedLeft(lines[i]);
        // A fence line toggles the fenced state and is not kept itself; fenced lines join one
        // paragraph as they stand, with no inline cleaning or heading checks.
        if (line.rfind("```", 0) == 0 || line.rfind("~~~", 0) == 0) {
            flush();
            fenced = !fenced;
            continue;
        }
        if (fenced) {
            paragraph += (paragraph.empty() ? "" : "\n") + std::string(line);
            continue;
        }
        if (line.empty()) {
            flush();
            continue;
        }
        // "# Title" to "###### Title", closing #s dropped.
        if (line[0] == '#') {
            std::size_t level = line.find_first_not_of('#');
            // The run of #s must be 1 to 6 long and followed by a blank, so "#tag" and "####### x"
            // fall through as text, as does a line of #s alone, for which find_first_not_of gives
            // npos.
            if (level != std::string_view::npos && level <= 6 && (line[level] == ' ' || line[level] == '\t')) {
                std::string_view title = TrimmedLeft(line.substr(level));
                while (!title.empty() && (title.back() == '#' || title.back() == ' ')) title.remove_suffix(1);
                flush();
                blocks.push_back({static_cast<int>(level), CollapsedWhitespace(Inline(title))});
                continue;
            }
        }
        // A line underlined with = or - is a heading of level 1 or 2.
        if (i + 1 < lines.size() && paragraph.empty() && (AllOf(lines[i + 1], '=') || AllOf(lines[i + 1], '-'))) {
            flush();
            blocks.push_back({AllOf(lines[i + 1], '=') ? 1 : 2, CollapsedWhitespace(Inline(line))});
            ++i;
            continue;
        }
        // Rules, reference definitions and tables' separator rows say nothing.
        if (AllOf(line, '-') || AllOf(line, '*') || AllOf(line, '_')) {
            flush();
            continue;
        }
        if (line[0] == '[' && line.find("]:") != std::string_view::npos) continue;
        if (line[0] == '|' && line.find_first_not_of("|:- \t") == std::string_view::npos) continue;
        // Quote and list marks.
        while (!line.empty() && line[0] == '>') line = TrimmedLeft(line.substr(1));
        // Each list item starts a new paragraph; a following line without a mark joins that item.
        if (line.size() > 1 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
            flush();
            line = TrimmedLeft(line.substr(2));
        } else if (const std::size_t digits = line.find_first_not_of("0123456789");
                   digits > 0 && digits != std::string_view::npos && digits + 1 < line.size() &&
                   (line[digits] == '.' || line[digits] == ')') && line[digits + 1] == ' ') {
            // An ordered mark needs digits, then "." or ")", then a blank: "12. x" and "3) x"
            // match, "1.5" does not.
            flush();
            line = TrimmedLeft(line.substr(digits + 2));
        }
        std::string cleaned = Inline(line);
        // A line that starts with "|" is read as a table row and its bars become spaces; a bar
        // later in other text stays.
        if (!cleaned.empty() && cleaned[0] == '|') {
            for (char& c : cleaned)
                if (c == '|') c = ' ';
        }
        paragraph += (paragraph.empty() ? "" : "\n") + cleaned;
    }
    flush();
    document->chapters = ChaptersFromBlocks(blocks);
    FinishDocument(document);
    return S_OK;
}

}  // namespace lexavo::sp
