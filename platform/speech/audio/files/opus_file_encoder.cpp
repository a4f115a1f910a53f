#include "platform/speech/audio/files/opus_file_encoder.h"

#include <ogg/ogg.h>
#include <opus/opus.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace lexavo::sp {
namespace {

constexpr int kOpusRate = 48000;
constexpr std::size_t kFrame = 960;  // 20 ms at 48 kHz
constexpr std::size_t kMaxPacket = 4000;
constexpr char kVendor[] = "Lexavo";

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

// From the resampler to the file's pages.
struct OpusFileEncoder::State {
    ReplacingFile* out = nullptr;
    soxr_t resampler = nullptr;
    OpusEncoder* opus = nullptr;
    ogg_stream_state ogg{};
    bool oggStarted = false;
    std::uint32_t inputRate = 0;
    int preSkip = 0;                  // the encoder's look-ahead, dropped by players
    std::vector<float> pending;       // 48 kHz samples not yet a whole frame
    std::vector<float> resampled;
    std::uint64_t resampledCount = 0;  // 48 kHz samples made from the input so far
    std::uint64_t encodedCount = 0;    // 48 kHz samples in packets so far
    std::int64_t packetNumber = 0;

    ~State() {
        if (resampler) soxr_delete(resampler);
        if (opus) opus_encoder_destroy(opus);
        if (oggStarted) ogg_stream_clear(&ogg);
    }

    // Writes the pages that are full, or with `flush` every page, however short.
    HRESULT WritePages(bool flush) {
        ogg_page page;
        while (flush ? ogg_stream_flush(&ogg, &page) : ogg_stream_pageout(&ogg, &page)) {
            if (const HRESULT hr = out->Append(page.header, static_cast<std::size_t>(page.header_len)); FAILED(hr)) return hr;
            if (const HRESULT hr = out->Append(page.body, static_cast<std::size_t>(page.body_len)); FAILED(hr)) return hr;
        }
        return S_OK;
    }

    HRESULT Packet(const unsigned char* data, std::size_t size, std::int64_t granule, bool first, bool last) {
        ogg_packet packet{};
        packet.packet = const_cast<unsigned char*>(data);
        packet.bytes = static_cast<long>(size);
        packet.b_o_s = first ? 1 : 0;
        packet.e_o_s = last ? 1 : 0;
        packet.granulepos = granule;
        packet.packetno = packetNumber++;
        if (ogg_stream_packetin(&ogg, &packet) != 0) return ToHresult(Status::EncoderFailed);
        return S_OK;
    }

    HRESULT Headers() {
        std::string head = "OpusHead";
        head.push_back(1);  // version
        head.push_back(1);  // one channel
        PutLe(head, static_cast<std::uint32_t>(preSkip), 2);
        PutLe(head, kOpusRate, 4);  // what the encoder took: decoders play it back at 48 kHz
        PutLe(head, 0, 2);  // output gain
        head.push_back(0);  // mapping family 0: mono or stereo
        std::string tags = "OpusTags";
        PutLe(tags, sizeof kVendor - 1, 4);
        tags += kVendor;
        PutLe(tags, 0, 4);  // no comments
        if (const HRESULT hr = Packet(reinterpret_cast<const unsigned char*>(head.data()), head.size(), 0, true, false);
            FAILED(hr))
            return hr;
        if (const HRESULT hr = WritePages(true); FAILED(hr)) return hr;
        if (const HRESULT hr = Packet(reinterpret_cast<const unsigned char*>(tags.data()), tags.size(), 0, false, false);
            FAILED(hr))
            return hr;
        return WritePages(true);
    }

    // Encodes the whole frames waiting; with `last`, pads the rest with silence, so that the
    // look-ahead's samples come out too, and ends the stream where the audio ends.
    HRESULT EncodeFrames(bool last) {
        const std::uint64_t end = resampledCount + static_cast<std::uint64_t>(preSkip);
        if (last) {
            const std::size_t wanted = static_cast<std::size_t>(preSkip) + pending.size();
            pending.resize(std::max((wanted + kFrame - 1) / kFrame * kFrame, kFrame), 0.0f);
        }
        unsigned char packet[kMaxPacket];
        std::size_t at = 0;
        for (; at + kFrame <= pending.size(); at += kFrame) {
            const opus_int32 bytes = opus_encode_float(opus, pending.data() + at, kFrame, packet, kMaxPacket);
            if (bytes < 0) return ToHresult(Status::EncoderFailed);
            encodedCount += kFrame;
            const bool final = last && at + 2 * kFrame > pending.size();
            const auto granule = static_cast<std::int64_t>(final ? end : encodedCount);
            if (const HRESULT hr = Packet(packet, static_cast<std::size_t>(bytes), granule, false, final); FAILED(hr))
                return hr;
            if (const HRESULT hr = WritePages(final); FAILED(hr)) return hr;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
        return S_OK;
    }

    // Resamples what came (or, with null samples, what the resampler still holds) and
    // encodes the whole frames.
    HRESULT Take(const std::int16_t* samples, std::size_t count) {
        std::size_t used = 0;
        for (;;) {
            resampled.resize(static_cast<std::size_t>((count - used) * (double(kOpusRate) / inputRate)) + 256);
            std::size_t taken = 0, made = 0;
            if (soxr_process(resampler, samples ? samples + used : nullptr, count - used, &taken, resampled.data(),
                             resampled.size(), &made) != nullptr)
                return ToHresult(Status::EncoderFailed);
            used += taken;
            resampledCount += made;
            pending.insert(pending.end(), resampled.begin(), resampled.begin() + static_cast<std::ptrdiff_t>(made));
            if (const HRESULT hr = EncodeFrames(false); FAILED(hr)) return hr;
            if (samples ? used >= count || (taken == 0 && made == 0) : made == 0) break;
        }
        return S_OK;
    }
};

int OpusFileEncoder::BitrateFor(double quality) {
    if (quality < 0) return kDefaultBitrate;
    return static_cast<int>(std::lround(16000 + std::clamp(quality, 0.0, 1.0) * 112000));
}

OpusFileEncoder::OpusFileEncoder(double quality) : quality_(quality) {}

OpusFileEncoder::~OpusFileEncoder() = default;

HRESULT OpusFileEncoder::Start(ReplacingFile& file, const AudioFormat& format) {
    auto s = std::make_unique<State>();
    s->out = &file;
    s->inputRate = format.sampleRate;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t soxrError = nullptr;
    s->resampler = soxr_create(format.sampleRate, kOpusRate, 1, &soxrError, &io, &quality, nullptr);
    int opusError = OPUS_OK;
    s->opus = opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_AUDIO, &opusError);
    if (!s->resampler || !s->opus) return E_OUTOFMEMORY;
    opus_encoder_ctl(s->opus, OPUS_SET_BITRATE(BitrateFor(quality_)));
    opus_encoder_ctl(s->opus, OPUS_SET_COMPLEXITY(kComplexity));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(s->opus, OPUS_GET_LOOKAHEAD(&lookahead));
    s->preSkip = lookahead;
    std::random_device seed;
    s->oggStarted = ogg_stream_init(&s->ogg, static_cast<int>(seed())) == 0;
    if (!s->oggStarted) return E_OUTOFMEMORY;
    if (const HRESULT hr = s->Headers(); FAILED(hr)) return hr;
    state_ = std::move(s);
    return S_OK;
}

HRESULT OpusFileEncoder::Encode(const std::int16_t* samples, std::size_t count) { return state_->Take(samples, count); }

HRESULT OpusFileEncoder::End() {
    if (const HRESULT hr = state_->Take(nullptr, 0); FAILED(hr)) return hr;
    return state_->EncodeFrames(true);
}

}  // namespace lexavo::sp
