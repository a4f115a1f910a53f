// The program's start, MainWindow and its first handlers, in process on a private X server,
// with the real speech object and platform (or a recording platform for the order test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>
#include <QToolButton>
#include <functional>
#include <climits>
#include <filesystem>

#include "app/main_window.h"
#include "app/program.h"
#include "platform/controls/controls.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/voice/voice_tokens.h"
#include "tests/app/program_under_test.h"
#include "tests/tts/fake_platform.h"
#include "tests/support/modal_closer.h"
#include "tests/support/qt_wait.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_servers.h"
#include "tests/support/xdg_open_standin.h"

namespace lexavo::app {
namespace {

using runtime::Runtime;

using lexavo::test::ControlOf;
using lexavo::test::ProgramConfigWith;
using lexavo::test::RunProgramUnderTest;

class AppWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lexavo::test::SharedXvfb().Ready()) << lexavo::test::SharedXvfb().Error();
        voices_.emplace("LEXAVO_VOICES", LEXAVO_BIN_DIR "/voices");
        // Every test runs under a Simplified Chinese UTF-8 locale, and the captions and messages
        // the tests expect are the Chinese ones.
        lang_.emplace("LANG", "zh_CN.UTF-8");
        // The engine data variable is given a null value here; the missing-engine test below
        // instead points it at an empty folder.
        engineData_.emplace("LEXAVO_ENGINE_DATA", nullptr);
    }

    // Runs the program and `check` once its window is shown; the program must end with 0.
    static void RunWithTheWindowShown(std::function<void()> check) {
        // Records that the hook ran. If the program ended before showing its window, `check` and
        // its expectations would never run and the test would pass without it.
        bool checked = false;
        const auto afterShown = [&] {
            checked = true;
            check();
        };
        // `afterShown` runs inside the program's run while the window is up, so `check` sees live
        // widgets. The program's own return value must still be 0.
        EXPECT_EQ(RunProgramUnderTest(ProgramConfigWith({.afterShown = afterShown})), 0);
        EXPECT_TRUE(checked);
    }

    // These are optionals so SetUp can emplace them after the X server check. They then live until
    // the fixture is destroyed at the end of each test.
    std::optional<lexavo::test::ScopedEnv> voices_, lang_, engineData_;
};

TEST_F(AppWindow, TheWindowAndItsTenControlsStandAtTheirPlaces) {
    RunWithTheWindowShown([] {
        auto& rt = Runtime::Current();
        QWidget* window = rt.Widget(kMainWindow, 0);
        ASSERT_TRUE(window && window->isVisible());
        // The window's normal geometry is 1033 by 736 at (50, 50). The maximizing test derives its
        // expected growth from these same numbers.
        EXPECT_EQ(window->geometry(), QRect(50, 50, 1033, 736));
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        // One row per control. A null caption skips the caption check. `songti` says whether the
        // control's font family must be 宋体.
        const struct {
            std::int32_t id;
            const char* kind;
            const char* name;
            QRect place;
            const char* caption;
            bool songti;
        } controls[] = {
            {kSkin, "WindowEx", "窗口EX1", {4, 4, 24, 24}, nullptr, false},
            {kVoiceLabel, "LabelEx", "标签EX1", {48, 72, 96, 32}, "语音包：", true},
            {kVoiceCombo, "ComboboxEx", "组合框EX_语音库", {159, 72, 192, 32}, nullptr, false},
            {kRateLabel, "LabelEx", "标签EX_语速", {366, 72, 96, 32}, "语速0", true},
            {kRateSlider, "SliderbarEx", "滑块条EX_语速", {477, 72, 181, 32}, nullptr, false},
            {kPlayButton, "ButtonEx", "按钮EX_播放", {673, 72, 68, 32}, "播放", true},
            {kGenerateButton, "ButtonEx", "按钮EX_生成音频", {756, 72, 108, 32}, "生成音频", true},
            {kUsageNotesButton, "ButtonEx", "按钮EX1", {880, 72, 104, 32}, "使用说明", true},
            {kTextBox, "EditboxEx", "编辑框EX_文字", {48, 128, 936, 568}, nullptr, false},
            {kStatusLine, "LabelEx", "标签EX_信息", {48, 704, 944, 24}, "", false},
        };
        for (const auto& c : controls) {
            QWidget* w = rt.Widget(kMainWindow, c.id);
            ASSERT_NE(w, nullptr) << c.name;
            // The kind is read through the component wrapper, not the Qt class name, so a wrapper
            // of the wrong kind fails even on a matching widget.
            EXPECT_STREQ(controls::AsComponent(w)->KindName(), c.kind) << c.name;
            EXPECT_EQ(w->objectName().toStdString(), c.name);
            EXPECT_EQ(w->geometry(), c.place) << c.name;
            EXPECT_TRUE(w->isVisible() && w->isEnabled()) << c.name;
            if (c.caption) {
                EXPECT_STREQ(rt.GetText(kMainWindow, c.id, controls::kCaption).get(), c.caption) << c.name;
            }
            // The check runs both ways. A control marked false must not use 宋体 either.
            EXPECT_EQ(w->font().family() == QStringLiteral("宋体"), c.songti) << c.name;
        }
        // The skin's title bar.
        auto* title = window->findChild<QLabel*>("title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), "LexavoV1.0");
        EXPECT_NE(window->findChild<QToolButton*>(QStringLiteral("最大化")), nullptr);
        EXPECT_NE(window->findChild<QToolButton*>(QStringLiteral("最小化")), nullptr);

        // A picture of the window for a person to look at.
        const std::string shot = std::string(LEXAVO_BIN_DIR) + "/../test-artifacts/main_window.png";
        // The folder is created first because QPixmap::save fails when the parent folder does not
        // exist.
        std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
        EXPECT_TRUE(window->grab().save(QString::fromStdString(shot)));
        // weakly_canonical resolves the ".." in the path so the printed location is a plain
        // absolute path.
        std::printf("screenshot: %s\n", std::filesystem::weakly_canonical(shot).c_str());
    });
}

TEST_F(AppWindow, TheSliderStandsAtZeroInMinusHundredToHundred) {
    RunWithTheWindowShown([] {
        auto* slider = ControlOf<QSlider>(kRateSlider);
        EXPECT_EQ(slider->minimum(), -100);
        EXPECT_EQ(slider->maximum(), 100);
        // The position is read through the runtime's number property, not QSlider::value, so the
        // property mapping is checked too.
        EXPECT_EQ(Runtime::Current().GetNumber(kMainWindow, kRateSlider, controls::kPosition), 0);
    });
}

TEST_F(AppWindow, TheVoiceListShowsTheShippedVoicesInOrderAndTheFirstOne) {
    RunWithTheWindowShown([] {
        auto& rt = Runtime::Current();
        auto* combo = ControlOf<QComboBox>(kVoiceCombo);
        std::vector<std::string> entries;
        for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i).toStdString());
        const std::vector<std::string> expected = {"中文普通话（男声）", "中文普通话（女声）",
                                                   "中文粤语（男声）", "英语（男声）",
                                                   "Flite 英语（女声）",      "Flite 英语（男声）"};
        EXPECT_EQ(entries, expected);
        // The first voice in the list is the one selected at start.
        EXPECT_EQ(rt.GetNumber(kMainWindow, kVoiceCombo, controls::kSelectedIndex), 0);
        EXPECT_STREQ(rt.GetText(kMainWindow, kVoiceCombo, controls::kCurrentText).get(), expected[0].c_str());
    });
}

// Every description of every shipped voice, in every language, is shown whole in the
// 192-pixel voice list: clipped, the male and the female voice would look the same.
TEST_F(AppWindow, EveryShippedVoiceDescriptionFitsTheVoiceList) {
    RunWithTheWindowShown([] {
        auto* combo = ControlOf<QComboBox>(kVoiceCombo);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        // The usable width is the style's edit-field rectangle, which leaves out the frame and the
        // drop-down arrow. It is therefore narrower than the combo's 192 pixels.
        const int room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        std::size_t checked = 0;
        // The descriptions come straight from the voice token files, not from the combo's entries.
        // This covers every language's description, not only the one shown under the current
        // locale.
        for (const auto& voice : sp::LoadVoiceTokens(LEXAVO_BIN_DIR "/voices")) {
            for (const auto& [language, description] : voice.values) {
                // Each description is measured with the combo's own font, the one it would be
                // drawn in.
                const int width = combo->fontMetrics().horizontalAdvance(QString::fromStdU16String(description));
                EXPECT_LE(width, room) << sp::Utf16ToUtf8(description) << " (" << sp::Utf16ToUtf8(language) << ")";
                ++checked;
            }
        }
        // The count guards against an empty or partly loaded voice folder passing the loop with no
        // checks.
        EXPECT_GE(checked, 18u) << "three descriptions for each of six voices";
        std::printf("the voice list shows %d pixels of text\n", room);
    });
}

TEST_F(AppWindow, TheTextBoxHoldsTheSamplePassage) {
    RunWithTheWindowShown([] {
        // 23 lines, CR LF between them, later lines indented by two U+3000.
        const QString text = QString::fromUtf8(Runtime::Current().GetText(kMainWindow, kTextBox, controls::kText).get());
        // Lines are split on CR LF. A text using bare LF would come out as one line and fail the
        // count of 23.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.size(), 23);
        EXPECT_FALSE(lines[0].startsWith(QChar(0x3000)));
        for (int i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("\u3000\u3000")) && lines[i][2] != QChar(0x3000)) << i;
        // This fails only when bare line feeds appear and there is no CR LF anywhere in the text.
        EXPECT_FALSE(text.contains(QChar('\n')) && !text.contains(QStringLiteral("\r\n")));
        // The bounds are counted in UTF-16 code units, the unit QString::size uses.
        EXPECT_GT(text.size(), 900);
        EXPECT_LT(text.size(), 1100);
    });
}

// The text box's font grows and shrinks with Ctrl and the wheel, Ctrl++ and Ctrl+-, within
// bounds; its text, and the wheel without Ctrl, stay as they were.
TEST_F(AppWindow, CtrlWithTheWheelOrPlusAndMinusZoomsTheTextBox) {
    RunWithTheWindowShown([] {
        auto* box = qobject_cast<controls::EditboxEx*>(ControlOf(kTextBox));
        ASSERT_NE(box, nullptr);
        // The text is saved so the last check can prove that no zoom key was typed into the box.
        const QString text = box->toPlainText();
        const qreal start = box->font().pointSizeF();
        // `eighths` is the vertical angle delta in eighths of a degree, where 120 is one notch.
        // The event goes to the viewport's centre, where QTextEdit receives wheel input.
        const auto wheel = [&](int eighths, Qt::KeyboardModifiers modifiers) {
            const QPointF at(box->viewport()->width() / 2.0, box->viewport()->height() / 2.0);
            QWheelEvent event(at, box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(box->viewport(), &event);
        };
        wheel(120, Qt::ControlModifier);
        EXPECT_EQ(box->font().pointSizeF(), start + 1);
        // The half notches must add up: 60 plus 60 gives one step, so partial deltas are carried
        // between events, not dropped.
        wheel(60, Qt::ControlModifier);  // half a notch, twice: one step
        wheel(60, Qt::ControlModifier);
        EXPECT_EQ(box->font().pointSizeF(), start + 2);
        // One event of -240 is two notches and takes the size down two steps, back to the start.
        wheel(-240, Qt::ControlModifier);
        EXPECT_EQ(box->font().pointSizeF(), start);
        wheel(-120, Qt::NoModifier);
        EXPECT_EQ(box->font().pointSizeF(), start) << "the wheel alone scrolls";
        // Ctrl+Shift+Plus and Ctrl+= each zoom in one step. Starting from `start`, these two
        // clicks give start + 2.
        QTest::keyClick(box, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(box, Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_EQ(box->font().pointSizeF(), start + 2);
        QTest::keyClick(box, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(box->font().pointSizeF(), start + 1);
        // Two hundred presses are enough to reach the upper clamp at any step size tried here. The
        // size must stop exactly at kLargestPoints.
        for (int i = 0; i < 200; ++i) QTest::keyClick(box, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(box->font().pointSizeF(), controls::EditboxEx::kLargestPoints);
        for (int i = 0; i < 200; ++i) QTest::keyClick(box, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(box->font().pointSizeF(), controls::EditboxEx::kSmallestPoints);
        EXPECT_EQ(box->toPlainText(), text) << "no key typed into the text";
    });
}

// A text file dropped on the text box takes the place of its text; one that cannot be read is
// named in a message box and the text stays. Dropped text is the box's own, as before.
TEST_F(AppWindow, AFileDroppedOnTheTextBoxFillsItOrIsNamedInAMessage) {
    lexavo::test::TempDir dir;
    const std::string text = dir.Write("第一章.txt", "\xEF\xBB\xBF今天天气很好。\n我们去公园散步。\n");
    // The length argument keeps the embedded zero bytes. Built from the literal alone, the string
    // would stop at the first zero.
    const std::string binary = dir.Write("声音.wav", std::string("RIFF\0\0\0\0WAVEfmt ", 16));
    // 今天天气很好。我们去公园散步。 in GBK, as web novels often come.
    const std::string gbk = dir.Write("gbk.txt", "\xBD\xF1\xCC\xEC\xCC\xEC\xC6\xF8\xBA\xDC\xBA\xC3\xA1\xA3\xCE\xD2\xC3\xC7\xC8\xA5"
                                                 "\xB9\xAB\xD4\xB0\xC9\xA2\xB2\xBD\xA1\xA3");
    RunWithTheWindowShown([&] {
        auto* box = qobject_cast<controls::EditboxEx*>(ControlOf(kTextBox));
        ASSERT_NE(box, nullptr);
        // The helper sends the drag-enter first, then the drop, in the order a real drag delivers
        // them. It returns whether the drop itself was accepted.
        const auto drop = [&](QMimeData* data) {
            const QPoint at(20, 20);
            QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box->viewport(), &enter);
            QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box->viewport(), &dropped);
            return dropped.isAccepted();
        };
        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(QString::fromStdString(text))});
        QMimeData gbkFile;
        gbkFile.setUrls({QUrl::fromLocalFile(QString::fromStdString(gbk))});
        EXPECT_TRUE(drop(&gbkFile));
        // The GBK file is decoded to the same Chinese text. No line break appears because the file
        // has none.
        EXPECT_EQ(box->toPlainText(), QStringLiteral("今天天气很好。我们去公园散步。"));
        EXPECT_TRUE(drop(&file));
        // The UTF-8 file replaces the whole text. The expected result keeps the file's bare LF
        // line ends and lacks the three bytes before its first character.
        EXPECT_EQ(box->toPlainText(), QStringLiteral("今天天气很好。\n我们去公园散步。\n"));

        // The closer is made at this point, so it closes and records only the message boxes from
        // the next two drops.
        lexavo::test::ModalCloser closer;
        QMimeData noise;
        noise.setUrls({QUrl::fromLocalFile(QString::fromStdString(binary))});
        drop(&noise);
        // The unreadable drop produces exactly one message box, and its text names the file.
        ASSERT_EQ(closer.seen.size(), 1u);
        EXPECT_EQ(closer.seen[0].text, "无法读取文件“声音.wav”：它不是文本文件，也不是能朗读的文档");
        QMimeData missing;
        missing.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.File("gone.txt")))});
        drop(&missing);
        ASSERT_EQ(closer.seen.size(), 2u);
        EXPECT_EQ(closer.seen[1].text, "无法读取文件“gone.txt”：文件不存在");
        // After both failed drops, the text from the UTF-8 file is still there unchanged.
        EXPECT_EQ(box->toPlainText(), QStringLiteral("今天天气很好。\n我们去公园散步。\n")) << "the text stays";

        QMimeData words;
        words.setText(QStringLiteral("你好"));
        drop(&words);
        EXPECT_TRUE(box->toPlainText().contains(QStringLiteral("你好"))) << "dropped text is the box's own";
        // Dropped plain text is inserted, not substituted. The length check proves the new text is
        // the old text plus the two dropped characters and nothing more.
        EXPECT_EQ(box->toPlainText().size(), QStringLiteral("今天天气很好。\n我们去公园散步。\n你好").size());
    });
}

TEST_F(AppWindow, MaximizingLetsTheTextBoxAndTheStatusLineGrow) {
    RunWithTheWindowShown([] {
        QWidget* window = Runtime::Current().Widget(kMainWindow, 0);
        window->findChild<QToolButton*>(QStringLiteral("最大化"))->click();
        // Maximizing is applied asynchronously, so the test waits until the window is wider than
        // its normal 1033 pixels.
        ASSERT_TRUE(lexavo::test::WaitUntil([&] { return window->width() > 1033; }));
        // The text box grows by exactly the window's width gain. For example, a 1920-pixel-wide
        // window gives 936 + 887 = 1823.
        EXPECT_TRUE(lexavo::test::WaitUntil([&] { return ControlOf(kTextBox)->width() == 936 + window->width() - 1033; }));
        EXPECT_EQ(ControlOf(kTextBox)->height(), 568 + window->height() - 736);
        // The status line keeps its distance from the bottom edge, moving down by the height gain.
        EXPECT_EQ(ControlOf(kStatusLine)->y(), 704 + window->height() - 736);
        // The play button keeps its place at the top left and does not stretch.
        EXPECT_EQ(ControlOf(kPlayButton)->geometry(), QRect(673, 72, 68, 32));
        window->findChild<QToolButton*>(QStringLiteral("最大化"))->click();
        EXPECT_TRUE(lexavo::test::WaitUntil([&] { return ControlOf(kTextBox)->width() == 936; }));
        // A second click on the same button restores the normal geometry exactly.
        EXPECT_EQ(window->geometry(), QRect(50, 50, 1033, 736));
    });
}

TEST_F(AppWindow, DraggingTheTitleBarMovesTheWindow) {
    const auto afterShown = [] {
        QWidget* window = Runtime::Current().Widget(kMainWindow, 0);
        QWidget* bar = window->findChild<QWidget*>("titleBar");
        ASSERT_NE(bar, nullptr);
        // The press is at (300, 20) in title-bar coordinates, away from the caption buttons.
        const QPoint from(300, 20);
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        // A move event carries Qt::NoButton as its button and the held left button in its buttons.
        // It moves 40 to the right and 30 down, with the global position mapped through the bar.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, 30)), bar->mapToGlobal(QPointF(from + QPoint(40, 30))),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(40, 30));
        // The window starts at (50, 50), so a move of (40, 30) puts it at (90, 80). The actual
        // position is printed on failure.
        EXPECT_TRUE(lexavo::test::WaitUntil([&] { return window->pos() == QPoint(90, 80); })) << window->pos().x() << "," << window->pos().y();
    };
    EXPECT_EQ(RunProgramUnderTest(ProgramConfigWith({.afterShown = afterShown})), 0);
}

TEST_F(AppWindow, WithoutTheEngineTheMessageComesBeforeTheWindowAndTheListStaysEmpty) {
    test::TempDir empty;
    // The engine data variable points at an empty folder, so the speech object cannot be set up.
    lexavo::test::ScopedEnv noEngine("LEXAVO_ENGINE_DATA", empty.Path().c_str());
    // The closer is created in the beforeCreated hook so that it is already alive when startup
    // shows its message, before any window exists.
    std::unique_ptr<lexavo::test::ModalCloser> closer;
    bool checked = false;
    const auto afterShown = [&] {
        checked = true;
        ASSERT_EQ(closer->seen.size(), 1u);
        EXPECT_EQ(closer->seen[0].title, "信息：");
        EXPECT_EQ(closer->seen[0].text, "失败！通常是因为没有安装 MS Speech SDK 5.1");
        // The message box saw no visible windows, which shows the message came before the main
        // window was shown.
        EXPECT_TRUE(closer->seen[0].visibleWindows.empty()) << "the window is not shown yet";
        EXPECT_EQ(ControlOf<QComboBox>(kVoiceCombo)->count(), 0);
        // With no voices, the combo has no selection, and the runtime reports -1.
        EXPECT_EQ(Runtime::Current().GetNumber(kMainWindow, kVoiceCombo, controls::kSelectedIndex), -1);
        EXPECT_FALSE(Speech().IsInitialized(SpeechObject()));
    };
    const auto beforeCreated = [&] { closer = std::make_unique<lexavo::test::ModalCloser>(); };
    EXPECT_EQ(RunProgramUnderTest(ProgramConfigWith({.beforeCreated = beforeCreated, .afterShown = afterShown})), 0);
    EXPECT_TRUE(checked);
}

TEST_F(AppWindow, UsageNotesButtonAsksTheShellToOpenTheNotes) {
    lexavo::test::XdgOpenStandIn xdgOpen;
    const auto afterShown = [] {
        QTest::mouseClick(ControlOf(kUsageNotesButton), Qt::LeftButton);
        QTest::mouseClick(ControlOf(kUsageNotesButton), Qt::LeftButton);
    };
    EXPECT_EQ(RunProgramUnderTest(ProgramConfigWith({.afterShown = afterShown})), 0);
    // The notes are not beside the test program: the shell is asked all the same, and the
    // window stays as it was.
    const std::string url =
        QUrl::fromLocalFile(QString::fromStdString(sp::ProgramFolder() + "/使用说明.txt")).toEncoded().toStdString();
    // The request is made outside the test's process, so the test waits for it to arrive.
    const std::string opened = xdgOpen.WaitOpened();
    // Only the first line is compared: the first request's URL followed by a newline.
    EXPECT_EQ(opened.substr(0, url.size() + 1), url + "\n");
}

// Where no program opens text files (xdg-open says so), 使用说明 says where the notes are.
TEST_F(AppWindow, WithNoViewerForTheNotesAMessageSaysWhereTheyAre) {
    lexavo::test::XdgOpenStandIn xdgOpen(3);
    RunWithTheWindowShown([&] {
        lexavo::test::ModalCloser closer;
        QTest::mouseClick(ControlOf(kUsageNotesButton), Qt::LeftButton);
        ASSERT_TRUE(lexavo::test::WaitUntil([&] { return !closer.seen.empty(); }));
        EXPECT_EQ(closer.seen[0].text, "没有找到可以打开说明文件的程序。说明文件在：\n" + sp::ProgramFolder() + "/使用说明.txt");
    });
    // Even though the message names the file, the desktop was still asked to open it first.
    EXPECT_FALSE(xdgOpen.Opened().empty()) << "the desktop was asked first";
}

TEST_F(AppWindow, StartAndShutdownOrderAroundTheSpeechObject) {
    lexavo::test::FakePlatform fake;
    // Two fake voice tokens are set up, each with one description under an empty language key.
    fake.tokens = {lexavo::test::FakeToken{{{u"", u"Voice A"}}}, lexavo::test::FakeToken{{{u"", u"Chinese B"}}}};
    lexavo::test::TempDir elsewhere;
    // The test moves to an unrelated folder, so the later check proves the program sets its own
    // current directory rather than inheriting one.
    ASSERT_EQ(::chdir(elsewhere.Path().c_str()), 0);
    runtime::Config config = ProgramConfigWith({});
    // Runtime trace lines go into the fake's log with an "rt: " prefix. Platform calls and runtime
    // steps are then interleaved in one ordered log.
    config.trace = [&](const std::string& s) { fake.log.push_back("rt: " + s); };
    // This is a static local because the start lambda below captures nothing, and it can reach a
    // static without a capture.
    static std::string cwdAtStart;
    // The replacement start routine records the current directory, then runs the real
    // StartRoutine.
    const int result = RunProgramUnderTest(std::move(config), [] {
        char cwd[PATH_MAX];
        cwdAtStart = ::getcwd(cwd, sizeof cwd);
        return StartRoutine();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cwdAtStart, sp::ProgramFolder()) << "the current directory is set before the speech object exists";
    // `at` gives the index of the first matching log entry and flags a missing entry as a failure.
    const auto at = [&](const std::string& entry) {
        const auto it = std::find(fake.log.begin(), fake.log.end(), entry);
        EXPECT_NE(it, fake.log.end()) << entry;
        return it - fake.log.begin();
    };
    EXPECT_LT(at("rt: apartment initialised"), at("CoInitialize"));
    EXPECT_LT(at("CoInitialize"), at("rt: window created"));
    // The first token is set as the voice before the window is created.
    EXPECT_LT(at("Voice.SetVoice Token1"), at("rt: window created"));
    EXPECT_LT(at("rt: created event done"), at("rt: window shown"));
    EXPECT_LT(at("rt: last window destroyed"), at("Voice.Release"));
    EXPECT_LT(at("Voice.Release"), at("CoUninitialize"));
    const auto destructEnd = at("CoUninitialize");
    // The search for "rt: block freed" starts at CoUninitialize's index, so it finds only an entry
    // at or after it.
    const auto freedAfter = std::find(fake.log.begin() + destructEnd, fake.log.end(), "rt: block freed");
    EXPECT_NE(freedAfter, fake.log.end()) << "the record is freed after Destruct";
    EXPECT_LT(freedAfter - fake.log.begin(), at("rt: exit callbacks done"));
    EXPECT_LT(at("rt: exit callbacks done"), at("rt: apartment uninitialised"));
    // The voice is released exactly once during shutdown.
    EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), "Voice.Release"), 1);
    // The second pass of the shutdown calls nothing.
    fake.Clear();
    // After the fake's log is cleared, a second Shutdown must call nothing on the platform and
    // leave no live fake objects.
    Runtime::Current().Shutdown();
    EXPECT_TRUE(fake.log.empty());
    EXPECT_EQ(fake.liveObjects, 0);
}

}  // namespace
}  // namespace lexavo::app
