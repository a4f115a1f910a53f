/*
 * Writes 16-bit PCM into a ReplacingFile. Create writes a 44-byte header with zero sizes; Write
 * counts bytes against the limit and gathers them in a 64 KiB buffer that Flush hands to the file;
 * Finish flushes, rewrites the header with the real sizes and then commits. The first failure is
 * kept in error_, so every later Write or Flush returns it.
 */
#include "platform/speech/audio/files/wave_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lexavo::sp {
namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kBufferBytes = 64 * 1024;

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void BuildHeader(std::uint8_t* h, const AudioFormat& f, std::uint64_t dataBytes) {
    const auto data = static_cast<std::uint32_t>(dataBytes);  // at most kWaveMaxDataBytes
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(f.channels * f.bitsPerSample / 8);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts every byte after this field, the 36 header bytes plus the data: 1000
    // data bytes give 1036.
    PutLe32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, 16);
    PutLe16(h + 20, WAVE_FORMAT_PCM);
    PutLe16(h + 22, f.channels);
    PutLe32(h + 24, f.sampleRate);
    // Bytes per second: 22050 Hz mono 16-bit has a block of 2 bytes, giving 44100.
    PutLe32(h + 28, f.sampleRate * blockAlign);
    PutLe16(h + 32, blockAlign);
    PutLe16(h + 34, f.bitsPerSample);
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, data);
}

}  // namespace

HRESULT WaveFileWriter::Create(const std::string& path, bool replaceExisting, const AudioFormat& format) {
    if (file_.IsOpen()) return SPERR_ALREADY_INITIALIZED;
    if (const HRESULT hr = file_.Open(path, replaceExisting); FAILED(hr)) return hr;
    format_ = format;
    dataBytes_ = 0;
    error_ = S_OK;
    buffer_.clear();
    buffer_.reserve(kBufferBytes);
    std::uint8_t header[kHeaderBytes];
    BuildHeader(header, format_, 0);
    if (const HRESULT hr = file_.Append(header, sizeof header); FAILED(hr)) {
        file_.Discard();
        return hr;
    }
    return S_OK;
}

HRESULT WaveFileWriter::Flush() {
    if (!file_.IsOpen()) return SPERR_UNINITIALIZED;
    // After a failure nothing more reaches the file, and the error is returned again.
    if (FAILED(error_) || buffer_.empty()) return error_;
    const HRESULT hr = file_.Append(buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_ = hr;
}

HRESULT WaveFileWriter::Write(const std::int16_t* samples, std::size_t count) {
    if (!file_.IsOpen()) return SPERR_UNINITIALIZED;
    if (FAILED(error_)) return error_;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
    std::size_t size = count * sizeof(std::int16_t);
    // Compared as remaining room, so the sum cannot overflow: with a limit of 100 and 90 counted,
    // a 20-byte block is refused whole and fails the file.
    if (size > maxDataBytes_ - dataBytes_) return error_ = ToHresult(Status::WaveTooLong);
    dataBytes_ += size;
    while (size > 0) {
        const std::size_t room = kBufferBytes - buffer_.size();
        const std::size_t take = size < room ? size : room;
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        // Only a full buffer is handed on here; a partial one waits for Flush or Finish.
        if (buffer_.size() == kBufferBytes)
            if (const HRESULT hr = Flush(); FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT WaveFileWriter::Finish(ReplacingFile* alongside, const FinishedFileStep& step) {
    if (!file_.IsOpen()) return SPERR_UNINITIALIZED;
    HRESULT hr = Flush();
    if (SUCCEEDED(hr)) {
        std::uint8_t header[kHeaderBytes];
        BuildHeader(header, format_, dataBytes_);
        // The final sizes overwrite the placeholder header at offset 0; the file's position is
        // left after the data.
        hr = file_.WriteAt(header, sizeof header, 0);
    }
    // The optional step sees the complete temporary file before it takes the target's place.
    if (SUCCEEDED(hr) && step) hr = step(file_.TemporaryPath());
    if (FAILED(hr)) {
        file_.Discard();
        if (alongside) alongside->Discard();
        return hr;
    }
    return alongside ? ReplacingFile::CommitTogether(file_, *alongside) : file_.Commit();
}

void WaveFileWriter::Discard() { file_.Discard(); }

}  // namespace lexavo::sp
