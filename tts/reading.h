// The reading of a text, as Lexavo's tools print and measure it: what the Mandarin voices read,
// and readings with a dictionary of one's own choosing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/core/status.h"

namespace lexavo::sp {
class MandarinDictionary;
}

namespace lexavo::tts {

class Speaker;

// The text of a document to read aloud, read once, chapter after chapter: a text file in
// UTF-8, UTF-16, GB18030/GBK or Big5 (a binary file: Status::TextHoldsNul; an encoding that
// cannot be told: Status::UnknownTextEncoding), or an EPUB, DOCX, ODT, HTML, Markdown or PDF
// document by its extension. A file not regular, too large or damaged is refused, with its status.
sp::HRESULT ReadDocument(const std::string& path, std::string* text);

// The user's pronunciation lists, as the window's 纠正读音 adds to them.
// Why `word` read as `reading` cannot be a line of a list (no reading, a syllable without its
// tone ...), or nothing when it can. Pinyin may have tone marks or digits, in any case.
std::optional<std::string> PronunciationFault(const std::string& word, const std::string& reading);
// Appends the line to the program's own list, pronunciations.txt in its folder `folder` (made
// when missing), which every reading and file takes from the next one on.
sp::HRESULT AddPronunciation(const std::string& folder, const std::string& word, const std::string& reading);
// Speaks `word` aloud with `speaker` as it will be read once the line is in a list: to check a
// reading before it is kept. False when the line cannot be a list's, or speaking failed.
bool PreviewPronunciation(Speaker& speaker, const std::string& word, const std::string& reading);
// The problems of the lists as they are read now, one a line ("pronunciations.txt:3: ...").
std::vector<std::string> PronunciationProblems();

// What the Mandarin voices read for `text`, the user's pronunciation lists applied: its
// syllables with their tones as said, punctuation and Latin words, as one line. The same
// preparation as a voice's, so what is printed is what is spoken.
std::string MandarinReading(const std::string& text);

// Readings with the dictionary in a file of one's own choosing (one a build made without some
// of its evidence, say), for measuring the front end. Tones are as written, before the changes
// between syllables, as annotated texts write them.
class MandarinReader {
public:
    // Null when the file cannot be used; `why` then says why.
    static std::unique_ptr<MandarinReader> Open(const std::string& dictionaryPath, std::string* why);
    ~MandarinReader();

    struct Syllable {
        std::size_t position = 0, length = 0;  // the bytes of the text it stands for
        std::string reading;                   // "hang2"
    };
    // One syllable a Chinese character, in order; a word's light syllable with its character's
    // own tone (衣服's 服 as fu2), as annotations of one character's reading write it, or with
    // `lightAsSaid` in the neutral tone.
    std::vector<Syllable> Syllables(std::string_view utf8, bool lightAsSaid = false) const;
    // The whole reading as one line, light syllables as said (yi1 fu5), as a listener hears them.
    std::string Line(std::string_view utf8) const;

private:
    explicit MandarinReader(std::unique_ptr<sp::MandarinDictionary> dictionary);
    std::unique_ptr<sp::MandarinDictionary> dictionary_;
};

}  // namespace lexavo::tts
