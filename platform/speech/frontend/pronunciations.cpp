#include "platform/speech/frontend/pronunciations.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/speech/core/settings.h"
#include "platform/speech/core/status.h"
#include "platform/speech/frontend/pinyin_syllable.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

// Problems printed for one load at most; the rest are counted in one more line.
constexpr std::size_t kMaxPrintedProblems = 20;

// Two ASCII letters, or two ASCII digits: one word or number that a match must not cut.
bool SameClass(char a, char b) { return (IsAsciiLetter(a) && IsAsciiLetter(b)) || (IsAsciiDigit(a) && IsAsciiDigit(b)); }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Tokens(std::string_view s) {
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(s.find(' ', i), s.size());
        tokens.push_back(s.substr(i, end - i));
        i = end;
    }
    return tokens;
}

bool IsToneless(std::string_view token) {
    const std::string toned = std::string(token) + "5";
    return !token.empty() && PinyinSyllableAt(toned) == toned.size();
}

// A syllable with something else for its tone: "xie7", "qiu".
bool IsMistoned(std::string_view token) {
    std::size_t letters = token.size();
    while (letters > 0 && token[letters - 1] >= '0' && token[letters - 1] <= '9') --letters;
    return IsToneless(token.substr(0, letters));
}

// Whether a reading is toned pinyin: every token a syllable ("zeng1 guo2 fan1"). One that
// looks meant as pinyin but is not is a mistake, named in `wrong`: some syllable in it and
// a token that is none ("zeng1 guo2 fa"), or a Chinese word's syllables without their tones
// ("仇	qiu"). Anything else is replacement text.
bool IsPinyin(std::string_view word, std::string_view reading, std::string* wrong) {
    bool some = false, shaped = true, toneless = true;  // toneless: every token not a syllable is mistoned
    std::string_view bad;
    for (std::string_view token : Tokens(reading)) {
        if (PinyinSyllableAt(token) == token.size()) {
            some = true;
            continue;
        }
        if (bad.empty()) bad = token;
        toneless = toneless && IsMistoned(token);
        for (char c : token)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || (c & 0x80))) shaped = false;
    }
    if (bad.empty()) return some;
    bool chinese = false;
    for (std::size_t i = 0; i < word.size();) {
        std::size_t n = 1;
        chinese = chinese || IsHan(Utf8CodePointAt(word, i, &n));
        i += n;
    }
    if ((some && shaped) || (toneless && (chinese || bad.find_first_of("0123456789") != std::string_view::npos)))
        *wrong = std::string(bad);
    return false;
}

// A vowel with a tone mark, as the toneless vowel and its tone.
struct MarkedVowel {
    std::string_view marked;
    std::string_view plain;
    char tone;
};
constexpr MarkedVowel kMarkedVowels[] = {
    {"ā", "a", '1'}, {"á", "a", '2'}, {"ǎ", "a", '3'}, {"à", "a", '4'}, {"ē", "e", '1'}, {"é", "e", '2'},
    {"ě", "e", '3'}, {"è", "e", '4'}, {"ī", "i", '1'}, {"í", "i", '2'}, {"ǐ", "i", '3'}, {"ì", "i", '4'},
    {"ō", "o", '1'}, {"ó", "o", '2'}, {"ǒ", "o", '3'}, {"ò", "o", '4'}, {"ū", "u", '1'}, {"ú", "u", '2'},
    {"ǔ", "u", '3'}, {"ù", "u", '4'}, {"ǖ", "ü", '1'}, {"ǘ", "ü", '2'}, {"ǚ", "ü", '3'}, {"ǜ", "ü", '4'},
    // In capitals ("HUĀR"), as headings and signs write pinyin.
    {"Ā", "a", '1'}, {"Á", "a", '2'}, {"Ǎ", "a", '3'}, {"À", "a", '4'}, {"Ē", "e", '1'}, {"É", "e", '2'},
    {"Ě", "e", '3'}, {"È", "e", '4'}, {"Ī", "i", '1'}, {"Í", "i", '2'}, {"Ǐ", "i", '3'}, {"Ì", "i", '4'},
    {"Ō", "o", '1'}, {"Ó", "o", '2'}, {"Ǒ", "o", '3'}, {"Ò", "o", '4'}, {"Ū", "u", '1'}, {"Ú", "u", '2'},
    {"Ǔ", "u", '3'}, {"Ù", "u", '4'}, {"Ǖ", "ü", '1'}, {"Ǘ", "ü", '2'}, {"Ǚ", "ü", '3'}, {"Ǜ", "ü", '4'},
};

// Pinyin as people also write it, in the form the list keeps: capitals lowered ("NI3"), and
// tone marks made digits ("zēng" zeng1, "huār" hua1r). Nothing when a token is then still
// not a toned syllable: the reading is then taken as it stands.
std::optional<std::string> NormalisedPinyin(std::string_view reading) {
    std::string out;
    for (std::string_view token : Tokens(reading)) {
        std::string plain;
        char tone = 0;
        for (std::size_t i = 0; i < token.size();) {
            const char c = token[i];
            if (c >= 'A' && c <= 'Z') {
                plain += static_cast<char>(c - 'A' + 'a');
                ++i;
                continue;
            }
            const auto vowel = std::find_if(std::begin(kMarkedVowels), std::end(kMarkedVowels),
                                            [&](const MarkedVowel& v) { return token.substr(i, v.marked.size()) == v.marked; });
            if (vowel == std::end(kMarkedVowels)) {
                plain += c;
                ++i;
                continue;
            }
            if (tone) return std::nullopt;  // two marks in one syllable
            tone = vowel->tone;
            plain += vowel->plain;
            i += vowel->marked.size();
        }
        if (tone) {
            // The tone follows the syllable, before the r of 儿化.
            const bool erhua = plain.size() > 1 && plain.back() == 'r' && PinyinSyllableAt(plain.substr(0, plain.size() - 1) + tone) ==
                                                                              plain.size();
            plain.insert(erhua ? plain.size() - 1 : plain.size(), 1, tone);
        }
        if (PinyinSyllableAt(plain) != plain.size()) return std::nullopt;
        out += (out.empty() ? "" : " ") + plain;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Why a line cannot be used, or nothing.
std::optional<std::string> LineFault(std::string_view line, std::string_view* word, std::string_view* reading) {
    if (line.size() > Pronunciations::kMaxLineBytes)
        return "a line longer than " + std::to_string(Pronunciations::kMaxLineBytes) + " bytes";
    // Files reach here with their invalid bytes made U+FFFD, which no word or reading means.
    if (!Utf8ToUtf16Exact(line) || line.find("\xEF\xBF\xBD") != std::string_view::npos) return std::string("not valid UTF-8");
    // The word ends at the tab; where people typed spaces instead, at the first space (a word
    // with a space in it needs the tab).
    std::size_t tab = line.find('\t');
    const bool spaced = tab == std::string_view::npos;
    if (spaced) tab = Trimmed(line).empty() ? std::string_view::npos : line.find(' ', line.find_first_not_of(' '));
    if (tab == std::string_view::npos) return std::string("no tab or space between the word and its reading");
    *word = Trimmed(line.substr(0, tab));
    *reading = Trimmed(line.substr(tab + 1));
    if (word->empty()) return std::string("no word before the tab");
    if (reading->empty()) return std::string(spaced ? "no reading after the word" : "no reading after the tab");
    if (reading->find('\t') != std::string_view::npos) return std::string("more than one tab");
    if (HasControls(*word) || HasControls(*reading)) return std::string("a control character");
    if (Utf8CharacterCount(*word) > Pronunciations::kMaxWordCharacters)
        return "a word longer than " + std::to_string(Pronunciations::kMaxWordCharacters) + " characters";
    return std::nullopt;
}

}  // namespace

std::string Pronunciations::NotReadReason(HRESULT hr, MessageLanguage language) {
    const std::string mib = std::to_string(kMaxFileBytes / (1024 * 1024)) + " MiB";
    if (hr == ToHresult(Status::TextFileTooLarge))
        return language == MessageLanguage::Chinese ? "大于读音列表最多可有的 " + mib : "larger than " + mib + ", the most a pronunciation list may hold";
    return StatusMessage(hr, language);
}

Pronunciations Pronunciations::Load(const std::vector<std::string>& files, std::vector<std::string>* problems) {
    Pronunciations list;
    for (const std::string& file : files) {
        std::string content;
        const HRESULT hr = ReadTextFile(file, &content, kMaxFileBytes);
        if (FAILED(hr)) {
            problems->push_back(WithoutControls(file) + ": not read: " + NotReadReason(hr));
            continue;
        }
        list.Add(content, file, problems);
    }
    return list;
}

void Pronunciations::Add(std::string_view content, const std::string& name, std::vector<std::string>* problems) {
    const std::string shownName = WithoutControls(name);
    std::size_t number = 0;
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t end = std::min(content.find('\n', at), content.size());
        std::string_view line = content.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A byte-order mark starts a file, and lists put end to end bring it to any line.
        if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        // A full-width space is a space (an input method's, between word and reading).
        std::string spaced;
        if (line.find("\u3000") != std::string_view::npos) {
            spaced = std::string(line);
            for (std::size_t i; (i = spaced.find("\u3000")) != std::string::npos;) spaced.replace(i, 3, " ");
            line = spaced;
        }
        if (Trimmed(line).empty() || Trimmed(line).front() == '#') continue;
        std::string_view word, reading;
        std::optional<std::string> fault = LineFault(line, &word, &reading);
        std::string wrong;
        std::optional<std::string> normal;
        if (!fault && (normal = NormalisedPinyin(reading)) && *normal != reading) reading = *normal;
        const bool pinyin = !fault && IsPinyin(word, reading, &wrong);
        if (!fault && !wrong.empty()) fault = "not toned pinyin: " + wrong + " (each syllable ends in its tone, 1 to 5)";
        if (fault) {
            problems->push_back(shownName + ":" + std::to_string(number) + ": " + *fault + "; the line is skipped");
            continue;
        }
        const std::string key(word);
        if (!words_.count(key) && std::find(lengths_.begin(), lengths_.end(), key.size()) == lengths_.end()) {
            lengths_.push_back(key.size());
            std::sort(lengths_.rbegin(), lengths_.rend());
        }
        words_[key] = Reading{std::string(reading), pinyin};
    }
}

std::optional<MappedText> Pronunciations::Apply(std::string_view text, bool mandarin) const {
    if (words_.empty()) return std::nullopt;
    MappedText out;
    std::size_t copied = 0;
    bool replaced = false;
    std::size_t pinyinEnd = std::string::npos;  // where in `out` the last pinyin reading ends
    for (std::size_t i = 0; i < text.size();) {
        const Reading* found = nullptr;
        std::size_t length = 0;
        for (const std::size_t len : lengths_) {
            if (len > text.size() - i) continue;
            // A Latin word matches whole words only: no letter against a letter, no digit
            // against a digit ("km" in "5km", not in "kms").
            if ((i > 0 && SameClass(text[i - 1], text[i])) || (i + len < text.size() && SameClass(text[i + len - 1], text[i + len])))
                continue;
            const auto it = words_.find(std::string(text.substr(i, len)));
            if (it == words_.end() || (it->second.pinyin && !mandarin)) continue;
            found = &it->second;
            length = len;
            break;
        }
        if (!found) {
            std::size_t n = 1;
            Utf8CodePointAt(text, i, &n);
            i += n;
            continue;
        }
        if (i > copied) out.Append(text.substr(copied, i - copied), copied, i);
        // Pinyin against a Latin letter or digit would read as one word with it, and so would
        // two readings side by side ("shan4" "xiong2" as "shan4xiong2": 4 said as a number).
        std::string reading = found->text;
        const std::string& before = out.Text();
        const bool touchesBefore = !before.empty() && IsAsciiAlnum(before.back()) && !reading.empty() && IsAsciiAlnum(reading.front());
        if (touchesBefore && (found->pinyin || pinyinEnd == before.size())) reading.insert(0, " ");
        if (found->pinyin && i + length < text.size() && IsAsciiAlnum(text[i + length])) reading += ' ';
        out.Append(reading, i, i + length);
        if (found->pinyin) pinyinEnd = out.Text().size();
        i += length;
        copied = i;
        replaced = true;
    }
    if (!replaced) return std::nullopt;
    if (copied < text.size()) out.Append(text.substr(copied), copied, text.size());
    return out;
}

namespace {

// When each list was last changed, and how long it is: a list edited since it was read (by
// hand, or by the window's 纠正读音) is read again.
std::vector<std::pair<std::int64_t, std::int64_t>> Stamps(const std::vector<std::string>& files) {
    std::vector<std::pair<std::int64_t, std::int64_t>> stamps;
    for (const std::string& file : files) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) stamps.emplace_back(-1, -1);
        else stamps.emplace_back(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, st.st_size);
    }
    return stamps;
}

std::mutex g_listsMutex;
std::vector<std::string> g_listProblems;  // of the lists as last read

}  // namespace

std::vector<std::string> CurrentPronunciationProblems() {
    CurrentPronunciations(false);
    std::lock_guard lock(g_listsMutex);
    return g_listProblems;
}

std::shared_ptr<const Pronunciations> CurrentPronunciations(bool report) {
    static std::vector<std::string> loadedFiles;
    static std::vector<std::pair<std::int64_t, std::int64_t>> loadedStamps;
    static std::shared_ptr<const Pronunciations> loaded;
    static bool reported = false;
    std::vector<std::string>& problems = g_listProblems;
    const std::vector<std::string> files = CurrentPlatformSettings().pronunciationFiles;
    const auto stamps = Stamps(files);
    std::lock_guard lock(g_listsMutex);
    if (!loaded || files != loadedFiles || stamps != loadedStamps) {
        problems.clear();
        loaded = std::make_shared<const Pronunciations>(Pronunciations::Load(files, &problems));
        loadedFiles = files;
        loadedStamps = stamps;
        reported = false;
    }
    if (report && !reported) {
        for (std::size_t i = 0; i < problems.size() && i < kMaxPrintedProblems; ++i)
            std::fprintf(stderr, "%s\n", problems[i].c_str());
        if (problems.size() > kMaxPrintedProblems)
            std::fprintf(stderr, "... and %zu more lines of the pronunciation lists skipped\n", problems.size() - kMaxPrintedProblems);
        reported = true;
    }
    return loaded;
}

}  // namespace lexavo::sp
