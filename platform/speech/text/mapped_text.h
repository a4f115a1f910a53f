// A text made from another one, remembering which bytes of the source each part came from,
// so that a position in what the engine reads leads back to the caller's own text:
//
//   source "我有2个"  →  made "我有两个": "两" came from "2", every other character from itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexavo::sp {

// Bytes [begin, end) of a source text.
struct SourceSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const SourceSpan&) const = default;
};

class MappedText {
public:
    MappedText() = default;
    // The source itself, byte for byte.
    MappedText(std::string_view source);
    MappedText(const char* source) : MappedText(std::string_view(source)) {}

    // Appends `made`, made from source bytes [sourceBegin, sourceEnd); an inserted mark has an
    // empty span. Parts of the same length as their source map byte for byte.
    void Append(std::string_view made, std::size_t sourceBegin, std::size_t sourceEnd);
    // Appends `made` as made from no source: markup around the text, separators.
    void AppendInserted(std::string_view made);
    void Append(const MappedText& part);

    const std::string& Text() const { return text_; }
    std::size_t Size() const { return text_.size(); }
    bool Empty() const { return text_.empty(); }

    // The source bytes that made bytes [begin, end) of this text: from the start of the first
    // part touched to the end of the last. Past the end, the end of the source.
    SourceSpan SourceOf(std::size_t begin, std::size_t end) const;

    // This text's sources, taken as positions in `earlier`'s text, become `earlier`'s sources:
    // for a text made from a text that was itself made.
    void MapThrough(const MappedText& earlier);
    // Every source position moved on by `offset` (the place of a piece in a longer text).
    void Shift(std::size_t offset);

private:
    struct Part {
        std::size_t madeBegin, madeEnd;
        std::size_t sourceBegin, sourceEnd;
        bool ByteForByte() const { return madeEnd - madeBegin == sourceEnd - sourceBegin; }
    };
    const Part* PartAt(std::size_t made) const;
    std::size_t SourceAt(const Part& part, std::size_t made, bool end) const;

    std::string text_;
    std::vector<Part> parts_;  // in order, covering text_ without gaps
    std::size_t sourceEnd_ = 0;  // where inserted text at the end points
};

}  // namespace lexavo::sp
