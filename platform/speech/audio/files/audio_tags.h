// Tags in finished audio files (TagLib): ID3v2 in MP3 and WAV, Vorbis comments in Ogg Vorbis,
// Ogg Opus and FLAC.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/speech/core/status.h"

namespace lexavo::sp {

struct AudioTags {
    std::string title, album, artist;
    int track = 0, tracks = 0;  // 0: not tagged
    // Fields of our own ("LEXAVO_SOURCE"): a TXXX frame in ID3v2, a comment field in Xiph.
    std::map<std::string, std::string> custom;
    // Chapter marks: ID3v2 CHAP frames under a CTOC in MP3, CHAPTERnnn and CHAPTERnnnNAME
    // comments in Ogg and FLAC; WAV has none.
    struct Chapter {
        double start = 0, end = 0;  // seconds
        std::string title;
    };
    std::vector<Chapter> chapters;
};

// Writes the tags into the file at `path`, of the format its content shows, in place.
HRESULT WriteAudioTags(const std::string& path, const AudioTags& tags);
// A field of our own, or "" when the file has none or cannot be read.
std::string ReadCustomAudioTag(const std::string& path, const std::string& key);
// The audio's length in seconds, by its header; 0 when unknown.
double AudioFileSeconds(const std::string& path);

}  // namespace lexavo::sp
