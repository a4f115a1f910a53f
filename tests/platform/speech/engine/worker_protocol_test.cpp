// What a render worker and its parent say to each other: everything comes back as it was
// sent, and what is cut short or claims too much is refused, never allocated.
#include "platform/speech/engine/workers/worker_protocol.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace lexavo::sp::workers {
namespace {

// Owns both ends of an anonymous pipe. The write end can be closed early so that a reader sees the
// end of the data, and the destructor then closes only what is still open.
class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        CloseWrite();
        ::close(fds_[0]);
    }
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    // Setting the descriptor to -1 makes a second call, and the destructor, skip the close.
    void CloseWrite() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }
    // Writes all the bytes in one call and fails the test if fewer were written.
    void Bytes(const void* data, std::size_t size) { ASSERT_EQ(::write(fds_[1], data, size), static_cast<ssize_t>(size)); }

private:
    int fds_[2] = {-1, -1};
};

// The reads mirror the sends in the same order: setup, then task, then three replies. All of it is
// written before any reading starts, so it must fit in the pipe's buffer.
TEST(WorkerProtocol, EverythingSentComesBackAsItWas) {
    Pipe pipe;
    workers::Setup setup;
    setup.settings = PlatformSettings{"/data", "/voices", "/dict", "/worker"};
    setup.voice = VoiceAttributes{"espeak-ng", "cmn-latn-pinyin", "f2", "804", "Female", "中文", "mandarin"};
    setup.rate = -7;
    Sender sender(pipe.Write());
    ASSERT_TRUE(sender.SendSetup(setup));
    ASSERT_TRUE(sender.SendTask(Task{"今天天气很好。我们去公园。", {18, 36}}));
    const std::int16_t samples[] = {1, -2, 32767, -32768};
    ASSERT_TRUE(sender.SendAudio(samples, 4));
    ASSERT_TRUE(sender.SendBoundary({TextBoundary::Kind::Sentence, 18, 18}));
    ASSERT_TRUE(sender.SendEnd(E_ABORT));
    // Closing the write end is what lets the final ReadReply report the end of the pipe instead of
    // blocking.
    pipe.CloseWrite();

    Receiver receiver(pipe.Read());
    workers::Setup read;
    ASSERT_TRUE(receiver.ReadSetup(&read));
    EXPECT_EQ(read.settings.engineDataPath, "/data");
    EXPECT_EQ(read.settings.mandarinDictionary, "/dict");
    EXPECT_EQ(read.voice.voice, "cmn-latn-pinyin");
    EXPECT_EQ(read.voice.variant, "f2");
    EXPECT_EQ(read.voice.name, "中文");
    EXPECT_EQ(read.voice.frontEnd, "mandarin");
    EXPECT_EQ(read.rate, -7);
    Task task;
    ASSERT_TRUE(receiver.ReadTask(&task));
    EXPECT_EQ(task.text, "今天天气很好。我们去公园。");
    EXPECT_EQ(task.pieceEnds, (std::vector<std::size_t>{18, 36}));
    Reply reply;
    ASSERT_TRUE(receiver.ReadReply(&reply));
    EXPECT_EQ(reply.kind, Reply::Kind::Audio);
    EXPECT_EQ(reply.samples, (std::vector<std::int16_t>{1, -2, 32767, -32768}));
    ASSERT_TRUE(receiver.ReadReply(&reply));
    EXPECT_EQ(reply.kind, Reply::Kind::Boundary);
    // `reply` is reused from the audio record, so ReadReply must clear the samples a boundary does
    // not carry.
    EXPECT_TRUE(reply.samples.empty());
    EXPECT_EQ(reply.boundary.kind, TextBoundary::Kind::Sentence);
    EXPECT_EQ(reply.boundary.begin, 18u);
    EXPECT_EQ(reply.boundary.length, 18u);
    ASSERT_TRUE(receiver.ReadReply(&reply));
    EXPECT_EQ(reply.kind, Reply::Kind::End);
    EXPECT_EQ(reply.result, E_ABORT);
    EXPECT_FALSE(receiver.ReadReply(&reply)) << "the end of the pipe";
}

// Records are sent in batches and read in large reads, some straight into the samples: the
// order of audio and boundaries, and every sample, must come through whatever the sizes.
TEST(WorkerProtocol, ManyRecordsOfEverySizeKeepTheirOrder) {
    Pipe pipe;
    std::vector<std::int16_t> samples(300000);
    // Multiplying by 7919 and wrapping to int16 gives samples that vary, so a sample that is lost
    // or moved is detected.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7919);
    // The sizes total 272879 samples, which is under 300000. They mix tiny records with ones far
    // larger than a single read.
    const std::vector<std::size_t> sizes = {1, 100, 40000, 3, 200000, 7, 32768};
    // The writer runs on its own thread because about half a megabyte of samples would block a
    // writer that nobody reads from at the same time.
    std::thread writer([&] {
        Sender sender(pipe.Write());
        std::size_t at = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // An ASSERT that fails here returns only from the lambda, which ends the writer early.
            ASSERT_TRUE(sender.SendAudio(samples.data() + at, sizes[i]));
            at += sizes[i];
            // Each boundary carries its index in `begin`, so the reader can check that the
            // boundaries arrived in order.
            ASSERT_TRUE(sender.SendBoundary({TextBoundary::Kind::Word, i, 3}));
        }
        ASSERT_TRUE(sender.SendEnd(S_OK));
        pipe.CloseWrite();
    });
    Receiver receiver(pipe.Read());
    std::vector<std::int16_t> received;
    std::vector<std::size_t> boundaryAfter;  // samples received before each boundary
    Reply reply;
    // The loop stops on End or on a failed read. The later check on `reply.kind` tells the two
    // apart.
    while (receiver.ReadReply(&reply) && reply.kind != Reply::Kind::End) {
        if (reply.kind == Reply::Kind::Audio) received.insert(received.end(), reply.samples.begin(), reply.samples.end());
        if (reply.kind == Reply::Kind::Boundary) {
            // `begin` must equal the number of boundaries seen so far, which is 0, 1, 2 and so on.
            EXPECT_EQ(reply.boundary.begin, boundaryAfter.size());
            boundaryAfter.push_back(received.size());
        }
    }
    writer.join();
    EXPECT_EQ(reply.kind, Reply::Kind::End);
    std::vector<std::size_t> expected;
    std::size_t total = 0;
    // Running totals give the expected positions: 1, 101, 40101, 40104, 240104, 240111, 272879.
    for (const std::size_t size : sizes) expected.push_back(total += size);
    EXPECT_EQ(boundaryAfter, expected);
    ASSERT_EQ(received.size(), total);
    // Only the first `total` samples were sent, so `received` is compared against that prefix.
    EXPECT_TRUE(std::equal(received.begin(), received.end(), samples.begin()));
}

TEST(WorkerProtocol, WhatIsCutShortOrClaimsTooMuchIsRefused) {
    // Each case gets a fresh pipe holding only its bytes, with the write end closed, so the
    // receiver sees exactly that input and then the end.
    const auto reply = [](std::vector<unsigned char> bytes) {
        Pipe pipe;
        pipe.Bytes(bytes.data(), bytes.size());
        pipe.CloseWrite();
        Reply r;
        return Receiver(pipe.Read()).ReadReply(&r);
    };
    EXPECT_FALSE(reply({'A', 0xFF, 0xFF, 0xFF, 0x7F})) << "two billion samples are not allocated";
    EXPECT_FALSE(reply({'A', 4, 0, 0, 0, 1, 0})) << "fewer samples than it says";
    EXPECT_FALSE(reply({'B', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "no such kind of boundary";
    EXPECT_FALSE(reply({'X'})) << "no such record";
    EXPECT_FALSE(reply({'E', 0})) << "a result cut short";

    // `huge` is written in host byte order as a task's leading length. ReadTask must refuse it
    // without allocating a buffer of that size.
    Pipe pipe;
    const std::uint32_t huge = 0x7FFFFFFF;
    pipe.Bytes(&huge, sizeof huge);
    pipe.CloseWrite();
    Task task;
    EXPECT_FALSE(Receiver(pipe.Read()).ReadTask(&task)) << "a text of 2 GB is not allocated";
}

}  // namespace
}  // namespace lexavo::sp::workers
