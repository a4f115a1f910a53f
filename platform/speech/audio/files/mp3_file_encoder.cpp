/*
 * Encodes 16-bit mono samples to MP3 with LAME and appends the bytes to a ReplacingFile. Start
 * must come first: it records the file and sets up the encoder. Encode and End reuse one output
 * buffer, and End overwrites the file's start with LAME's tag frame.
 */
#include "platform/speech/audio/files/mp3_file_encoder.h"

#include <algorithm>

namespace lexavo::sp {

float Mp3FileEncoder::VbrQualityFor(double quality) {
    if (quality < 0) return kDefaultVbrQuality;
    // Higher quality gives a lower LAME number: 0.75 gives 9 × 0.25 = 2.25, and values above 1
    // clamp to 1, giving 0.
    return static_cast<float>(9.0 * (1.0 - std::clamp(quality, 0.0, 1.0)));
}

Mp3FileEncoder::~Mp3FileEncoder() {
    if (lame_) lame_close(lame_);
}

HRESULT Mp3FileEncoder::Start(ReplacingFile& file, const AudioFormat& format) {
    out_ = &file;
    lame_ = lame_init();
    if (!lame_) return E_OUTOFMEMORY;
    lame_set_in_samplerate(lame_, static_cast<int>(format.sampleRate));
    lame_set_num_channels(lame_, 1);
    lame_set_mode(lame_, MONO);
    lame_set_VBR(lame_, vbr_default);
    lame_set_VBR_quality(lame_, VbrQualityFor(quality_));
    lame_set_quality(lame_, kAlgorithmQuality);
    // LAME puts a blank tag frame first in the stream, which End overwrites at offset 0.
    lame_set_bWriteVbrTag(lame_, 1);
    return lame_init_params(lame_) >= 0 ? S_OK : ToHresult(Status::EncoderFailed);
}

HRESULT Mp3FileEncoder::Encode(const std::int16_t* samples, std::size_t count) {
    // LAME's own bound for what one call may make: 1.25 times the samples and 7,200 bytes.
    encoded_.resize(count + count / 4 + 7200);
    // The input is mono, so the same samples are passed for both channel arguments.
    const int bytes = lame_encode_buffer(lame_, samples, samples, static_cast<int>(count), encoded_.data(),
                                         static_cast<int>(encoded_.size()));
    if (bytes < 0) return ToHresult(Status::EncoderFailed);
    return out_->Append(encoded_.data(), static_cast<std::size_t>(bytes));
}

// Writes what LAME still holds, then the tag frame over the empty one the file began with.
HRESULT Mp3FileEncoder::End() {
    encoded_.resize(7200);
    const int bytes = lame_encode_flush(lame_, encoded_.data(), static_cast<int>(encoded_.size()));
    if (bytes < 0) return ToHresult(Status::EncoderFailed);
    if (const HRESULT hr = out_->Append(encoded_.data(), static_cast<std::size_t>(bytes)); FAILED(hr)) return hr;
    unsigned char tag[2880];
    const std::size_t tagBytes = lame_get_lametag_frame(lame_, tag, sizeof tag);
    // A size larger than the buffer means the frame did not fit, so nothing is written.
    if (tagBytes > sizeof tag) return ToHresult(Status::EncoderFailed);
    return tagBytes ? out_->WriteAt(tag, tagBytes, 0) : S_OK;
}

}  // namespace lexavo::sp
