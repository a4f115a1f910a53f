// Builds the Mandarin reading dictionary that the front end maps at run time.
//
// Inputs, all from Debian packages except the last:
//   --chars  go-pinyin's pinyin_dict.go: every character's toned readings, the common first;
//   --words  libime's sc.dict as dumped by libime_pinyindict -d: "word yin'hang cost" lines,
//            toneless, which tell which reading each word uses;
//   --freq   jieba's dict.txt: "word frequency tag" lines, the word costs for segmentation;
//   --fixes  our own list of "word syl1 syl2 ..." readings that win over all of the above.
// Output: the binary file described in mandarin_dictionary.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/speech/frontend/mandarin_dictionary_format.h"

namespace {

using namespace lexavo::sp::mandarin_format;

// A pinyin syllable in two spellings: `toned` writes ü as "ü" and ends in the tone digit,
// `toneless` writes ü as 'v' and has no digit. Tone 5, the neutral tone, is kept when no mark sets
// another.
struct Syllable {
    std::string toned;     // "hang2", "lü4", "de5"
    std::string toneless;  // "hang", "lv", "de": the key libime's toneless readings use
    int tone = 5;
};

// Decodes UTF-8 into `out`, which is cleared first. The lead byte alone gives the length: below
// 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx four. Any other lead byte, or a sequence
// cut off by the end of `s`, returns false. Continuation bytes are not checked.
bool DecodeUtf8(const std::string& s, std::vector<char32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        // For "á" (C3 A1) this gives 0x03, and then (0x03 << 6) | 0x21 = 0xE1.
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return true;
}

// "háng" → hang2; a reading with a letter we do not know (ḿ, ê̄ ...) gives false.
bool ParseMarkedSyllable(const std::string& marked, Syllable& out) {
    // Maps each marked vowel to its base letter and tone. Plain ü maps to 'v' with tone 0, which
    // leaves the tone as it was, so "lü" gives toneless "lv" and toned "lü5".
    static const std::map<char32_t, std::pair<char, int>> kMarked = {
        {U'ā', {'a', 1}}, {U'á', {'a', 2}}, {U'ǎ', {'a', 3}}, {U'à', {'a', 4}},
        {U'ē', {'e', 1}}, {U'é', {'e', 2}}, {U'ě', {'e', 3}}, {U'è', {'e', 4}},
        {U'ī', {'i', 1}}, {U'í', {'i', 2}}, {U'ǐ', {'i', 3}}, {U'ì', {'i', 4}},
        {U'ō', {'o', 1}}, {U'ó', {'o', 2}}, {U'ǒ', {'o', 3}}, {U'ò', {'o', 4}},
        {U'ū', {'u', 1}}, {U'ú', {'u', 2}}, {U'ǔ', {'u', 3}}, {U'ù', {'u', 4}},
        {U'ǖ', {'v', 1}}, {U'ǘ', {'v', 2}}, {U'ǚ', {'v', 3}}, {U'ǜ', {'v', 4}}, {U'ü', {'v', 0}},
        {U'ń', {'n', 2}}, {U'ň', {'n', 3}}, {U'ǹ', {'n', 4}},
    };
    std::vector<char32_t> cps;
    if (!DecodeUtf8(marked, cps) || cps.empty()) return false;
    // Resets `out`, so its tone starts at 5 and the strings start empty.
    out = {};
    for (char32_t cp : cps) {
        if (cp >= 'a' && cp <= 'z') {
            out.toneless += static_cast<char>(cp);
            continue;
        }
        const auto it = kMarked.find(cp);
        // Uppercase letters and any mark not in the table also end here, so such a reading is
        // dropped by the caller.
        if (it == kMarked.end()) return false;
        out.toneless += it->second.first;
        if (it->second.second) out.tone = it->second.second;
    }
    // Example: "háng" gives toneless "hang" and tone 2, so toned "hang2".
    for (char c : out.toneless) out.toned += c == 'v' ? std::string("ü") : std::string(1, c);
    out.toned += static_cast<char>('0' + out.tone);
    return true;
}

// Parses a reading with its tone as the last character, such as "lv4" or "lü4". Both give toneless
// "lv" and toned "lü4". It needs at least one byte before a digit from 1 to 5, and only a to z, v
// or ü in front of it.
bool ParseNumberedSyllable(const std::string& s, Syllable& out) {
    if (s.size() < 2 || s.back() < '1' || s.back() > '5') return false;
    out = {};
    out.tone = s.back() - '0';
    std::vector<char32_t> cps;
    if (!DecodeUtf8(s.substr(0, s.size() - 1), cps)) return false;
    for (char32_t cp : cps) {
        if (cp == U'ü' || cp == 'v') out.toneless += 'v';
        else if (cp >= 'a' && cp <= 'z') out.toneless += static_cast<char>(cp);
        else return false;
    }
    for (char c : out.toneless) out.toned += c == 'v' ? std::string("ü") : std::string(1, c);
    out.toned += s.back();
    return true;
}

// Inverse of DecodeUtf8 for one code point: one to four bytes, chosen by the bounds 0x80, 0x800
// and 0x10000.
std::string EncodeUtf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Cuts at each `sep` with getline. Adjacent separators give an empty part, a trailing separator
// gives none, and an empty string gives no parts. Example: "yin'hang" cut at '\'' gives {"yin",
// "hang"}.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

std::string JoinReading(const std::vector<std::string>& syllables) {
    std::string r;
    for (const auto& s : syllables) r += (r.empty() ? "" : " ") + s;
    return r;
}

// Every input or output error ends the tool here with status 1, so no partial dictionary is
// written after a bad input.
void Fail(const std::string& why) {
    std::cerr << "make_mandarin_dictionary: " << why << "\n";
    std::exit(1);
}

// Gathers all inputs, then writes the file. Main calls the steps in a fixed order. ReadFixes
// checks its characters against charReadings, so ReadChars must come first. ReadWords lets
// single-character fixes override defaults, so it must follow ReadFixes. Write needs everything.
struct Builder {
    std::unordered_map<char32_t, std::vector<Syllable>> charReadings;  // go-pinyin order
    std::unordered_map<char32_t, std::string> charDefault;               // toned
    // Holds each multi-character word's toneless syllables, one per character. Only the first line
    // seen for a word is kept.
    std::unordered_map<std::string, std::vector<std::string>> wordToneless;  // first libime reading
    std::unordered_map<std::string, double> freq;
    std::unordered_map<std::string, std::vector<std::string>> fixes;
    // Counts syllables of libime words that matched none of the character's readings and so kept
    // the character's default.
    std::size_t unresolved = 0;

    // Reads lines that hold a hex code point after "0x" and comma-separated marked readings
    // between the first and last quote. Readings that fail to parse are dropped. A character with
    // none left is not recorded.
    void ReadChars(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line;
        while (std::getline(in, line)) {
            const auto hex = line.find("0x"), open = line.find('"'), close = line.rfind('"');
            if (hex == std::string::npos || open == std::string::npos || close <= open) continue;
            const char32_t cp = static_cast<char32_t>(std::stoul(line.substr(hex + 2), nullptr, 16));
            std::vector<Syllable> readings;
            for (const auto& r : Split(line.substr(open + 1, close - open - 1), ',')) {
                Syllable s;
                if (ParseMarkedSyllable(r, s)) readings.push_back(s);
            }
            if (!readings.empty()) charReadings[cp] = std::move(readings);
        }
        // Fewer than 20000 characters means the file is not the expected one.
        if (charReadings.size() < 20000) Fail(path + " holds too few characters");
    }

    // Single characters' toneless readings with libime's weights choose each character's
    // default; multi-character words keep their first reading.
    void ReadWords(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        // For each single character, keeps the toneless syllable from the line with the largest
        // third field.
        std::unordered_map<char32_t, std::pair<std::string, double>> bestSingle;
        std::string word, pinyin;
        double cost = 0;
        std::string line;
        std::vector<char32_t> cps;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            if (!(fields >> word >> pinyin >> cost) || !DecodeUtf8(word, cps)) continue;
            auto syllables = Split(pinyin, '\'');
            // Skips a line unless there is exactly one syllable per code point, since readings are
            // matched by position.
            if (syllables.size() != cps.size()) continue;
            if (cps.size() == 1) {
                auto [it, added] = bestSingle.try_emplace(cps[0], syllables[0], cost);
                if (!added && cost > it->second.second) it->second = {syllables[0], cost};
            } else {
                wordToneless.try_emplace(word, std::move(syllables));
            }
        }
        if (wordToneless.size() < 100000) Fail(path + " holds too few words");
        // A character's default starts as go-pinyin's first reading. It becomes the toned reading
        // that fits libime's chosen toneless syllable, when Match finds one.
        for (const auto& [cp, readings] : charReadings) {
            std::string chosen = readings.front().toned;
            if (auto it = bestSingle.find(cp); it != bestSingle.end())
                if (const Syllable* s = Match(cp, it->second.first)) chosen = s->toned;
            charDefault[cp] = chosen;
        }
        // Single-character fixes win last, over both sources.
        for (const auto& [word, syllables] : fixes)
            if (DecodeUtf8(word, cps) && cps.size() == 1) charDefault[cps[0]] = syllables.front();
    }

    void ReadFrequencies(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line, word;
        double f = 0;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            // Repeated words add their frequencies. Lines with a frequency of zero or below, or
            // that fail to parse, are skipped.
            if (fields >> word >> f && f > 0) freq[word] += f;
        }
        if (freq.size() < 100000) Fail(path + " holds too few words");
    }

    // Reads fixes with '#' starting a comment. Blank lines are skipped. Each syllable is stored in
    // its toned spelling, so "lv4" is kept as "lü4". A later line for the same word replaces an
    // earlier one.
    void ReadFixes(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line;
        int lineNo = 0;
        std::vector<char32_t> cps;
        while (std::getline(in, line)) {
            ++lineNo;
            if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
            std::istringstream fields(line);
            std::string word, syl;
            if (!(fields >> word)) continue;
            std::vector<std::string> syllables;
            while (fields >> syl) {
                Syllable s;
                if (!ParseNumberedSyllable(syl, s)) Fail(path + ":" + std::to_string(lineNo) + ": not a toned syllable: " + syl);
                syllables.push_back(s.toned);
            }
            if (!DecodeUtf8(word, cps) || cps.size() != syllables.size())
                Fail(path + ":" + std::to_string(lineNo) + ": one syllable per character is needed");
            // Every character of a fix must already have a go-pinyin reading, which is why
            // ReadChars runs first.
            for (char32_t cp : cps)
                if (!charReadings.count(cp)) Fail(path + ":" + std::to_string(lineNo) + ": a character with no reading");
            fixes[word] = std::move(syllables);
        }
    }

    // A character's toned reading for a toneless one: a toned reading first, the neutral
    // tone only when the character has no toned reading that fits.
    const Syllable* Match(char32_t cp, const std::string& toneless) const {
        // Example: readings "de2" and "de5" with toneless "de" give "de2"; only "de5" would give
        // "de5". Nullptr means no reading fits.
        const auto it = charReadings.find(cp);
        if (it == charReadings.end()) return nullptr;
        const Syllable* neutral = nullptr;
        for (const auto& s : it->second) {
            if (s.toneless != toneless) continue;
            if (s.tone != 5) return &s;
            if (!neutral) neutral = &s;
        }
        return neutral;
    }

    // charDefault.at() finds every character here, because ReadWords gives each character of
    // charReadings a default and callers first check that each character is in charReadings.
    std::vector<std::string> Defaults(const std::vector<char32_t>& cps) const {
        std::vector<std::string> r;
        for (char32_t cp : cps) r.push_back(charDefault.at(cp));
        return r;
    }

    // A fix is returned as it stands, so the particle and suffix rules below never override it.
    // Otherwise each character starts at its default, and a libime reading replaces it syllable by
    // syllable where Match finds one.
    std::vector<std::string> WordReading(const std::string& word, const std::vector<char32_t>& cps) {
        if (auto f = fixes.find(word); f != fixes.end()) return f->second;
        std::vector<std::string> r = Defaults(cps);
        if (auto w = wordToneless.find(word); w != wordToneless.end()) {
            for (std::size_t i = 0; i < cps.size(); ++i) {
                if (const Syllable* s = Match(cps[i], w->second[i])) r[i] = s->toned;
                else ++unresolved;
            }
        }
        // Particles keep their neutral tone inside words too (好吗, 来着), when the word reads
        // them as particles.
        for (std::size_t i = 0; i < cps.size(); ++i) {
            static const std::u32string kParticles = U"的了着吗呢吧啊呀啦嘛么们";
            if (kParticles.find(cps[i]) == std::u32string::npos) continue;
            const auto fix = fixes.find(EncodeUtf8(cps[i]));
            Syllable particle, here;
            // Applies only when the fixes hold the particle alone and the word's syllable for it
            // is the same toneless one. Example: fix "吗 ma5" turns a word's "ma1" into "ma5", but
            // a different syllable is left as it is.
            if (fix != fixes.end() && ParseNumberedSyllable(fix->second.front(), particle) &&
                ParseNumberedSyllable(r[i], here) && particle.toneless == here.toneless)
                r[i] = particle.toned;
        }
        // The suffixes 子 and 们 are said in the neutral tone (桌子, 我们); the exceptions
        // (孔子, 原子) are in the list of fixes.
        if (cps.size() >= 2 && (cps.back() == U'子' || cps.back() == U'们')) {
            std::string& last = r.back();
            // Every toned reading ends in its tone digit, so replacing the last byte sets the
            // neutral tone.
            last.back() = '5';
        }
        return r;
    }

    void Write(const std::string& path) {
        // The words: every segmentation word made of characters we can read, every libime word
        // whose reading is not its characters' defaults, and every fix.
        std::map<std::string, std::pair<double, std::string>> words;  // sorted by bytes
        double total = 0;
        for (const auto& [w, f] : freq) total += f;
        std::vector<char32_t> cps;
        // A word with no frequency of its own (one only libime or our list knows) costs a
        // little less than its characters read one by one, so that it is read whole.
        auto costOf = [&](double f) { return std::log(total / f) * kCostScale; };
        auto consider = [&](const std::string& word, std::optional<double> f, bool needed) {
            // Skips words longer than kMaxWordChars and words with a character that has no
            // reading.
            if (!DecodeUtf8(word, cps) || cps.empty() || cps.size() > kMaxWordChars) return;
            for (char32_t cp : cps)
                if (!charReadings.count(cp)) return;
            const auto reading = WordReading(word, cps);
            const bool plain = reading == Defaults(cps);
            if (!needed && plain) return;
            double cost = 0;
            if (f) {
                cost = costOf(*f);
            } else {
                double singles = 0;
                for (char32_t cp : cps) {
                    const auto c = freq.find(EncodeUtf8(cp));
                    singles += costOf(c == freq.end() ? 0.5 : c->second);
                }
                // Example: two characters that cost 10 each give singles = 20, and the cost is
                // min(costOf(1.0), 19). A character with no frequency of its own counts as 0.5.
                cost = std::min(costOf(1.0), singles - 1.0);
            }
            // Clamped because the cost is stored in 16 bits.
            words[word] = {std::clamp(cost, 0.0, 65535.0), plain ? std::string() : JoinReading(reading)};
        };
        for (const auto& [w, f] : freq) consider(w, f, true);
        for (const auto& [w, s] : wordToneless)
            if (!freq.count(w)) consider(w, std::nullopt, false);
        // Fixes come last, so they overwrite any earlier entry for the same word. They take the
        // word's frequency when it has one.
        for (const auto& [w, s] : fixes) {
            const auto f = freq.find(w);
            consider(w, f == freq.end() ? std::nullopt : std::optional<double>(f->second), true);
        }

        std::string pool;
        std::vector<std::pair<char32_t, std::uint32_t>> chars;
        std::vector<char32_t> sortedChars;
        for (const auto& [cp, r] : charDefault) sortedChars.push_back(cp);
        std::sort(sortedChars.begin(), sortedChars.end());
        std::map<std::string, std::uint32_t> readingAt;  // one copy of each reading
        // Stores each distinct character reading once in the pool, ending in a NUL, and returns
        // its offset. Characters with the same default share it.
        auto intern = [&](const std::string& reading) {
            auto [it, added] = readingAt.try_emplace(reading, static_cast<std::uint32_t>(pool.size()));
            if (added) {
                pool += reading;
                pool += '\0';
            }
            return it->second;
        };
        // Characters are written sorted by code point.
        for (char32_t cp : sortedChars) {
            chars.emplace_back(cp, intern(charDefault[cp]));
        }
        std::vector<std::uint32_t> wordIndex;
        // Each word record is one length byte, the word's bytes, the cost low byte first, then the
        // reading and a NUL. wordIndex keeps the records' offsets in the map's byte order.
        for (const auto& [w, v] : words) {
            wordIndex.push_back(static_cast<std::uint32_t>(pool.size()));
            pool += static_cast<char>(w.size());
            pool += w;
            const auto cost = static_cast<std::uint16_t>(std::lround(v.first));
            pool += static_cast<char>(cost & 0xFF);
            pool += static_cast<char>(cost >> 8);
            pool += v.second;
            pool += '\0';
        }

        Header h{};
        std::copy(std::begin(kMagic), std::end(kMagic), h.magic);
        h.charCount = static_cast<std::uint32_t>(chars.size());
        h.wordCount = static_cast<std::uint32_t>(wordIndex.size());
        // Uses the same 0.5 floor as a character with no frequency in `consider`.
        h.unknownCost = static_cast<std::uint16_t>(std::lround(std::log(total / 0.5) * kCostScale));
        // The sections follow each other: header, character table, word index, pool. Each offset
        // is the previous one plus its size.
        h.charTable = sizeof(Header);
        h.wordIndex = h.charTable + h.charCount * sizeof(CharEntry);
        h.pool = h.wordIndex + h.wordCount * sizeof(std::uint32_t);
        h.poolSize = static_cast<std::uint32_t>(pool.size());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The header and entries are written as raw structs, in the building machine's byte order.
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        for (const auto& [cp, at] : chars) {
            const CharEntry e{static_cast<std::uint32_t>(cp), at};
            out.write(reinterpret_cast<const char*>(&e), sizeof e);
        }
        out.write(reinterpret_cast<const char*>(wordIndex.data()), static_cast<std::streamsize>(wordIndex.size() * sizeof(std::uint32_t)));
        out.write(pool.data(), static_cast<std::streamsize>(pool.size()));
        if (!out.flush()) Fail("cannot write " + path);
        std::cout << "mandarin dictionary: " << chars.size() << " characters, " << wordIndex.size() << " words, "
                  << (h.pool + h.poolSize) / 1024 << " KiB; " << unresolved << " syllables fell back to the default\n";
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    // Reads arguments as flag and value pairs. A repeated flag keeps its last value, and an
    // unpaired last argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* need : {"--chars", "--words", "--freq", "--fixes", "--out"})
        if (!args.count(need)) Fail(std::string("usage: --chars FILE --words FILE --freq FILE --fixes FILE --out FILE (missing ") + need + ")");
    // This order is the one Builder needs: characters, fixes, words, frequencies, then the output.
    Builder b;
    b.ReadChars(args["--chars"]);
    b.ReadFixes(args["--fixes"]);
    b.ReadWords(args["--words"]);
    b.ReadFrequencies(args["--freq"]);
    b.Write(args["--out"]);
    return 0;
}
