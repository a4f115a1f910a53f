#include "platform/speech/audio/files/audio_tags.h"

#include <taglib/flacfile.h>
#include <taglib/fileref.h>
#include <taglib/oggfile.h>
#include <taglib/tpropertymap.h>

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
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull() || !file.file()->isValid()) return ToHresult(Status::EncoderFailed);
    TagLib::PropertyMap properties = file.file()->properties();
    if (!tags.title.empty()) properties.replace("TITLE", Utf8(tags.title));
    if (!tags.album.empty()) properties.replace("ALBUM", Utf8(tags.album));
    if (!tags.artist.empty()) properties.replace("ARTIST", Utf8(tags.artist));
    if (tags.track > 0) {
        if (XiphComments(file.file())) {
            properties.replace("TRACKNUMBER", TagLib::String::number(tags.track));
            if (tags.tracks > 0) properties.replace("TRACKTOTAL", TagLib::String::number(tags.tracks));
        } else {
            properties.replace("TRACKNUMBER", Utf8(std::to_string(tags.track) + (tags.tracks > 0 ? "/" + std::to_string(tags.tracks) : "")));
        }
    }
    for (const auto& [key, value] : tags.custom) properties.replace(Utf8(key), Utf8(value));
    file.file()->setProperties(properties);
    return file.save() ? S_OK : ToHresult(Status::EncoderFailed);
}

std::string ReadCustomAudioTag(const std::string& path, const std::string& key) {
    TagLib::FileRef file(path.c_str(), false);
    if (file.isNull() || !file.file()->isValid()) return {};
    const TagLib::PropertyMap properties = file.file()->properties();
    const auto found = properties.find(Utf8(key));
    if (found == properties.end() || found->second.isEmpty()) return {};
    return found->second.front().to8Bit(true);
}

double AudioFileSeconds(const std::string& path) {
    TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Accurate);
    if (file.isNull() || !file.audioProperties()) return 0;
    return file.audioProperties()->lengthInMilliseconds() / 1000.0;
}

}  // namespace lexavo::sp
