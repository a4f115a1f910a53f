// Books and documents into audiobooks: reading a document as chapters, naming each chapter's
// file, tagging it, the playlist, and the fingerprint that tells a finished chapter from one
// whose text or settings changed since.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/speech/core/status.h"

namespace lexavo::tts {

struct BookChapter {
    std::string title;  // empty for text before the first chapter
    std::string text;   // read aloud, the title's line first
};

struct Book {
    std::string title, author;  // empty where the file does not say
    std::vector<BookChapter> chapters;
};

// Whether the name ends in the extension of a document read as chapters: .epub, .docx, .odt,
// .html, .htm, .xhtml, .md, .markdown or .pdf, in any case. Other files are text files.
bool IsBookFileName(const std::string& path);
// Reads the document at `path` (a text file in UTF-8, UTF-16, GB18030/GBK or Big5, or a
// document of the kinds above) as chapters: a text file is cut where two or more lines head
// chapters ("第一章 …", "第12回", "卷一", "Chapter 3"). On failure, why not in the
// user's message language in *why: the status's sentence, and where in the file when known.
sp::HRESULT ReadBook(const std::string& path, Book* book, std::string* why);

// A name safe on every file system: without / \ : * ? " < > | and control characters,
// without a dot or space at either end, not one of the names Windows keeps for devices (CON,
// NUL, COM1 … take a "_"), and at most `maxBytes` bytes of whole characters.
std::string SafeFileName(const std::string& name, std::size_t maxBytes = 120);
// "03 第三章 风起.mp3": the chapter's number, as wide as the count's (two digits at least), and
// its title made safe; the number alone without a title.
std::string ChapterFileName(std::size_t number, std::size_t count, const std::string& title, const std::string& extension);

// A finished file's tags. `source` is our own field: the fingerprint of what made the file.
struct AudioFileTags {
    std::string title, album, artist;
    int track = 0, tracks = 0;
    std::string source;
    // Chapter marks, where the format has them (MP3, Ogg Vorbis, Opus, FLAC).
    struct Chapter {
        double start = 0, end = 0;  // seconds
        std::string title;
    };
    std::vector<Chapter> chapters;
};
sp::HRESULT TagAudioFile(const std::string& path, const AudioFileTags& tags);
// The fingerprint a file was tagged with, "" when none.
std::string SourceTagOf(const std::string& path);
// The audio's length by its header, in seconds; 0 when unknown.
double AudioFileSeconds(const std::string& path);

// 16 hexadecimal digits from everything that makes a file what it is (FNV-1a, 64 bits, each
// part's length included so that parts cannot run into each other). The same on every machine.
std::string Fingerprint(const std::vector<std::string_view>& parts);
// The text of every pronunciation list in effect, in order: a setting of every reading.
std::string PronunciationListsText();

// Writes an M3U playlist (UTF-8) of `entries` (a file name beside the playlist, its title) in
// place of any older one, whole or not at all.
sp::HRESULT WritePlaylist(const std::string& path, const std::string& title, const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace lexavo::tts
