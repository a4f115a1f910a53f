// The Mandarin reading dictionary: every character's default toned reading, and the words
// used to cut Chinese text, each with a cost and its reading when that is not its characters'
// defaults. The file is mapped, not read, so that opening it costs no time and untouched
// pages no memory; it is built from Debian's dictionaries by dictionary/make_dictionary.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/frontend/mandarin_dictionary_format.h"

namespace lexavo::sp {

class MandarinDictionary {
public:
    struct Word {
        std::size_t bytes = 0;       // its length in the text
        std::size_t chars = 0;       // and in characters
        std::uint16_t cost = 0;      // -ln(probability), scaled
        std::string_view reading;    // "yin2 hang2", or empty for its characters' defaults
        std::uint8_t tag = mandarin_format::kNoTag;  // its part of speech
    };

    // Null with the reason in *why when the file is missing or not a dictionary.
    static std::unique_ptr<MandarinDictionary> Open(const std::string& path, std::string* why);
    // The dictionary at the platform's configured path, opened at first use and kept while
    // the file stays as it was (opened anew once it is replaced or changed in place); null
    // when it cannot be opened (said once on standard error).
    static std::shared_ptr<const MandarinDictionary> Shared();

    ~MandarinDictionary();
    MandarinDictionary(const MandarinDictionary&) = delete;
    MandarinDictionary& operator=(const MandarinDictionary&) = delete;

    // A character's default toned reading ("xing2"); empty when it has none.
    std::string_view CharReading(char32_t c) const;
    // The words that `text` starts with, shortest first; `charEnds` gives the byte offset at
    // which each of text's first characters ends, so that words are tried whole characters
    // at a time.
    void WordsAt(std::string_view text, const std::vector<std::size_t>& charEnds, std::vector<Word>& out) const;
    // How one character of the pair `first` `second` is read when it stands alone as a word
    // next to the other: the first's reading with `ofFirst`, else the second's; empty when the
    // pair says nothing.
    std::string_view PairReading(char32_t first, char32_t second, bool ofFirst) const;
    // How the annotated set read `c` standing alone, by its neighbours' parts of speech (see
    // mandarin_dictionary_format.h); empty when it says nothing.
    std::string_view ContextModel(char32_t c) const;
    // The tone of its own that `c`, character `place` of `word` (UTF-8), has where the word
    // says it lightly as `said` ("fu5" of 衣服 gives "fu2"): the word's own written reading
    // where the dictionary holds one (裁缝 cai2 feng2), else the character's; empty where the
    // neutral tone is a reading of its own (子, 的) or unknown.
    std::string_view OwnTone(std::string_view word, std::size_t place, char32_t c, std::string_view said) const;
    // The simplified character a traditional one is read as (們 → 们), `c` itself for none.
    // `traditionalText`: the text holds traditional characters, so that one that is also a
    // simplified character of its own (乾, 於) is taken as traditional too.
    char32_t Simplified(char32_t c, bool traditionalText) const;
    // Whether `c` is written only in traditional text (們, 這), which makes a text traditional.
    bool IsTraditionalOnly(char32_t c) const;
    std::uint16_t UnknownCost() const { return header_.unknownCost; }
    std::size_t FileBytes() const { return size_; }
    std::size_t WordCount() const { return header_.wordCount; }

private:
    MandarinDictionary(const void* data, std::size_t size);
    bool Check(std::string* why);
    std::string_view PoolString(std::uint32_t at) const;
    // The variant entry's simplified field for `c`, 0 for none.
    std::uint32_t Variant(char32_t c) const;
    // The word record at `at`: its key, and the rest of it.
    std::string_view KeyAt(std::uint32_t at) const;
    // In an index of `count` pool offsets sorted by their records' keys, the offset of the
    // record whose key is `key`; none when there is none.
    std::optional<std::uint32_t> FindRecord(std::uint32_t index, std::uint32_t count, std::string_view key) const;

    const unsigned char* data_;
    std::size_t size_;
    mandarin_format::Header header_{};
    const unsigned char* pool_ = nullptr;
};

}  // namespace lexavo::sp
