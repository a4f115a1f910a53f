#include "platform/speech/audio/files/sound_file_writer.h"

#include <sndfile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/speech/audio/files/encoder_thread.h"
#include "platform/speech/text/text_codec.h"

namespace lexavo::sp {
namespace {


// The outcome of a write the encoder could not complete: the system's reason when it gave one
// (a full disk), else the encoder's.
HRESULT WriteFailure(int err) { return err ? HresultFromErrno(err) : ToHresult(Status::EncoderFailed); }

int SndfileFormat(AudioFileFormat f) {
    switch (f) {
    case AudioFileFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFileFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFileFormat::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case AudioFileFormat::Wave:
    case AudioFileFormat::OggOpus: break;  // writers of their own
    }
    return 0;
}

}  // namespace

// The encoder writes through these calls, not through a descriptor of its own, so that no
// failed write can go unseen: some encoders (MP3) do not check what their writes return.
struct SoundFileWriter::Encoder {
    ReplacingFile* out = nullptr;
    int fd = -1;
    HRESULT writeFailure = S_OK;  // the first failed write's
    SNDFILE* file = nullptr;
    std::size_t samples = 0;     // handed in so far
    std::uint32_t inputRate = 0;

    static sf_count_t Length(void* self) {
        struct stat st {};
        return ::fstat(static_cast<Encoder*>(self)->fd, &st) == 0 ? st.st_size : -1;
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        return ::lseek(static_cast<Encoder*>(self)->fd, offset, whence);
    }
    static sf_count_t Read(void* data, sf_count_t count, void* self) {
        const ssize_t n = ::read(static_cast<Encoder*>(self)->fd, data, static_cast<std::size_t>(count));
        return n < 0 ? 0 : n;
    }
    static sf_count_t Write(const void* data, sf_count_t count, void* self) {
        auto* e = static_cast<Encoder*>(self);
        const HRESULT hr = e->out->Append(data, static_cast<std::size_t>(count));
        if (SUCCEEDED(hr)) return count;
        if (SUCCEEDED(e->writeFailure)) e->writeFailure = hr;
        return 0;
    }
    static sf_count_t Tell(void* self) { return ::lseek(static_cast<Encoder*>(self)->fd, 0, SEEK_CUR); }
};

SoundFileWriter::SoundFileWriter(AudioFileFormat format, double quality) : format_(format), quality_(quality) {}

SoundFileWriter::~SoundFileWriter() { Close(); }

void SoundFileWriter::Close() {
    encoding_.reset();
    if (!encoder_) return;
    if (encoder_->file) sf_close(encoder_->file);
    encoder_.reset();
}

HRESULT SoundFileWriter::Encode(const std::int16_t* samples, std::size_t count) {
    errno = 0;
    if (sf_write_short(encoder_->file, samples, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
        return WriteFailure(errno);
    if (FAILED(encoder_->writeFailure)) return encoder_->writeFailure;
    return S_OK;
}

HRESULT SoundFileWriter::Create(const std::string& path, bool replaceExisting, const AudioFormat& format) {
    if (format.bitsPerSample != 16 || format.channels != 1) return SPERR_UNSUPPORTED_FORMAT;
    Close();  // a writer made again lets its last encoder go first
    if (const HRESULT hr = file_.Open(path, replaceExisting); FAILED(hr)) return hr;
    encoder_ = std::make_unique<Encoder>();
    encoder_->inputRate = format.sampleRate;
    SF_INFO info{};
    info.samplerate = static_cast<int>(format.sampleRate);
    info.channels = 1;
    info.format = SndfileFormat(format_);
    // The encoder writes into the temporary file; the ReplacingFile keeps its descriptor.
    encoder_->out = &file_;
    encoder_->fd = file_.Fd();
    static SF_VIRTUAL_IO io{&Encoder::Length, &Encoder::Seek, &Encoder::Read, &Encoder::Write, &Encoder::Tell};
    encoder_->file = sf_open_virtual(&io, SFM_WRITE, &info, encoder_.get());
    if (!encoder_->file) {
        Close();
        file_.Discard();
        return ToHresult(Status::EncoderFailed);
    }
    if (quality_ >= 0) {
        // libsndfile's compression level runs the other way: 0 keeps the most. For FLAC, which
        // loses nothing, a higher quality only means less effort spent compressing.
        double level = 1.0 - std::clamp(quality_, 0.0, 1.0);
        sf_command(encoder_->file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    encoding_ = std::make_unique<EncoderThread>([this](const std::int16_t* samples, std::size_t count) {
        return Encode(samples, count);
    });
    error_ = S_OK;
    return S_OK;
}

HRESULT SoundFileWriter::Write(const std::int16_t* samples, std::size_t count) {
    if (!encoder_) return SPERR_UNINITIALIZED;
    if (FAILED(error_)) return error_;
    if (count == 0) return S_OK;
    encoder_->samples += count;
    return error_ = encoding_->Queue(samples, count);
}

// Waits for the encoder, so that a failure (a full disk) reaches the Speak that wrote it.
HRESULT SoundFileWriter::Flush() {
    if (!encoder_) return SPERR_UNINITIALIZED;
    if (SUCCEEDED(error_)) error_ = encoding_->Drain();
    return error_;
}

HRESULT SoundFileWriter::Finish() {
    if (!encoder_) return SPERR_UNINITIALIZED;
    // A text with nothing to say still gives a file that players open. FLAC and MP3 cannot
    // be written empty (no file, or one with no end), so they hold 20 ms of silence.
    if (SUCCEEDED(error_) && encoder_->samples == 0 && format_ != AudioFileFormat::OggVorbis) {
        const std::vector<std::int16_t> silence(encoder_->inputRate / 50, 0);
        Write(silence.data(), silence.size());
    }
    if (SUCCEEDED(error_)) error_ = encoding_->Drain();
    encoding_.reset();
    errno = 0;
    const int closed = sf_close(encoder_->file);  // writes what the encoder still holds
    const int closeErrno = errno;
    encoder_->file = nullptr;
    const HRESULT writeFailure = encoder_->writeFailure;
    Close();
    if (SUCCEEDED(error_)) error_ = writeFailure;
    if (SUCCEEDED(error_) && closed != 0) error_ = WriteFailure(closeErrno);
    if (FAILED(error_)) {
        file_.Discard();
        return error_;
    }
    return file_.Commit();
}

}  // namespace lexavo::sp
