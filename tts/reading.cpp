#include "tts/reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/speech/core/settings.h"
#include "platform/speech/documents/document.h"

#include "platform/speech/frontend/front_end.h"
#include "platform/speech/frontend/mandarin_dictionary.h"
#include "platform/speech/frontend/mandarin_reading.h"
#include "platform/speech/frontend/pronunciations.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"
#include "tts/speaker.h"
#include "tts/text_to_speech.h"

namespace lexavo::tts {

sp::HRESULT ReadDocument(const std::string& path, std::string* text) {
    text->clear();
    sp::Document document;
    std::string detail;
    const sp::HRESULT hr = sp::ReadDocumentFile(path, &document, &detail);
    if (sp::SUCCEEDED(hr)) *text = sp::DocumentText(document);
    return hr;
}

std::optional<std::string> PronunciationFault(const std::string& word, const std::string& reading) {
    if (word.find_first_of("\t\r\n") != std::string::npos || reading.find_first_of("\t\r\n") != std::string::npos)
        return std::string("a tab or a line break");
    sp::Pronunciations check;
    std::vector<std::string> problems;
    check.Add(word + "\t" + reading, "", &problems);
    if (problems.empty()) return std::nullopt;
    // ":1: no reading after the tab; the line is skipped": the fault alone.
    std::string fault = problems.front();
    if (fault.rfind(":1: ", 0) == 0) fault.erase(0, 4);
    if (const auto end = fault.rfind("; the line is skipped"); end != std::string::npos) fault.resize(end);
    return fault;
}

sp::HRESULT AddPronunciation(const std::string& folder, const std::string& word, const std::string& reading) {
    if (PronunciationFault(word, reading)) return sp::E_INVALIDARG;
    const std::string list = folder + "/pronunciations.txt";
    // Appended, never rewritten: the lines already there stay as they are. A link is not
    // followed: the list is the program's own file.
    const int fd = ::open(list.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);  // read: how it ends
    if (fd < 0) return sp::HresultFromErrno(errno);
    struct stat st {};
    std::string line = word + "\t" + reading + "\n";
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line = "\n" + line;
    }
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const int writeErrno = errno;
    ::close(fd);
    if (!written) return sp::HresultFromErrno(writeErrno ? writeErrno : EIO);
    // A list that was not there at start is read from now on.
    sp::PlatformSettings settings = sp::CurrentPlatformSettings();
    if (std::find(settings.pronunciationFiles.begin(), settings.pronunciationFiles.end(), list) == settings.pronunciationFiles.end()) {
        settings.pronunciationFiles.insert(settings.pronunciationFiles.begin(), list);
        sp::SetPlatformSettings(settings);
    }
    return sp::S_OK;
}

bool PreviewPronunciation(Speaker& speaker, const std::string& word, const std::string& reading) {
    if (PronunciationFault(word, reading)) return false;
    // The line in a list of its own, read after the others for this one speaking: the speaker
    // takes the lists as it queues the text, so they are put back at once.
    char path[] = "/tmp/lexavo-preview-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return false;
    const std::string line = word + "\t" + reading + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    const sp::PlatformSettings before = sp::CurrentPlatformSettings();
    bool spoken = false;
    if (written) {
        sp::PlatformSettings with = before;
        with.pronunciationFiles.push_back(path);
        sp::SetPlatformSettings(with);
        try {
            spoken = speaker.SpeakAsync(word.c_str(), TextKind::Plain);
        } catch (const SpeechError&) {
        }
        sp::SetPlatformSettings(before);
    }
    ::unlink(path);
    return spoken;
}

std::vector<std::string> PronunciationProblems() { return sp::CurrentPronunciationProblems(); }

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

std::vector<MandarinReader::Syllable> MandarinReader::Syllables(std::string_view utf8, bool lightAsSaid) const {
    std::vector<Syllable> syllables;
    for (auto& s : sp::ReadMandarinSyllables(utf8, *dictionary_, sp::ThirdTones::AsWritten,
                                                   lightAsSaid ? sp::LightSyllables::AsSaid : sp::LightSyllables::WithOwnTone))
        syllables.push_back({s.from.begin, s.from.end - s.from.begin, std::move(s.reading)});
    return syllables;
}

std::string MandarinReader::Line(std::string_view utf8) const {
    return sp::JoinRuns(sp::ReadMandarin(utf8, dictionary_.get(), sp::ThirdTones::AsWritten));
}

}  // namespace lexavo::tts
