// Toned pinyin as the Mandarin voice reads it: "hang2", "lü4" (or "lv4"), "de5", and with
// the r of an erhua syllable, "dian3r". Text already written this way is read as it stands,
// so that what the front end prints reads back the same.
#pragma once

#include <cstddef>
#include <string_view>

namespace lexavo::sp {

// The length of the toned syllable that `text` starts with, 0 for none. A syllable is
// lowercase, ends in a tone digit 1-5 (and an optional r), and is followed by no letter or
// digit: "mp3" and "hang2x" are none.
std::size_t PinyinSyllableAt(std::string_view text);

}  // namespace lexavo::sp
