#include "tts/reading.h"

#include "platform/speech/frontend/front_end.h"
#include "platform/speech/frontend/mandarin_dictionary.h"
#include "platform/speech/frontend/mandarin_reading.h"
#include "platform/speech/frontend/pronunciations.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"

namespace lexavo::tts {

sp::HRESULT ReadDocument(const std::string& path, std::string* text) { return sp::ReadPlainTextFile(path, text); }

std::string MandarinReading(const std::string& text) {
    // Decoded as a voice decodes what it is given: each ill-formed byte sequence is one U+FFFD.
    const std::string decoded = sp::WellFormedUtf8(text);
    const auto pronunciations = sp::CurrentPronunciations(true);
    return sp::EngineReading(sp::FrontEndNamed("mandarin"), decoded, pronunciations.get());
}

std::unique_ptr<MandarinReader> MandarinReader::Open(const std::string& dictionaryPath, std::string* why) {
    auto dictionary = sp::MandarinDictionary::Open(dictionaryPath, why);
    if (!dictionary) return nullptr;
    return std::unique_ptr<MandarinReader>(new MandarinReader(std::move(dictionary)));
}

MandarinReader::MandarinReader(std::unique_ptr<sp::MandarinDictionary> dictionary) : dictionary_(std::move(dictionary)) {}

MandarinReader::~MandarinReader() = default;

std::vector<MandarinReader::Syllable> MandarinReader::Syllables(std::string_view utf8) const {
    std::vector<Syllable> syllables;
    for (auto& s : sp::ReadMandarinSyllables(utf8, *dictionary_, sp::ThirdTones::AsWritten))
        syllables.push_back({s.from.begin, s.from.end - s.from.begin, std::move(s.reading)});
    return syllables;
}

std::string MandarinReader::Line(std::string_view utf8) const {
    return sp::JoinRuns(sp::ReadMandarin(utf8, dictionary_.get(), sp::ThirdTones::AsWritten));
}

}  // namespace lexavo::tts
