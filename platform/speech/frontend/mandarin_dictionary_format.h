// The layout of the Mandarin reading dictionary file, shared by the tool that builds it and
// the reader that maps it. All numbers are little-endian; offsets count from the file's start
// (the pool's from the pool's start).
//
//   Header
//   CharEntry[charCount]        sorted by code point: each character's default toned reading
//   uint32_t[wordCount]         pool offsets of the word records, sorted by the words' bytes
//   uint32_t[contextCount]      pool offsets of the pair records, sorted by the pairs' bytes
//   VariantEntry[variantCount]  sorted by code point: a traditional character and the
//                               simplified one it is read as
//   uint32_t[modelCount]        pool offsets of the context models, sorted by their characters' bytes
//   uint32_t[lightCount]        pool offsets of the own tones of light syllables, sorted likewise
//   pool                        readings ("hang2\0"), word records and pair records:
//                               word: uint8 byte length, the word's UTF-8, uint16 cost, uint8 tag,
//                                     its toned reading or "" when it is its characters' defaults, '\0'
//                               pair: uint8 byte length, two characters' UTF-8, the first's
//                                     reading or "", '\0', the second's reading or "", '\0'
//                               model: uint8 byte length, a character's UTF-8, its counts, '\0'
//                               own tone: uint8 byte length, a character's UTF-8 and its toned
//                                     readings, one for each syllable it is said lightly in, or
//                                     a word's UTF-8 and its written reading, '\0'
//
// A pair says how a character that stands alone as a word is read next to another one:
// 一只 gives 只 zhi1 (a measure word), 教我 gives 教 jiao1 (to teach).
//
// A context model says how a character that stands alone as a word was read in the annotated
// development set, by the part of speech of the word before it and of the word after it:
// "shuai4 5 lü4 1;p 17 shuai4 4;n 3 lü4 1" is 率 read shuai4 five times and lü4 once, shuai4
// four times after a word tagged 17 (a name), lü4 once before one tagged 3. The reader weighs
// these against the reading it would give (mandarin_reading.cpp).
//
// A light syllable is a character with no neutral reading of its own said in the neutral tone
// in a word: 服 of 衣服 (yi1 fu5), 识 of 认识. Its own tone (fu2) is what annotated readings of
// the character write; the words themselves keep the tone as said. A word the annotated set
// writes otherwise has a written reading of its own (裁缝 cai2 feng2), which comes first.
//
// A variant lets text in traditional characters be read with the simplified words: 們 is read
// as 们, so 我們 as the word 我们. A variant marked kOnlyInTraditionalText is a simplified
// character in its own right too (乾 of 乾隆, 於 of 樊於期), converted only in a text that holds
// other traditional characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lexavo::sp::mandarin_format {

inline constexpr char kMagic[8] = {'L', 'X', 'M', 'D', 'I', 'C', 'T', '5'};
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
    std::uint16_t reserved;
    std::uint32_t contextCount;
    std::uint32_t contextIndex;
    std::uint32_t variantCount;
    std::uint32_t variantTable;
    std::uint32_t modelCount;
    std::uint32_t modelIndex;
    std::uint32_t lightCount;
    std::uint32_t lightIndex;
};

// A word's part of speech, as jieba tags it, by number: kNoTag for a word it does not tag,
// kRunEdge for the start or end of a run of Chinese characters; others from kFirstTag on.
inline constexpr std::uint8_t kNoTag = 0;
inline constexpr std::uint8_t kRunEdge = 1;
inline constexpr std::uint8_t kFirstTag = 2;

struct CharEntry {
    std::uint32_t codePoint;
    std::uint32_t reading;  // pool offset
};

inline constexpr std::uint32_t kOnlyInTraditionalText = 0x80000000u;

struct VariantEntry {
    std::uint32_t traditional;
    std::uint32_t simplified;  // with kOnlyInTraditionalText where that applies
};

}  // namespace lexavo::sp::mandarin_format
