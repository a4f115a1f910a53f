// The application run time: prepares the process, loads windows from their stored
// definitions, dispatches the controls' events to handlers, runs the message loop, keeps the
// exit list, and offers the services a program's handlers use.
#pragma once

#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdint>
#include <ctime>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/controls/component.h"
#include "platform/host/host_protocol.h"

class QApplication;
class QTimer;

namespace lexavo::runtime {

using Handler = std::function<void()>;
using ExitCallback = void (*)();
using StartRoutine = int (*)();

// Run-time property numbers, for every control; 8 and above belong to the component library.
enum RuntimeProperty : int {
    kLeft = 0, kTop = 1, kWidth = 2, kHeight = 3, kTag = 4, kVisible = 5, kRuntimeDisabled = 6, kMousePointer = 7,
    kFirstLibraryProperty = 8,
};

// The run-time number of a component library property: the library's numbers follow the
// run time's own, so that each property has one name (controls::kCaption is number 20).
constexpr int PropertyNumber(controls::LibraryProperty p) { return int{kFirstLibraryProperty} + int{p}; }

struct Config {
    std::vector<host::NotifyFunction> supportLibraries;  // their entry points
    // Stored window definitions by window id, as files in the program's folder.
    std::map<std::int32_t, std::string> definitions;
    // Handlers by the names the definitions bind events to.
    std::map<std::string, Handler> handlers;
    // Seams: where milestones are reported, how the fatal-error box is shown and how a fatal
    // error ends the process (by default std::_Exit(-1)).
    std::function<void(const std::string&)> trace;
    std::function<void(const std::string&)> showErrorBox;
    std::function<void(int)> fatalExit;
    // The clock behind LocalNow; the system's local time when empty.
    std::function<std::tm()> clock;
    // The program's folder (RunDirectory); the folder of the running program file when empty.
    std::string runDirectory;
    // Who the program is to the desktop: its desktop entry's name (without ".desktop"), which
    // a taskbar matches its windows by, and its windows' icon. Left to Qt when empty.
    std::string desktopFileName;
    std::function<QIcon()> windowIcon;
};

// A text handed to a handler: a fresh block of host memory, freed when it goes.
struct HostBlockDeleter {
    void operator()(char* p) const;
};
using HostText = std::unique_ptr<char, HostBlockDeleter>;

// A window message (SendMessageA) delivered to a widget as a synchronous event.
class WindowMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    WindowMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}
    const std::uint32_t message;
    const std::uintptr_t wParam;
    const std::intptr_t lParam;
    std::intptr_t result = 0;
};

// What a long wait shows (Runtime::WaitWhile).
struct WaitProgress {
    std::string title;       // the dialog's
    std::string label;       // what is being done: "正在生成音频…"
    std::string cancelText;  // its button: "取消"
    std::string cancellingLabel;  // shown once the button was pressed, while the work stops
    // How far the work is, 0 to 100; asked on the UI thread about ten times a second.
    std::function<int()> percent;
    // Asks the work to stop; on the UI thread, once. The wait goes on until the work returns.
    std::function<void()> cancel;
    std::chrono::milliseconds showAfter{500};  // a wait shorter than this shows nothing
};

class Runtime {
public:
    // The run time of the running program; only valid inside RunProgram.
    static Runtime& Current();

    // Memory of the host; exhaustion is fatal, so the result is never null.
    void* Allocate(std::size_t bytes);
    void Free(void* block);
    HostText CopyText(const std::string& text);

    // Appends unless already listed.
    void AddExitCallback(ExitCallback callback);

    // Creates the window and all its controls, raises its created event, then shows it.
    void LoadWindow(std::int32_t windowId);
    // Dispatches messages until the last window of the program is gone.
    void RunMessageLoop();

    [[noreturn]] void Fatal(const std::string& message);
    // A fatal error unless 0 <= index < count.
    void CheckIndex(std::int64_t index, std::int64_t count);

    // Control properties by number.
    std::int32_t GetNumber(std::int32_t windowId, std::int32_t controlId, int number);
    void SetNumber(std::int32_t windowId, std::int32_t controlId, int number, std::int32_t value);
    HostText GetText(std::int32_t windowId, std::int32_t controlId, int number);
    void SetText(std::int32_t windowId, std::int32_t controlId, int number, const std::string& text);
    // The same by the component library's names.
    std::int32_t GetNumber(std::int32_t windowId, std::int32_t controlId, controls::LibraryProperty p) {
        return GetNumber(windowId, controlId, PropertyNumber(p));
    }
    void SetNumber(std::int32_t windowId, std::int32_t controlId, controls::LibraryProperty p, std::int32_t value) {
        SetNumber(windowId, controlId, PropertyNumber(p), value);
    }
    HostText GetText(std::int32_t windowId, std::int32_t controlId, controls::LibraryProperty p) {
        return GetText(windowId, controlId, PropertyNumber(p));
    }
    void SetText(std::int32_t windowId, std::int32_t controlId, controls::LibraryProperty p, const std::string& text) {
        SetText(windowId, controlId, PropertyNumber(p), text);
    }
    void Command(std::int32_t windowId, std::int32_t controlId, int command, std::vector<controls::PropertyValue> args);
    // Clicks a button as the mouse would; nothing when it is disabled or not a button.
    void Click(std::int32_t windowId, std::int32_t controlId);
    // While the window lives, the key sequence ("Ctrl+Return", "F1") pressed anywhere in it
    // runs `handler`; a text box's own keys come first.
    void AddShortcut(std::int32_t windowId, const std::string& keys, Handler handler);
    // An entry at the end of a text box's context menu, after the box's own ones: `text`, with
    // `keys` shown beside it (the shortcut itself is AddShortcut's to make).
    void AddContextMenuEntry(std::int32_t windowId, std::int32_t controlId, const std::string& text, const std::string& keys,
                             Handler handler);
    // While the control lives, a file dropped on it (from a file manager) runs `handler` with
    // the file's local path instead of the control's own drop; the first file of several.
    // Text dropped on it is the control's as before.
    void AddFileDrop(std::int32_t windowId, std::int32_t controlId, std::function<void(const std::string& path)> handler);
    // The widget of a live window (controlId 0) or control, or null.
    QWidget* Widget(std::int32_t windowId, std::int32_t controlId) const;

    // Services.
    const std::string& RunDirectory() const { return runDirectory_; }
    void ShowMessage(const std::string& text);
    // Runs `work` on a thread of its own and waits for it as a modal wait does: the windows
    // keep repainting and the window manager is answered, the cursor shows that the program is
    // busy, and user input is dropped, not kept for later. An exception from `work` leaves here.
    // With `progress`, a wait that lasts shows a modal dialog of how far the work is, whose
    // button (or Escape, or its close button) asks the work to stop; only that dialog takes input.
    void WaitWhile(const std::function<void()>& work, const WaitProgress* progress = nullptr);
    // Asks the desktop (xdg-open) to open the file or folder at `path` in its viewer. When it
    // cannot (xdg-open missing, or failing: no viewer for the file's kind), `failed` runs on the
    // UI thread once it has said so. A viewer still open when the program ends stays open.
    void ShellOpen(const std::string& path, Handler failed = {});
    std::tm LocalNow() const;
    // Calls `tick` on the UI thread every `period` until it returns false; a later call
    // replaces the watch. For following what a handler started (a reading) without a thread.
    void Watch(std::chrono::milliseconds period, std::function<bool()> tick);
    bool PathExists(const std::string& path) const;
    bool CreateFolder(const std::string& path) const;
    // Creates an empty file at `path`, only where no entry of that name exists (a link
    // counts as one and is not followed): false when the name is taken or cannot be made.
    bool CreateNewFile(const std::string& path) const;
    // Removes the file at `path` if it is a plain empty file, what CreateNewFile left.
    void RemoveEmptyFile(const std::string& path) const;
    static std::string NumberText(std::int64_t value);

    // The host notification function's work: memory and window objects.
    std::intptr_t Notify(std::int32_t code, std::intptr_t p1, std::intptr_t p2);

    // The shutdown sequence. RunProgram enters it when the start routine returns, and the
    // process's teardown of static objects enters it once more; the second pass finds
    // nothing left to do.
    int Shutdown();

    ~Runtime();

private:
    friend int RunProgram(int&, char**, Config, StartRoutine);
    class WindowObjectTable;
    explicit Runtime(Config config);

    void Prepare(int& argc, char** argv);
    void Trace(const std::string& what) const;
    void BindEvents(QWidget* window);
    // Runs a handler; an error that leaves it is a fatal error of the run time.
    void Dispatch(const Handler& handler);
    void DestroyWindowLater(QWidget* window);

    Config config_;
    std::unique_ptr<QApplication> app_;
    bool apartmentInitialised_ = false;
    bool librariesStarted_ = false;
    bool shuttingDown_ = false;
    bool shutDown_ = false;
    std::string runDirectory_;
    std::thread::id uiThread_;
    std::map<std::int32_t, QByteArray> definitions_;
    std::vector<ExitCallback> exitList_;
    std::vector<std::unique_ptr<QWidget>> windows_;
    std::unique_ptr<WindowObjectTable> windowObjects_;
    std::unique_ptr<QTimer> watch_;  // Watch's timer; gone before the application
    // The xdg-open processes being waited for, each by its process descriptor; gone before the
    // application. The processes themselves are not stopped when the program ends.
    std::vector<std::unique_ptr<QSocketNotifier>> openers_;
    std::function<bool()> watchTick_;
};

// Runs a program on the run time: prepares the process, calls `start`, then shuts down.
// Returns the exit code: 0 normally; a fatal error ends the process with -1.
int RunProgram(int& argc, char** argv, Config config, StartRoutine start);

}  // namespace lexavo::runtime
