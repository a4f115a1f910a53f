/*
 * Builds an output string piece by piece and records, for each appended piece, the span of source
 * bytes it came from. This lets a position in the made text be traced back to the source. Appended
 * parts are ordered and contiguous in the made text. Neighbouring parts that ByteForByte reports
 * are merged when their source spans also meet. SourceOf looks up parts by binary search.
 * MapThrough composes two mappings, and Shift moves every source position by an offset.
 */
#include "platform/speech/text/mapped_text.h"

#include <algorithm>

namespace lexavo::sp {

// An empty source adds no part.
MappedText::MappedText(std::string_view source) { Append(source, 0, source.size()); }

void MappedText::Append(std::string_view made, std::size_t sourceBegin, std::size_t sourceEnd) {
    // Skipping empty pieces keeps each part's madeEnd above the previous one, which the binary
    // search in PartAt relies on.
    if (made.empty()) return;
    const Part part{text_.size(), text_.size() + made.size(), sourceBegin, sourceEnd};
    text_.append(made);
    // The largest source end seen is kept, so a part appended with an earlier source span does not
    // lower it.
    sourceEnd_ = std::max(sourceEnd_, sourceEnd);
    // Runs copied byte for byte, one after the other, are one part: a long text stays small.
    if (!parts_.empty()) {
        Part& last = parts_.back();
        // For example, Append("ab", 0, 2) then Append("cd", 2, 4) leave one part: made [0,4),
        // source [0,4).
        if (last.ByteForByte() && part.ByteForByte() && last.madeEnd == part.madeBegin && last.sourceEnd == part.sourceBegin) {
            last.madeEnd = part.madeEnd;
            last.sourceEnd = part.sourceEnd;
            return;
        }
    }
    parts_.push_back(part);
}

// After parts reaching source 10, inserted text maps to the empty span [10,10).
void MappedText::AppendInserted(std::string_view made) { Append(made, sourceEnd_, sourceEnd_); }

// Each of `other`'s parts keeps its own source span; the first may merge with this text's last
// part.
void MappedText::Append(const MappedText& other) {
    for (const Part& p : other.parts_)
        Append(std::string_view(other.text_).substr(p.madeBegin, p.madeEnd - p.madeBegin), p.sourceBegin, p.sourceEnd);
}

// Returns the first part whose madeEnd lies beyond `made`, which is the part holding that byte;
// returns null past the end.
const MappedText::Part* MappedText::PartAt(std::size_t made) const {
    auto it = std::upper_bound(parts_.begin(), parts_.end(), made, [](std::size_t m, const Part& p) { return m < p.madeEnd; });
    return it == parts_.end() ? nullptr : &*it;
}

// For a part with made [4,8) and source [10,14), made 6 gives 12, or 13 with `end`. Any other part
// maps whole, to its begin or its end.
std::size_t MappedText::SourceAt(const Part& p, std::size_t made, bool end) const {
    if (p.ByteForByte()) return p.sourceBegin + (made - p.madeBegin) + (end ? 1 : 0);
    return end ? p.sourceEnd : p.sourceBegin;
}

// An empty range maps to a single point. A range starting past the end maps to sourceEnd_. The max
// keeps the result from running backwards when the parts' sources are out of order.
SourceSpan MappedText::SourceOf(std::size_t begin, std::size_t end) const {
    const Part* first = PartAt(begin);
    if (!first) return {sourceEnd_, sourceEnd_};
    if (end <= begin) {
        const std::size_t at = SourceAt(*first, begin, false);
        return {at, at};
    }
    const Part* last = PartAt(end - 1);
    const std::size_t from = SourceAt(*first, begin, false);
    const std::size_t to = last ? SourceAt(*last, end - 1, true) : sourceEnd_;
    return {from, std::max(from, to)};
}

// This text's source positions are `earlier`'s made positions; afterwards they count in
// `earlier`'s source.
void MappedText::MapThrough(const MappedText& earlier) {
    MappedText mapped;
    for (const Part& p : parts_) {
        const std::string_view made = std::string_view(text_).substr(p.madeBegin, p.madeEnd - p.madeBegin);
        // A part copied byte for byte from a part of `earlier` that is not: split it where
        // `earlier`'s parts change, so that each piece keeps its own source.
        std::size_t at = p.sourceBegin;
        std::size_t madeAt = 0;
        // For example, take a part with source [3,8) over earlier parts made [0,5) and [5,9). It
        // is split into pieces of 2 and 3 bytes, each with its own source span.
        while (p.ByteForByte() && madeAt < made.size()) {
            const Part* e = earlier.PartAt(at);
            // Past `earlier`'s last part, the rest of the run goes as one piece.
            const std::size_t stop = e ? std::min(e->madeEnd, p.sourceEnd) : p.sourceEnd;
            const SourceSpan s = earlier.SourceOf(at, stop);
            mapped.Append(made.substr(madeAt, stop - at), s.begin, s.end);
            madeAt += stop - at;
            at = stop;
        }
        // A part that is not byte for byte maps its whole span at once.
        if (!p.ByteForByte()) {
            const SourceSpan s = earlier.SourceOf(p.sourceBegin, p.sourceEnd);
            mapped.Append(made, s.begin, s.end);
        }
    }
    mapped.sourceEnd_ = std::max(mapped.sourceEnd_, earlier.sourceEnd_);
    *this = std::move(mapped);
}

// Only source positions move; made positions stay as they are.
void MappedText::Shift(std::size_t offset) {
    for (Part& p : parts_) {
        p.sourceBegin += offset;
        p.sourceEnd += offset;
    }
    sourceEnd_ += offset;
}

}  // namespace lexavo::sp
