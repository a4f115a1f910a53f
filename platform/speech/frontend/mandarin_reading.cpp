#include "platform/speech/frontend/mandarin_reading.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>

#include "platform/speech/frontend/chinese_text.h"
#include "platform/speech/frontend/mandarin_dictionary.h"
#include "platform/speech/frontend/phrase_breaks.h"
#include "platform/speech/text/writing_scripts.h"
#include "platform/speech/frontend/pinyin_syllable.h"
#include "platform/speech/frontend/surnames.h"
#include "platform/speech/frontend/tone_sandhi.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

// Marks the engine pauses at or reads past: ASCII, general and CJK punctuation, full-width forms.
bool IsPunctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x7E && !IsAsciiAlnum(c)) || (c >= 0x2010 && c <= 0x205E) ||
           (c >= 0x3001 && c <= 0x303F && c != 0x3007) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF01 && c <= 0xFF65 && !(c >= 0xFF10 && c <= 0xFF19) && !(c >= 0xFF21 && c <= 0xFF3A) &&
            !(c >= 0xFF41 && c <= 0xFF5A));
}
// Full-width letters and digits are the ASCII ones.
char32_t Narrow(char32_t c) { return c >= 0xFF01 && c <= 0xFF5E && IsAsciiAlnum(c - 0xFEE0) ? c - 0xFEE0 : c; }
// Within a Latin word: Wi-Fi, Node.js, don't, C++, C#.
bool IsWordJoiner(char32_t c) { return c == '-' || c == '.' || c == '\'' || c == 0x2019 || c == '_'; }
bool IsWordTail(char32_t c) { return c == '+' || c == '#'; }

bool IsNumeral(char32_t c) {
    switch (c) {
    case U'零': case U'〇': case U'一': case U'二': case U'三': case U'四': case U'五': case U'六':
    case U'七': case U'八': case U'九': case U'十': case U'两': case U'百': case U'千': case U'万': case U'亿':
        return true;
    default:
        return false;
    }
}
bool IsDigitNumeral(char32_t c) { return IsNumeral(c) && c != U'百' && c != U'千' && c != U'万' && c != U'亿'; }

struct Syllable {
    char32_t ch;
    std::string reading;  // "yi1"
    bool lastOfWord;      // the last character of a word of two or more
    SourceSpan word;      // the whole word's bytes: a word is read, and shown, as one
    SourceSpan self;      // the character's own bytes
    bool fromDigits = false;  // written as a number in the caller's text: 1点 is one o'clock
    bool startsPhrase = false;  // a short pause before it (phrase_breaks.h)
};

int Tone(const std::string& s) { return s.empty() ? 0 : s.back() - '0'; }
void SetTone(std::string& s, int tone) { s.back() = static_cast<char>('0' + tone); }

// 不 and 一 change their tone by what follows.
void ChangeTones(std::vector<Syllable>& syl) {
    for (std::size_t i = 0; i < syl.size(); ++i) {
        Syllable& s = syl[i];
        const Syllable* prev = i > 0 ? &syl[i - 1] : nullptr;
        const Syllable* next = i + 1 < syl.size() ? &syl[i + 1] : nullptr;
        if (s.ch == U'不' && s.reading == "bu4") {
            if (prev && next && prev->ch == next->ch) SetTone(s.reading, 5);  // 好不好, 是不是
            else if (next && Tone(next->reading) == 4) SetTone(s.reading, 2);  // 不要
        } else if (s.ch == U'一' && s.reading == "yi1") {
            // Counting, ordinals and dates keep yi1: 十一, 一九八四, 第一, 统一, 一月, 五月一日, 一号.
            if (!next || s.lastOfWord) continue;
            // Before 百, 千, 万 and 亿 it changes inside a number too (一万一千, 第一百), but
            // not as the ones of 十一 (十一万).
            const bool magnitude = next->ch == U'百' || next->ch == U'千' || next->ch == U'万' || next->ch == U'亿';
            if (magnitude && !(prev && prev->ch == U'十')) {
                SetTone(s.reading, Tone(next->reading) == 4 ? 2 : 4);
                continue;
            }
            if (prev && (IsNumeral(prev->ch) || prev->ch == U'第' || prev->ch == U'月')) continue;
            if (s.fromDigits && next->ch == U'点') continue;  // 1:30, 1点半: the hour, not 一点 "a little"
            if (s.fromDigits && prev && prev->ch == U'点') continue;  // a decimal: 6.1英寸
            if (next->ch == U'比' || (prev && prev->ch == U'比')) continue;  // a score: 一比一
            if (IsDigitNumeral(next->ch) || next->ch == U'月' || next->ch == U'号') continue;
            if (prev && prev->ch == next->ch) {  // 看一看, 数一数: the verb twice, read alike
                SetTone(s.reading, 5);
                syl[i + 1].reading = prev->reading;
            }
            else SetTone(s.reading, Tone(next->reading) == 4 || Tone(next->reading) == 5 ? 2 : 4);
        }
    }
}

// 儿 read in the neutral tone at the end of a word (一点儿, 哪儿, 玩儿), or standing alone
// after one (门口儿, 慢慢儿), is no syllable of its own: its r joins the one before, as the
// voice reads "dian3r". After a number or a particle it is a son (一儿一女, 我的儿), read whole.
void JoinErhua(std::vector<Syllable>& syl) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < syl.size(); ++i) {
        const bool alone = syl[i].word == syl[i].self;
        if (kept > 0 && syl[i].ch == U'儿' && (syl[i].reading == "er5" || alone) &&
            (syl[kept - 1].word == syl[i].word || (alone && syl[kept - 1].word.end == syl[i].self.begin && !IsNumeral(syl[kept - 1].ch) &&
             std::u32string_view(U"的了着吗呢吧啊").find(syl[kept - 1].ch) == std::u32string_view::npos)) &&
            syl[kept - 1].reading.back() != 'r') {
            syl[kept - 1].reading += 'r';
            syl[kept - 1].self.end = syl[i].self.end;
            continue;
        }
        if (kept != i) syl[kept] = std::move(syl[i]);
        ++kept;
    }
    syl.resize(kept);
}

class Reader {
public:
    // With `syllables`, every character read is also listed there, by its own bytes.
    // `normalised`: the text read, as made from the caller's `original`, which tells where
    // a character came from digits.
    Reader(const MandarinDictionary& dict, const MappedText& normalised, std::string_view original, ThirdTones thirdTones,
           std::vector<MandarinSyllable>* syllables = nullptr, LightSyllables light = LightSyllables::AsSaid)
        : dict_(dict), normalised_(normalised), original_(original), thirdTones_(thirdTones), light_(light),
          syllables_(syllables) {}

    // Runs whose sources are bytes of `text`.
    std::vector<ReadingRun> Read(std::string_view text) {
        text_ = text;
        traditional_ = HoldsTraditionalCharacters(text);
        for (std::size_t i = 0; i < text.size();) {
            std::size_t n;
            const char32_t c = Narrow(Utf8CodePointAt(text, i, &n));
            if (IsHan(c)) {
                std::size_t end = i;
                while (end < text.size()) {
                    std::size_t m;
                    if (!IsHan(Utf8CodePointAt(text, end, &m))) break;
                    end += m;
                }
                ReadHan(text.substr(i, end - i), std::nullopt);
                i = end;
            } else if (const std::size_t m = PinyinAt(text, i)) {
                Voice(text.substr(i, m), {i, i + m});
                i += m;
            } else if (IsAsciiAlnum(c)) {
                i = ReadLatin(text, i);
            } else if (const WritingScript* script = WritingScriptOf(c)) {
                // A word of another script stays as written: the engine hands it to a voice
                // that says it, or refuses the text.
                std::size_t end = i + n;
                for (std::size_t m; end < text.size() && WritingScriptOf(Utf8CodePointAt(text, end, &m)) == script;) end += m;
                Voice(text.substr(i, end - i), {i, end});
                i = end;
            } else {
                if (IsPunctuation(c)) Voice(text.substr(i, n), {i, i + n});
                lastWasEnglishWord_ = lastWasEnglishWord_ && IsTextSpace(c);
                i += n;
            }
        }
        return std::move(runs_);
    }

private:
    bool HoldsTraditionalCharacters(std::string_view text) const {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t n;
            const char32_t c = Utf8CodePointAt(text, i, &n);
            if (c >= 0x4E00 && dict_.IsTraditionalOnly(c)) return true;
            i += n;
        }
        return false;
    }

    // Toned pinyin at the start of a word is the voice's own: what this front end prints
    // reads back the same.
    static std::size_t PinyinAt(std::string_view text, std::size_t i) {
        if (i > 0 && IsAsciiAlnum(static_cast<unsigned char>(text[i - 1]))) return 0;
        return PinyinSyllableAt(text.substr(i));
    }

    void Voice(std::string_view token, SourceSpan from) {
        lastWasEnglishWord_ = false;
        if (runs_.empty() || runs_.back().reader != ReadingRun::Reader::Voice) runs_.push_back({ReadingRun::Reader::Voice, {}});
        MappedText& t = runs_.back().text;
        if (!t.Empty()) t.Append(" ", from.begin, from.begin);
        t.Append(token, from.begin, from.end);
    }

    // A word of ASCII letters and digits with its joiners; digits alone are read as digits.
    std::size_t ReadLatin(std::string_view text, std::size_t i) {
        std::string word;
        bool letters = false, lower = false;
        std::size_t at = i;
        while (at < text.size()) {
            std::size_t n;
            const char32_t c = Narrow(Utf8CodePointAt(text, at, &n));
            if (IsAsciiAlnum(c)) {
                letters = letters || IsAsciiLetter(c);
                lower = lower || (c >= 'a' && c <= 'z');
                word += static_cast<char>(c);
                at += n;
                continue;
            }
            std::size_t m;
            const bool joins = IsWordJoiner(c) && at + n < text.size() && IsAsciiAlnum(Narrow(Utf8CodePointAt(text, at + n, &m)));
            if (joins || (IsWordTail(c) && letters)) {
                word += std::string(text.substr(at, n));
                at += n;
                continue;
            }
            break;
        }
        if (!letters) {  // digits the normaliser left, such as full-width ones: one by one
            std::string han;
            for (char d : word)
                if (d >= '0' && d <= '9') han += kChineseDigits[d - '0'];
            ReadHan(han, SourceSpan{i, at});
            return at;
        }
        const bool acronym = !lower && word.size() <= 6 && word.find_first_of("0123456789-.'_+#") == std::string::npos;
        MappedText read;
        read.Append(word, i, at);
        if (acronym) {
            runs_.push_back({ReadingRun::Reader::Letters, std::move(read)});
            lastWasEnglishWord_ = false;
        } else if (lastWasEnglishWord_ && runs_.back().reader == ReadingRun::Reader::English) {
            runs_.back().text.Append(" ", i, i);
            runs_.back().text.Append(read);
        } else {
            runs_.push_back({ReadingRun::Reader::English, std::move(read)});
            lastWasEnglishWord_ = true;
        }
        return at;
    }

    // Chinese characters: cut into the cheapest sequence of words, then read word by word.
    // Traditional characters are read as their simplified ones (我們 as the word 我们), and
    // words are looked up as written too (乾隆, 計畫).
    // `han` lies in the text read, unless `whole` gives the bytes it was made from.
    void ReadHan(std::string_view han, std::optional<SourceSpan> whole) {
        const std::size_t base = whole ? 0 : static_cast<std::size_t>(han.data() - text_.data());
        std::vector<std::size_t> starts;  // byte offset of each character
        std::vector<char32_t> chars;      // as read: simplified
        std::string simplified;
        std::vector<std::size_t> simplifiedStarts;
        bool converted = false;
        for (std::size_t i = 0; i < han.size();) {
            std::size_t n;
            const char32_t written = Utf8CodePointAt(han, i, &n);
            // Without a traditional-only character in the text, none is converted.
            const char32_t c = traditional_ ? dict_.Simplified(written, true) : written;
            converted = converted || c != written;
            chars.push_back(c);
            starts.push_back(i);
            if (traditional_) {
                simplifiedStarts.push_back(simplified.size());
                AppendUtf8(simplified, c);
            }
            i += n;
        }
        const std::size_t count = chars.size();
        starts.push_back(han.size());
        simplifiedStarts.push_back(simplified.size());
        // What the dictionary is asked with: the simplified text where any character was
        // converted, else the text as written; and where each of its characters starts.
        const std::string_view looked = converted ? std::string_view(simplified) : han;
        const std::vector<std::size_t>& lookedStarts = converted ? simplifiedStarts : starts;
        constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> best(count + 1, kNone);
        std::vector<MandarinDictionary::Word> via(count + 1);
        best[0] = 0;
        std::vector<std::size_t> ends;
        std::vector<MandarinDictionary::Word> words, asWritten;
        for (std::size_t i = 0; i < count; ++i) {
            if (best[i] == kNone) continue;
            ends.clear();
            for (std::size_t k = i + 1; k <= count && k - i <= mandarin_format::kMaxWordChars; ++k)
                ends.push_back(lookedStarts[k] - lookedStarts[i]);
            dict_.WordsAt(looked.substr(lookedStarts[i]), ends, words);
            if (converted) {
                ends.clear();
                for (std::size_t k = i + 1; k <= count && k - i <= mandarin_format::kMaxWordChars; ++k) ends.push_back(starts[k] - starts[i]);
                dict_.WordsAt(han.substr(starts[i]), ends, asWritten);
                words.insert(words.end(), asWritten.begin(), asWritten.end());
            }
            if (std::none_of(words.begin(), words.end(), [](const auto& w) { return w.chars == 1; }))
                words.insert(words.begin(), {ends[0], 1, dict_.UnknownCost(), {}});
            if (const auto surname = SurnameReading(chars[i]); !surname.empty())
                AddNames(chars, i, surname, looked, lookedStarts, words);
            for (const auto& w : words) {
                const std::uint32_t cost = best[i] + w.cost;
                if (cost < best[i + w.chars]) {
                    best[i + w.chars] = cost;
                    via[i + w.chars] = w;
                }
            }
        }
        std::vector<MandarinDictionary::Word> path;
        for (std::size_t at = count; at > 0; at -= via[at].chars) path.push_back(via[at]);

        std::reverse(path.begin(), path.end());
        std::vector<std::size_t> breaks;
        if (!whole && count > kLongestUnbroken) {
            std::vector<std::u32string> pathWords;
            std::size_t at = 0;
            for (const auto& w : path) {
                pathWords.emplace_back(chars.begin() + static_cast<std::ptrdiff_t>(at),
                                       chars.begin() + static_cast<std::ptrdiff_t>(at + w.chars));
                at += w.chars;
            }
            breaks = PhraseBreaks(pathWords);
        }
        std::vector<Syllable> syllables;
        std::vector<SandhiWord> sandhiWords;
        std::size_t c = 0;
        std::size_t previousWordChars = 0;
        for (auto w = path.begin(); w != path.end(); previousWordChars = w->chars, ++w) {
            const bool startsPhrase = std::binary_search(breaks.begin(), breaks.end(), static_cast<std::size_t>(w - path.begin()));
            sandhiWords.push_back({syllables.size(), syllables.size(), 0, startsPhrase});
            const std::size_t firstOfWord = syllables.size();
            std::vector<std::string_view> given;
            for (std::string_view r = w->reading; !r.empty();) {
                const auto space = r.find(' ');
                given.push_back(r.substr(0, space));
                r = space == std::string_view::npos ? std::string_view() : r.substr(space + 1);
            }
            const SourceSpan word = whole ? *whole : SourceSpan{base + starts[c], base + starts[c + w->chars]};
            for (std::size_t k = 0; k < w->chars; ++k, ++c) {
                std::string_view reading = given.size() == w->chars ? given[k] : dict_.CharReading(chars[c]);
                // A character alone is read by its neighbours where a pair says how (一只, 教我),
                // and as a surname after 姓.
                if (w->chars == 1 && !reading.empty()) {
                    const std::string_view own = reading;
                    reading = InContext(chars, c, reading, previousWordChars);
                    // Where no pair or rule decides, the parts of speech around it may (率部 after
                    // a name is shuai4).
                    if (reading == own && !whole)
                        reading = ByContextModel(chars[c], reading, w == path.begin() ? mandarin_format::kRunEdge : (w - 1)->tag,
                                                 w + 1 == path.end() ? mandarin_format::kRunEdge : (w + 1)->tag);
                }
                if (w->chars == 1 && c > 0 && chars[c - 1] == U'姓' && !SurnameReading(chars[c]).empty())
                    reading = SurnameReading(chars[c]);
                if (reading.empty()) continue;  // no reading anywhere: left out
                if (w->chars > 1 && light_ == LightSyllables::WithOwnTone) {
                    const std::size_t first = c - k;
                    const std::string_view wordText =
                        looked.substr(lookedStarts[first], lookedStarts[first + w->chars] - lookedStarts[first]);
                    if (const auto own = dict_.OwnTone(wordText, k, chars[c], reading); !own.empty()) reading = own;
                }
                const SourceSpan self = whole ? *whole : SourceSpan{base + starts[c], base + starts[c + 1]};
                syllables.push_back({chars[c], std::string(reading), w->chars > 1 && k + 1 == w->chars, word, self,
                                     !whole && FromDigits(self.begin, self.end)});
            }
            sandhiWords.back().end = syllables.size();
            // Where a word of three falls into two decides its tones only when all three are
            // third tones (展览馆 against 小老虎): only then is the dictionary asked.
            if (w->chars == 3 && syllables.size() - firstOfWord == 3 &&
                std::all_of(syllables.begin() + static_cast<std::ptrdiff_t>(firstOfWord), syllables.end(),
                            [](const Syllable& s) { return Tone(s.reading) == 3; }))
                sandhiWords.back().split = ThreeCharacterSplit(looked, lookedStarts, c - 3);
            if (startsPhrase && firstOfWord < syllables.size()) syllables[firstOfWord].startsPhrase = true;
        }
        ChangeTones(syllables);
        if (thirdTones_ == ThirdTones::AsSaid) ChangeThirdTones(syllables, sandhiWords);
        JoinErhua(syllables);
        for (const auto& s : syllables) {
            if (s.startsPhrase) Voice(kPhraseBreak, {s.word.begin, s.word.begin});
            Voice(s.reading, s.word);
            if (syllables_) syllables_->push_back({s.self, s.reading});
        }
    }

    // Where a word of three characters at `at` falls into two: after its first two where they
    // are a word (展览|馆), else after its first where the last two are (小|老虎); 0 for neither.
    std::size_t ThreeCharacterSplit(std::string_view text, const std::vector<std::size_t>& starts, std::size_t at) const {
        std::vector<MandarinDictionary::Word> found;
        dict_.WordsAt(text.substr(starts[at]), {starts[at + 2] - starts[at]}, found);
        if (!found.empty()) return 2;
        dict_.WordsAt(text.substr(starts[at + 1]), {starts[at + 3] - starts[at + 1]}, found);
        return found.empty() ? 0 : 1;
    }

    static void ChangeThirdTones(std::vector<Syllable>& syllables, const std::vector<SandhiWord>& words) {
        std::vector<SandhiSyllable> tones;
        for (const auto& s : syllables) tones.push_back({s.ch, Tone(s.reading)});
        lexavo::sp::ChangeThirdTones(tones, words);
        for (std::size_t i = 0; i < syllables.size(); ++i) SetTone(syllables[i].reading, tones[i].tone);
    }

    // The reading the annotated set's counts give `c` between words tagged `before` and
    // `after`, weighed against `reading` (what it would be read as otherwise): naive Bayes over
    // the two tags, each count smoothed towards how the set reads the character alone, and
    // `reading` counted as if seen twice. Where the model says nothing, `reading`.
    std::string_view ByContextModel(char32_t c, std::string_view reading, std::uint8_t before, std::uint8_t after) const {
        const std::string_view model = dict_.ContextModel(c);
        if (model.empty()) return reading;
        struct Seen {
            std::string_view reading;
            double alone = 0, before = 0, after = 0;
        };
        std::vector<Seen> seen{{reading}};
        auto slot = [&](std::string_view r) -> Seen& {
            for (auto& s : seen)
                if (s.reading == r) return s;
            seen.push_back({r});
            return seen.back();
        };
        // "shuai4 5 lü4 1;p 17 shuai4 4;n 3 lü4 1"
        for (std::string_view rest = model; !rest.empty();) {
            const auto semicolon = rest.find(';');
            std::string_view part = rest.substr(0, semicolon);
            rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
            double Seen::*field = &Seen::alone;
            auto next = [&]() {
                const auto space = part.find(' ');
                const std::string_view token = part.substr(0, space);
                part = space == std::string_view::npos ? std::string_view() : part.substr(space + 1);
                return token;
            };
            auto number = [](std::string_view t) {
                unsigned v = 0;
                for (char d : t) v = d >= '0' && d <= '9' ? v * 10 + static_cast<unsigned>(d - '0') : v;
                return v;
            };
            if (part.starts_with("p ") || part.starts_with("n ")) {
                const bool isBefore = part[0] == 'p';
                next();
                if (number(next()) != (isBefore ? before : after)) continue;
                field = isBefore ? &Seen::before : &Seen::after;
            }
            while (!part.empty()) {
                const std::string_view r = next();
                slot(r).*field += number(next());
            }
        }
        constexpr double kSmoothing = 1.0;
        double total = 0;
        for (const auto& s : seen) total += s.alone;
        const double kinds = static_cast<double>(seen.size());
        std::string_view best = reading;
        double bestScore = -1e300;
        for (const auto& s : seen) {
            const double share = (s.alone + 1) / (total + kinds);
            double score = std::log((s.alone + kSmoothing * (s.reading == reading ? 2.0 : 0.5)) / (total + kSmoothing * kinds));
            score += std::log((s.before + kSmoothing * share) / (s.alone + kSmoothing));
            score += std::log((s.after + kSmoothing * share) / (s.alone + kSmoothing));
            if (score > bestScore) best = s.reading, bestScore = score;
        }
        return best;
    }

    // A surname used as a name is read as one: before a title (单先生, 覃总), or as the start
    // of a whole name after 叫 (叫解小东); not where it ends a word (了解老师, 班主任老师). Its
    // readings are kept in names_ for the words that point at them.
    void AddNames(const std::vector<char32_t>& chars, std::size_t at, std::string_view surname, std::string_view text,
                  const std::vector<std::size_t>& starts, std::vector<MandarinDictionary::Word>& words) {
        // A name costs a little more than its title alone, so that a likelier cut still wins.
        constexpr std::uint32_t kNameCost = 400;
        const std::size_t count = chars.size();
        // A word that ends in the surname wins over a name: 了解老师 understands the teacher.
        if (at > 0) {
            std::vector<MandarinDictionary::Word> ending;
            dict_.WordsAt(text.substr(starts[at - 1]), {starts[at] - starts[at - 1], starts[at + 1] - starts[at - 1]}, ending);
            for (const auto& w : ending)
                if (w.chars == 2) return;
        }
        if (at + 1 < count) {
            std::vector<std::size_t> ends;
            for (std::size_t k = at + 2; k <= count && k - at - 1 <= 3; ++k) ends.push_back(starts[k] - starts[at + 1]);
            std::vector<MandarinDictionary::Word> after;
            dict_.WordsAt(text.substr(starts[at + 1]), ends, after);
            for (const auto& title : after) {
                if (!IsTitleAfterSurname(text.substr(starts[at + 1], title.bytes))) continue;
                std::string reading(surname);
                for (std::size_t k = 0; k < title.chars; ++k) {
                    const auto own = WordSyllable(title, chars, at + 1, k);
                    reading += ' ';
                    reading += own;
                }
                names_.push_back(std::move(reading));
                words.push_back({starts[at + 1 + title.chars] - starts[at], 1 + title.chars,
                                 static_cast<std::uint16_t>(std::min<std::uint32_t>(title.cost + kNameCost, 65535)), names_.back()});
            }
        }
        // 叫解小东, 名叫单明: the given name runs to the end of the run, one or two characters.
        const std::size_t given = count - at - 1;
        if (at > 0 && chars[at - 1] == U'叫' && (given == 1 || given == 2)) {
            std::string reading(surname);
            for (std::size_t k = at + 1; k < count; ++k) {
                reading += ' ';
                reading += dict_.CharReading(chars[k]);
            }
            names_.push_back(std::move(reading));
            words.push_back({starts[count] - starts[at], count - at, 0, names_.back()});
        }
    }

    // The k-th syllable of a word found at `from`: its own reading's, else the character's.
    std::string_view WordSyllable(const MandarinDictionary::Word& w, const std::vector<char32_t>& chars, std::size_t from,
                                  std::size_t k) const {
        std::string_view r = w.reading;
        for (std::size_t skip = 0; !r.empty() && skip < k; ++skip) {
            const auto space = r.find(' ');
            r = space == std::string_view::npos ? std::string_view() : r.substr(space + 1);
        }
        if (!r.empty()) return r.substr(0, r.find(' '));
        return dict_.CharReading(chars[from + k]);
    }

    // `previousWordChars`: the length of the word before, 0 at the start.
    std::string_view InContext(const std::vector<char32_t>& chars, std::size_t at, std::string_view reading,
                               std::size_t previousWordChars) const {
        // 地 after a doubled character or a word of its own, before more words, makes an
        // adverb: 慢慢地走, 好奇地问 (土地, 地方 and 各地 are words of their own). After a
        // measure word or a place it is the ground: 一块地, 那里地多.
        static constexpr std::u32string_view kGroundBefore = U"块片亩里些间处边";
        if (chars[at] == U'地' && at + 1 < chars.size() &&
            ((at >= 2 && chars[at - 1] == chars[at - 2]) ||
             (previousWordChars >= 2 && kGroundBefore.find(chars[at - 1]) == std::u32string_view::npos)))
            return "de5";
        // 得 before 了 is got (我得了感冒); opening a clause before what must be done it is
        // must (得多喝水, 得先走).
        if (chars[at] == U'得' && at + 1 < chars.size() && chars[at + 1] == U'了') return "de2";
        if (chars[at] == U'得' && at == 0 && at + 1 < chars.size() &&
            std::u32string_view(U"多先赶马快早好去把给让抓").find(chars[at + 1]) != std::u32string_view::npos)
            return "dei3";
        // 啊 standing alone between marks opens a clause as an interjection, with a tone of its
        // own (“啊，那…”); after a word it is the particle (好啊). 咯 ending a clause is the
        // particle lo5 (走咯！); as a sound (咯咯 ge1) and in 吡咯 (luo4) it is a word.
        if (chars[at] == U'啊' && chars.size() == 1) return "a4";
        if (chars[at] == U'咯' && at + 1 == chars.size()) return "lo5";
        // 还 and 转 ending a clause are verbs: 按时还 (gives back), 绕着太阳转 (turns round), but
        // 向左转 turns. 哩 ending one is the particle (手艺做哩), but the mile after a number
        // (二十哩).
        if (at + 1 == chars.size() && at > 0) {
            if (chars[at] == U'还') return "huan2";
            if (chars[at] == U'转' && std::u32string_view(U"左右后回好").find(chars[at - 1]) == std::u32string_view::npos) return "zhuan4";
            if (chars[at] == U'哩' && std::u32string_view(U"零一二三四五六七八九十百千万亿两几").find(chars[at - 1]) == std::u32string_view::npos)
                return "li5";
        }
        if (at > 0)
            if (const auto r = dict_.PairReading(chars[at - 1], chars[at], false); !r.empty()) return r;
        if (at + 1 < chars.size())
            if (const auto r = dict_.PairReading(chars[at], chars[at + 1], true); !r.empty()) return r;
        return reading;
    }

    bool FromDigits(std::size_t begin, std::size_t end) const {
        const SourceSpan from = normalised_.SourceOf(begin, end);
        return from.begin < from.end && from.begin < original_.size() && original_[from.begin] >= '0' &&
               original_[from.begin] <= '9';
    }

    const MandarinDictionary& dict_;
    const MappedText& normalised_;
    std::string_view original_;
    ThirdTones thirdTones_;
    LightSyllables light_;
    std::vector<MandarinSyllable>* syllables_;
    std::string_view text_;
    bool traditional_ = false;  // the text holds characters only traditional text uses
    std::deque<std::string> names_;  // readings made for names, pointed at by words
    std::vector<ReadingRun> runs_;
    bool lastWasEnglishWord_ = false;
};

}  // namespace

std::vector<ReadingRun> ReadMandarin(std::string_view utf8, const MandarinDictionary* dictionary, ThirdTones thirdTones) {
    const MappedText text = NormaliseChineseTextMapped(utf8);
    if (!dictionary) return {ReadingRun{ReadingRun::Reader::Voice, text}};
    std::vector<ReadingRun> runs = Reader(*dictionary, text, utf8, thirdTones).Read(text.Text());
    for (auto& run : runs) run.text.MapThrough(text);
    return runs;
}

std::vector<MandarinSyllable> ReadMandarinSyllables(std::string_view utf8, const MandarinDictionary& dictionary,
                                                    ThirdTones thirdTones, LightSyllables light) {
    const MappedText text = NormaliseChineseTextMapped(utf8);
    std::vector<MandarinSyllable> syllables;
    Reader(dictionary, text, utf8, thirdTones, &syllables, light).Read(text.Text());
    for (auto& s : syllables) s.from = text.SourceOf(s.from.begin, s.from.end);
    return syllables;
}

std::vector<ReadingRun> ReadMandarin(std::string_view utf8) {
    const auto dictionary = MandarinDictionary::Shared();
    return ReadMandarin(utf8, dictionary.get());
}

}  // namespace lexavo::sp
