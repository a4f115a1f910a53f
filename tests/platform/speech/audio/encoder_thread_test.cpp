// The encoder's own thread: order, back-pressure and a failure that sticks.
#include "platform/speech/audio/files/encoder_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace lexavo::sp {
namespace {

// Each block is a seventh of the queue bound, so a few blocks fill the queue and Queue must wait;
// over 200 blocks the output must still equal the input exactly.
TEST(EncoderThread, BlocksAreEncodedWholeAndInOrder) {
    std::vector<std::int16_t> encoded;
    EncoderThread thread([&](const std::int16_t* s, std::size_t n) {
        encoded.insert(encoded.end(), s, s + n);
        return S_OK;
    });
    std::vector<std::int16_t> sent;
    for (std::int16_t block = 0; block < 200; ++block) {
        // Blocks past the queue's bound make the writer wait: nothing is dropped.
        const std::vector<std::int16_t> samples(EncoderThread::kMaxQueuedSamples / 7, block);
        ASSERT_EQ(thread.Queue(samples.data(), samples.size()), S_OK);
        sent.insert(sent.end(), samples.begin(), samples.end());
    }
    EXPECT_EQ(thread.Drain(), S_OK);
    EXPECT_EQ(encoded, sent);
}

TEST(EncoderThread, TheFirstFailureSticksAndWhatFollowsIsNotEncoded) {
    std::atomic<int> calls = 0;
    // The encode function fails on its second call only.
    EncoderThread thread([&](const std::int16_t*, std::size_t) { return ++calls == 2 ? E_FAIL : S_OK; });
    const std::int16_t block[4] = {};
    HRESULT hr = S_OK;
    for (int i = 0; i < 50 && SUCCEEDED(hr); ++i) {
        hr = thread.Queue(block, 4);
        // Draining after the third block makes sure the failure has happened; that block is never
        // encoded, so calls stays 2 and a later Queue returns E_FAIL.
        if (i == 2) thread.Drain();
    }
    EXPECT_EQ(hr, E_FAIL) << "a later block is refused with the encoder's failure";
    EXPECT_EQ(thread.Drain(), E_FAIL);
    EXPECT_EQ(calls.load(), 2);
}

TEST(EncoderThread, EndingDropsWhatIsStillQueued) {
    std::atomic<int> calls = 0;
    {
        EncoderThread thread([&](const std::int16_t*, std::size_t) {
            // Each encode takes 20 ms, so 20 blocks need about 400 ms; the thread is destroyed
            // right after queueing, and fewer than 20 encodes show it stopped early.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++calls;
            return S_OK;
        });
        const std::int16_t block[4] = {};
        for (int i = 0; i < 20; ++i) ASSERT_EQ(thread.Queue(block, 4), S_OK);
    }
    EXPECT_LT(calls.load(), 20) << "a writer that is discarded does not wait for its encoder to finish";
}

}  // namespace
}  // namespace lexavo::sp
