// Chinese text as the Mandarin voice reads it: numbers written out, the text cut into words
// with the dictionary, each word's toned reading (银行 yin2 hang2, 行走 xing2 zou3), the tone
// changes of 一 and 不 made, and Latin words handed to English:
//
//   我去银行取了2,000元 → "wo3 qu4 yin2 hang2 qu3 le5 liang3 qian1 yuan2"
//   一个 → "yi2 ge4"     不要 → "bu2 yao4"     用iPhone打电话 → "yong4" "iPhone" "da3 dian4 hua4"
//   展览馆 → "zhan2 lan2 guan3"   小老虎 → "xiao3 lao2 hu3" (the third-tone change by words)
//
// Punctuation stays (one token each, so the engine pauses); a character with no reading is
// left out. Without a dictionary the normalised text is handed on as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/frontend/front_end.h"

namespace lexavo::sp {

class MandarinDictionary;

// Whether a third tone before a third tone is given as said (展览馆 zhan2 lan2 guan3, see
// tone_sandhi.h), as the voice needs it, or as written (zhan3 lan3 guan3), as annotated
// readings are.
enum class ThirdTones { AsSaid, AsWritten };

// Whether a word's light syllable, a character with a tone of its own said in the neutral tone
// (衣服 yi1 fu5, 认识 ren4 shi5), is given as said, or with the character's own tone (fu2,
// shi2) as annotated readings of one character write it.
enum class LightSyllables { AsSaid, WithOwnTone };

// With the shared dictionary (MandarinDictionary::Shared).
std::vector<ReadingRun> ReadMandarin(std::string_view utf8);
// With the given one; null reads as if there were none.
std::vector<ReadingRun> ReadMandarin(std::string_view utf8, const MandarinDictionary* dictionary,
                                     ThirdTones thirdTones = ThirdTones::AsSaid);

// One Chinese character as read: the bytes of the input it stands for and its syllable
// ("hang2"), tone changes made. A digit read as a character stands for the whole number.
struct MandarinSyllable {
    SourceSpan from;
    std::string reading;
};
// The syllables that ReadMandarin reads, one per character, in order.
std::vector<MandarinSyllable> ReadMandarinSyllables(std::string_view utf8, const MandarinDictionary& dictionary,
                                                    ThirdTones thirdTones = ThirdTones::AsSaid,
                                                    LightSyllables light = LightSyllables::AsSaid);

}  // namespace lexavo::sp
