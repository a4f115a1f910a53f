/*
 * Parses a whole RIFF/WAVE file read into memory and measures 16-bit signals by RMS over fixed
 * windows. ReadWav walks the chunk list after the 12-byte RIFF header, taking the format from a
 * fmt chunk of at least 16 bytes and the samples from data chunks. It sets valid only when the
 * RIFF size matches the file and the format is tag 1 at 16 bits. VoicedSeconds and SpeechOnsets
 * slice the samples into windows and compare each window's Rms with a threshold.
 */
#include "tests/support/wav_file.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace lexavo::test {
namespace {
// p[3] is widened before its shift so bit 31 never lands in a signed int.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

WavFile ReadWav(const std::string& path) {
    WavFile w;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        w.error = "cannot open " + path;
        return w;
    }
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    w.fileSize = b.size();
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        w.error = "not a RIFF/WAVE file";
        return w;
    }
    w.riffSize = Le32(&b[4]);
    // 8ull keeps the sum from wrapping when riffSize is near 2^32; the stated size excludes the
    // first 8 bytes.
    if (w.riffSize + 8ull != b.size()) {
        w.error = "RIFF size does not match the file";
        return w;
    }
    std::size_t pos = 12;
    bool haveFormat = false;
    while (pos + 8 <= b.size()) {
        const std::uint32_t size = Le32(&b[pos + 4]);
        if (pos + 8 + size > b.size()) {
            w.error = "chunk runs past the end";
            return w;
        }
        if (std::memcmp(&b[pos], "fmt ", 4) == 0 && size >= 16) {
            w.formatTag = Le16(&b[pos + 8]);
            w.channels = Le16(&b[pos + 10]);
            w.sampleRate = Le32(&b[pos + 12]);
            w.bitsPerSample = Le16(&b[pos + 22]);
            haveFormat = true;
        } else if (std::memcmp(&b[pos], "data", 4) == 0) {
            w.dataSize = size;
            // Bytes are copied as they lie and an odd size drops its last byte; a later data chunk
            // replaces an earlier one.
            w.samples.resize(size / 2);
            if (!w.samples.empty()) std::memcpy(w.samples.data(), &b[pos + 8], w.samples.size() * 2);
        }
        // Chunks are padded to even length: size 15 advances 8 + 15 + 1 = 24 bytes.
        pos += 8 + size + (size & 1);
    }
    if (!haveFormat || w.formatTag != 1 || w.bitsPerSample != 16) {
        w.error = "not 16-bit PCM";
        return w;
    }
    w.valid = true;
    return w;
}

double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
    if (from >= s.size()) return 0;
    // Comparing count with the room left, rather than adding, keeps the default SIZE_MAX from
    // overflowing.
    const std::size_t end = count > s.size() - from ? s.size() : from + count;
    double sum = 0;
    for (std::size_t i = from; i < end; ++i) sum += double(s[i]) * s[i];
    return end > from ? std::sqrt(sum / double(end - from)) : 0;
}

double VoicedSeconds(const std::vector<std::int16_t>& s, std::uint32_t rate, double threshold) {
    // At 22050 Hz the window is 220 samples, counted as 0.01 s each; below 100 Hz it is 0, and a
    // trailing partial window is ignored.
    const std::size_t window = rate / 100;
    if (window == 0) return 0;
    std::size_t voiced = 0;
    for (std::size_t i = 0; i + window <= s.size(); i += window)
        if (Rms(s, i, window) > threshold) ++voiced;
    return voiced * 0.01;
}

std::vector<double> SpeechOnsets(const std::vector<std::int16_t>& s, std::uint32_t rate, double minGapSeconds,
                                 double threshold) {
    const std::size_t window = rate / 200;
    std::vector<double> onsets;
    if (window == 0) return onsets;
    const double windowSeconds = static_cast<double>(window) / rate;
    // Example at 8000 Hz: 40-sample windows of 0.005 s, and a 0.1 s gap needs 20 quiet windows;
    // their float sum can fall just short of 0.1, which the 1e-9 tolerance forgives.
    double quiet = minGapSeconds;  // the start counts as after a silence
    for (std::size_t i = 0; i + window <= s.size(); i += window) {
        if (Rms(s, i, window) <= threshold) {
            quiet += windowSeconds;
            continue;
        }
        if (quiet >= minGapSeconds - 1e-9) onsets.push_back(static_cast<double>(i) / rate);
        quiet = 0;
    }
    return onsets;
}

}  // namespace lexavo::test
