// Reading aloud, the rate slider and wave-file generation: the handlers in the running
// program on a private X server, with a recording speech platform or the real one.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sndfile.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/date_time_text.h"
#include "app/main_window.h"
#include "app/program.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/core/status.h"
#include "tests/app/program_under_test.h"
#include "tests/tts/fake_platform.h"
#include "tests/support/modal_closer.h"
#include "tests/support/private_mounts.h"
#include "tests/support/qt_wait.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_servers.h"
#include "tests/support/wav_file.h"
#include "tests/support/xdg_open_standin.h"
#include "tts/reading.h"
#include "tts/speaker.h"

namespace lexavo::app {
namespace {

using runtime::Runtime;
namespace fs = std::filesystem;

std::tm Time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(DateTimeText, NamesByTheFirstNonZeroFieldFromTheSecondsUp) {
    const struct {
        std::tm time;
        const char* text;
    } cases[] = {
        {Time(2021, 10, 25, 13, 46, 53), "2021年10月25日13时46分53秒"},
        {Time(2021, 10, 25, 13, 0, 5), "2021年10月25日13时0分5秒"},
        {Time(2021, 10, 25, 13, 46, 0), "2021年10月25日13时46分"},
        {Time(2021, 10, 25, 13, 0, 0), "2021年10月25日13时"},
        {Time(2021, 10, 25, 0, 5, 0), "2021年10月25日0时5分"},
        {Time(2021, 10, 25, 0, 0, 7), "2021年10月25日0时0分7秒"},
        {Time(2021, 10, 25, 0, 0, 0), "2021年10月25日"},
        {Time(2022, 1, 5, 9, 3, 7), "2022年1月5日9时3分7秒"},
    };
    for (const auto& c : cases) EXPECT_EQ(DateTimeText(c.time), c.text);
}

// What a test does once the window is up, the boxes shown at start, and the clock.
std::function<void()> g_scenario;
std::unique_ptr<test::ModalCloser> g_startBoxes;
std::tm g_clock = Time(2021, 10, 25, 13, 46, 53);
std::string g_runDirectory;  // the program's folder as the run time should see it; empty: its own

int RunTheProgram() {
    runtime::Config config = test::ProgramConfigWith({
        .beforeCreated = [] { g_startBoxes = std::make_unique<test::ModalCloser>(); },
        .afterShown =
            [] {
                g_startBoxes->Stop();
                if (g_scenario) g_scenario();
            },
    });
    config.clock = [] { return g_clock; };
    config.runDirectory = g_runDirectory;
    return test::RunProgramUnderTest(std::move(config));
}

std::string Caption(std::int32_t id) { return test::CaptionOf(id); }
void Click(std::int32_t id) { QTest::mouseClick(test::ControlOf(id), Qt::LeftButton); }

class Handlers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::SharedXvfb().Ready()) << test::SharedXvfb().Error();
        voices_.emplace("LEXAVO_VOICES", LEXAVO_BIN_DIR "/voices");
        lang_.emplace("LANG", "en_US.UTF-8");
        g_scenario = nullptr;
        g_runDirectory.clear();
        std::error_code ec;
        fs::remove_all(SoundFolder(), ec);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(SoundFolder(), ec);
    }
    static std::string SoundFolder() { return sp::ProgramFolder() + "/sound"; }

    std::optional<test::ScopedEnv> voices_, lang_;
};

TEST_F(Handlers, TheRateLabelShowsThePositionAndTheRateIsTruncatedTowardZero) {
    test::FakePlatform fake;
    fake.tokens = {test::FakeToken{{{u"", u"Chinese A"}}}};
    g_scenario = [&] {
        const struct {
            int position;
            const char* label;
            const char* rate;
        } cases[] = {
            {-100, "语速-100", "Voice.SetRate -10"}, {-99, "语速-99", "Voice.SetRate -9"},
            {-90, "语速-90", "Voice.SetRate -9"},    {-15, "语速-15", "Voice.SetRate -1"},
            {-10, "语速-10", "Voice.SetRate -1"},    {-9, "语速-9", "Voice.SetRate 0"},
            {-5, "语速-5", "Voice.SetRate 0"},       {0, "语速0", "Voice.SetRate 0"},
            {5, "语速5", "Voice.SetRate 0"},         {9, "语速9", "Voice.SetRate 0"},
            {15, "语速15", "Voice.SetRate 1"},       {25, "语速25", "Voice.SetRate 2"},
            {90, "语速90", "Voice.SetRate 9"},       {99, "语速99", "Voice.SetRate 9"},
            {100, "语速100", "Voice.SetRate 10"},
        };
        EXPECT_EQ(Caption(kRateLabel), "语速0");
        EXPECT_TRUE(fake.Calls("Voice.SetRate").empty()) << "the rate is not set at start";
        for (const auto& c : cases) {
            fake.Clear();
            // The slider raises its change event for every new position.
            Runtime::Current().SetNumber(kMainWindow, kRateSlider, controls::kPosition, c.position == 0 ? 1 : 0);
            fake.Clear();
            Runtime::Current().SetNumber(kMainWindow, kRateSlider, controls::kPosition, c.position);
            EXPECT_EQ(Caption(kRateLabel), c.label);
            EXPECT_EQ(fake.Calls("Voice.SetRate"), std::vector<std::string>{c.rate}) << c.position;
        }
    };
    EXPECT_EQ(RunTheProgram(), 0);
}

TEST_F(Handlers, PlayAndStopToggleTheCaptionBeforeCallingTheSpeechObject) {
    test::FakePlatform fake;
    // The start-up preference picks the Chinese voice; the list shows "English" first.
    fake.tokens = {test::FakeToken{{{u"", u"English"}}}, test::FakeToken{{{u"", u"Chinese"}}}};
    g_scenario = [&] {
        auto& rt = Runtime::Current();
        EXPECT_EQ(fake.selectedToken, 1);
        rt.SetText(kMainWindow, kTextBox, controls::kText, "第一行\r\n第二行");
        fake.Clear();
        std::vector<std::string> captionsSeenByPlatform;
        fake.onCall = [&](const std::string&) { captionsSeenByPlatform.push_back(Caption(kPlayButton)); };
        Click(kPlayButton);
        EXPECT_EQ(Caption(kPlayButton), "停止");
        // The voice the list shows, then the text with mode 0 (asynchronous).
        EXPECT_EQ(fake.Calls("Voice.SetVoice"), std::vector<std::string>{"Voice.SetVoice Token0"});
        EXPECT_EQ(fake.Calls("Voice.Speak"), std::vector<std::string>{"Voice.Speak \"第一行\r\n第二行\" flags=1 null"});
        const auto firstPlatformCall = fake.log.front();
        EXPECT_EQ(firstPlatformCall.rfind("CoCreateInstance", 0), 0u);
        fake.Clear();
        Click(kPlayButton);
        EXPECT_EQ(Caption(kPlayButton), "播放");
        EXPECT_EQ(fake.log, std::vector<std::string>{"Voice.Speak null flags=2 null"});
        // Every platform call of the first click saw "停止", the stop saw "播放".
        ASSERT_GE(captionsSeenByPlatform.size(), 3u);
        EXPECT_EQ(captionsSeenByPlatform.back(), "播放");
        captionsSeenByPlatform.pop_back();
        for (const auto& c : captionsSeenByPlatform) EXPECT_EQ(c, "停止");
        fake.onCall = nullptr;

        // An empty text box hands the empty text over.
        rt.SetText(kMainWindow, kTextBox, controls::kText, "");
        fake.Clear();
        Click(kPlayButton);
        EXPECT_EQ(fake.Calls("Voice.Speak"), std::vector<std::string>{"Voice.Speak \"\" flags=1 null"});
        Click(kPlayButton);

        // A caption that is neither, such as one with a trailing blank, makes a click do nothing.
        rt.SetText(kMainWindow, kPlayButton, controls::kCaption, "播放 ");
        fake.Clear();
        Click(kPlayButton);
        EXPECT_EQ(Caption(kPlayButton), "播放 ");
        EXPECT_TRUE(fake.log.empty());

        // A text the voice refuses (a script it cannot say): told at once, and 播放 again.
        {
            test::ModalCloser boxes;
            rt.SetText(kMainWindow, kPlayButton, controls::kCaption, "播放");
            fake.speakResult = sp::ToHresult(sp::Status::ScriptNotReadable);
            Click(kPlayButton);
            fake.speakResult = sp::S_OK;
            EXPECT_EQ(Caption(kPlayButton), "播放");
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].text, "朗读失败!");
        }

        // A voice the list names but the platform does not know: "停止", nothing spoken.
        rt.SetText(kMainWindow, kPlayButton, controls::kCaption, "播放");
        static_cast<QComboBox*>(rt.Widget(kMainWindow, kVoiceCombo))->setItemText(0, "Gone");
        fake.Clear();
        Click(kPlayButton);
        EXPECT_EQ(Caption(kPlayButton), "停止");
        EXPECT_TRUE(fake.Calls("Voice.Speak").empty());
        Click(kPlayButton);
        EXPECT_EQ(Caption(kPlayButton), "播放");
    };
    EXPECT_EQ(RunTheProgram(), 0);
}

// A reading that fails on its way (the sound server stopped answering) ends as a refused one:
// 播放 again and 朗读失败!. One read to its end keeps 停止, as ever.
TEST_F(Handlers, AReadingThatFailsOnItsWayShowsPlayAgainAndSaysSo) {
    test::FakePlatform fake;
    fake.tokens = {test::FakeToken{{{u"", u"Chinese"}}}};
    g_scenario = [&] {
        auto& rt = Runtime::Current();
        rt.SetText(kMainWindow, kTextBox, controls::kText, "你好");
        {
            test::ModalCloser boxes;
            Click(kPlayButton);
            QTest::qWait(700);
            EXPECT_EQ(Caption(kPlayButton), "停止") << "read to its end";
            EXPECT_TRUE(boxes.seen.empty());
            Click(kPlayButton);
        }
        test::ModalCloser boxes;
        fake.renderResult = sp::ToHresult(sp::Status::AudioTimedOut);
        Click(kPlayButton);
        QTRY_COMPARE(Caption(kPlayButton), std::string("播放"));
        QTRY_COMPARE(boxes.seen.size(), std::size_t{1});
        EXPECT_EQ(boxes.seen[0].text, "朗读失败!");
        QTest::qWait(600);
        EXPECT_EQ(boxes.seen.size(), 1u) << "told once";
    };
    EXPECT_EQ(RunTheProgram(), 0);
}

TEST_F(Handlers, WithoutTheSpeechPlatformPlayOnlyTogglesTheCaption) {
    test::FakePlatform fake;
    fake.createVoiceResult = sp::REGDB_E_CLASSNOTREG;
    g_scenario = [&] {
        ASSERT_EQ(g_startBoxes->seen.size(), 1u);
        EXPECT_EQ(g_startBoxes->seen[0].text, "失败！通常是因为没有安装 MS Speech SDK 5.1");
        test::ModalCloser boxes;
        fake.Clear();
        Click(kPlayButton);
        EXPECT_EQ(Caption(kPlayButton), "停止");
        Click(kPlayButton);
        EXPECT_EQ(Caption(kPlayButton), "播放");
        Runtime::Current().SetNumber(kMainWindow, kRateSlider, controls::kPosition, 50);
        EXPECT_EQ(Caption(kRateLabel), "语速50");
        // Generating reports its failure.
        Click(kGenerateButton);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "生成失败!");
        EXPECT_TRUE(fake.log.empty()) << "no platform call without a voice";
        EXPECT_TRUE(Runtime::Current().Widget(kMainWindow, kGenerateButton)->isEnabled());
    };
    EXPECT_EQ(RunTheProgram(), 0);
}

TEST_F(Handlers, GeneratingWritesTheFileReportsItAndOpensTheFolder) {
    test::XdgOpenStandIn xdgOpen;
    const std::string folder = SoundFolder();
    const std::string file = folder + "/2021年10月25日13时46分53秒.WAV";
    g_scenario = [&] {
        auto& rt = Runtime::Current();
        test::ModalCloser boxes;
        bool disabledWhileShown = false;
        boxes.onSeen = [&](const test::SeenBox&) {
            disabledWhileShown = !rt.Widget(kMainWindow, kGenerateButton)->isEnabled();
        };
        rt.SetText(kMainWindow, kTextBox, controls::kText, "今天天气很好，我们去公园散步。");
        Click(kGenerateButton);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "生成成功");
        EXPECT_TRUE(disabledWhileShown) << "the button stays disabled until the box is closed";
        EXPECT_TRUE(rt.Widget(kMainWindow, kGenerateButton)->isEnabled());
        EXPECT_EQ(Caption(kStatusLine), "生成成功：" + file);
        EXPECT_TRUE(fs::is_directory(folder));
        auto wav = test::ReadWav(file);
        ASSERT_TRUE(wav.valid) << wav.error;
        EXPECT_GT(test::VoicedSeconds(wav.samples, wav.sampleRate), 1.5);
        const auto firstSize = fs::file_size(file);
        EXPECT_EQ(xdgOpen.WaitOpened(), QUrl::fromLocalFile(QString::fromStdString(folder + "/")).toEncoded().toStdString() + "\n");

        // A click in the same second, or a name taken by anything else (another window's
        // file, a folder, a link), gets the next free name; what holds the name stays as it was.
        const auto named = [&](const std::string& name) { return folder + "/" + name; };
        rt.SetText(kMainWindow, kTextBox, controls::kText, "你好");
        Click(kGenerateButton);
        EXPECT_EQ(fs::file_size(file), firstSize);
        EXPECT_EQ(Caption(kStatusLine), "生成成功：" + named("2021年10月25日13时46分53秒(2).WAV"));
        EXPECT_LT(fs::file_size(named("2021年10月25日13时46分53秒(2).WAV")), firstSize);
        Click(kGenerateButton);
        EXPECT_EQ(Caption(kStatusLine), "生成成功：" + named("2021年10月25日13时46分53秒(3).WAV"));
        g_clock = Time(2021, 10, 25, 13, 0, 0);
        fs::create_directory(named("2021年10月25日13时.WAV"));
        fs::create_symlink(file, named("2021年10月25日13时(2).WAV"));
        Click(kGenerateButton);
        EXPECT_EQ(Caption(kStatusLine), "生成成功：" + named("2021年10月25日13时(3).WAV"));
        EXPECT_TRUE(fs::is_directory(named("2021年10月25日13时.WAV")));
        EXPECT_EQ(fs::file_size(file), firstSize) << "the link is not followed";
        ASSERT_EQ(boxes.seen.size(), 4u);
        for (const auto& box : boxes.seen) EXPECT_EQ(box.text, "生成成功");

        // A failure keeps the status line of the last success and leaves no empty file behind:
        // Chinese for an English-only voice, chosen by a click on 播放 as the window chooses
        // (after files were written, whose output was the voice's own audio handed back).
        auto* voices = static_cast<QComboBox*>(rt.Widget(kMainWindow, kVoiceCombo));
        const int flite = voices->findText("Flite English (Female)");
        if (flite >= 0) {
            const std::string lastStatus = Caption(kStatusLine);
            voices->setCurrentIndex(flite);
            rt.SetText(kMainWindow, kTextBox, controls::kText, "hello");
            Click(kPlayButton);
            Click(kPlayButton);
            g_clock = Time(2021, 10, 25, 14, 0, 0);
            rt.SetText(kMainWindow, kTextBox, controls::kText, "今天天气很好。");
            Click(kGenerateButton);
            ASSERT_EQ(boxes.seen.size(), 5u);
            EXPECT_EQ(boxes.seen[4].text, "生成失败!");
            EXPECT_EQ(Caption(kStatusLine), lastStatus);
            EXPECT_FALSE(fs::exists(named("2021年10月25日14时.WAV")));
            EXPECT_TRUE(rt.Widget(kMainWindow, kGenerateButton)->isEnabled());
        }
        g_clock = Time(2021, 10, 25, 13, 46, 53);
    };
    EXPECT_EQ(RunTheProgram(), 0);
}

// A long generation shows how far it is; 取消 gives the file up, which then ends as a failed
// generation does: 生成失败!, no file, the button enabled again. A short one shows nothing.
TEST_F(Handlers, ALongGenerationShowsItsProgressAndCancelLeavesNoFile) {
    g_scenario = [&] {
        auto& rt = Runtime::Current();
        test::ModalCloser boxes;
        struct Seen {
            QString title, label;
            int value = -1;
            bool windowTookClicks = true;
        } seen;
        QTimer cancelOnSight;
        QObject::connect(&cancelOnSight, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(w);
                if (!dialog || !dialog->isVisible() || dialog->value() < 1) continue;
                seen = {dialog->windowTitle(), dialog->labelText(), dialog->value(), true};
                // The busy window takes no click meanwhile: 播放 keeps its caption.
                Click(kPlayButton);
                seen.windowTookClicks = Caption(kPlayButton) != "播放";
                if (auto* cancel = dialog->findChild<QPushButton*>()) QTest::mouseClick(cancel, Qt::LeftButton);
                cancelOnSight.stop();
            }
        });
        cancelOnSight.start(20);
        std::string text;
        for (int i = 0; i < 300; ++i) text += "今天天气很好，我们去公园散步，看见很多人在放风筝。";  // about half an hour
        rt.SetText(kMainWindow, kTextBox, controls::kText, text);
        Click(kGenerateButton);
        EXPECT_EQ(seen.title, QStringLiteral("生成音频"));
        EXPECT_EQ(seen.label, QStringLiteral("正在生成音频…"));
        EXPECT_GE(seen.value, 1);
        EXPECT_LT(seen.value, 100);
        EXPECT_FALSE(seen.windowTookClicks);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "生成失败!");
        EXPECT_TRUE(rt.Widget(kMainWindow, kGenerateButton)->isEnabled());
        EXPECT_TRUE(fs::is_empty(SoundFolder())) << "the cancelled file, and its reserved name, are gone";

        // A short one ends before any dialog shows.
        seen = {};
        cancelOnSight.start(20);
        rt.SetText(kMainWindow, kTextBox, controls::kText, "你好。");
        Click(kGenerateButton);
        cancelOnSight.stop();
        EXPECT_EQ(seen.value, -1);
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[1].text, "生成成功");
    };
    test::XdgOpenStandIn xdgOpen;
    EXPECT_EQ(RunTheProgram(), 0);
}

// 另存为 writes the text's audio in each format, with subtitles beside it when asked; it is in
// the text box's context menu; a file that is there is replaced only when the user agrees.
TEST_F(Handlers, SaveAsWritesEachFormatWithItsSubtitles) {
    test::TempDir dir;
    g_scenario = [&] {
        auto& rt = Runtime::Current();
        test::ModalCloser boxes;  // closes the message boxes; declines a question
        QWidget* window = rt.Widget(kMainWindow, 0);
        QShortcut* saveAs = nullptr;
        for (auto* shortcut : window->findChildren<QShortcut*>())
            if (shortcut->key() == QKeySequence(QStringLiteral("Ctrl+Shift+S"))) saveAs = shortcut;
        ASSERT_NE(saveAs, nullptr);
        // Fills the dialog when it shows: the file, the format's place in the list, the subtitles'.
        struct Fill {
            QString file;
            int format = 0, subtitles = 0;
            bool seen = false;
        } fill;
        QTimer filler;
        QObject::connect(&filler, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* file = dialog ? dialog->findChild<QLineEdit*>("file") : nullptr;
            if (!file) return;
            if (fill.seen) {  // back after a declined replacement: given up
                dialog->reject();
                return;
            }
            fill.seen = true;
            dialog->findChild<QComboBox*>("format")->setCurrentIndex(fill.format);
            dialog->findChild<QComboBox*>("subtitles")->setCurrentIndex(fill.subtitles);
            file->setText(fill.file);
            QTest::mouseClick(dialog->findChild<QPushButton*>("save"), Qt::LeftButton);
        });
        filler.start(20);
        rt.SetText(kMainWindow, kTextBox, controls::kText, "今天天气很好。我们去公园散步。");
        const struct {
            const char* extension;
            const char* magic;
        } formats[] = {{"wav", "RIFF"}, {"flac", "fLaC"}, {"ogg", "OggS"}, {"opus", "OggS"}, {"mp3", nullptr}};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(formats[i].extension);
            // The name as typed, without its extension: the format's is added.
            fill = {QString::fromStdString(dir.File("第" + std::to_string(i) + "段")), i, 1 + i % 3, false};
            emit saveAs->activated();
            ASSERT_TRUE(fill.seen);
            const std::string audio = dir.File("第" + std::to_string(i) + "段." + formats[i].extension);
            ASSERT_TRUE(fs::exists(audio));
            EXPECT_GT(fs::file_size(audio), 2000u);
            std::ifstream in(audio, std::ios::binary);
            std::string head(4, '\0');
            in.read(head.data(), 4);
            if (formats[i].magic) {
                EXPECT_EQ(head, formats[i].magic);
            }
            // It decodes, to a few seconds of sound.
            SF_INFO info{};
            SNDFILE* decoded = sf_open(audio.c_str(), SFM_READ, &info);
            ASSERT_NE(decoded, nullptr) << sf_strerror(nullptr);
            EXPECT_GT(static_cast<double>(info.frames) / info.samplerate, 2.0);
            sf_close(decoded);
            const char* subtitleExtensions[] = {"srt", "vtt", "lrc"};
            const std::string subtitles = dir.File("第" + std::to_string(i) + "段." + subtitleExtensions[i % 3]);
            std::ifstream cues(subtitles);
            std::string content((std::istreambuf_iterator<char>(cues)), {});
            EXPECT_TRUE(content.find("-->") != std::string::npos || content.find("[00:") != std::string::npos) << content;
            for (std::size_t at; (at = content.find('<')) != std::string::npos && content.find('>', at) != std::string::npos;)
                content.erase(at, content.find('>', at) - at + 1);  // LRC's word times
            EXPECT_NE(content.find("今天天气很好"), std::string::npos) << content;
            ASSERT_FALSE(boxes.seen.empty());
            EXPECT_EQ(boxes.seen.back().text, "生成成功");
            EXPECT_EQ(Caption(kStatusLine).rfind("生成成功：" + audio, 0), 0u);
        }
        // A file that is there: the question is declined, and it stays as it was.
        const std::string taken = dir.Write("taken.wav", "old");
        const std::size_t shown = boxes.seen.size();
        fill = {QString::fromStdString(taken), 0, 0, false};
        emit saveAs->activated();
        ASSERT_EQ(boxes.seen.size(), shown + 1);
        EXPECT_NE(boxes.seen.back().text.find("taken.wav”已经存在"), std::string::npos) << boxes.seen.back().text;
        std::ifstream old(taken);
        std::string was;
        std::getline(old, was);
        EXPECT_EQ(was, "old");
        filler.stop();

        // The text box's context menu offers it, with its key, after the box's own entries.
        QStringList entries;
        QTimer menuReader;
        QObject::connect(&menuReader, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) entries << a->text() + "|" + a->shortcut().toString();
            menu->close();
        });
        menuReader.start(20);
        emit test::ControlOf(kTextBox)->customContextMenuRequested(QPoint(10, 10));
        menuReader.stop();
        ASSERT_GE(entries.size(), 3);
        EXPECT_TRUE(entries.contains(QStringLiteral("另存为…|Ctrl+Shift+S"))) << entries.join(", ").toStdString();
        EXPECT_EQ(entries.back(), QStringLiteral("纠正读音…|"));
    };
    test::XdgOpenStandIn xdgOpen;
    EXPECT_EQ(RunTheProgram(), 0);
}

// 纠正读音 shows how the selected word is read, refuses a reading a list cannot hold and says
// why, and keeps a good one in the program's list, which the next reading takes at once.
TEST_F(Handlers, ACorrectedReadingIsKeptInTheListAndTakenAtOnce) {
    test::TempDir folder;
    fs::copy_file(sp::ProgramFolder() + "/MainWindow.ui", folder.File("MainWindow.ui"));
    g_runDirectory = folder.Path();
    test::ScopedEnv dictionary("LEXAVO_MANDARIN_DICTIONARY", LEXAVO_BIN_DIR "/data/mandarin.dict");
    g_scenario = [&] {
        auto& rt = Runtime::Current();
        test::ModalCloser boxes;
        rt.SetText(kMainWindow, kTextBox, controls::kText, "曾先生来了");
        auto* box = qobject_cast<QPlainTextEdit*>(test::ControlOf(kTextBox));
        ASSERT_NE(box, nullptr);
        OnCorrectReading();  // nothing selected
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "请先在文本框里选中要纠正读音的词语（一行之内）。");

        // The same words rendered before and after: the next reading's audio changes.
        tts::Speaker* speaker = Speech().SpeakerOf(SpeechObject());
        ASSERT_NE(speaker, nullptr);
        ASSERT_EQ(speaker->RenderToFile("曾经", tts::TextKind::Plain, folder.File("before.wav")), sp::S_OK);

        QTextCursor cursor = box->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        QString now, fault;
        int step = 0;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != "correctReading") return;
            auto* reading = dialog->findChild<QLineEdit*>("reading");
            auto* save = dialog->findChild<QPushButton*>("save");
            if (step == 0) {
                now = dialog->findChild<QLabel*>("now")->text();
                reading->setText(QStringLiteral("zeng"));  // no tone: refused
            } else if (step == 1) {
                fault = dialog->findChild<QLabel*>("fault")->text();
                reading->setText(QStringLiteral("  ZĒNG "));
            } else {
                return;
            }
            ++step;
            QTest::mouseClick(save, Qt::LeftButton);
        });
        typist.start(20);
        OnCorrectReading();
        typist.stop();
        EXPECT_EQ(step, 2);
        EXPECT_TRUE(now.contains(QStringLiteral("ceng2"))) << now.toStdString();
        EXPECT_TRUE(fault.contains(QStringLiteral("声调"))) << fault.toStdString();
        std::ifstream list(folder.File("pronunciations.txt"));
        const std::string kept((std::istreambuf_iterator<char>(list)), {});
        EXPECT_EQ(kept, "曾\tZĒNG\n");
        EXPECT_EQ(tts::MandarinReading("曾经"), "zeng1 jing1");
        ASSERT_EQ(speaker->RenderToFile("曾经", tts::TextKind::Plain, folder.File("after.wav")), sp::S_OK);
        const auto before = test::ReadWav(folder.File("before.wav")), after = test::ReadWav(folder.File("after.wav"));
        ASSERT_TRUE(before.valid && after.valid);
        EXPECT_NE(before.samples, after.samples) << "曾经 read ceng2 jing1, then zeng1 jing1: not alike";
        EXPECT_EQ(boxes.seen.size(), 1u) << "no message beyond the first";
    };
    EXPECT_EQ(RunTheProgram(), 0);
    sp::SetPlatformSettings(std::nullopt);  // the list the test made is no other test's
}

TEST_F(Handlers, APlainFileNamedSoundMakesEveryClickFailAndStaysUntouched) {
    {
        std::ofstream(SoundFolder()) << "not a folder";
    }
    g_scenario = [&] {
        test::ModalCloser boxes;
        Click(kGenerateButton);
        Click(kGenerateButton);
        ASSERT_EQ(boxes.seen.size(), 2u);
        for (const auto& box : boxes.seen) EXPECT_EQ(box.text, "生成失败!");
        EXPECT_EQ(Caption(kStatusLine), "");
        EXPECT_TRUE(Runtime::Current().Widget(kMainWindow, kGenerateButton)->isEnabled());
    };
    EXPECT_EQ(RunTheProgram(), 0);
    std::ifstream in(SoundFolder());
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "not a folder");
    EXPECT_TRUE(fs::is_regular_file(SoundFolder()));
}

TEST_F(Handlers, AReadOnlyProgramFolderMakesGenerationFail) {
    // A read-only bind mount of the program's folder in a mount namespace of this process.
    const std::string folder = sp::ProgramFolder();
    if (!test::EnterPrivateMountNamespace()) GTEST_SKIP() << "no private mount namespace here";
    // In a chroot the program's own path, seen from a new mount namespace, leads outside it;
    // the run time is told its folder as it was found before.
    g_runDirectory = folder;
    ASSERT_EQ(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    g_scenario = [&] {
        test::ModalCloser boxes;
        Click(kGenerateButton);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "生成失败!");
        EXPECT_TRUE(Runtime::Current().Widget(kMainWindow, kGenerateButton)->isEnabled());
    };
    EXPECT_EQ(RunTheProgram(), 0);
    EXPECT_FALSE(fs::exists(SoundFolder()));
}

}  // namespace
}  // namespace lexavo::app
