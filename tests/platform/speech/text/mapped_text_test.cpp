// A made text's way back to its source, through one or two steps of making.
#include "platform/speech/text/mapped_text.h"

#include <gtest/gtest.h>

namespace lexavo::sp {
namespace {

// "我有2个" → "我有两个" (the number written out): "两" (3 bytes) came from "2" (1 byte).
MappedText Normalised() {
    MappedText made;
    made.Append("我有", 0, 6);
    made.Append("两", 6, 7);
    made.Append("个", 7, 10);
    return made;
}

TEST(MappedText, APlaceLeadsBackToTheBytesItWasMadeFrom) {
    const MappedText made = Normalised();
    const struct {
        const char* name;
        std::size_t begin, end;
        SourceSpan source;
    } cases[] = {
        {"byte for byte", 3, 6, {3, 6}},
        {"a part of another length: all of its source", 6, 9, {6, 7}},
        {"part of such a part: still all of it", 7, 8, {6, 7}},
        {"across parts: first to last", 3, 12, {3, 10}},
        {"past the end: the source's end", 20, 21, {10, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(made.SourceOf(c.begin, c.end), c.source) << c.name;
}

TEST(MappedText, MapThroughTakesASecondStepBackToTheFirstSource) {
    // Step two reads "我有两个" as pinyin, with markup around it that came from nothing.
    MappedText read;
    read.AppendInserted("<s>");
    read.Append("wo3 ", 0, 3);
    read.Append("you3 ", 3, 6);
    read.Append("liang3 ", 6, 9);
    read.Append("ge4", 9, 12);
    read.AppendInserted("</s>");
    read.MapThrough(Normalised());
    EXPECT_EQ(read.SourceOf(3, 6), (SourceSpan{0, 3})) << "wo3 is 我";
    EXPECT_EQ(read.SourceOf(12, 18), (SourceSpan{6, 7})) << "liang3 is the digit 2";
    EXPECT_EQ(read.SourceOf(19, 22), (SourceSpan{7, 10})) << "ge4 is 个";
    read.Shift(100);  // the piece stood at byte 100 of the caller's text
    EXPECT_EQ(read.SourceOf(12, 18), (SourceSpan{106, 107}));
}

}  // namespace
}  // namespace lexavo::sp
