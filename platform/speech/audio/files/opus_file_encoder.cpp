#include "platform/speech/audio/files/opus_file_encoder.h"

#include <ogg/ogg.h>
#include <opus/opus.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/speech/core/settings.h"

namespace lexavo::sp {
namespace {

constexpr int kOpusRate = 48000;
constexpr std::size_t kFrame = 960;  // 20 ms at 48 kHz
constexpr std::size_t kMaxPacket = 4000;
constexpr char kVendor[] = "Lexavo";

// The audio is encoded in runs of frames, each by an encoder of its own on a thread of its
// own, and the runs' packets are written in order into the one stream. A run ends at a pause
// (silent frames on both sides) once it holds 5 s, or after 20 s whatever comes.
constexpr std::size_t kShortestRun = 250 * kFrame;
constexpr std::size_t kLongestRun = 1000 * kFrame;
// The encoder of a run first hears the 200 ms before it, and its packets for them are dropped:
// so its state and its look-ahead go on from the run before, and the seam is not heard.
constexpr std::size_t kWarmUp = 10 * kFrame;
constexpr float kSilent = 1.0f / 32768;  // below a 16-bit sample's step

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct EncodedRun {
    HRESULT result = S_OK;
    std::vector<std::vector<unsigned char>> packets;  // one a frame
};

// Encodes `samples` (whole frames, the first `warmUp` samples heard but not kept).
EncodedRun EncodeRun(const std::vector<float>& samples, std::size_t warmUp, int bitrate, int complexity) {
    EncodedRun run;
    int error = OPUS_OK;
    OpusEncoder* encoder = opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_AUDIO, &error);
    if (!encoder) {
        run.result = E_OUTOFMEMORY;
        return run;
    }
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(bitrate));
    opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(complexity));
    unsigned char packet[kMaxPacket];
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
        const opus_int32 bytes = opus_encode_float(encoder, samples.data() + at, kFrame, packet, kMaxPacket);
        if (bytes < 0) {
            run.result = ToHresult(Status::EncoderFailed);
            break;
        }
        if (at >= warmUp) run.packets.emplace_back(packet, packet + bytes);
    }
    opus_encoder_destroy(encoder);
    return run;
}

}  // namespace

// From the resampler to the file's pages.
struct OpusFileEncoder::State {
    ReplacingFile* out = nullptr;
    soxr_t resampler = nullptr;
    ogg_stream_state ogg{};
    bool oggStarted = false;
    std::uint32_t inputRate = 0;
    int bitrate = 0;
    int preSkip = 0;                  // the encoder's look-ahead, dropped by players
    std::vector<float> pending;       // 48 kHz samples not yet in a run
    std::size_t searchFrom = kShortestRun;  // where in pending to look on for a pause
    std::vector<float> before;        // the end of the last run, for the next run's encoder
    std::vector<float> resampled;
    std::deque<std::future<EncodedRun>> running;  // in order
    std::size_t mostRunning = 2;
    bool lastRunStarted = false;
    std::uint64_t resampledCount = 0;  // 48 kHz samples made from the input so far
    std::uint64_t encodedCount = 0;    // 48 kHz samples in packets so far
    std::int64_t packetNumber = 0;

    ~State() {
        running.clear();  // waits for the runs still encoding
        if (resampler) soxr_delete(resampler);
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

    bool SilentAround(std::size_t at) const {
        const std::size_t from = at - static_cast<std::size_t>(preSkip) - kFrame;
        return std::all_of(pending.begin() + static_cast<std::ptrdiff_t>(from),
                           pending.begin() + static_cast<std::ptrdiff_t>(at + kFrame),
                           [](float v) { return std::fabs(v) < kSilent; });
    }

    // Hands pending[0, end) to an encoder of its own, with the audio before it to hear first.
    HRESULT StartRun(std::size_t end, bool last) {
        std::vector<float> samples;
        samples.reserve(before.size() + end);
        samples.insert(samples.end(), before.begin(), before.end());
        samples.insert(samples.end(), pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end));
        const std::size_t warmUp = before.size();
        before.assign(samples.end() - static_cast<std::ptrdiff_t>(std::min(kWarmUp, end)), samples.end());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(end));
        searchFrom = kShortestRun;
        lastRunStarted = last;
        const int rate = bitrate;
        // Shared, so that the run is still here to encode on this thread when no thread can
        // be had for it.
        const auto run = std::make_shared<const std::vector<float>>(std::move(samples));
        try {
            running.push_back(std::async(std::launch::async, [run, warmUp, rate] {
                return EncodeRun(*run, warmUp, rate, kComplexity);
            }));
        } catch (const std::system_error&) {
            std::promise<EncodedRun> done;
            done.set_value(EncodeRun(*run, warmUp, rate, kComplexity));
            running.push_back(done.get_future());
        }
        while (running.size() > mostRunning)
            if (const HRESULT hr = WriteOldestRun(); FAILED(hr)) return hr;
        return S_OK;
    }

    // Writes the packets of the oldest run, waiting for it; the last packet of the last run
    // ends the stream where the audio ends.
    HRESULT WriteOldestRun() {
        EncodedRun run = running.front().get();
        running.pop_front();
        if (FAILED(run.result)) return run.result;
        const bool lastRun = running.empty() && lastRunStarted;
        const std::uint64_t end = resampledCount + static_cast<std::uint64_t>(preSkip);
        for (std::size_t i = 0; i < run.packets.size(); ++i) {
            encodedCount += kFrame;
            const bool final = lastRun && i + 1 == run.packets.size();
            const auto granule = static_cast<std::int64_t>(final ? end : encodedCount);
            if (const HRESULT hr = Packet(run.packets[i].data(), run.packets[i].size(), granule, false, final); FAILED(hr))
                return hr;
            if (const HRESULT hr = WritePages(final); FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // Starts a run at each pause found; with `last`, the rest as the last run, padded with
    // silence so that the look-ahead's samples come out too, and writes every run.
    HRESULT EncodeFrames(bool last) {
        for (std::size_t at = searchFrom; at + kFrame <= pending.size();) {
            if (SilentAround(at) || at >= kLongestRun) {
                if (const HRESULT hr = StartRun(at, false); FAILED(hr)) return hr;
                at = searchFrom;
            } else {
                at += kFrame;
                searchFrom = at;
            }
        }
        if (!last) return S_OK;
        const std::size_t wanted = static_cast<std::size_t>(preSkip) + pending.size();
        pending.resize(std::max((wanted + kFrame - 1) / kFrame * kFrame, kFrame), 0.0f);
        if (const HRESULT hr = StartRun(pending.size(), true); FAILED(hr)) return hr;
        while (!running.empty())
            if (const HRESULT hr = WriteOldestRun(); FAILED(hr)) return hr;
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
    OpusEncoder* probe = opus_encoder_create(kOpusRate, 1, OPUS_APPLICATION_AUDIO, &opusError);
    if (!s->resampler || !probe) {
        if (probe) opus_encoder_destroy(probe);
        return E_OUTOFMEMORY;
    }
    opus_int32 lookahead = 0;
    opus_encoder_ctl(probe, OPUS_GET_LOOKAHEAD(&lookahead));
    opus_encoder_destroy(probe);
    s->preSkip = lookahead;
    s->bitrate = BitrateFor(quality_);
    // One run encoding per core, and the one being written.
    s->mostRunning = std::max(2u, UsableCores());
    // The serial number is made from the content once the file is complete.
    s->oggStarted = ogg_stream_init(&s->ogg, 0) == 0;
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
