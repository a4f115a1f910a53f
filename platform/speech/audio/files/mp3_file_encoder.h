// MP3, with LAME. The file starts with a LAME tag frame, so players know where the audio
// starts and ends.
#pragma once

#include <lame/lame.h>

#include <vector>

#include "platform/speech/audio/files/encoded_file_writer.h"

namespace lexavo::sp {

class Mp3FileEncoder final : public FileEncoder {
public:
    // Variable bit rate: quality 0 is LAME's V9, 1 is V0; without one, V4 (about 70 kbit/s on
    // speech at 22,050 Hz, near the size files had before).
    static constexpr float kDefaultVbrQuality = 4;
    // LAME's algorithm quality 7 of 0 (best) to 9: on speech at the same bit rate it measured
    // as close to the source as 5 (log-spectral distance 1.37 dB against 1.60 dB at 64 kbit/s)
    // in about half the time.
    static constexpr int kAlgorithmQuality = 7;
    static float VbrQualityFor(double quality);

    explicit Mp3FileEncoder(double quality) : quality_(quality) {}
    ~Mp3FileEncoder() override;

    HRESULT Start(ReplacingFile& file, const AudioFormat& format) override;
    HRESULT Encode(const std::int16_t* samples, std::size_t count) override;
    HRESULT End() override;

private:
    double quality_;
    ReplacingFile* out_ = nullptr;
    lame_t lame_ = nullptr;
    std::vector<unsigned char> encoded_;
};

}  // namespace lexavo::sp
