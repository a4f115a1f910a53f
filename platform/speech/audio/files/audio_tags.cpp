/*
 * Writes tags into a finished audio file with TagLib and reads back a custom field or the audio's
 * length. WriteAudioTags goes through TagLib's property map for every format and fits the track
 * number and chapter marks to the file's kind, then saves. For MP3 alone it then adds chapter
 * frames to the ID3v2 tag and saves again.
 */
#include "platform/speech/audio/files/audio_tags.h"

#include <taglib/chapterframe.h>
#include <taglib/flacfile.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace lexavo::sp {
namespace {

TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

// Xiph comments (Ogg, FLAC) count the tracks in a field of their own; ID3v2 writes "3/12".
// Told by the file's kind, found from its content: a temporary file's name ends otherwise.
bool XiphComments(TagLib::File* file) {
    return dynamic_cast<TagLib::Ogg::File*>(file) != nullptr || dynamic_cast<TagLib::FLAC::File*>(file) != nullptr;
}

}  // namespace

HRESULT WriteAudioTags(const std::string& path, const AudioTags& tags) {
    // A wave file at the most its header can count has no room for a tag's chunk: its sizes
    // would wrap. It stays untagged.
    if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > 0xFFF00000u) {
        char riff[4] = {};
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            const bool read = std::fread(riff, 1, 4, f) == 4;
            std::fclose(f);
            if (read && std::memcmp(riff, "RIFF", 4) == 0) return ToHresult(Status::WaveTooLong);
        }
    }
    // Only tags are read here, not audio properties; a file that cannot be opened or recognised is
    // reported as EncoderFailed.
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull() || !file.file()->isValid()) return ToHresult(Status::EncoderFailed);
    TagLib::PropertyMap properties = file.file()->properties();
    // An empty text leaves the file's own value, since replace runs only for the fields that are
    // set.
    if (!tags.title.empty()) properties.replace("TITLE", Utf8(tags.title));
    if (!tags.album.empty()) properties.replace("ALBUM", Utf8(tags.album));
    if (!tags.artist.empty()) properties.replace("ARTIST", Utf8(tags.artist));
    if (tags.track > 0) {
        if (XiphComments(file.file())) {
            properties.replace("TRACKNUMBER", TagLib::String::number(tags.track));
            if (tags.tracks > 0) properties.replace("TRACKTOTAL", TagLib::String::number(tags.tracks));
        } else {
            // Track 3 of 12 gives "3/12"; with no total it gives just "3".
            properties.replace("TRACKNUMBER", Utf8(std::to_string(tags.track) + (tags.tracks > 0 ? "/" + std::to_string(tags.tracks) : "")));
        }
    }
    // Custom fields go in after the standard ones, so a custom key named like one of them
    // ("TITLE") wins.
    for (const auto& [key, value] : tags.custom) properties.replace(Utf8(key), Utf8(value));
    if (XiphComments(file.file()))
        for (std::size_t i = 0; i < tags.chapters.size(); ++i) {
            char key[32], time[32];
            std::snprintf(key, sizeof key, "CHAPTER%03zu", i + 1);
            // Start times are rounded to milliseconds: 3725.5 s gives 3725500 ms and the text
            // "01:02:05.500", stored as CHAPTER001 with the chapter's title in CHAPTER001NAME.
            const auto ms = static_cast<long long>(tags.chapters[i].start * 1000 + 0.5);
            std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
            properties.replace(key, TagLib::String(time));
            properties.replace(std::string(key) + "NAME", Utf8(tags.chapters[i].title));
        }
    file.file()->setProperties(properties);
    if (!file.save()) return ToHresult(Status::EncoderFailed);
    // Only MP3 gets chapter frames: a WAV file's chapters are dropped, and Xiph files already hold
    // them as comments.
    if (tags.chapters.empty() || !dynamic_cast<TagLib::MPEG::File*>(file.file())) return S_OK;
    // MP3: a CHAP frame a chapter, each holding its title, under one ordered table of contents.
    TagLib::MPEG::File* mp3 = static_cast<TagLib::MPEG::File*>(file.file());
    TagLib::ID3v2::Tag* id3 = mp3->ID3v2Tag(true);
    TagLib::ByteVectorList children;
    for (std::size_t i = 0; i < tags.chapters.size(); ++i) {
        // Each chapter's element id ("chp1", "chp2" and so on) is also listed, in order, as a
        // child of the table of contents.
        const TagLib::ByteVector id(("chp" + std::to_string(i + 1)).c_str());
        auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
        title->setText(Utf8(tags.chapters[i].title));
        const auto start = static_cast<unsigned>(tags.chapters[i].start * 1000 + 0.5), end = static_cast<unsigned>(tags.chapters[i].end * 1000 + 0.5);
        TagLib::ID3v2::FrameList embedded;  // owned by the chapter frame, which the tag owns
        embedded.append(title);
        id3->addFrame(new TagLib::ID3v2::ChapterFrame(id, start, end, 0xFFFFFFFFu, 0xFFFFFFFFu, embedded));
        children.append(id);
    }
    auto* toc = new TagLib::ID3v2::TableOfContentsFrame("toc", children);
    toc->setIsTopLevel(true);
    toc->setIsOrdered(true);
    id3->addFrame(toc);
    // This second save writes the chapter frames; when it fails, what the first save wrote is
    // already in the file.
    return mp3->save() ? S_OK : ToHresult(Status::EncoderFailed);
}

std::string ReadCustomAudioTag(const std::string& path, const std::string& key) {
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull() || !file.file()->isValid()) return {};
    const TagLib::PropertyMap properties = file.file()->properties();
    const auto found = properties.find(Utf8(key));
    if (found == properties.end() || found->second.isEmpty()) return {};
    // Only the first value of the field is returned, as UTF-8.
    return found->second.front().to8Bit(true);
}

double AudioFileSeconds(const std::string& path) {
    // Unlike the tag functions, this asks TagLib for accurate audio properties; the length comes
    // in whole milliseconds.
    TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Accurate);
    if (file.isNull() || !file.audioProperties()) return 0;
    return file.audioProperties()->lengthInMilliseconds() / 1000.0;
}

}  // namespace lexavo::sp
