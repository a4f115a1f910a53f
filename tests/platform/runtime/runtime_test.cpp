// The run time: start-up and shutdown order, windows, properties by number, events, the
// host services and fatal errors; on a private X server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <climits>
#include <filesystem>
#include <thread>

#include "platform/controls/controls.h"
#include "platform/runtime/runtime.h"
#include "platform/speech/core/com_runtime.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/core/thread_poster.h"
#include "platform/speech/core/window_messages.h"
#include "tests/support/modal_closer.h"
#include "tests/support/qt_wait.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xdg_open_standin.h"
#include "tests/support/test_servers.h"

namespace lexavo::runtime {
namespace {

// The window's number, mapped to its definition file in MakeConfig; widget 0 is the window itself,
// and the control numbers below name controls in it.
constexpr std::int32_t kWindow = 28673;
constexpr std::int32_t kButton = 1, kSlider = 2, kCombo = 3, kEdit = 4, kLabel = 5;

// Each trace, handler, library call and exit callback appends here, so a test can check a run's
// whole sequence.
std::vector<std::string> g_log;
void Log(const std::string& s) { g_log.push_back(s); }

// Logs each call's code and whether a function came with it, and answers 0 only for code 1. The
// start-up log shows code 1 at start and 6 at the end.
std::intptr_t FakeLibrary(std::int32_t code, std::intptr_t p1, std::intptr_t) {
    Log("library " + std::to_string(code) + (p1 ? " with function" : ""));
    return code == 1 ? 0 : -1;
}
// Two callbacks, so the log shows their order and that a duplicate registration runs once.
void ExitA() { Log("exit A"); }
void ExitB() { Log("exit B"); }

// Thrown from fatalExit so a fatal error unwinds back into the test instead of ending the process.
struct FatalExit {
    int code;
};

// Everything a test needs to bring up the run time; each test runs in its own process.
class RuntimeTest : public ::testing::Test {
protected:
    // Every test needs the shared X server, and the log starts empty each time.
    void SetUp() override {
        ASSERT_TRUE(test::SharedXvfb().Ready()) << test::SharedXvfb().Error();
        g_log.clear();
    }

    // Every hook but fatalExit only logs, with a prefix naming its source; the created handler
    // also records whether the window is visible yet. definition lets a test load a broken file.
    static Config MakeConfig(const std::string& definition = "runtime_test_window.ui") {
        Config c;
        c.supportLibraries = {&FakeLibrary};
        c.definitions = {{kWindow, definition}};
        c.handlers = {{"OnCreated", [] {
                           QWidget* w = Runtime::Current().Widget(kWindow, 0);
                           Log(std::string("created handler, window ") + (w && w->isVisible() ? "visible" : "hidden"));
                       }},
                      {"OnClick", [] { Log("click"); }},
                      {"OnChange", [] { Log("change"); }}};
        c.trace = [](const std::string& s) { Log("rt: " + s); };
        c.showErrorBox = [](const std::string& s) { Log("error box: " + s); };
        c.fatalExit = [](int code) { throw FatalExit{code}; };
        return c;
    }

    // RunProgram takes argc and argv as a real main would; static storage keeps them valid for the
    // whole run.
    static int Run(Config config, StartRoutine start) {
        static char name[] = "runtime_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        return RunProgram(argc, argv, std::move(config), start);
    }

    // Position of the first entry equal to entry; a missing one fails the test and gives SIZE_MAX.
    static std::size_t IndexOf(const std::string& entry) {
        for (std::size_t i = 0; i < g_log.size(); ++i)
            if (g_log[i] == entry) return i;
        ADD_FAILURE() << "missing from the log: " << entry;
        return SIZE_MAX;
    }
};

// Qt's own words (a text box's menu, a message box's button) follow the user's language,
// and stay English where no translation is asked for.
TEST_F(RuntimeTest, QtsOwnWordsFollowTheUsersLanguage) {
    const struct {
        const char* locale;
        const char* ok;
        const char* undo;
    } cases[] = {{"zh_CN.UTF-8", "确定", "撤消(&U)"}, {"C", "OK", "&Undo"}, {"en_US.UTF-8", "OK", "&Undo"}};
    for (const auto& c : cases) {
        // The locale is read from the environment when the run time starts, so it is set before
        // Run; LC_MESSAGES is cleared so a value from the host cannot interfere.
        test::ScopedEnv all("LC_ALL", c.locale), messages("LC_MESSAGES", nullptr), lang("LANG", c.locale);
        // Static, so the capture-less routine can fill them and the test can read them after Run.
        static std::string ok, undo;  // a start routine takes no state
        Run(MakeConfig(), [] {
            ok = QCoreApplication::translate("QPlatformTheme", "OK").toStdString();
            undo = QCoreApplication::translate("QWidgetTextControl", "&Undo").toStdString();
            return 0;
        });
        EXPECT_EQ(ok, c.ok) << c.locale;
        EXPECT_EQ(undo, c.undo) << c.locale;
    }
}

TEST_F(RuntimeTest, StartUpAndShutdownRunInTheirOrder) {
    const int result = Run(MakeConfig(), [] {
        Log("start routine");
        EXPECT_GT(sp::CoInitializeCount(), 0) << "the apartment exists before the program runs";
        auto& rt = Runtime::Current();
        rt.AddExitCallback(&ExitA);
        rt.AddExitCallback(&ExitB);
        rt.AddExitCallback(&ExitA);  // already listed
        rt.LoadWindow(kWindow);
        // Closing the only window is what lets RunMessageLoop return, as the last-window and
        // loop-ended entries below show.
        QTimer::singleShot(50, [] { Runtime::Current().Widget(kWindow, 0)->close(); });
        rt.RunMessageLoop();
        EXPECT_EQ(rt.Widget(kWindow, 0), nullptr) << "the window is destroyed before the loop ends";
        Log("start routine returns");
        return 0;
    });
    EXPECT_EQ(result, 0);
    // The created handler runs while the window is still hidden, since the window is shown only
    // after its created event; exit callbacks run once each, in registration order, after the
    // start routine returns; support libraries end before the apartment is released.
    const std::vector<std::string> expected = {
        "rt: apartment initialised",
        "rt: current directory " + sp::ProgramFolder(),
        "library 1 with function",
        "rt: support libraries started",
        "rt: window definitions read",
        "start routine",
        "rt: window created",
        "created handler, window hidden",
        "rt: created event done",
        "rt: window shown",
        "rt: message loop",
        "rt: last window destroyed",
        "rt: message loop ended",
        "start routine returns",
        "exit A",
        "exit B",
        "rt: exit callbacks done",
        "library 6",
        "rt: support libraries ended",
        "rt: apartment uninitialised",
    };
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(sp::CoInitializeCount(), 0);
    // The teardown of static objects enters the shutdown once more: nothing is repeated.
    g_log.clear();
    // A direct Shutdown call enters it once more; the empty log shows that no step runs again.
    Runtime::Current().Shutdown();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(RuntimeTest, TheCurrentDirectoryIsTheProgramsFolderFromTheStart) {
    test::TempDir elsewhere;
    // Starting elsewhere means the check below cannot pass by accident.
    ASSERT_EQ(::chdir(elsewhere.Path().c_str()), 0);
    Run(MakeConfig(), [] {
        char cwd[PATH_MAX];
        EXPECT_EQ(std::string(::getcwd(cwd, sizeof cwd)), Runtime::Current().RunDirectory());
        EXPECT_EQ(Runtime::Current().RunDirectory(), sp::ProgramFolder());
        return 0;
    });
    const struct {
        const char* path;
        const char* folder;
    } folders[] = {{"/opt/lexavo/lexavo", "/opt/lexavo"}, {"/lexavo", ""}, {"/a/b/c", "/a/b"}};
    // FolderOf keeps what precedes the last slash, so a program in the root has an empty folder.
    for (const auto& f : folders) EXPECT_EQ(sp::FolderOf(f.path), f.folder);
}

TEST_F(RuntimeTest, PropertiesByNumberReachTheRunTimeOrTheComponentLibrary) {
    Run(MakeConfig(), [] {
        auto& rt = Runtime::Current();
        rt.LoadWindow(kWindow);
        // 0..7 are the run time's own.
        EXPECT_EQ(rt.GetNumber(kWindow, kButton, kLeft), 10);
        EXPECT_EQ(rt.GetNumber(kWindow, kButton, kTop), 50);
        EXPECT_EQ(rt.GetNumber(kWindow, kButton, kWidth), 80);
        EXPECT_EQ(rt.GetNumber(kWindow, kButton, kHeight), 30);
        EXPECT_EQ(rt.GetNumber(kWindow, kButton, kVisible), 1);
        // Tag is kept by the run time itself and returns any UTF-8 text as set.
        rt.SetText(kWindow, kButton, kTag, "标记");
        EXPECT_STREQ(rt.GetText(kWindow, kButton, kTag).get(), "标记");
        // The button's own disabled state (library number 1, run-time number 9), not the run time's 6.
        rt.SetNumber(kWindow, kButton, controls::kDisabled, 1);
        EXPECT_FALSE(rt.Widget(kWindow, kButton)->isEnabled());
        EXPECT_EQ(rt.GetNumber(kWindow, kButton, controls::kDisabled), 1);
        rt.SetNumber(kWindow, kButton, controls::kDisabled, 0);
        EXPECT_TRUE(rt.Widget(kWindow, kButton)->isEnabled());
        EXPECT_STREQ(rt.GetText(kWindow, kButton, controls::kCaption).get(), "按钮");
        EXPECT_STREQ(rt.GetText(kWindow, kButton, 20).get(), "按钮");  // the same by its run-time number
        rt.SetText(kWindow, kLabel, controls::kCaption, "语速-15");
        EXPECT_STREQ(rt.GetText(kWindow, kLabel, controls::kCaption).get(), "语速-15");
        rt.SetNumber(kWindow, kSlider, controls::kPosition, -37);
        EXPECT_EQ(rt.GetNumber(kWindow, kSlider, controls::kPosition), -37);
        // Three entries, the middle one empty, so index 1 reads back an empty string, not nothing.
        for (const char* entry : {"甲", "", "乙"})
            rt.Command(kWindow, kCombo, controls::kAddEntry, {kCombo, -1, 0, 0, 0, std::string(entry), 0, 40});
        EXPECT_EQ(static_cast<controls::ComboboxEx*>(rt.Widget(kWindow, kCombo))->count(), 3);
        // Adding entries selects none: the index stays -1.
        EXPECT_EQ(rt.GetNumber(kWindow, kCombo, controls::kSelectedIndex), -1);
        rt.SetNumber(kWindow, kCombo, controls::kSelectedIndex, 2);
        EXPECT_STREQ(rt.GetText(kWindow, kCombo, controls::kCurrentText).get(), "乙");
        rt.SetNumber(kWindow, kCombo, controls::kSelectedIndex, 1);
        EXPECT_STREQ(rt.GetText(kWindow, kCombo, controls::kCurrentText).get(), "");
        // The text box hands its lines out separated by CR LF.
        EXPECT_STREQ(rt.GetText(kWindow, kEdit, controls::kText).get(), "一\r\n二");
        // Setting accepts mixed line ends; the lone LF after b comes back as CR LF too.
        rt.SetText(kWindow, kEdit, controls::kText, "a\r\nb\nc");
        EXPECT_STREQ(rt.GetText(kWindow, kEdit, controls::kText).get(), "a\r\nb\r\nc");
        // A property the kind lacks reads as nothing.
        EXPECT_EQ(rt.GetText(kWindow, kSlider, controls::kCaption), nullptr);
        EXPECT_EQ(rt.Widget(kWindow, 99), nullptr);
        return 0;
    });
}

// A caption wider than its label is drawn elided in the middle; the caption itself, the
// tooltip and what a screen reader is told stay whole, and the mouse can select it to copy.
TEST_F(RuntimeTest, ALongCaptionIsElidedInTheMiddleAndKeptWhole) {
    Run(MakeConfig(), [] {
        auto& rt = Runtime::Current();
        rt.LoadWindow(kWindow);
        auto* label = static_cast<controls::LabelEx*>(rt.Widget(kWindow, kLabel));
        label->setAccessibleName("状态");
        rt.SetText(kWindow, kLabel, controls::kCaption, "短");
        EXPECT_EQ(label->ShownText(), "短");
        EXPECT_TRUE(label->toolTip().isEmpty()) << "a caption that fits needs no tooltip";
        // A 200-character middle makes the path far wider than the label while its head and tail
        // stay distinct, so only elision in the middle passes.
        const std::string path = "/home/user/.local/lib/lexavo/sound/" + std::string(200, 'x') + "/2021年10月25日13时46分53秒.WAV";
        rt.SetText(kWindow, kLabel, controls::kCaption, path.c_str());
        EXPECT_STREQ(rt.GetText(kWindow, kLabel, controls::kCaption).get(), path.c_str());
        const QString shown = label->ShownText();
        // U+2026 is the ellipsis that replaces the cut middle.
        EXPECT_TRUE(shown.startsWith("/home/user") && shown.endsWith("秒.WAV") && shown.contains(QChar(0x2026))) << shown.toStdString();
        // The shortened text fits in the label's contents rectangle.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        EXPECT_EQ(label->toolTip().toStdString(), path);
        EXPECT_EQ(label->accessibleDescription().toStdString(), path);
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(label->focusPolicy() & Qt::TabFocus, 0) << "selectable, but not in the Tab order";
        return 0;
    });
}

TEST_F(RuntimeTest, ControlEventsReachTheirHandlers) {
    Run(MakeConfig(), [] {
        auto& rt = Runtime::Current();
        rt.LoadWindow(kWindow);
        QTest::mouseClick(rt.Widget(kWindow, kButton), Qt::LeftButton);
        // A focused button is pressed by the main Enter and by the keypad's; Ctrl+Enter is not a press.
        QTest::keyClick(rt.Widget(kWindow, kButton), Qt::Key_Return);
        QTest::keyClick(rt.Widget(kWindow, kButton), Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(rt.Widget(kWindow, kButton), Qt::Key_Return, Qt::ControlModifier);
        // Setting the position from code raises the change event; it is the only source of
        // "change" in this run.
        rt.SetNumber(kWindow, kSlider, controls::kPosition, 25);
        rt.SetNumber(kWindow, kButton, controls::kDisabled, 1);
        QTest::mouseClick(rt.Widget(kWindow, kButton), Qt::LeftButton);  // disabled: no click
        return 0;
    });
    // Exactly three presses count: the mouse click, Return and keypad Enter; Ctrl+Return and the
    // click on the disabled button add none.
    EXPECT_LT(IndexOf("click"), IndexOf("change"));
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "click"), 3);
}

TEST_F(RuntimeTest, HostServicesForSupportLibraries) {
    Run(MakeConfig(), [] {
        auto& rt = Runtime::Current();
        rt.LoadWindow(kWindow);
        // kAllocate hands out a block that the run time's Free releases.
        void* block = reinterpret_cast<void*>(rt.Notify(host::kAllocate, 64, 0));
        EXPECT_NE(block, nullptr);
        rt.Free(block);
        // kFindWindow maps window and control numbers to the control's window object; an unknown
        // control, window or service code answers 0.
        auto* object = reinterpret_cast<sp::WindowObject*>(rt.Notify(host::kFindWindow, kWindow, kButton));
        if (!object) {
            ADD_FAILURE() << "no window object for the button";
            return 0;
        }
        EXPECT_EQ(object->Handle(), rt.Widget(kWindow, kButton));
        EXPECT_EQ(rt.Notify(host::kFindWindow, kWindow, 99), 0);
        EXPECT_EQ(rt.Notify(host::kFindWindow, 1234, kButton), 0);
        EXPECT_EQ(rt.Notify(12345, 0, 0), 0);

        // A window message arrives as a synchronous event of the widget.
        struct Catcher : QObject {
            std::vector<std::uintptr_t> got;
            // Takes every window message event, keeps the wParam of those numbered 0x8075, answers
            // 7 and stops the event there.
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == WindowMessageEvent::EventType()) {
                    auto* m = static_cast<WindowMessageEvent*>(e);
                    if (m->message == 0x8075) got.push_back(m->wParam);
                    m->result = 7;
                    return true;
                }
                return false;
            }
        } catcher;
        rt.Widget(kWindow, kButton)->installEventFilter(&catcher);
        // The 7 comes back from the filter, so the send waited for the handler.
        EXPECT_EQ(sp::SendMessageA(object->Handle(), 0x8075, 1, 0), 7);
        sp::SendMessageA(object->Handle(), 0x8075, 2, 0);
        EXPECT_EQ(catcher.got, (std::vector<std::uintptr_t>{1, 2}));

        // Platform notifications run on the UI thread, from its loop.
        auto poster = sp::CurrentThreadPoster();
        EXPECT_TRUE(poster);
        const auto ui = std::this_thread::get_id();
        std::atomic<bool> ran{false};
        // Posted from a second thread that is joined at once; the task records whether it ran on
        // the UI thread.
        std::thread([&] { poster->Post([&] { ran = std::this_thread::get_id() == ui; }); }).join();
        // Post only queues: the task waits for the UI loop, which WaitUntil lets run.
        EXPECT_FALSE(ran);
        EXPECT_TRUE(test::WaitUntil([&] { return ran.load(); }));

        // Once the window is gone its objects find no handle.
        QTimer::singleShot(0, [] { Runtime::Current().Widget(kWindow, 0)->close(); });
        rt.RunMessageLoop();
        EXPECT_EQ(object->Handle(), nullptr);
        return 0;
    });
}

TEST_F(RuntimeTest, MessageBoxesShellOpenAndPathServices) {
    // Catches what ShellOpen asks the desktop to open, so it can be checked after Run.
    test::XdgOpenStandIn xdgOpen;
    test::TempDir dir;
    Run(MakeConfig(), [] {
        auto& rt = Runtime::Current();
        // Records each modal box that appears and closes it, so ShowMessage returns.
        test::ModalCloser closer;
        rt.ShowMessage("生成成功");
        EXPECT_EQ(closer.seen.size(), 1u);
        if (!closer.seen.empty()) {
            EXPECT_EQ(closer.seen[0].title, "信息：");
            EXPECT_EQ(closer.seen[0].text, "生成成功");
            EXPECT_EQ(closer.seen[0].buttons, 1);
            EXPECT_FALSE(closer.seen[0].hasIcon);
            EXPECT_TRUE(closer.seen[0].applicationModal);
        }
        // RunDirectory is the program folder, hence the file URL expected below.
        rt.ShellOpen(rt.RunDirectory() + "/sound/");
        EXPECT_EQ(Runtime::NumberText(-100), "-100");
        EXPECT_EQ(Runtime::NumberText(0), "0");
        const std::tm now = rt.LocalNow();
        // tm_year counts years since 1900; this only rules out a zeroed or unset time.
        EXPECT_GT(now.tm_year, 120);
        return 0;
    });
    // WaitOpened waits for the open request and gives back its argument line, newline included.
    EXPECT_EQ(xdgOpen.WaitOpened(), "file://" + sp::ProgramFolder() + "/sound/\n");
}

// Paths and texts may hold "<": a folder named h<u>tml shows as typed, not underlined.
TEST_F(RuntimeTest, TextsAreShownAsTypedNeverAsMarkup) {
    Run(MakeConfig(), [] {
        const QString markup = QStringLiteral("生成成功：/h<u>tml</u>/bin/sound/x.WAV");
        controls::LabelEx label;
        label.setText(markup);
        QLabel asMarkup;
        asMarkup.setTextFormat(Qt::RichText);
        asMarkup.setText(markup);
        // A label that renders the tags is narrower, since they vanish; LabelEx being wider shows
        // that they are drawn as characters.
        EXPECT_GT(label.sizeHint().width(), asMarkup.sizeHint().width()) << "the tags are shown";
        test::ModalCloser closer;
        Runtime::Current().ShowMessage(markup.toStdString());
        EXPECT_EQ(closer.seen.size(), 1u);
        EXPECT_TRUE(!closer.seen.empty() && closer.seen[0].plainText);
        return 0;
    });
}

TEST_F(RuntimeTest, FatalErrorsEndWithMinusOneWithoutExitCallbacks) {
    const struct {
        const char* name;
        std::string definition;
        std::string cause;
    } cases[] = {{"index outside an array", "runtime_test_window.ui", "index"},
                 {"unreadable window definition", "runtime_broken_window.ui", "cannot be created"}};
    // One run time per process: the first case runs here, the second in a child process.
    const pid_t child = ::fork();
    // The child takes the broken-definition case, the parent the index case.
    const auto& c = cases[child == 0 ? 1 : 0];
    g_log.clear();
    int code = 0;
    try {
        Run(MakeConfig(c.definition), [] {
            Runtime::Current().AddExitCallback(&ExitA);
            Runtime::Current().LoadWindow(kWindow);
            // CheckIndex(3, 3) raises the index error in the first case; in the second, LoadWindow
            // has already failed and this line is not reached.
            Runtime::Current().CheckIndex(3, 3);
            return 0;
        });
    } catch (const FatalExit& e) {
        code = e.code;
    }
    // Passes when the code is -1, no exit callback ran, an error box named the cause, and
    // releasing the apartment was still the last step.
    bool ok = code == -1 && std::count(g_log.begin(), g_log.end(), "exit A") == 0 &&
              std::any_of(g_log.begin(), g_log.end(), [&](const std::string& s) {
                  return s.rfind("error box: ", 0) == 0 && s.find(c.cause) != std::string::npos;
              }) &&
              g_log.back() == "rt: apartment uninitialised";
    // The child reports through its exit status; _Exit ends it without static teardown or gtest's
    // exit handling in the copy.
    if (child == 0) std::_Exit(ok ? 0 : 1);
    EXPECT_TRUE(ok) << c.name;
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cases[1].name;
}

}  // namespace
}  // namespace lexavo::runtime
