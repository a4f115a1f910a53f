// FLAC and Ogg Vorbis, through libsndfile.
#pragma once

#include <sndfile.h>

#include "platform/speech/audio/files/encoded_file_writer.h"

namespace lexavo::sp {

class SndfileEncoder final : public FileEncoder {
public:
    // `format` is libsndfile's major and minor format (SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // `quality` from 0 to 1, or negative for libsndfile's own.
    SndfileEncoder(int format, double quality) : format_(format), quality_(quality) {}
    ~SndfileEncoder() override;

    HRESULT Start(ReplacingFile& file, const AudioFormat& format) override;
    HRESULT Encode(const std::int16_t* samples, std::size_t count) override;
    HRESULT End() override;
    bool TakesEmptyAudio() const override { return (format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG; }
    bool WritesOgg() const override { return (format_ & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG; }

private:
    // libsndfile writes through these calls, not through a descriptor of its own, so that no
    // failed write can go unseen.
    static sf_count_t Length(void* self);
    static sf_count_t Seek(sf_count_t offset, int whence, void* self);
    static sf_count_t Read(void* data, sf_count_t count, void* self);
    static sf_count_t Write(const void* data, sf_count_t count, void* self);
    static sf_count_t Tell(void* self);

    int format_;
    double quality_;
    ReplacingFile* out_ = nullptr;
    SNDFILE* file_ = nullptr;
    HRESULT writeFailure_ = S_OK;  // the first failed write's
};

}  // namespace lexavo::sp
