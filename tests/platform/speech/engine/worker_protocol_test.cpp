// What a render worker and its parent say to each other: everything comes back as it was
// sent, and what is cut short or claims too much is refused, never allocated.
#include "platform/speech/engine/workers/worker_protocol.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

namespace lexavo::sp::workers {
namespace {

class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        CloseWrite();
        ::close(fds_[0]);
    }
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseWrite() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }
    void Bytes(const void* data, std::size_t size) { ASSERT_EQ(::write(fds_[1], data, size), static_cast<ssize_t>(size)); }

private:
    int fds_[2] = {-1, -1};
};

TEST(WorkerProtocol, EverythingSentComesBackAsItWas) {
    Pipe pipe;
    workers::Setup setup;
    setup.settings = PlatformSettings{"/data", "/voices", "/dict", "/worker"};
    setup.voice = VoiceAttributes{"espeak-ng", "cmn-latn-pinyin", "f2", "804", "Female", "中文", "mandarin"};
    setup.rate = -7;
    ASSERT_TRUE(WriteSetup(pipe.Write(), setup));
    ASSERT_TRUE(WriteTask(pipe.Write(), Task{"今天天气很好。我们去公园。", {18, 36}}));
    const std::int16_t samples[] = {1, -2, 32767, -32768};
    ASSERT_TRUE(WriteAudio(pipe.Write(), samples, 4));
    ASSERT_TRUE(WriteBoundary(pipe.Write(), {TextBoundary::Kind::Sentence, 18, 18}));
    ASSERT_TRUE(WriteEnd(pipe.Write(), E_ABORT));
    pipe.CloseWrite();

    workers::Setup read;
    ASSERT_TRUE(ReadSetup(pipe.Read(), &read));
    EXPECT_EQ(read.settings.engineDataPath, "/data");
    EXPECT_EQ(read.settings.mandarinDictionary, "/dict");
    EXPECT_EQ(read.voice.voice, "cmn-latn-pinyin");
    EXPECT_EQ(read.voice.variant, "f2");
    EXPECT_EQ(read.voice.name, "中文");
    EXPECT_EQ(read.voice.frontEnd, "mandarin");
    EXPECT_EQ(read.rate, -7);
    Task task;
    ASSERT_TRUE(ReadTask(pipe.Read(), &task));
    EXPECT_EQ(task.text, "今天天气很好。我们去公园。");
    EXPECT_EQ(task.pieceEnds, (std::vector<std::size_t>{18, 36}));
    Reply reply;
    ASSERT_TRUE(ReadReply(pipe.Read(), &reply));
    EXPECT_EQ(reply.kind, Reply::Kind::Audio);
    EXPECT_EQ(reply.samples, (std::vector<std::int16_t>{1, -2, 32767, -32768}));
    ASSERT_TRUE(ReadReply(pipe.Read(), &reply));
    EXPECT_EQ(reply.kind, Reply::Kind::Boundary);
    EXPECT_TRUE(reply.samples.empty());
    EXPECT_EQ(reply.boundary.kind, TextBoundary::Kind::Sentence);
    EXPECT_EQ(reply.boundary.begin, 18u);
    EXPECT_EQ(reply.boundary.length, 18u);
    ASSERT_TRUE(ReadReply(pipe.Read(), &reply));
    EXPECT_EQ(reply.kind, Reply::Kind::End);
    EXPECT_EQ(reply.result, E_ABORT);
    EXPECT_FALSE(ReadReply(pipe.Read(), &reply)) << "the end of the pipe";
}

TEST(WorkerProtocol, WhatIsCutShortOrClaimsTooMuchIsRefused) {
    const auto reply = [](std::vector<unsigned char> bytes) {
        Pipe pipe;
        pipe.Bytes(bytes.data(), bytes.size());
        pipe.CloseWrite();
        Reply r;
        return ReadReply(pipe.Read(), &r);
    };
    EXPECT_FALSE(reply({'A', 0xFF, 0xFF, 0xFF, 0x7F})) << "two billion samples are not allocated";
    EXPECT_FALSE(reply({'A', 4, 0, 0, 0, 1, 0})) << "fewer samples than it says";
    EXPECT_FALSE(reply({'B', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "no such kind of boundary";
    EXPECT_FALSE(reply({'X'})) << "no such record";
    EXPECT_FALSE(reply({'E', 0})) << "a result cut short";

    Pipe pipe;
    const std::uint32_t huge = 0x7FFFFFFF;
    pipe.Bytes(&huge, sizeof huge);
    pipe.CloseWrite();
    Task task;
    EXPECT_FALSE(ReadTask(pipe.Read(), &task)) << "a text of 2 GB is not allocated";
}

}  // namespace
}  // namespace lexavo::sp::workers
