#include "platform/speech/audio/files/sndfile_encoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lexavo::sp {
namespace {

// The outcome of a write the encoder could not complete: the system's reason when it gave one
// (a full disk), else the encoder's.
HRESULT WriteFailure(int err) { return err ? HresultFromErrno(err) : ToHresult(Status::EncoderFailed); }

}  // namespace

sf_count_t SndfileEncoder::Length(void* self) {
    struct stat st {};
    return ::fstat(static_cast<SndfileEncoder*>(self)->out_->Fd(), &st) == 0 ? st.st_size : -1;
}
sf_count_t SndfileEncoder::Seek(sf_count_t offset, int whence, void* self) {
    return ::lseek(static_cast<SndfileEncoder*>(self)->out_->Fd(), offset, whence);
}
sf_count_t SndfileEncoder::Read(void* data, sf_count_t count, void* self) {
    const ssize_t n = ::read(static_cast<SndfileEncoder*>(self)->out_->Fd(), data, static_cast<std::size_t>(count));
    return n < 0 ? 0 : n;
}
sf_count_t SndfileEncoder::Write(const void* data, sf_count_t count, void* self) {
    auto* e = static_cast<SndfileEncoder*>(self);
    const HRESULT hr = e->out_->Append(data, static_cast<std::size_t>(count));
    if (SUCCEEDED(hr)) return count;
    if (SUCCEEDED(e->writeFailure_)) e->writeFailure_ = hr;
    return 0;
}
sf_count_t SndfileEncoder::Tell(void* self) { return ::lseek(static_cast<SndfileEncoder*>(self)->out_->Fd(), 0, SEEK_CUR); }

SndfileEncoder::~SndfileEncoder() {
    if (file_) sf_close(file_);
}

HRESULT SndfileEncoder::Start(ReplacingFile& file, const AudioFormat& format) {
    out_ = &file;
    SF_INFO info{};
    info.samplerate = static_cast<int>(format.sampleRate);
    info.channels = 1;
    info.format = format_;
    static SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (!file_) return ToHresult(Status::EncoderFailed);
    if (quality_ >= 0) {
        // libsndfile's compression level runs the other way: 0 keeps the most. For FLAC, which
        // loses nothing, a higher quality only means less effort spent compressing.
        double level = 1.0 - std::clamp(quality_, 0.0, 1.0);
        sf_command(file_, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    return S_OK;
}

HRESULT SndfileEncoder::Encode(const std::int16_t* samples, std::size_t count) {
    errno = 0;
    if (sf_write_short(file_, samples, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
        return FAILED(writeFailure_) ? writeFailure_ : WriteFailure(errno);
    return writeFailure_;
}

HRESULT SndfileEncoder::End() {
    errno = 0;
    const int closed = sf_close(file_);  // writes what the encoder still holds
    const int closeErrno = errno;
    file_ = nullptr;
    if (FAILED(writeFailure_)) return writeFailure_;
    return closed != 0 ? WriteFailure(closeErrno) : S_OK;
}

}  // namespace lexavo::sp
