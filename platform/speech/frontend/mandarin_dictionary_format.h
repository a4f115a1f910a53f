// The layout of the Mandarin reading dictionary file, shared by the tool that builds it and
// the reader that maps it. All numbers are little-endian; offsets count from the file's start
// (the pool's from the pool's start).
//
//   Header
//   CharEntry[charCount]        sorted by code point: each character's default toned reading
//   uint32_t[wordCount]         pool offsets of the word records, sorted by the words' bytes
//   pool                        readings ("hang2\0") and word records:
//                               uint8 byte length, the word's UTF-8, uint16 cost,
//                               its toned reading or "" when it is its characters' defaults, '\0'
#pragma once

#include <cstddef>
#include <cstdint>

namespace lexavo::sp::mandarin_format {

inline constexpr char kMagic[8] = {'L', 'X', 'M', 'D', 'I', 'C', 'T', '1'};
// Word costs are -ln(probability) times this, rounded.
inline constexpr double kCostScale = 100.0;
inline constexpr std::size_t kMaxWordChars = 16;

struct Header {
    char magic[8];
    std::uint32_t charCount;
    std::uint32_t wordCount;
    std::uint32_t charTable;
    std::uint32_t wordIndex;
    std::uint32_t pool;
    std::uint32_t poolSize;
    std::uint16_t unknownCost;  // the cost of a character that starts no word
    std::uint16_t reserved[3];
};

struct CharEntry {
    std::uint32_t codePoint;
    std::uint32_t reading;  // pool offset
};

}  // namespace lexavo::sp::mandarin_format
