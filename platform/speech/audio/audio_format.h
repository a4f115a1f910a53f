// The PCM format of audio as the platform writes it, and its WAVEFORMATEX form.
#pragma once

#include <cstdint>

#include "platform/speech/core/sapi.h"

namespace lexavo::sp {

struct AudioFormat {
    std::uint32_t sampleRate = 22050;
    std::uint16_t channels = 1;
    std::uint16_t bitsPerSample = 16;
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// A task-memory WAVEFORMATEX describing `format` (PCM).
WAVEFORMATEX* NewWaveFormat(const AudioFormat& format);
// S_OK and the format when `formatId`/`wfx` describe 16-bit PCM the platform can write.
HRESULT AudioFormatFromWave(const GUID* formatId, const WAVEFORMATEX* wfx, AudioFormat* format);

}  // namespace lexavo::sp
