/*
 * Runs a compressed format's encoder on an EncoderThread into a ReplacingFile. Create opens the
 * file and starts the encoder before it starts the thread. Write queues samples to the thread, and
 * Flush waits for it. Finish pads empty audio, drains the thread, stops it, ends the encoder and
 * commits. The first failure stays in error_ and is what later writes, flushes and the finish
 * return.
 */
#include "platform/speech/audio/files/encoded_file_writer.h"

#include <vector>

#include "platform/speech/audio/files/encoder_thread.h"
#include "platform/speech/audio/files/ogg_serial.h"

namespace lexavo::sp {

EncodedFileWriter::EncodedFileWriter(std::unique_ptr<FileEncoder> encoder) : encoder_(std::move(encoder)) {}

// Stops the encoder thread before the encoder it calls into and the file are destroyed.
EncodedFileWriter::~EncodedFileWriter() { thread_.reset(); }

HRESULT EncodedFileWriter::Create(const std::string& path, bool replaceExisting, const AudioFormat& format) {
    // Only 16-bit mono is accepted, and a second Create on the same writer is refused, even after
    // Finish.
    if (format.bitsPerSample != 16 || format.channels != 1 || format.sampleRate == 0) return SPERR_UNSUPPORTED_FORMAT;
    if (started_) return SPERR_ALREADY_INITIALIZED;
    if (const HRESULT hr = file_.Open(path, replaceExisting); FAILED(hr)) return hr;
    if (const HRESULT hr = encoder_->Start(file_, format); FAILED(hr)) {
        file_.Discard();
        return hr;
    }
    started_ = true;
    sampleRate_ = format.sampleRate;
    FileEncoder* encoder = encoder_.get();
    thread_ = std::make_unique<EncoderThread>(
        [encoder](const std::int16_t* samples, std::size_t count) { return encoder->Encode(samples, count); });
    return S_OK;
}

HRESULT EncodedFileWriter::Write(const std::int16_t* samples, std::size_t count) {
    if (!thread_) return SPERR_UNINITIALIZED;
    if (FAILED(error_)) return error_;
    if (count == 0) return S_OK;
    samples_ += count;
    // A failed Queue becomes the error that sticks.
    return error_ = thread_->Queue(samples, count);
}

HRESULT EncodedFileWriter::Flush() {
    if (!thread_) return SPERR_UNINITIALIZED;
    if (SUCCEEDED(error_)) error_ = thread_->Drain();
    return error_;
}

HRESULT EncodedFileWriter::Finish(ReplacingFile* alongside, const FinishedFileStep& step) {
    if (!thread_) return SPERR_UNINITIALIZED;
    if (SUCCEEDED(error_) && samples_ == 0 && !encoder_->TakesEmptyAudio()) {
        // sampleRate_ / 50 samples make 20 ms: 441 at 22050 Hz. Write stores its own result in
        // error_.
        const std::vector<std::int16_t> silence(sampleRate_ / 50, 0);
        Write(silence.data(), silence.size());
    }
    if (SUCCEEDED(error_)) error_ = thread_->Drain();
    // Once the thread is gone, a later Finish, Write or Flush returns SPERR_UNINITIALIZED.
    thread_.reset();
    if (SUCCEEDED(error_)) error_ = encoder_->End();
    // The same speech gives the same bytes: the stream's serial number is no random pick.
    if (SUCCEEDED(error_) && encoder_->WritesOgg()) error_ = SetOggSerialFromContent(file_.Fd());
    if (SUCCEEDED(error_) && step) error_ = step(file_.TemporaryPath());
    // Any failure along the way discards both the temporary file and the companion, so neither
    // target changes.
    if (FAILED(error_)) {
        file_.Discard();
        if (alongside) alongside->Discard();
        return error_;
    }
    return alongside ? ReplacingFile::CommitTogether(file_, *alongside) : file_.Commit();
}

}  // namespace lexavo::sp
