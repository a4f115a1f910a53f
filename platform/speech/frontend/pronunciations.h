// The user's pronunciation list: words read the way the user says, over the dictionary.
//
// Files of lines "WORD<TAB>READING". READING is toned pinyin for the Mandarin voices
// ("曾国藩	zeng1 guo2 fan1") or replacement text for any voice ("GitHub	Git Hub",
// "km	公里"). A line starting with "#" is a comment; blank lines are skipped. The files are
// untrusted: each is bounded in size, each line in length, and a line that cannot be used is
// skipped with a problem naming its file and line.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/speech/core/com_types.h"
#include "platform/speech/core/status.h"
#include <vector>

#include "platform/speech/text/mapped_text.h"

namespace lexavo::sp {

class Pronunciations {
public:
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;
    static constexpr std::size_t kMaxLineBytes = 1024;
    static constexpr std::size_t kMaxWordCharacters = 64;
    // Why a list could not be read, in words that state this list's own limit.
    static std::string NotReadReason(HRESULT hr, MessageLanguage language = MessageLanguage::English);

    // Reads `files` in order; a later entry for a word replaces an earlier one. A file that
    // cannot be read, and each line that cannot be used, adds one line to `problems`
    // ("pronunciations.txt:3: no tab between the word and its reading").
    static Pronunciations Load(const std::vector<std::string>& files, std::vector<std::string>* problems);
    // The lines of one file, named `name` in problems.
    void Add(std::string_view content, const std::string& name, std::vector<std::string>* problems);

    bool Empty() const { return words_.empty(); }
    std::size_t Size() const { return words_.size(); }

    // `text` with each listed word replaced by its reading, the longest word first wherever
    // several start: toned pinyin only where `mandarin`, replacement text for any voice. Each
    // reading is mapped to its whole word, so a voice's events name the word as written. A
    // Latin word matches whole words only ("km" not in "kms"). Nothing when no word is found.
    std::optional<MappedText> Apply(std::string_view text, bool mandarin) const;

private:
    struct Reading {
        std::string text;
        bool pinyin;
    };
    std::unordered_map<std::string, Reading> words_;
    std::vector<std::size_t> lengths_;  // the words' lengths in bytes, each once, longest first
};

// The list the platform settings name (PlatformSettings::pronunciationFiles), loaded once for
// each list of files, and again when one of them has changed on disk. When `report`, the problems found are printed on standard error, one a
// line, the first time that list is loaded.
std::shared_ptr<const Pronunciations> CurrentPronunciations(bool report);
// The problems of the lists as they are now read ("pronunciations.txt:3: ..."), for a person.
std::vector<std::string> CurrentPronunciationProblems();

}  // namespace lexavo::sp
