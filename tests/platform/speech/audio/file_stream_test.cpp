/*
 * Tests how a speech stream writes audio files, and the writers behind it. The fixture registers
 * the platform classes and creates a stream through CoCreateInstance; the tests bind it to a path
 * with a 22050 Hz mono 16-bit format, feed samples through its audio sink, close or release it,
 * then read the path back as WAV or decode it with libsndfile, and list the writers' temporary
 * files to see that none is left. Other tests drive the writers directly: the WAV size limit, the
 * extension table, encoder failures under a small file-size limit, exact sample counts after
 * decoding, and Opus runs joined without a seam.
 */
#include "platform/speech/voice/register_classes.h"
#include "platform/speech/audio/sp_stream.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/speech/text/text_codec.h"
#include "platform/speech/audio/files/audio_file_writer.h"
#include "platform/speech/audio/files/opus_file_encoder.h"
#include "platform/speech/audio/files/wave_file_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_file.h"

namespace lexavo::sp {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The one format the tests bind with: 22050 Hz, mono, 16 bits, so a sample block is 2 bytes.
const AudioFormat kFormat{22050, 1, 16};

// Reads the file's bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in `dir` that are temporary files of a writer.
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (ReplacingFile::IsTemporaryName(e.path().filename().string())) found.push_back(e.path().filename());
    return found;
}

// A sawtooth repeating every 100 samples, from -15000 up to 14700 in steps of 300: i = 0 gives
// -15000, i = 99 gives 14700. It changes at every sample, so a dropped or shifted sample shows in
// any comparison.
std::vector<std::int16_t> Tone(std::size_t n) {
    std::vector<std::int16_t> samples(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<std::int16_t>((i % 100) * 300 - 15000);
    return samples;
}

class FileStream : public ::testing::Test {
protected:
    // Classes are registered so CoCreateInstance can find CLSID_SpStream; wfx_ is made from
    // kFormat here and freed in TearDown, so each test owns one.
    void SetUp() override {
        RegisterPlatformClasses();
        CoInitialize(nullptr);
        wfx_ = NewWaveFormat(kFormat);
    }
    void TearDown() override {
        CoTaskMemFree(wfx_);
        CoUninitialize();
    }

    ComPtr<ISpStream> NewStream() {
        ComPtr<ISpStream> s;
        EXPECT_EQ(CoCreateInstance(CLSID_SpStream, nullptr, 7, IID_ISpStream, reinterpret_cast<void**>(s.Put())), S_OK);
        return s;
    }
    HRESULT Bind(ISpStream* s, const std::u16string& path) {
        // Every bind creates or replaces the file, with the fixture's wave format and every event.
        return s->BindToFile(path.c_str(), SPFM_CREATE_ALWAYS, &SPDFID_WaveFormatEx, wfx_, SPFEI_ALL_EVENTS);
    }
    // A UTF-8 path is converted first, so both overloads bind alike.
    HRESULT Bind(ISpStream* s, const std::string& path) { return Bind(s, Utf8ToUtf16(path)); }

    WAVEFORMATEX* wfx_ = nullptr;
};

TEST_F(FileStream, TheFileTakesThePathOnlyAtCloseAndHoldsExactlyWhatWasWritten) {
    TempDir dir;
    const std::string path = dir.File("声音.wav");
    auto stream = NewStream();
    ASSERT_EQ(Bind(stream.Get(), path), S_OK);
    // Samples reach the file through the stream's sink, in one utterance here.
    ComPtr<IAudioSink> sink = stream.As<IAudioSink>(IID_IAudioSink);
    const auto samples = Tone(100000);
    ASSERT_EQ(sink->BeginUtterance(), S_OK);
    ASSERT_EQ(sink->Write(samples.data(), samples.size()), S_OK);
    ASSERT_EQ(sink->EndUtterance(false), S_OK);
    GUID id;
    WAVEFORMATEX* reported = nullptr;
    ASSERT_EQ(stream->GetFormat(&id, &reported), S_OK);
    EXPECT_EQ(id, SPDFID_WaveFormatEx);
    EXPECT_EQ(reported->nSamplesPerSec, 22050u);
    EXPECT_EQ(reported->nBlockAlign, 2);
    CoTaskMemFree(reported);
    EXPECT_FALSE(fs::exists(path)) << "nothing is at the path while the file is written";
    // Until Close the data sits in exactly one temporary file in the folder.
    EXPECT_EQ(Temporaries(dir.Path()).size(), 1u);

    EXPECT_EQ(stream->Close(), S_OK);
    // Closing unbinds the stream: a second Close and a later Write both report it uninitialised.
    EXPECT_EQ(stream->Close(), SPERR_UNINITIALIZED);
    EXPECT_EQ(sink->Write(samples.data(), 1), SPERR_UNINITIALIZED);
    const auto wav = test::ReadWav(path);
    ASSERT_TRUE(wav.valid) << wav.error;
    EXPECT_EQ(wav.sampleRate, 22050u);
    EXPECT_EQ(wav.channels, 1);
    // The samples come back bit for bit.
    EXPECT_EQ(wav.samples, samples);
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

// Every way a file can be asked for, and what is at the path afterwards.
TEST_F(FileStream, ThePathHoldsTheOldFileOrTheCompleteNewOneAndNothingIsLeftBehind) {
    // kNewWave: the path plays the new samples; kOld: the path is as setUp left it, in kind and
    // bytes; kAbsent: nothing is at the path.
    enum Outcome { kNewWave, kOld, kAbsent };
    const auto samples = Tone(5000);
    const struct {
        const char* name;
        std::function<void(const TempDir&, const std::string& path)> setUp;
        HRESULT bind;
        bool close;  // whether the written file is closed (else released unclosed)
        Outcome outcome;
    } cases[] = {
        {"new file", [](auto&, auto&) {}, S_OK, true, kNewWave},
        {"existing file replaced", [](auto& d, auto&) { d.Write("t.wav", "old"); }, S_OK, true, kNewWave},
        {"released without Close", [](auto& d, auto&) { d.Write("t.wav", "old"); }, S_OK, false, kOld},
        {"new file released without Close", [](auto&, auto&) {}, S_OK, false, kAbsent},
        {"a folder", [](auto&, auto& p) { fs::create_directory(p); }, ToHresult(Status::IsAFolder), false, kOld},
        {"a FIFO", [](auto&, auto& p) { ::mkfifo(p.c_str(), 0644); }, ToHresult(Status::NotARegularFile), false, kOld},
        {"a link to a device", [](auto&, auto& p) { fs::create_symlink("/dev/null", p); },
         ToHresult(Status::NotARegularFile), false, kOld},
        {"a dangling link", [](auto& d, auto& p) { fs::create_symlink(d.File("nowhere.wav"), p); },
         ToHresult(Status::DanglingLink), false, kOld},
        {"read-only file", [](auto& d, auto& p) { d.Write("t.wav", "old"); ::chmod(p.c_str(), 0444); },
         ToHresult(Status::ReadOnlyFile), false, kOld},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.File("t.wav");
        c.setUp(dir, path);
        // symlink_status does not follow links, so a dangling link counts as existing and a link
        // to a device keeps the kind symlink.
        const bool existed = fs::exists(fs::symlink_status(path));
        const auto statusBefore = fs::symlink_status(path).type();
        // Only a regular file's bytes are kept; for folders, FIFOs and links only the kind is
        // compared.
        const std::string before = fs::is_regular_file(fs::symlink_status(path)) ? ReadAll(path) : "";

        auto stream = NewStream();
        ASSERT_EQ(Bind(stream.Get(), path), c.bind) << c.name;
        if (SUCCEEDED(c.bind)) {
            ComPtr<IAudioSink> sink = stream.As<IAudioSink>(IID_IAudioSink);
            ASSERT_EQ(sink->Write(samples.data(), samples.size()), S_OK) << c.name;
            if (c.close) {
                EXPECT_EQ(stream->Close(), S_OK) << c.name;
            }
        }
        // Releasing the stream without Close ends the unclosed cases; the path is checked only
        // after the stream is gone.
        stream.Reset();

        switch (c.outcome) {
            case kNewWave: EXPECT_EQ(test::ReadWav(path).samples, samples) << c.name; break;
            case kAbsent: EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << c.name; break;
            case kOld:
                EXPECT_EQ(fs::exists(fs::symlink_status(path)), existed) << c.name;
                EXPECT_EQ(fs::symlink_status(path).type(), statusBefore) << c.name;
                if (!before.empty()) {
                    EXPECT_EQ(ReadAll(path), before) << c.name;
                }
                break;
        }
        // Whatever the outcome, no temporary file may remain.
        EXPECT_TRUE(Temporaries(dir.Path()).empty()) << c.name;
    }
}

// In a folder every user may write (sticky, like /tmp), a link another user made is not
// followed, as the kernel's protected_symlinks would have it: the file it names stays as it
// was. Links of the caller's or of the folder's owner, and links elsewhere, are followed.
TEST_F(FileStream, ALinkAnotherUserMadeInASharedFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a link of another user takes root";
    constexpr uid_t kOther = 65534;  // nobody
    const auto samples = Tone(2000);
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool linkedFolder;  // the link names the folder ("shared/dir/t.wav"), not the file
        HRESULT bind;
    } cases[] = {
        {"another user's link in a sticky shared folder", 01777, 0, kOther, false, ToHresult(Status::UntrustedLink)},
        {"another user's link to a folder there", 01777, 0, kOther, true, ToHresult(Status::UntrustedLink)},
        {"the caller's own link there", 01777, 0, 0, false, S_OK},
        {"a link of the folder's owner", 01777, kOther, kOther, false, S_OK},
        {"another user's link in a folder that is not sticky", 0777, 0, kOther, false, S_OK},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The file a followed link would overwrite, with contents to recognise.
        fs::create_directory(dir.File("victim"));
        dir.Write("victim/t.wav", "precious");
        const std::string shared = dir.File("shared");
        fs::create_directory(shared);
        // chmod after creation sets the exact mode, which create_directory leaves to the umask, so
        // the sticky and world-write bits are present.
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
        const std::string link = shared + (c.linkedFolder ? "/dir" : "/t.wav");
        fs::create_symlink(c.linkedFolder ? dir.File("victim") : dir.File("victim/t.wav"), link);
        // lchown changes the owner of the link itself, not of the file it names.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
        // In the folder case the link is an inner component of the path, not its last one.
        const std::string path = c.linkedFolder ? link + "/t.wav" : link;

        auto stream = NewStream();
        ASSERT_EQ(Bind(stream.Get(), path), c.bind) << c.name;
        if (SUCCEEDED(c.bind)) {
            ComPtr<IAudioSink> sink = stream.As<IAudioSink>(IID_IAudioSink);
            ASSERT_EQ(sink->Write(samples.data(), samples.size()), S_OK) << c.name;
            EXPECT_EQ(stream->Close(), S_OK) << c.name;
            // A followed link puts the new samples into the file it names.
            EXPECT_EQ(test::ReadWav(dir.File("victim/t.wav")).samples, samples) << c.name;
        } else {
            EXPECT_EQ(ReadAll(dir.File("victim/t.wav")), "precious") << c.name;
        }
        // The link itself is never replaced by a regular file.
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    }
}

// A file written beside the audio (subtitles) takes its place with it, or neither does.
TEST_F(FileStream, ACompanionFileTakesItsPlaceWithTheAudioOrNeitherDoes) {
    const auto samples = Tone(5000);
    const struct {
        const char* name;
        const char* audio;  // the audio file's name: its extension chooses the writer
        std::function<void(const TempDir&)> setUp;  // before the binding
        std::function<void(const TempDir&)> beforeClose;
        HRESULT bind;
        bool close;
        HRESULT closed;
        bool written;  // both files new, else both as they were
    } cases[] = {
        {"both new", "t.wav", [](auto&) {}, [](auto&) {}, S_OK, true, S_OK, true},
        {"both replaced", "t.wav", [](auto& d) { d.Write("t.wav", "old"); d.Write("t.srt", "old srt"); }, [](auto&) {},
         S_OK, true, S_OK, true},
        {"compressed, both replaced", "t.flac", [](auto& d) { d.Write("t.flac", "old"); d.Write("t.srt", "old srt"); },
         [](auto&) {}, S_OK, true, S_OK, true},
        {"released without Close", "t.wav", [](auto& d) { d.Write("t.wav", "old"); d.Write("t.srt", "old srt"); },
         [](auto&) {}, S_OK, false, S_OK, false},
        {"companion path is a folder", "t.wav", [](auto& d) { d.Write("t.wav", "old"); fs::create_directory(d.File("t.srt")); },
         [](auto&) {}, ToHresult(Status::IsAFolder), false, S_OK, false},
        // The audio has taken its place when the second rename fails: it is given its old file back.
        {"companion fails at the end, audio existed", "t.wav", [](auto& d) { d.Write("t.wav", "old"); },
         [](auto& d) { fs::create_directories(d.File("t.srt/full")); }, S_OK, true, HresultFromErrno(EISDIR), false},
        {"companion fails at the end, audio was new", "t.opus", [](auto&) {},
         [](auto& d) { fs::create_directories(d.File("t.srt/full")); }, S_OK, true, HresultFromErrno(EISDIR), false},
        {"the same name", "t.srt", [](auto&) {}, [](auto&) {}, ToHresult(Status::SameFileTwice), false, S_OK, false},
        {"the same file through a link", "t.wav", [](auto& d) { d.Write("t.wav", "old"); fs::create_symlink(d.File("t.wav"), d.File("t.srt")); },
         [](auto&) {}, ToHresult(Status::SameFileTwice), false, S_OK, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.setUp(dir);
        // The companion is always t.srt, so binding the audio as t.srt gives the same-name case.
        const std::string audio = dir.File(c.audio), companion = dir.File("t.srt");
        // Anything but a regular file reads as "-", so an absent path and a folder compare equal
        // to each other but never to real contents.
        const auto contents = [](const std::string& p) { return fs::is_regular_file(p) ? ReadAll(p) : std::string("-"); };
        const std::string audioBefore = contents(audio), companionBefore = contents(companion);

        auto stream = NewStream();
        ComPtr<IAudioFileOptions> options = stream.As<IAudioFileOptions>(IID_IAudioFileOptions);
        // Before binding there is no file for companion text to go to.
        EXPECT_EQ(options->WriteCompanion("x", 1), SPERR_UNINITIALIZED) << c.name;
        // The companion is named before BindToFile, so a companion path that is a folder already
        // fails the bind.
        ASSERT_EQ(options->SetCompanionFile(Utf8ToUtf16(companion).c_str()), S_OK) << c.name;
        ASSERT_EQ(Bind(stream.Get(), audio), c.bind) << c.name;
        if (SUCCEEDED(c.bind)) {
            ComPtr<IAudioSink> sink = stream.As<IAudioSink>(IID_IAudioSink);
            ASSERT_EQ(sink->Write(samples.data(), samples.size()), S_OK) << c.name;
            ASSERT_EQ(options->WriteCompanion("1\n", 2), S_OK) << c.name;
            ASSERT_EQ(options->WriteCompanion("cue\n", 4), S_OK) << c.name;
            // Making t.srt/full after binding turns the companion's path into a non-empty folder,
            // so renaming onto it at Close fails with EISDIR.
            c.beforeClose(dir);
            if (c.close) {
                EXPECT_EQ(stream->Close(), c.closed) << c.name;
            }
        }
        // Both references go before checking, so the unclosed cases have ended and their
        // temporaries are gone.
        options.Reset();
        stream.Reset();
        if (c.written) {
            EXPECT_EQ(ReadAll(companion), "1\ncue\n") << c.name;
            EXPECT_TRUE(contents(audio) != audioBefore) << c.name << ": the audio is new";
        } else {
            EXPECT_TRUE(contents(audio) == audioBefore) << c.name << ": the audio is as it was";
            // The companion is compared when it exists now or existed before; this skips only
            // paths that were never a file, such as the folder made by beforeClose.
            if (fs::is_regular_file(companion) || companionBefore != "-") {
                EXPECT_EQ(contents(companion), companionBefore) << c.name;
            }
        }
        EXPECT_TRUE(Temporaries(dir.Path()).empty()) << c.name;
    }
}

TEST_F(FileStream, PathsThatCannotBeBoundAreRefusedAndNothingIsCreated) {
    TempDir dir;
    // A UTF-16 lone surrogate has no UTF-8 form, so this path cannot be converted.
    const std::u16string loneSurrogate = Utf8ToUtf16(dir.File("a")) + u'\xD800' + u".wav";
    const struct {
        const char* name;
        std::u16string path;
        HRESULT expected;
    } cases[] = {
        {"missing folder", Utf8ToUtf16(dir.File("missing/x.wav")), ToHresult(Status::PathNotFound)},
        {"a file as the folder", Utf8ToUtf16(dir.Write("plain", "x") + "/x.wav"), ToHresult(Status::PathNotFound)},
        {"empty path", u"", ToHresult(Status::InvalidName)},
        // Converting would give "a?.wav": another name, never written.
        {"not convertible", loneSurrogate, ToHresult(Status::InvalidName)},
    };
    for (const auto& c : cases) {
        auto stream = NewStream();
        EXPECT_EQ(Bind(stream.Get(), c.path), c.expected) << c.name;
    }
    // Only the file made for the second case is in the folder afterwards: no refused bind created
    // anything.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.Path())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"plain"});
}

TEST_F(FileStream, ALinkKeepsPointingAtTheReplacedFileWhosePermissionsStay) {
    TempDir dir;
    fs::create_directory(dir.File("real"));
    const std::string real = dir.Write("real/t.wav", "old");
    ::chmod(real.c_str(), 0640);
    const std::string link = dir.File("link.wav");
    fs::create_symlink(real, link);
    auto stream = NewStream();
    ASSERT_EQ(Bind(stream.Get(), link), S_OK);
    EXPECT_EQ(Temporaries(dir.File("real")).size(), 1u) << "written beside the file the link names";
    EXPECT_EQ(stream->Close(), S_OK);
    // Close replaced the file the link names, not the link.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(test::ReadWav(real).valid);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The new file has the old file's mode bits, 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileStream, TemporaryFilesOfWritersThatAreGoneAreSweptAndNothingElse) {
    TempDir dir;
    // A temporary name whose file no one holds a lock on.
    const std::string abandoned = dir.Write(".x.wav.k3j2h1g0.lexavo-part", "half a file");
    // Its ending is not a writer's temporary ending, so it is left alone.
    const std::string user = dir.Write(".notes.lexavo-partial", "mine");
    const std::string live = dir.Write(".y.wav.a1b2c3d4.lexavo-part", "being written");
    // flock locks belong to the open file, so this descriptor keeps the temporary marked in use
    // until it is closed.
    const int liveFd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);  // a writer at work holds its lock

    auto stream = NewStream();
    // Binding in the folder sweeps it: the unlocked temporary goes, everything else stays.
    ASSERT_EQ(Bind(stream.Get(), dir.File("new.wav")), S_OK);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(user));
    EXPECT_TRUE(fs::exists(live));
    ::close(liveFd);
    EXPECT_EQ(stream->Close(), S_OK);
}

TEST_F(FileStream, RefusesFormatsItCannotWrite) {
    TempDir dir;
    auto stream = NewStream();
    WAVEFORMATEX eightBit = *wfx_;
    // 8-bit samples are refused.
    eightBit.wBitsPerSample = 8;
    eightBit.nBlockAlign = 1;
    const std::u16string path = Utf8ToUtf16(dir.File("x.wav"));
    EXPECT_EQ(stream->BindToFile(path.c_str(), SPFM_CREATE_ALWAYS, &SPDFID_WaveFormatEx, &eightBit, 0),
              SPERR_UNSUPPORTED_FORMAT);
    // A text format id is refused as well; a read-only open is an invalid argument, and a missing
    // path a null pointer.
    EXPECT_EQ(stream->BindToFile(path.c_str(), SPFM_CREATE_ALWAYS, &SPDFID_Text, wfx_, 0), SPERR_UNSUPPORTED_FORMAT);
    EXPECT_EQ(stream->BindToFile(path.c_str(), SPFM_OPEN_READONLY, &SPDFID_WaveFormatEx, wfx_, 0), E_INVALIDARG);
    EXPECT_EQ(stream->BindToFile(nullptr, SPFM_CREATE_ALWAYS, &SPDFID_WaveFormatEx, wfx_, 0), E_POINTER);
    ASSERT_EQ(stream->BindToFile(path.c_str(), SPFM_CREATE_ALWAYS, &SPDFID_WaveFormatEx, wfx_, 0), S_OK);
    // A stream already bound cannot be bound again.
    EXPECT_EQ(stream->BindToFile(path.c_str(), SPFM_CREATE_ALWAYS, &SPDFID_WaveFormatEx, wfx_, 0),
              SPERR_ALREADY_INITIALIZED);
    stream.Reset();
    // Released unclosed, the one successful bind leaves nothing at the path.
    EXPECT_FALSE(fs::exists(dir.File("x.wav")));
}

// A RIFF file counts its bytes in 32 bits: audio past that fails the file instead of
// writing a header that lies. The limit is injected so that no 4 GiB are written.
TEST(WaveFileWriter, AudioPastTheSizeAWaveFileCanCountFailsAndLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.Write("long.wav", "old");
    // The constructor's 1000 is the data-byte limit used in place of the RIFF one: 500 samples of
    // 2 bytes reach it exactly.
    WaveFileWriter writer(1000);
    ASSERT_EQ(writer.Create(path, true, kFormat), S_OK);
    const auto samples = Tone(500);
    EXPECT_EQ(writer.Write(samples.data(), 400), S_OK);
    EXPECT_EQ(writer.Write(samples.data(), 100), S_OK) << "exactly at the limit";
    // One more sample would make 1002 bytes: refused, and the failure sticks through Finish.
    EXPECT_EQ(writer.Write(samples.data(), 1), ToHresult(Status::WaveTooLong));
    EXPECT_EQ(writer.Finish(), ToHresult(Status::WaveTooLong));
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
    // The real limit is the 32-bit maximum less 36: the RIFF size field also counts the header
    // bytes after it, so the data must leave room for them.
    EXPECT_EQ(kWaveMaxDataBytes, 0xFFFFFFFFull - 36);
}

// A file's format is the table row of the extension its name ends in, in any case; a name
// no row has is written as RIFF/WAVE.
TEST(AudioFileFormats, AreFoundByTheExtensionInAnyCase) {
    // RIFF/WAVE is the first row; a later test skips it with subspan(1).
    ASSERT_STREQ(AudioFileFormats().front().extension, "wav");
    for (const auto& format : AudioFileFormats()) {
        const std::string extension = format.extension;
        // The lookup hands back the table row itself, and a dot in a folder name does not confuse
        // it.
        EXPECT_EQ(AudioFileFormatFor("/a.b/book." + extension), &format);
        std::string upper = extension;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(AudioFileFormatFor("Book." + upper), &format);
        EXPECT_NE(KnownAudioFileExtensions().find(extension), std::string::npos);
    }
    // No extension, an unknown one, an extension inside a folder name, a bare or a trailing dot:
    // no row.
    for (const char* name : {"book", "book.aiff", "book.wav.txt", "a.wav/book", ".", "book."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AudioFileFormatFor(name), nullptr);
    }
    // The list gives every row's extension in table order.
    EXPECT_EQ(KnownAudioFileExtensions(), "wav, flac, ogg, opus, mp3");
}

// Each encoder's ways to fail leave the old file as it was and nothing beside it.
TEST(CompressedFileWriters, EveryFailureLeavesTheOldFileAndNoTemporary) {
    for (const auto& format : AudioFileFormats().subspan(1)) {  // every format after RIFF/WAVE
        const std::string extension = format.extension;
        SCOPED_TRACE(extension);
        TempDir dir;
        const std::string path = dir.Write("old." + extension, "old");
        // quality -1 asks for the writer's default, as BitrateFor(-1) shows for Opus.
        const auto writer = [&](double quality = -1) { return NewAudioFileWriter(path, quality); };
        {
            // Two channels are refused by every compressed writer.
            EXPECT_EQ(writer()->Create(path, true, AudioFormat{22050, 2, 16}), SPERR_UNSUPPORTED_FORMAT);
            EXPECT_TRUE(FAILED(writer()->Create(path, false, kFormat))) << "an existing file is not replaced unless asked";
            EXPECT_TRUE(FAILED(writer()->Create(dir.File("missing/x." + extension), true, kFormat)));
            // A writer never created fails both Write and Finish.
            const auto unopened = writer();
            const auto samples = Tone(100);
            EXPECT_TRUE(FAILED(unopened->Write(samples.data(), samples.size())));
            EXPECT_TRUE(FAILED(unopened->Finish()));
        }
        // A full disk, here a file-size limit of 64 KiB against a minute of noise: the write
        // or the finish fails, never both succeed.
        {
            rlimit old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            // Writing past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; with it
            // ignored, the write fails with EFBIG instead.
            auto* previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = old;
            small.rlim_cur = 64 * 1024;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            // Quality 1.0 and a minute of noise make far more than 64 KiB of output.
            const auto full = writer(1.0);
            HRESULT hr = full->Create(path, true, kFormat);
            std::vector<std::int16_t> noise(22050);
            std::uint32_t seed = 1;
            for (int second = 0; second < 60 && SUCCEEDED(hr); ++second) {
                // A linear congruential step from seed 1 gives the same hard-to-compress noise
                // each run; its top 16 bits become the sample.
                for (auto& v : noise) v = static_cast<std::int16_t>((seed = seed * 1664525 + 1013904223) >> 16);
                hr = full->Write(noise.data(), noise.size());
            }
            // Finish is tried only when every write succeeded, so hr holds the first failure.
            if (SUCCEEDED(hr)) hr = full->Finish();
            ::setrlimit(RLIMIT_FSIZE, &old);
            // The limit and the signal handler are both back as they were before the result is
            // checked.
            std::signal(SIGXFSZ, previous);
            EXPECT_TRUE(FAILED(hr));
        }
        EXPECT_EQ(ReadAll(path), "old");
        EXPECT_TRUE(Temporaries(dir.Path()).empty());
    }
}

}  // namespace
}  // namespace lexavo::sp

namespace lexavo::sp {
namespace {

// Writes `samples` into a new file at `path`, in writes of `chunk` samples.
void WriteFile(const std::string& path, const std::vector<std::int16_t>& samples, std::size_t chunk) {
    // The writer is chosen by the path's extension.
    const auto writer = NewAudioFileWriter(path);
    ASSERT_EQ(writer->Create(path, true, kFormat), S_OK);
    for (std::size_t at = 0; at < samples.size(); at += chunk)
        ASSERT_EQ(writer->Write(samples.data() + at, std::min(chunk, samples.size() - at)), S_OK);
    ASSERT_EQ(writer->Finish(), S_OK);
}

// Every sample a player gets from the file at `path`, and the file's format in `info`.
bool Decode(const std::string& path, SF_INFO* info, std::vector<float>* decoded) {
    *info = SF_INFO{};
    // sf_open fills info with rate and channels and gives null when libsndfile cannot read the
    // file.
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, info);
    if (!file) return false;
    decoded->clear();
    float buffer[65536];
    // Reads frames as floats until none are left; with mono data each frame is one sample.
    for (sf_count_t n; (n = sf_readf_float(file, buffer, 65536)) > 0;) decoded->insert(decoded->end(), buffer, buffer + n);
    sf_close(file);
    return true;
}

// Every compressed file says where its audio ends: a player gives back exactly the samples
// written, neither an encoder's delay nor the padding of its last frame. Opus plays at 48 kHz.
TEST(CompressedFiles, DecodeToExactlyTheSamplesWritten) {
    // Empty, one sample, 441 samples (20 ms), one second, and seven seconds plus 13 samples.
    const std::size_t lengths[] = {0, 1, 441, 22050, 22050 * 7 + 13};
    for (const char* extension : {"flac", "ogg", "opus", "mp3"}) {
        for (const std::size_t length : lengths) {
            SCOPED_TRACE(std::string(extension) + ", " + std::to_string(length) + " samples");
            TempDir dir;
            const std::string path = dir.File(std::string("x.") + extension);
            ASSERT_NO_FATAL_FAILURE(WriteFile(path, Tone(length), 1000));
            SF_INFO info;
            std::vector<float> decoded;
            ASSERT_TRUE(Decode(path, &info, &decoded)) << sf_strerror(nullptr);
            const bool opus = std::string(extension) == "opus";
            EXPECT_EQ(info.samplerate, opus ? 48000 : 22050);
            EXPECT_EQ(info.channels, 1);
            // An empty text gives 20 ms of silence where the format cannot be empty (not Vorbis).
            const std::size_t written = length == 0 && std::string(extension) != "ogg" ? 441 : length;
            // Opus gives 48 kHz, so the count scales by 48000/22050 and rounds up: 441 samples
            // give 960.
            const double expected = opus ? std::ceil(written * 48000.0 / 22050) : static_cast<double>(written);
            // One sample either way is tolerated.
            EXPECT_NEAR(static_cast<double>(decoded.size()), expected, 1);
        }
    }
}

TEST(OpusFile, QualityChoosesTheBitrate) {
    // -1 picks the default; 0 gives 16000 and 1 gives 128000 bits per second, and 7 gives the same
    // as 1.
    EXPECT_EQ(OpusFileEncoder::BitrateFor(-1), OpusFileEncoder::kDefaultBitrate);
    EXPECT_EQ(OpusFileEncoder::BitrateFor(0), 16000);
    EXPECT_EQ(OpusFileEncoder::BitrateFor(1), 128000);
    EXPECT_EQ(OpusFileEncoder::BitrateFor(7), 128000);
}

}  // namespace
}  // namespace lexavo::sp

namespace lexavo::sp {
namespace {

// Long Opus files are encoded in runs, each by an encoder of its own, joined in one stream:
// at a pause, or within a sound when none comes. A seam must not be heard: the decoded sound
// keeps its level through it, and pauses stay silent.
TEST(OpusFile, RunsEncodedApartJoinWithoutASeam) {
    constexpr std::size_t kRate = 22050;
    // A 440 Hz sine at amplitude 8000.
    const auto tone = [](std::size_t i) {
        return static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265358979 * 440 * static_cast<double>(i) / kRate));
    };
    struct Case {
        const char* name;
        std::size_t seconds;
        bool pauses;  // a second of sound, then one of silence, over and over
    };
    for (const Case& c : {Case{"sound with pauses", 40, true}, Case{"sound without a pause", 50, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> samples(c.seconds * kRate);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = c.pauses && (i / kRate) % 2 == 1 ? 0 : tone(i);
        TempDir dir;
        const std::string path = dir.File("long.opus");
        // Written in pieces of 2205 samples, 0.1 s each.
        ASSERT_NO_FATAL_FAILURE(WriteFile(path, samples, 2205));
        SF_INFO info;
        std::vector<float> decoded;
        ASSERT_TRUE(Decode(path, &info, &decoded)) << sf_strerror(nullptr);
        // The joined runs still give the whole length, resampled to 48 kHz.
        ASSERT_NEAR(static_cast<double>(decoded.size()), std::ceil(samples.size() * 48000.0 / kRate), 1);

        // Every 10 ms window well inside a sound keeps the tone's level (RMS 8000 / sqrt 2 of
        // 32768), and every one well inside a pause stays silent.
        const double level = 8000 / std::sqrt(2.0) / 32768;
        int loudWindows = 0;
        // Windows of 480 decoded samples, 10 ms at 48 kHz; a partial last window is skipped.
        for (std::size_t w = 0; (w + 1) * 480 <= decoded.size(); ++w) {
            // Window 100, for example, is centred at 100.5 × 480 / 48000 = 1.005 s.
            const double middle = (static_cast<double>(w) + 0.5) * 480 / 48000;  // seconds
            const double intoSecond = middle - std::floor(middle);
            // With pauses, windows within 50 ms of a whole second are skipped, where the tone
            // starts or stops.
            const bool nearEdge = c.pauses && (intoSecond < 0.05 || intoSecond > 0.95);  // of a sound
            // The first and last 0.1 s are skipped too.
            if (nearEdge || middle > static_cast<double>(c.seconds) - 0.1 || middle < 0.1) continue;
            double sum = 0;
            for (std::size_t i = w * 480; i < (w + 1) * 480; ++i) sum += decoded[i] * decoded[i];
            const double rms = std::sqrt(sum / 480);
            // Odd seconds are the pauses, as the samples were built.
            const bool pause = c.pauses && static_cast<std::size_t>(middle) % 2 == 1;
            if (pause) {
                // An RMS under 0.002 of full scale counts as silence.
                ASSERT_LT(rms, 0.002) << "a pause is not silent at " << middle << " s";
            } else {
                // The level must stay within 1.5 dB of the tone's; a seam that dropped or doubled
                // sound would move it.
                ASSERT_NEAR(20 * std::log10(rms / level), 0, 1.5) << "the level jumps at " << middle << " s";
                ++loudWindows;
            }
        }
        // Enough windows were checked: with pauses, 20 s of sound at about 90 windows each second
        // gives about 1800; without pauses, close to 5000.
        EXPECT_GT(loudWindows, 1000);
    }
}

}  // namespace
}  // namespace lexavo::sp
