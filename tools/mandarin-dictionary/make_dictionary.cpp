// Builds the Mandarin reading dictionary that the front end maps at run time.
//
// Inputs, from Debian packages, from npm packages by way of files kept in this folder, and
// our own list:
//   --chars        go-pinyin's pinyin_dict.go: every character's toned readings;
//   --char-order   pinyin-pro/chars.txt: "character<TAB>readings" with the commonest first;
//   --pinlu        Unihan_Readings.txt (Debian's unicode-data): kHanyuPinlu counts how often
//                  each reading of a common character was met in a corpus;
//   --toned-words  pinyin-pro/words.txt: "word<TAB>toned reading<TAB>frequency";
//   --rarer-toned-words  pinyin-pro/rarer-words.txt: the same, from pinyin-pro's larger list, for
//                  words the first lacks; a reading only for words the other lists make;
//   --words        libime's sc.dict as dumped by libime_pinyindict -d: "word yin'hang cost"
//                  lines, toneless, for the words the toned list lacks;
//   --freq         jieba's dict.txt: "word frequency tag" lines, the word costs for segmentation
//                  and each word's part of speech;
//   --fixes        our own list of "word syl1 syl2 ..." readings that win over all of the above;
//   --context      our own list of pairs: "只 zhi1 after 一两三几每这那" reads 只 as zhi1 when it
//                  stands alone after any of those characters;
//   --polyphones   the annotated development set, optional: characters' commonest readings,
//                  words and pairs are learnt from it where its evidence beats the default;
//   --variants     OpenCC's TSCharacters (Debian's opencc, dumped as text by opencc_dict):
//                  "traditional<TAB>simplified ...", so that traditional text is read with the
//                  simplified words; --more-variants: our own lines of the same form;
//   --variant-phrases  OpenCC's TSPhrases: phrases converted otherwise than character by
//                  character (計畫 → 计划, 乾隆 stays), each made a word of its own.
//
// A character's default reading is its commonest: by kHanyuPinlu's counts where it has them,
// else pinyin-pro's first. A word's reading is the toned list's, else libime's syllables
// toned by the character's readings, else its characters' defaults.
// Output: the binary file described in platform/speech/frontend/mandarin_dictionary_format.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/speech/frontend/foreign_names.h"
#include "platform/speech/frontend/mandarin_dictionary_format.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/unicode_classes.h"

namespace {

using namespace lexavo::sp::mandarin_format;

struct Syllable {
    std::string toned;     // "hang2", "lü4", "de5"
    std::string toneless;  // "hang", "lv", "de": the key libime's toneless readings use
    int tone = 5;
};

bool DecodeUtf8(const std::string& s, std::vector<char32_t>& out) {
    const auto cps = lexavo::sp::Utf8ToCodePoints(s);
    if (!cps) return false;
    out.assign(cps->begin(), cps->end());
    return true;
}

// "háng" → hang2; a reading with a letter we do not know (ḿ, ê̄ ...) gives false.
bool ParseMarkedSyllable(const std::string& marked, Syllable& out) {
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
    out = {};
    for (char32_t cp : cps) {
        if (cp >= 'a' && cp <= 'z') {
            out.toneless += static_cast<char>(cp);
            continue;
        }
        const auto it = kMarked.find(cp);
        if (it == kMarked.end()) return false;
        out.toneless += it->second.first;
        if (it->second.second) out.tone = it->second.second;
    }
    for (char c : out.toneless) out.toned += c == 'v' ? std::string("ü") : std::string(1, c);
    out.toned += static_cast<char>('0' + out.tone);
    return true;
}

// "chéng wéi" → chéng wéi as syllables; false when any is not a syllable.
bool ParseMarkedReading(const std::string& reading, std::vector<Syllable>& out) {
    out.clear();
    std::istringstream in(reading);
    std::string part;
    while (in >> part) {
        Syllable s;
        if (!ParseMarkedSyllable(part, s)) return false;
        out.push_back(s);
    }
    return !out.empty();
}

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

std::string EncodeUtf8(char32_t cp) {
    std::string s;
    lexavo::sp::AppendUtf8(s, cp);
    return s;
}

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

void Fail(const std::string& why) {
    std::cerr << "make_mandarin_dictionary: " << why << "\n";
    std::exit(1);
}

// A character's default or a word's reading learnt from the development set needs this many
// sentences that show it (where no word already explains the reading), more than show any
// other. Scored five-fold, one is worth it: these change how a character reads everywhere
// only where the set shows it mostly so.
constexpr int kLearnMinCount = 1;
constexpr double kPairPrior = 1.0;  // five-fold: 0.5 and 1 alike, 2 loses 0.07 points

struct Builder {
    std::unordered_map<char32_t, std::vector<Syllable>> charReadings;  // go-pinyin order
    std::unordered_map<char32_t, std::string> charDefault;               // toned
    std::unordered_map<std::string, std::vector<std::string>> wordToneless;  // first libime reading
    std::unordered_map<std::string, std::vector<std::string>> wordToned;     // pinyin-pro's
    std::unordered_map<std::string, std::vector<std::string>> rarerToned;    // its larger list's
    std::unordered_map<std::string, double> tonedFreq;                     // its probabilities
    std::unordered_map<char32_t, std::vector<Syllable>> charOrder;          // pinyin-pro's order
    std::unordered_map<char32_t, std::map<std::string, double>> pinlu;      // toned → count
    std::map<std::string, std::pair<std::string, std::string>> pairs;       // the two readings
    std::unordered_map<std::string, double> freq;
    std::unordered_map<std::string, std::string> tags;  // jieba's part of speech of a word
    std::map<std::string, std::uint8_t> tagIds;
    std::unordered_map<std::string, std::vector<std::string>> fixes;
    std::map<char32_t, std::uint32_t> variants;                    // traditional → simplified, flagged
    std::map<std::string, std::string> variantPhrases;             // traditional → simplified
    std::size_t unresolved = 0;

    // "乾<TAB>干 乾": the first is the simplified character it is read as; when the
    // character is among them, it is a simplified character too, converted only in
    // traditional text. `required`: OpenCC's list, which must be long; ours need not be.
    void ReadVariants(const std::string& path, bool required) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line;
        std::vector<char32_t> from, to;
        const std::size_t before = variants.size();
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
            if (!DecodeUtf8(line.substr(0, tab), from) || from.size() != 1) continue;
            std::istringstream candidates(line.substr(tab + 1));
            std::string candidate;
            char32_t first = 0;
            bool itself = false;
            while (candidates >> candidate) {
                if (candidate[0] == '#') break;
                if (!DecodeUtf8(candidate, to) || to.size() != 1) continue;
                if (!first) first = to[0];
                itself = itself || to[0] == from[0];
            }
            if (!first || first == from[0] || !charReadings.count(first)) continue;
            // A character read in a way its simplified form never is, is a character of its own
            // too (閤 ge2 of 閤门, where 合 is he2 or ge3): it stays itself outside traditional text.
            if (required && charDefault.count(from[0])) {
                bool shared = false;
                for (const auto& r : charReadings.at(first)) shared = shared || r.toned == charDefault.at(from[0]);
                itself = itself || !shared;
            }
            variants[from[0]] = static_cast<std::uint32_t>(first) | (itself ? kOnlyInTraditionalText : 0);
        }
        if (required && variants.size() - before < 2000) Fail(path + " holds too few variants");
    }

    void ReadVariantPhrases(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line;
        std::vector<char32_t> from, to;
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
            std::istringstream candidates(line.substr(tab + 1));
            std::string first;
            if (!(candidates >> first) || !DecodeUtf8(line.substr(0, tab), from) || !DecodeUtf8(first, to) ||
                from.size() != to.size() || from.size() < 2 || from.size() > kMaxWordChars)
                continue;
            variantPhrases[line.substr(0, tab)] = first;
        }
        if (variantPhrases.size() < 100) Fail(path + " holds too few phrases");
    }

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
        if (charReadings.size() < 20000) Fail(path + " holds too few characters");
    }

    // Single characters' toneless readings with libime's weights choose each character's
    // default; multi-character words keep their first reading.
    void ReadWords(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::unordered_map<char32_t, std::pair<std::string, double>> bestSingle;
        std::string word, pinyin;
        double cost = 0;
        std::string line;
        std::vector<char32_t> cps;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            if (!(fields >> word >> pinyin >> cost) || !DecodeUtf8(word, cps)) continue;
            auto syllables = Split(pinyin, '\'');
            if (syllables.size() != cps.size()) continue;
            if (cps.size() == 1) {
                auto [it, added] = bestSingle.try_emplace(cps[0], syllables[0], cost);
                if (!added && cost > it->second.second) it->second = {syllables[0], cost};
            } else {
                wordToneless.try_emplace(word, std::move(syllables));
            }
        }
        if (wordToneless.size() < 100000) Fail(path + " holds too few words");
        for (const auto& [cp, readings] : charReadings) {
            std::string chosen = readings.front().toned;
            if (auto it = bestSingle.find(cp); it != bestSingle.end())
                if (const Syllable* s = Match(cp, it->second.first)) chosen = s->toned;
            charDefault[cp] = chosen;
        }
    }

    void ReadCharOrder(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line;
        std::vector<char32_t> cps;
        std::vector<Syllable> readings;
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
            if (!DecodeUtf8(line.substr(0, tab), cps) || cps.size() != 1) continue;
            if (ParseMarkedReading(line.substr(tab + 1), readings)) charOrder[cps[0]] = readings;
        }
        if (charOrder.size() < 20000) Fail(path + " holds too few characters");
    }

    // "U+4E3A<TAB>kHanyuPinlu<TAB>wèi(3962) wéi(2433)"
    void ReadPinlu(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("U+", 0) != 0) continue;
            const auto fields = Split(line, '\t');
            if (fields.size() != 3 || fields[1] != "kHanyuPinlu") continue;
            const char32_t cp = static_cast<char32_t>(std::stoul(fields[0].substr(2), nullptr, 16));
            std::istringstream entries(fields[2]);
            std::string entry;
            while (entries >> entry) {
                const auto open = entry.find('('), close = entry.find(')');
                Syllable s;
                if (open == std::string::npos || close < open || !ParseMarkedSyllable(entry.substr(0, open), s)) continue;
                pinlu[cp][s.toned] += std::stod(entry.substr(open + 1, close - open - 1));
            }
        }
        if (pinlu.size() < 3000) Fail(path + " holds too few kHanyuPinlu counts");
    }

    // Each character's commonest reading (see the top of this file); our list wins.
    void ChooseDefaults() {
        for (auto& [cp, chosen] : charDefault) {
            if (auto p = pinlu.find(cp); p != pinlu.end()) {
                // A neutral tone counted in words (应 ying) is no reading of the character alone.
                double best = 0;
                for (const auto& [toned, count] : p->second)
                    if (toned.back() != '5' && count > best) {
                        best = count;
                        chosen = toned;
                    }
                if (best > 0) continue;
            }
            if (auto o = charOrder.find(cp); o != charOrder.end()) chosen = o->second.front().toned;
        }
        std::vector<char32_t> cps;
        for (const auto& [word, syllables] : fixes)
            if (DecodeUtf8(word, cps) && cps.size() == 1) charDefault[cps[0]] = syllables.front();
    }

    // Toned words; 一 and 不 are kept in their own tones, since the reader changes them by
    // what follows, as it does everywhere.
    // The annotated development set: each marked character's reading in its sentence. Lines
    // whose number modulo `folds` is `heldOut` are left out, so that what is learnt here can be
    // scored on sentences it has not seen.
    struct Example {
        std::vector<char32_t> sentence;
        std::size_t at;       // the marked character
        std::string reading;  // toned, ü as in our readings
    };
    std::vector<Example> examples;

    void ReadPolyphones(const std::string& dir, int heldOut, int folds) {
        std::ifstream text(dir + "/dev.sent"), labels(dir + "/dev.lb");
        if (!text || !labels) Fail("cannot read " + dir + "/dev.sent and dev.lb");
        std::string line, label;
        std::vector<char32_t> cps;
        for (int n = 0; std::getline(text, line) && std::getline(labels, label); ++n) {
            if (folds > 1 && n % folds == heldOut) continue;
            if (!DecodeUtf8(line, cps)) continue;
            Example e;
            std::size_t marks = 0;
            for (char32_t cp : cps) {
                if (cp == 0x2581) {
                    if (marks++ == 0) e.at = e.sentence.size();
                    continue;
                }
                e.sentence.push_back(cp);
            }
            for (std::size_t at; (at = label.find("u:")) != std::string::npos;) label.replace(at, 2, "v");
            Syllable s;
            if (marks != 2 || e.at >= e.sentence.size() || !ParseNumberedSyllable(label, s)) continue;
            e.reading = s.toned;
            examples.push_back(std::move(e));
        }
        if (examples.size() < 1000) Fail(dir + " holds too few annotated sentences");
    }

    // Calls `visit(word, place)` for each run of 2 to 4 characters of the sentence that holds
    // the marked character, `place` being that character's index in the run, until it returns
    // true; whether one did.
    template <typename Visit>
    static bool AnyRunAround(const Example& e, Visit visit) {
        for (std::size_t length = 2; length <= 4; ++length) {
            for (std::size_t start = e.at + 1 >= length ? e.at + 1 - length : 0; start <= e.at; ++start) {
                if (start + length > e.sentence.size()) break;
                std::string word;
                for (std::size_t k = start; k < start + length; ++k) word += EncodeUtf8(e.sentence[k]);
                if (visit(word, e.at - start)) return true;
            }
        }
        return false;
    }

    // The sentence holds a word with a toned reading that gives the marked character the
    // set's reading: the word, not the character's default or its neighbour, reads it.
    bool ExplainedByWord(const Example& e) const {
        return AnyRunAround(e, [&](const std::string& word, std::size_t place) {
            const auto* t = TonedReading(word);
            return t && place < t->size() && (*t)[place] == e.reading;  // toned readings have one syllable a character
        });
    }

    // A character's default becomes the reading the set gives it most often where no word
    // explains it, when that is clearly its commonest there.
    void LearnDefaults() {
        std::unordered_map<char32_t, std::map<std::string, int>> counts;
        for (const auto& e : examples)
            if (!ExplainedByWord(e)) counts[e.sentence[e.at]][e.reading]++;
        std::vector<char32_t> cps;
        std::unordered_map<char32_t, bool> fixed;
        for (const auto& [word, syllables] : fixes)
            if (DecodeUtf8(word, cps) && cps.size() == 1) fixed[cps[0]] = true;
        for (const auto& [cp, readings] : counts) {
            if (fixed.count(cp) || !charDefault.count(cp)) continue;
            int total = 0, best = 0, current = 0;
            std::string chosen;
            for (const auto& [r, n] : readings) {
                total += n;
                if (n > best) best = n, chosen = r;
                if (r == charDefault[cp]) current = n;
            }
            if (best >= kLearnMinCount && best > current && 2 * best > total) charDefault[cp] = chosen;
        }
    }

    void ReadContext(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line;
        int lineNo = 0;
        std::vector<char32_t> cps, others;
        while (std::getline(in, line)) {
            ++lineNo;
            if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
            std::istringstream fields(line);
            std::string ch, reading, side, neighbours;
            if (!(fields >> ch)) continue;
            Syllable s;
            const std::string where = path + ":" + std::to_string(lineNo) + ": ";
            if (!(fields >> reading >> side >> neighbours) || (side != "after" && side != "before"))
                Fail(where + "a line is: CHARACTER READING after|before CHARACTERS");
            if (!ParseNumberedSyllable(reading, s)) Fail(where + "not a toned syllable: " + reading);
            if (!DecodeUtf8(ch, cps) || cps.size() != 1 || !DecodeUtf8(neighbours, others) || others.empty())
                Fail(where + "one character, then the characters next to it");
            for (char32_t other : others) {
                if (side == "after") pairs[EncodeUtf8(other) + ch].second = s.toned;
                else pairs[ch + EncodeUtf8(other)].first = s.toned;
            }
        }
    }

    // A pair is learnt where its evidence beats the character's default: each reading's count
    // in the pair, plus kPairPrior sentences' worth of how the set reads the character
    // wherever no word explains it. One sentence so teaches a pair for a character read
    // either way, but not against a default the set nearly always shows (这个角色 teaches
    // nothing about 个角). A sentence that a word explains teaches nothing (为重建 is 重建's).
    void LearnPairs() {
        std::map<std::string, std::map<std::string, int>> before, after;  // pair → reading → count
        std::unordered_map<char32_t, std::map<std::string, int>> seen;    // character → reading → count
        for (const auto& e : examples) {
            if (ExplainedByWord(e)) continue;
            const std::string c = EncodeUtf8(e.sentence[e.at]);
            seen[e.sentence[e.at]][e.reading]++;
            if (e.at > 0) after[EncodeUtf8(e.sentence[e.at - 1]) + c][e.reading]++;
            if (e.at + 1 < e.sentence.size()) before[c + EncodeUtf8(e.sentence[e.at + 1])][e.reading]++;
        }
        // How the set reads a character, the default counted once more.
        auto prior = [&](char32_t c, const std::string& reading) {
            const auto& counts = seen[c];
            double total = 1, n = charDefault.count(c) && charDefault[c] == reading ? 1 : 0;
            for (const auto& [r, k] : counts) {
                total += k;
                if (r == reading) n += k;
            }
            return n / total;
        };
        std::vector<char32_t> cps;
        auto learn = [&](const std::map<std::string, std::map<std::string, int>>& pairsSeen, bool first) {
            for (const auto& entry : pairsSeen) {
                const std::string& pair = entry.first;
                const std::map<std::string, int>& readings = entry.second;
                if (!DecodeUtf8(pair, cps) || cps.size() != 2) continue;
                const char32_t c = first ? cps[0] : cps[1];
                if (!charDefault.count(c)) continue;
                const std::string& fallback = charDefault[c];
                auto score = [&](const std::string& r) {
                    const auto it = readings.find(r);
                    return (it == readings.end() ? 0 : it->second) + kPairPrior * prior(c, r);
                };
                std::string best;
                double bestScore = score(fallback);
                for (const auto& [r, n] : readings)
                    if (r != fallback && score(r) > bestScore) best = r, bestScore = score(r);
                if (best.empty()) continue;
                auto& slot = first ? pairs[pair].first : pairs[pair].second;
                if (slot.empty()) slot = best;  // our own list wins
            }
        };
        learn(after, false);
        learn(before, true);
    }

    std::uint8_t TagOf(const std::string& word) const {
        const auto t = tags.find(word);
        if (t == tags.end()) return kNoTag;
        const auto id = tagIds.find(t->second);
        return id == tagIds.end() ? kNoTag : id->second;
    }

    // Cuts a run of Chinese characters into words as the reader does, near enough: the cheapest
    // sequence by the frequency list's costs, our own words read whole. Word ends, in order.
    std::vector<std::size_t> Cut(const std::vector<char32_t>& run) const {
        const std::size_t n = run.size();
        std::vector<double> best(n + 1, 1e300);
        std::vector<std::size_t> from(n + 1, 0);
        best[0] = 0;
        std::vector<std::string> utf8;
        for (char32_t c : run) utf8.push_back(EncodeUtf8(c));
        for (std::size_t i = 0; i < n; ++i) {
            if (best[i] >= 1e300) continue;
            std::string word;
            for (std::size_t j = i + 1; j <= n && j - i <= kMaxWordChars; ++j) {
                word += utf8[j - 1];
                double cost = -1;
                if (const auto f = freq.find(word); f != freq.end()) cost = costTotalLog_ - std::log(f->second);
                else if (j - i == 1) cost = costTotalLog_ - std::log(0.5);
                else if (fixes.count(word) || wordToned.count(word)) cost = costTotalLog_;  // a word only a list knows
                if (cost < 0) continue;
                if (best[i] + cost < best[j]) best[j] = best[i] + cost, from[j] = i;
            }
        }
        std::vector<std::size_t> ends;
        for (std::size_t j = n; j > 0; j = from[j]) ends.push_back(j);
        std::reverse(ends.begin(), ends.end());
        return ends;
    }
    double costTotalLog_ = 0;

    // How the set reads a character that stands alone as a word, by the parts of speech of
    // the words around it (see mandarin_dictionary_format.h). Sentences a word explains are
    // left out, as above.
    std::map<std::string, std::string> models;  // character → its counts

    void LearnContextModels() {
        double total = 0;
        for (const auto& [w, f] : freq) total += f;
        costTotalLog_ = std::log(total);
        std::map<char32_t, std::map<std::string, int>> alone;
        std::map<char32_t, std::map<std::pair<char, std::uint8_t>, std::map<std::string, int>>> around;
        for (const auto& e : examples) {
            if (ExplainedByWord(e)) continue;
            // The run of Chinese characters that holds the marked one.
            std::size_t begin = e.at, end = e.at + 1;
            while (begin > 0 && lexavo::sp::IsHan(e.sentence[begin - 1])) --begin;
            while (end < e.sentence.size() && lexavo::sp::IsHan(e.sentence[end])) ++end;
            const std::vector<char32_t> run(e.sentence.begin() + static_cast<std::ptrdiff_t>(begin),
                                            e.sentence.begin() + static_cast<std::ptrdiff_t>(end));
            const auto ends = Cut(run);
            const std::size_t at = e.at - begin;
            std::size_t start = 0, k = 0;
            while (k < ends.size() && ends[k] <= at) start = ends[k++];
            if (k == ends.size() || ends[k] != at + 1 || start != at) continue;  // inside a longer word
            auto wordOf = [&](std::size_t from, std::size_t to) {
                std::string w;
                for (std::size_t i = from; i < to; ++i) w += EncodeUtf8(run[i]);
                return w;
            };
            const std::uint8_t before = k == 0 ? kRunEdge : TagOf(wordOf(k >= 2 ? ends[k - 2] : 0, start));
            const std::uint8_t after = k + 1 == ends.size() ? kRunEdge : TagOf(wordOf(ends[k], ends[k + 1]));
            const char32_t c = e.sentence[e.at];
            if (fixes.count(EncodeUtf8(c))) continue;  // our own list reads it alone
            alone[c][e.reading]++;
            around[c][{'p', before}][e.reading]++;
            around[c][{'n', after}][e.reading]++;
        }
        for (const auto& [c, readings] : alone) {
            std::string text;
            for (const auto& [r, n] : readings) text += (text.empty() ? "" : " ") + r + " " + std::to_string(n);
            for (const auto& [feature, counts] : around[c]) {
                text += ";";
                text += feature.first;
                text += " " + std::to_string(feature.second);
                for (const auto& [r, n] : counts) text += " " + r + " " + std::to_string(n);
            }
            models[EncodeUtf8(c)] = text;
        }
    }

    // A toned word the set writes with a full tone where the word is said lightly (裁缝 cai2
    // feng5, written feng2): its written reading, where its sentences show the full tone more
    // often than the neutral one. Speech keeps the light syllable.
    std::map<std::string, std::vector<std::string>> writtenWords;

    void LearnWrittenWords() {
        std::map<std::pair<std::string, std::size_t>, std::map<std::string, int>> seen;
        for (const auto& e : examples) {
            Syllable label;
            // 儿 after a syllable is its r, not a light syllable of its own.
            if (e.sentence[e.at] == U'儿' || !ParseNumberedSyllable(e.reading, label)) continue;
            AnyRunAround(e, [&](const std::string& word, std::size_t place) {
                const auto* t = TonedReading(word);
                Syllable said;
                if (!t || place >= t->size() || !ParseNumberedSyllable((*t)[place], said) || said.tone != 5 ||
                    said.toneless != label.toneless)
                    return false;
                seen[{word, place}][e.reading]++;
                return false;  // every word that says it lightly
            });
        }
        for (const auto& [at, readings] : seen) {
            int neutral = 0, best = 0;
            std::string chosen;
            for (const auto& [r, n] : readings) {
                if (r.back() == '5') neutral += n;
                else if (n > best) best = n, chosen = r;
            }
            if (best <= neutral) continue;
            auto& written = writtenWords.try_emplace(at.first, *TonedReading(at.first)).first->second;
            written[at.second] = chosen;
        }
    }

    // A word of the dictionaries that the set shows always alike, reading one of its
    // characters otherwise than the dictionaries do, is read as the set shows.
    std::unordered_map<std::string, std::vector<std::string>> learntWords;

    void LearnWords() {
        std::map<std::pair<std::string, std::size_t>, std::map<std::string, int>> seen;  // (word, place) → readings
        for (const auto& e : examples) {
            if (ExplainedByWord(e)) continue;  // 为重建 is 重建's: it teaches 为重 nothing
            AnyRunAround(e, [&](const std::string& word, std::size_t place) {
                if (freq.count(word) || wordToned.count(word) || wordToneless.count(word)) seen[{word, place}][e.reading]++;
                return false;  // every run
            });
        }
        std::vector<char32_t> cps;
        for (const auto& [place, readings] : seen) {
            const auto& [word, at] = place;
            // A word with a toned reading of its own needs two sentences: one may hold it only
            // by chance (人参 in 人参加). Our own list is never overruled.
            if (readings.size() != 1 || readings.begin()->second < (TonedReading(word) ? 2 : kLearnMinCount) || fixes.count(word)) continue;
            if (!DecodeUtf8(word, cps)) continue;
            auto& reading = learntWords.try_emplace(word, WordReading(word, cps)).first->second;
            reading[at] = readings.begin()->first;
        }
        // Readings that changed nothing need no entry.
        for (auto it = learntWords.begin(); it != learntWords.end();) {
            DecodeUtf8(it->first, cps);
            if (it->second == WordReading(it->first, cps, false)) it = learntWords.erase(it);
            else ++it;
        }
    }

    void ReadTonedWords(const std::string& path) {
        ReadTonedList(path, wordToned, true);
        if (wordToned.size() < 50000) Fail(path + " holds too few words");
    }

    void ReadRarerTonedWords(const std::string& path) {
        ReadTonedList(path, rarerToned, false);
        if (rarerToned.size() < 10000) Fail(path + " holds too few words");
    }

    // `main`: the list whose readings are the words' own, which also tells which words end in
    // 儿 as a child and how often a word is met.
    void ReadTonedList(const std::string& path, std::unordered_map<std::string, std::vector<std::string>>& into, bool main) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line;
        std::vector<char32_t> cps;
        std::vector<Syllable> syllables;
        while (std::getline(in, line)) {
            const auto fields = Split(line, '\t');
            if (line.empty() || line[0] == '#' || fields.size() != 3) continue;
            if (!DecodeUtf8(fields[0], cps) || cps.size() < 2 || !ParseMarkedReading(fields[1], syllables) ||
                syllables.size() != cps.size())
                continue;
            std::vector<std::string> toned;
            for (std::size_t i = 0; i < cps.size(); ++i) {
                std::string t = syllables[i].toned;
                if (cps[i] == U'一' && syllables[i].toneless == "yi") t = "yi1";
                if (cps[i] == U'不' && syllables[i].toneless == "bu" && syllables[i].tone != 5) t = "bu4";
                // 谁 is shei2 as said today, in words as alone; the lists write shui2 in some.
                if (cps[i] == U'谁') t = "shei2";
                toned.push_back(t);
            }
            if (main && cps.back() == U'儿' && toned.back() == "er2") childEr.insert(std::u32string(cps.begin(), cps.end()));
            into[fields[0]] = std::move(toned);
            if (const double f = std::stod(fields[2]); main && f > 0) tonedFreq[fields[0]] = f;
        }
    }

    void ReadFrequencies(const std::string& path) {
        std::ifstream in(path);
        if (!in) Fail("cannot read " + path);
        std::string line, word;
        double f = 0;
        std::string tag;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            if (!(fields >> word >> f) || f <= 0) continue;
            freq[word] += f;
            if (fields >> tag) tags.try_emplace(word, tag);
        }
        if (freq.size() < 100000) Fail(path + " holds too few words");
        std::set<std::string> names;
        for (const auto& [w, t] : tags) names.insert(t);
        for (const auto& t : names)
            if (tagIds.size() + kFirstTag < 255) tagIds.emplace(t, static_cast<std::uint8_t>(tagIds.size() + kFirstTag));
    }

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
            for (char32_t cp : cps)
                if (!charReadings.count(cp)) Fail(path + ":" + std::to_string(lineNo) + ": a character with no reading");
            fixes[word] = std::move(syllables);
        }
    }

    // A character's toned reading for a toneless one: a toned reading first, the neutral
    // tone only when the character has no toned reading that fits.
    // The character's default wins, then pinyin-pro's order, then go-pinyin's.
    const Syllable* Match(char32_t cp, const std::string& toneless) const {
        const auto it = charReadings.find(cp);
        if (it == charReadings.end()) return nullptr;
        if (const auto d = charDefault.find(cp); d != charDefault.end())
            for (const auto& s : it->second)
                if (s.toneless == toneless && s.toned == d->second) return &s;
        if (const auto o = charOrder.find(cp); o != charOrder.end())
            for (const auto& ordered : o->second)
                if (ordered.toneless == toneless && ordered.tone != 5)
                    for (const auto& s : it->second)
                        if (s.toned == ordered.toned) return &s;
        const Syllable* neutral = nullptr;
        for (const auto& s : it->second) {
            if (s.toneless != toneless) continue;
            if (s.tone != 5) return &s;
            if (!neutral) neutral = &s;
        }
        return neutral;
    }

    // The tone of its own of a character said lightly as `toneless` in a word (服 of 衣服: fu2):
    // none where the neutral tone is a reading of its own (子, 的, 头), else its full reading of
    // that syllable, the default first, then pinyin-pro's order, then go-pinyin's.
    const Syllable* OwnTone(char32_t cp, const std::string& toneless) const {
        const auto it = charReadings.find(cp);
        if (it == charReadings.end()) return nullptr;
        for (const auto& s : it->second)
            if (s.tone == 5) return nullptr;
        const Syllable* match = Match(cp, toneless);
        return match && match->tone != 5 ? match : nullptr;
    }

    std::vector<std::string> Defaults(const std::vector<char32_t>& cps) const {
        std::vector<std::string> r;
        for (char32_t cp : cps) r.push_back(charDefault.at(cp));
        return r;
    }

    // A toned reading for a word or part of one: ours, else pinyin-pro's; null for none.
    const std::vector<std::string>* TonedReading(const std::string& word) const {
        if (auto f = fixes.find(word); f != fixes.end()) return &f->second;
        if (auto t = wordToned.find(word); t != wordToned.end()) return &t->second;
        return nullptr;
    }

    // A word with no toned reading of its own is read as the fewest toned words that make it
    // up (政法干部 as 政法 + 干部, 爱好者 as 爱好 + 者); `covered` tells which characters those
    // words gave a reading.
    void Compose(const std::vector<char32_t>& cps, std::vector<std::string>& r, std::vector<bool>& covered) const {
        const std::size_t n = cps.size();
        std::vector<std::string> utf8;
        for (char32_t cp : cps) utf8.push_back(EncodeUtf8(cp));
        constexpr int kNone = 1 << 20;
        std::vector<int> pieces(n + 1, kNone);
        std::vector<std::size_t> from(n + 1, 0);
        std::vector<const std::vector<std::string>*> via(n + 1, nullptr);
        pieces[0] = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (pieces[i] == kNone) continue;
            if (pieces[i] + 1 < pieces[i + 1]) pieces[i + 1] = pieces[i] + 1, from[i + 1] = i, via[i + 1] = nullptr;
            std::string part = utf8[i];
            for (std::size_t j = i + 2; j <= n; ++j) {
                part += utf8[j - 1];
                if (i == 0 && j == n) break;  // the word itself has none
                const auto* t = TonedReading(part);
                if (t && t->size() == j - i && pieces[i] + 1 < pieces[j]) pieces[j] = pieces[i] + 1, from[j] = i, via[j] = t;
            }
        }
        for (std::size_t j = n; j > 0; j = from[j]) {
            if (!via[j]) continue;
            for (std::size_t k = from[j]; k < j; ++k) {
                r[k] = (*via[j])[k - from[j]];
                covered[k] = true;
            }
        }
    }

    // A word that writes a foreign name by sound reads its characters as such names do, where
    // no toned word part says how: one jieba tags a transliterated name (利撒 of 贝利撒留), or
    // one of three characters or more, all but one at most among those that write such names
    // (阿佛洛狄忒, 伯罗奔尼撒).
    void ReadAsForeignName(const std::string& word, const std::vector<char32_t>& cps, const std::vector<bool>& covered,
                           std::vector<std::string>& r) const {
        const auto tag = tags.find(word);
        const bool transliterated = tag != tags.end() && tag->second == "nrt";
        if (!transliterated && (cps.size() < 3 || std::count_if(cps.begin(), cps.end(), lexavo::sp::IsForeignNameCharacter) + 1 <
                                                      static_cast<std::ptrdiff_t>(cps.size())))
            return;
        for (std::size_t i = 0; i < cps.size(); ++i)
            if (const auto name = lexavo::sp::ReadingInForeignName(cps[i]); !covered[i] && !name.empty()) r[i] = name;
    }

    std::vector<std::string> WordReading(const std::string& word, const std::vector<char32_t>& cps, bool learnt = true) {
        if (learnt)
            if (auto l = learntWords.find(word); l != learntWords.end()) return l->second;
        if (const auto* t = TonedReading(word)) return *t;
        // A word only pinyin-pro's larger list tones is read as it says, rather than by libime's
        // toneless syllables or by its parts (挨饿 ai2 e4, 挣钱 zheng4 qian2). It is no toned
        // word of its own: it explains no sentence of the set, and makes no word where the
        // other lists have none.
        std::vector<bool> covered(cps.size(), false);
        if (const auto rarer = rarerToned.find(word); rarer != rarerToned.end()) {
            std::vector<std::string> r = rarer->second;
            ReadAsForeignName(word, cps, covered, r);
            return r;
        }
        std::vector<std::string> r = Defaults(cps);
        Compose(cps, r, covered);
        if (auto w = wordToneless.find(word); w != wordToneless.end()) {
            for (std::size_t i = 0; i < cps.size(); ++i) {
                if (covered[i]) continue;
                if (const Syllable* s = Match(cps[i], w->second[i])) r[i] = s->toned;
                else ++unresolved;
            }
        }
        ReadAsForeignName(word, cps, covered, r);
        // A pair reads a character by its neighbour inside a word as it does between words
        // (一只), where the word's syllables leave that reading open.
        for (std::size_t i = 0; i < cps.size(); ++i) {
            if (covered[i]) continue;
            std::string byPair;
            if (i > 0)
                if (auto p = pairs.find(EncodeUtf8(cps[i - 1]) + EncodeUtf8(cps[i])); p != pairs.end()) byPair = p->second.second;
            if (byPair.empty() && i + 1 < cps.size())
                if (auto p = pairs.find(EncodeUtf8(cps[i]) + EncodeUtf8(cps[i + 1])); p != pairs.end()) byPair = p->second.first;
            Syllable want, here;
            if (!byPair.empty() && ParseNumberedSyllable(byPair, want) && ParseNumberedSyllable(r[i], here) &&
                (want.toneless == here.toneless || !wordToneless.count(word)))
                r[i] = byPair;
        }
        // Particles keep their neutral tone inside words too (好吗, 来着), when the word reads
        // them as particles; a particle doubled into a word of its own is a sound, said with its
        // full tone (啦啦啦 la1).
        static const std::u32string kParticles = U"的了着吗呢吧啊呀啦嘛么们";
        if (cps.size() >= 2 && kParticles.find(cps[0]) != std::u32string::npos &&
            std::all_of(cps.begin(), cps.end(), [&](char32_t c) { return c == cps[0]; })) {
            const auto order = charOrder.find(cps[0]);
            Syllable said;
            if (order != charOrder.end() && ParseNumberedSyllable(r[0], said))
                for (const auto& full : order->second)
                    if (full.tone != 5 && full.toneless == said.toneless) {
                        for (std::size_t i = 0; i < cps.size(); ++i)
                            if (!covered[i]) r[i] = full.toned;
                        break;
                    }
            return r;
        }
        for (std::size_t i = 0; i < cps.size(); ++i) {
            if (covered[i] || kParticles.find(cps[i]) == std::u32string::npos) continue;
            const auto fix = fixes.find(EncodeUtf8(cps[i]));
            Syllable particle, here;
            if (fix != fixes.end() && ParseNumberedSyllable(fix->second.front(), particle) &&
                ParseNumberedSyllable(r[i], here) && particle.toneless == here.toneless)
                r[i] = particle.toned;
        }
        // 儿 ending a word is the r of the syllable before it (门口儿, 唱歌儿), unless the word
        // ends in one where it is a child, as the toned list reads them (婴儿, 试管婴儿, 女儿).
        if (cps.size() >= 2 && !covered.back() && cps.back() == U'儿' && !EndsWithChildEr(cps)) r.back() = "er5";
        // The suffixes 子 and 们 are said in the neutral tone (桌子, 我们); the exceptions
        // (孔子, 原子) are in the list of fixes.
        if (cps.size() >= 2 && !covered.back() && (cps.back() == U'子' || cps.back() == U'们')) {
            std::string& last = r.back();
            last.back() = '5';
        }
        return r;
    }

    // Words of the toned list ending in 儿 read as a full syllable: 女儿, 婴儿, 健儿.
    std::set<std::u32string> childEr;

    bool EndsWithChildEr(const std::vector<char32_t>& cps) const {
        const std::u32string word(cps.begin(), cps.end());
        for (std::size_t start = 0; start + 2 <= word.size(); ++start)
            if (childEr.count(word.substr(start))) return true;
        return false;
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
        // `ours`: a word of our own list is read whole wherever its characters stand together,
        // however rare the frequency list finds it (睡了一觉 as 一觉, not 一 + 觉).
        auto consider = [&](const std::string& word, std::optional<double> f, bool needed, bool ours = false) {
            if (!DecodeUtf8(word, cps) || cps.empty() || cps.size() > kMaxWordChars) return;
            for (char32_t cp : cps)
                if (!charReadings.count(cp)) return;
            const auto reading = WordReading(word, cps);
            const bool plain = reading == Defaults(cps);
            if (!needed && plain) return;
            double singles = 0;
            for (char32_t cp : cps) {
                const auto c = freq.find(EncodeUtf8(cp));
                singles += costOf(c == freq.end() ? 0.5 : c->second);
            }
            double cost = f ? costOf(*f) : std::min(costOf(1.0), singles - 1.0);
            if (ours && cps.size() > 1) cost = std::min(cost, singles - 1.0);
            words[word] = {std::clamp(cost, 0.0, 65535.0), plain ? std::string() : JoinReading(reading)};
        };
        for (const auto& [w, f] : freq) consider(w, f, true);
        for (const auto& [w, s] : wordToneless)
            if (!freq.count(w)) consider(w, std::nullopt, false);
        for (const auto& [w, s] : wordToned)
            if (!freq.count(w)) consider(w, std::nullopt, false);
        for (const auto& [w, s] : learntWords)
            if (!freq.count(w)) consider(w, std::nullopt, true);
        for (const auto& [w, s] : fixes) {
            const auto f = freq.find(w);
            consider(w, f == freq.end() ? std::nullopt : std::optional<double>(f->second), true, true);
        }
        // A traditional phrase is a word read as its simplified one, and as likely.
        for (const auto& [traditional, simplified] : variantPhrases) {
            if (!DecodeUtf8(simplified, cps)) continue;
            bool readable = true;
            for (char32_t cp : cps) readable = readable && charReadings.count(cp);
            if (!readable) continue;
            const auto f = freq.find(simplified);
            const double cost = f != freq.end() ? costOf(f->second) : costOf(1.0);
            words[traditional] = {std::clamp(cost, 0.0, 65535.0), JoinReading(WordReading(simplified, cps))};
        }

        std::string pool;
        std::vector<std::pair<char32_t, std::uint32_t>> chars;
        std::vector<char32_t> sortedChars;
        for (const auto& [cp, r] : charDefault) sortedChars.push_back(cp);
        std::sort(sortedChars.begin(), sortedChars.end());
        std::map<std::string, std::uint32_t> readingAt;  // one copy of each reading
        auto intern = [&](const std::string& reading) {
            auto [it, added] = readingAt.try_emplace(reading, static_cast<std::uint32_t>(pool.size()));
            if (added) {
                pool += reading;
                pool += '\0';
            }
            return it->second;
        };
        for (char32_t cp : sortedChars) {
            chars.emplace_back(cp, intern(charDefault[cp]));
        }
        std::vector<std::uint32_t> wordIndex;
        for (const auto& [w, v] : words) {
            wordIndex.push_back(static_cast<std::uint32_t>(pool.size()));
            pool += static_cast<char>(w.size());
            pool += w;
            const auto cost = static_cast<std::uint16_t>(std::lround(v.first));
            pool += static_cast<char>(cost & 0xFF);
            pool += static_cast<char>(cost >> 8);
            pool += static_cast<char>(TagOf(w));
            pool += v.second;
            pool += '\0';
        }

        std::vector<std::uint32_t> pairIndex;
        for (const auto& [pair, readings] : pairs) {
            pairIndex.push_back(static_cast<std::uint32_t>(pool.size()));
            pool += static_cast<char>(pair.size());
            pool += pair;
            pool += readings.first;
            pool += '\0';
            pool += readings.second;
            pool += '\0';
        }

        // The own tones of the light syllables the words hold, by character.
        std::map<std::string, std::set<std::string>> lightTones;
        for (const auto& [w, v] : words) {
            if (v.second.empty() || !DecodeUtf8(w, cps) || cps.size() < 2) continue;
            const auto syllables = Split(v.second, ' ');
            if (syllables.size() != cps.size()) continue;
            for (std::size_t i = 0; i < cps.size(); ++i) {
                Syllable said;
                if (!ParseNumberedSyllable(syllables[i], said) || said.tone != 5) continue;
                const auto variant = variants.find(cps[i]);
                const char32_t c = variant != variants.end() ? variant->second & ~kOnlyInTraditionalText : cps[i];
                if (const Syllable* own = OwnTone(c, said.toneless)) lightTones[EncodeUtf8(c)].insert(own->toned);
            }
        }
        // And the words the set writes otherwise than that, by their whole written reading.
        for (const auto& [w, written] : writtenWords)
            if (words.count(w)) lightTones[w].insert(JoinReading(written));
        std::vector<std::uint32_t> lightIndex;
        for (const auto& [ch, tones] : lightTones) {
            lightIndex.push_back(static_cast<std::uint32_t>(pool.size()));
            pool += static_cast<char>(ch.size());
            pool += ch;
            std::string list;
            for (const auto& t : tones) list += (list.empty() ? "" : " ") + t;
            pool += list;
            pool += '\0';
        }

        std::vector<std::uint32_t> modelIndex;
        for (const auto& [ch, text] : models) {
            modelIndex.push_back(static_cast<std::uint32_t>(pool.size()));
            pool += static_cast<char>(ch.size());
            pool += ch;
            pool += text;
            pool += '\0';
        }

        Header h{};
        std::copy(std::begin(kMagic), std::end(kMagic), h.magic);
        h.charCount = static_cast<std::uint32_t>(chars.size());
        h.wordCount = static_cast<std::uint32_t>(wordIndex.size());
        h.unknownCost = static_cast<std::uint16_t>(std::lround(std::log(total / 0.5) * kCostScale));
        h.charTable = sizeof(Header);
        h.wordIndex = h.charTable + h.charCount * sizeof(CharEntry);
        h.contextCount = static_cast<std::uint32_t>(pairIndex.size());
        h.contextIndex = h.wordIndex + h.wordCount * sizeof(std::uint32_t);
        h.variantCount = static_cast<std::uint32_t>(variants.size());
        h.variantTable = h.contextIndex + h.contextCount * sizeof(std::uint32_t);
        h.modelCount = static_cast<std::uint32_t>(modelIndex.size());
        h.modelIndex = h.variantTable + h.variantCount * sizeof(VariantEntry);
        h.lightCount = static_cast<std::uint32_t>(lightIndex.size());
        h.lightIndex = h.modelIndex + h.modelCount * sizeof(std::uint32_t);
        h.pool = h.lightIndex + h.lightCount * sizeof(std::uint32_t);
        h.poolSize = static_cast<std::uint32_t>(pool.size());
        // Written beside the old file and renamed over it: a program that has the old one
        // mapped keeps reading it whole, and a failed build leaves it as it was.
        const std::string temporary = path + ".new";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        for (const auto& [cp, at] : chars) {
            const CharEntry e{static_cast<std::uint32_t>(cp), at};
            out.write(reinterpret_cast<const char*>(&e), sizeof e);
        }
        out.write(reinterpret_cast<const char*>(wordIndex.data()), static_cast<std::streamsize>(wordIndex.size() * sizeof(std::uint32_t)));
        out.write(reinterpret_cast<const char*>(pairIndex.data()), static_cast<std::streamsize>(pairIndex.size() * sizeof(std::uint32_t)));
        for (const auto& [traditional, simplified] : variants) {
            const VariantEntry e{static_cast<std::uint32_t>(traditional), simplified};
            out.write(reinterpret_cast<const char*>(&e), sizeof e);
        }
        out.write(reinterpret_cast<const char*>(modelIndex.data()), static_cast<std::streamsize>(modelIndex.size() * sizeof(std::uint32_t)));
        out.write(reinterpret_cast<const char*>(lightIndex.data()), static_cast<std::streamsize>(lightIndex.size() * sizeof(std::uint32_t)));
        out.write(pool.data(), static_cast<std::streamsize>(pool.size()));
        out.close();
        if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
            std::remove(temporary.c_str());
            Fail("cannot write " + path);
        }
        std::cout << "mandarin dictionary: " << chars.size() << " characters, " << wordIndex.size() << " words, " << pairIndex.size() << " pairs, " << learntWords.size() << " words learnt, " << variants.size() << " traditional characters, " << models.size() << " context models, " << lightIndex.size() << " own tones of light syllables, "
                  << (h.pool + h.poolSize) / 1024 << " KiB; " << unresolved << " syllables fell back to the default\n";
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* need : {"--chars", "--char-order", "--pinlu", "--toned-words", "--rarer-toned-words", "--words", "--freq", "--fixes", "--context",
                             "--variants", "--more-variants", "--variant-phrases", "--out"})
        if (!args.count(need))
            Fail(std::string("usage: --chars FILE --char-order FILE --pinlu FILE --toned-words FILE --rarer-toned-words FILE --words FILE "
                             "--freq FILE --fixes FILE --context FILE --variants FILE --more-variants FILE --variant-phrases FILE "
                             "[--polyphones DIR [--hold-out K/N]] --out FILE (missing ") + need + ")");
    Builder b;
    b.ReadChars(args["--chars"]);
    b.ReadFixes(args["--fixes"]);
    b.ReadWords(args["--words"]);
    b.ReadCharOrder(args["--char-order"]);
    b.ReadPinlu(args["--pinlu"]);
    b.ChooseDefaults();
    b.ReadTonedWords(args["--toned-words"]);
    b.ReadRarerTonedWords(args["--rarer-toned-words"]);
    if (!args["--polyphones"].empty()) {
        int heldOut = 0, folds = 0;
        if (args.count("--hold-out") && std::sscanf(args["--hold-out"].c_str(), "%d/%d", &heldOut, &folds) != 2)
            Fail("--hold-out takes K/N");
        b.ReadPolyphones(args["--polyphones"], heldOut, folds);
        b.LearnDefaults();
    }
    b.ReadVariants(args["--variants"], true);  // after the defaults, which it compares
    b.ReadVariants(args["--more-variants"], false);
    b.ReadVariantPhrases(args["--variant-phrases"]);
    b.ReadContext(args["--context"]);
    if (!args["--polyphones"].empty()) b.LearnPairs();
    b.ReadFrequencies(args["--freq"]);
    if (!args["--polyphones"].empty()) {
        b.LearnWords();
        b.LearnContextModels();
        b.LearnWrittenWords();
    }
    b.Write(args["--out"]);
    return 0;
}
