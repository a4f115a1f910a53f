/*
 * Turns book documents into chapter text and supports writing the results as audio files. ReadBook
 * loads a document into a Book and reports failures as a localized message. SafeFileName and
 * ChapterFileName build numbered, filesystem-safe chapter names. TagAudioFile and SourceTagOf
 * write and read tags, including a custom source tag. Fingerprint and PronunciationListsText
 * produce inputs for a compact hash, and WritePlaylist writes an M3U list of the chapter files.
 */
#include "tts/books.h"

#include <cstdio>

#include "platform/speech/audio/files/audio_tags.h"
#include "platform/speech/audio/files/replacing_file.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/documents/document.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"

namespace lexavo::tts {

bool IsBookFileName(const std::string& path) { return sp::DocumentKindOf(path) != sp::DocumentKind::PlainText; }

// Both outputs are reset first, so on failure the caller gets an empty book and only the reason
// text.
sp::HRESULT ReadBook(const std::string& path, Book* book, std::string* why) {
    *book = {};
    why->clear();
    sp::Document document;
    std::string detail;
    const sp::HRESULT hr = sp::ReadDocumentFile(path, &document, &detail);
    if (sp::FAILED(hr)) {
        const bool chinese = sp::UserMessageLanguage() == sp::MessageLanguage::Chinese;
        *why = sp::StatusMessage(hr, sp::UserMessageLanguage());
        // The detail is wrapped in full-width parentheses for Chinese messages and ASCII ones
        // otherwise.
        if (!detail.empty()) *why += (chinese ? "（" : " (") + sp::WithoutControls(detail) + (chinese ? "）" : ")");
        return hr;
    }
    book->title = document.title;
    book->author = document.author;
    // Chapter strings are moved out of the local document, which is discarded afterwards.
    for (auto& chapter : document.chapters) book->chapters.push_back({std::move(chapter.title), std::move(chapter.text)});
    return sp::S_OK;
}

std::string SafeFileName(const std::string& name, std::size_t maxBytes) {
    std::string safe;
    bool space = false;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = 0;
        const char32_t c = sp::Utf8CodePointAt(name, i, &length);
        // The length is clamped to 1 so the loop always advances, even if the decoder reports zero
        // bytes.
        length = std::max<std::size_t>(length, 1);
        const bool unsafe = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFD ||
                            std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos;
        // Unsafe characters and blanks collapse into at most one space, and only between kept
        // text. For example, "  a/b" becomes "a b".
        if (unsafe || c == ' ' || c == 0x3000 || c == '\t') {
            space = !safe.empty();
        } else {
            if (space) safe += ' ';
            space = false;
            // Truncation stops before a whole code point, so a UTF-8 sequence is never split. A
            // space added just before the break is trimmed below.
            if (safe.size() + length > maxBytes) break;
            safe.append(name, i, length);
        }
        i += length;
    }
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
    while (!safe.empty() && (safe.front() == '.' || safe.front() == ' ')) safe.erase(0, 1);
    // Names Windows keeps for devices (CON, NUL, COM1 …), whatever follows a dot.
    const std::string device = sp::AsciiLower(safe.substr(0, safe.find('.')));
    for (const char* reserved : {"con", "prn", "aux", "nul"})
        if (device == reserved) return safe + "_";
    // Only COM1–COM9 and LPT1–LPT9 match. For example, "COM1.txt" becomes "COM1.txt_" while
    // "COM10" is kept.
    if (device.size() == 4 && (device.rfind("com", 0) == 0 || device.rfind("lpt", 0) == 0) && device[3] >= '1' && device[3] <= '9') return safe + "_";
    return safe;
}

std::string ChapterFileName(std::size_t number, std::size_t count, const std::string& title, const std::string& extension) {
    std::string digits = std::to_string(number);
    // Numbers are padded to the digit count of the total, with at least two digits. With count
    // 120, chapter 3 gives "003"; with count 5 it gives "03". An empty safe title yields just
    // "03.mp3".
    const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    const std::string safe = SafeFileName(title);
    return digits + (safe.empty() ? "" : " " + safe) + "." + extension;
}

sp::HRESULT TagAudioFile(const std::string& path, const AudioFileTags& tags) {
    sp::AudioTags written{tags.title, tags.album, tags.artist, tags.track, tags.tracks, {}, {}};
    if (!tags.source.empty()) written.custom["LEXAVO_SOURCE"] = tags.source;
    for (const auto& chapter : tags.chapters) written.chapters.push_back({chapter.start, chapter.end, chapter.title});
    return sp::WriteAudioTags(path, written);
}

std::string SourceTagOf(const std::string& path) { return sp::ReadCustomAudioTag(path, "LEXAVO_SOURCE"); }

double AudioFileSeconds(const std::string& path) { return sp::AudioFileSeconds(path); }

std::string Fingerprint(const std::vector<std::string_view>& parts) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    for (const std::string_view part : parts) {
        // Each part's size is mixed in as eight low-byte-first bytes before its contents. This
        // keeps {"ab","c"} and {"a","bc"} from hashing alike.
        for (int shift = 0; shift < 64; shift += 8) mix(static_cast<unsigned char>(static_cast<std::uint64_t>(part.size()) >> shift));
        for (const char c : part) mix(static_cast<unsigned char>(c));
    }
    char hex[17];
    // The result is always 16 lowercase hex digits.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string PronunciationListsText() {
    std::string all;
    for (const std::string& list : sp::CurrentPlatformSettings().pronunciationFiles) {
        std::string text;
        if (sp::SUCCEEDED(sp::ReadTextFile(list, &text))) all += text;
        // A NUL follows every list, even an unreadable one, so text moved from one list to the
        // next changes the result.
        all += '\0';
    }
    return all;
}

sp::HRESULT WritePlaylist(const std::string& path, const std::string& title, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text = "#EXTM3U\n#EXTENC:UTF-8\n";
    if (!title.empty()) text += "#PLAYLIST:" + sp::WithoutControls(title) + "\n";
    // Titles pass through WithoutControls so a newline cannot split an EXTINF/file line pair. File
    // names are written as given.
    for (const auto& [file, entryTitle] : entries) text += "#EXTINF:-1," + sp::WithoutControls(entryTitle) + "\n" + file + "\n";
    // Put in place whole, as every file is: a reader never sees half a list, and shards that
    // write it at once each write a temporary file of their own.
    sp::ReplacingFile file;
    sp::HRESULT hr = file.Open(path, true);
    if (sp::SUCCEEDED(hr)) hr = file.Append(text.data(), text.size());
    // Commit runs only after Open and Append both succeed; otherwise the first failure is
    // returned.
    return sp::SUCCEEDED(hr) ? file.Commit() : hr;
}

}  // namespace lexavo::tts
