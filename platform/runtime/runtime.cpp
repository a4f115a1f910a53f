#include "platform/runtime/runtime.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QShortcut>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "platform/controls/controls.h"
#include "platform/runtime/control_loader.h"
#include "platform/speech/core/com_runtime.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/core/thread_poster.h"
#include "platform/speech/core/window_messages.h"

namespace lexavo::runtime {
namespace {

// Kept until the process tears down its static objects, which enters the shutdown again.
std::unique_ptr<Runtime> g_runtime;

std::intptr_t RuntimeNotify(std::int32_t code, std::intptr_t p1, std::intptr_t p2) {
    return Runtime::Current().Notify(code, p1, p2);
}

// Runs platform notifications on the UI thread, between the messages of its loop.
class QueuedPoster final : public sp::ThreadPoster {
public:
    void Post(std::function<void()> task) override {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    }
};

std::int32_t IdOf(const QObject* o) { return o->property("controlId").toInt(); }

// A component-library property (number 8 and above) of a control; false when it has none.
bool LibraryProperty(QWidget* w, int number, controls::PropertyValue* value) {
    controls::Component* c = controls::AsComponent(w);
    return number >= kFirstLibraryProperty && c && c->GetProperty(number - kFirstLibraryProperty, value);
}

}  // namespace

void HostBlockDeleter::operator()(char* p) const { std::free(p); }

QEvent::Type WindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The host's window objects handed to support libraries, one per window or control, kept
// for the whole run; each reads its widget afresh and finds null once the widget is gone.
class Runtime::WindowObjectTable {
public:
    class Object final : public sp::WindowObject {
    public:
        explicit Object(QWidget* w) : widget_(w) {}
        sp::HWND Handle() const override { return widget_.data(); }

    private:
        QPointer<QWidget> widget_;
    };

    sp::WindowObject* Find(QWidget* widget) {
        auto& slot = objects_[widget];
        if (!slot) slot = std::make_unique<Object>(widget);
        return slot.get();
    }

private:
    std::map<QWidget*, std::unique_ptr<Object>> objects_;
};

Runtime& Runtime::Current() { return *g_runtime; }

Runtime::Runtime(Config config) : config_(std::move(config)), windowObjects_(std::make_unique<WindowObjectTable>()) {}

Runtime::~Runtime() { Shutdown(); }

void Runtime::Trace(const std::string& what) const {
    if (config_.trace) config_.trace(what);
}

void Runtime::Prepare(int& argc, char** argv) {
    // The speech platform's apartment comes first and goes last.
    apartmentInitialised_ = sp::CoInitialize(nullptr) == sp::S_OK;
    Trace("apartment initialised");
    runDirectory_ = config_.runDirectory.empty() ? sp::ProgramFolder() : config_.runDirectory;
    if (::chdir(runDirectory_.empty() ? "/" : runDirectory_.c_str()) != 0) {
        // Start-up goes on; paths are built from RunDirectory anyway.
    }
    Trace("current directory " + runDirectory_);
    uiThread_ = std::this_thread::get_id();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool needsX = !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (needsX && (!display || !*display) && (!wayland || !*wayland))
        Fatal("there is no display to open the window on (DISPLAY is not set)");
    {
        // Qt ends the process with abort() when it cannot reach the display; that becomes
        // the run time's fatal error, one line and exit code -1, like an unset DISPLAY.
        static std::string s_display;
        s_display = display ? display : "";
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtFatalMsg && g_runtime)
                g_runtime->Fatal("there is no display to open the window on (cannot connect to DISPLAY=" + s_display + ")");
        });
        app_ = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(previous);
    }
    app_->setQuitOnLastWindowClosed(false);
    // Qt's own words (a text box's context menu, a message box's buttons) in the user's
    // language, where Qt's translations for it are installed; English otherwise.
    // The language is read as the speech platform reads it: LC_ALL, LC_MESSAGES, then LANG.
    QString language;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (language.isEmpty()) language = qEnvironmentVariable(name);
    auto* translator = new QTranslator(app_.get());  // the application owns it
    if (translator->load(QLocale(language.section('.', 0, 0)), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app_->installTranslator(translator);
    if (!config_.desktopFileName.empty()) QGuiApplication::setDesktopFileName(QString::fromStdString(config_.desktopFileName));
    if (config_.windowIcon) QApplication::setWindowIcon(config_.windowIcon());
    sp::SetCurrentThreadPoster(std::make_shared<QueuedPoster>());
    sp::SetMessageSender([](sp::HWND window, sp::UINT message, sp::WPARAM w, sp::LPARAM l) -> sp::LRESULT {
        WindowMessageEvent event(message, w, l);
        QCoreApplication::sendEvent(static_cast<QWidget*>(window), &event);
        return event.result;
    });
    for (host::NotifyFunction entry : config_.supportLibraries) entry(host::kLibraryStart, reinterpret_cast<std::intptr_t>(&RuntimeNotify), 0);
    librariesStarted_ = true;
    Trace("support libraries started");
    for (const auto& [id, file] : config_.definitions) {
        QFile f(QString::fromStdString(runDirectory_ + "/" + file));
        if (!f.open(QIODevice::ReadOnly)) Fatal("the window definitions cannot be read: " + file);
        definitions_[id] = f.readAll();
        if (definitions_[id].isEmpty()) Fatal("the window definitions are empty: " + file);
    }
    Trace("window definitions read");
}

int Runtime::Shutdown() {
    if (shutDown_) return 0;
    shuttingDown_ = true;
    definitions_.clear();
    windows_.clear();
    // Each callback runs at most once: the list is emptied right after the walk.
    const std::vector<ExitCallback> callbacks = std::move(exitList_);
    exitList_.clear();
    for (ExitCallback callback : callbacks) callback();
    Trace("exit callbacks done");
    if (librariesStarted_)
        for (host::NotifyFunction entry : config_.supportLibraries) entry(host::kLibraryEnd, 0, 0);
    librariesStarted_ = false;
    Trace("support libraries ended");
    sp::SetMessageSender(nullptr);
    sp::SetCurrentThreadPoster(nullptr);
    watch_.reset();
    watchTick_ = nullptr;
    app_.reset();
    if (apartmentInitialised_) {
        sp::CoUninitialize();
        apartmentInitialised_ = false;
        Trace("apartment uninitialised");
    }
    shutDown_ = true;
    return 0;
}

void Runtime::Fatal(const std::string& message) {
    Trace("fatal: " + message);
    if (config_.showErrorBox) {
        config_.showErrorBox(message);
    } else if (app_) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("运行时错误"), QString::fromStdString(message),
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);  // messages carry paths and data, never markup
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } else {
        std::fprintf(stderr, "lexavo: %s\n", message.c_str());
    }
    exitList_.clear();  // the exit callbacks are not called on this path
    Shutdown();
    if (config_.fatalExit) config_.fatalExit(-1);
    std::_Exit(-1);
}

void Runtime::CheckIndex(std::int64_t index, std::int64_t count) {
    if (index < 0 || index >= count)
        Fatal("index " + NumberText(index) + " is outside an array of " + NumberText(count) + " elements");
}

void* Runtime::Allocate(std::size_t bytes) {
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) Fatal("out of memory");
    return block;
}

void Runtime::Free(void* block) {
    std::free(block);
    if (block) Trace("block freed");
}

HostText Runtime::CopyText(const std::string& text) {
    auto* block = static_cast<char*>(Allocate(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    return HostText(block);
}

void Runtime::AddExitCallback(ExitCallback callback) {
    for (ExitCallback existing : exitList_)
        if (existing == callback) return;
    exitList_.push_back(callback);
}

void Runtime::LoadWindow(std::int32_t windowId) {
    auto it = definitions_.find(windowId);
    if (it == definitions_.end()) Fatal("no stored definition for window " + NumberText(windowId));
    std::unique_ptr<QWidget> window = LoadControls(it->second);
    if (!window) Fatal("the window " + NumberText(windowId) + " cannot be created");
    // A form's top-level geometry gives only its size; its place on the screen is stored apart.
    if (const QVariant place = window->property("windowPosition"); place.isValid()) window->move(place.toPoint());
    window->setProperty("controlId", 0);
    window->setProperty("windowId", windowId);
    controls::InstallSkins(window.get());
    window->installEventFilter(new CloseWatcher(window.get(), [this](QWidget* w) { DestroyWindowLater(w); }));
    QWidget* raw = window.get();
    windows_.push_back(std::move(window));
    Trace("window created");
    BindEvents(raw);
    // The created event: all controls exist, the window is not shown yet.
    const QString created = raw->property("createdHandler").toString();
    if (!created.isEmpty()) {
        auto h = config_.handlers.find(created.toStdString());
        if (h != config_.handlers.end()) Dispatch(h->second);
    }
    Trace("created event done");
    raw->show();
    Trace("window shown");
}

void Runtime::BindEvents(QWidget* window) {
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const QString name = control->property("eventHandler").toString();
        if (name.isEmpty()) continue;
        auto h = config_.handlers.find(name.toStdString());
        if (h == config_.handlers.end()) continue;
        const Handler handler = h->second;
        if (auto* button = qobject_cast<controls::ButtonEx*>(control))
            QObject::connect(button, &QPushButton::clicked, button, [this, handler] { Dispatch(handler); });
        else if (auto* slider = qobject_cast<controls::SliderbarEx*>(control))
            QObject::connect(slider, &QSlider::valueChanged, slider, [this, handler] { Dispatch(handler); });
    }
}

void Runtime::Click(std::int32_t windowId, std::int32_t controlId) {
    if (auto* button = qobject_cast<QAbstractButton*>(Widget(windowId, controlId))) button->click();
}

void Runtime::AddShortcut(std::int32_t windowId, const std::string& keys, Handler handler) {
    QWidget* window = Widget(windowId, 0);
    if (!window) return;
    auto* shortcut = new QShortcut(QKeySequence(QString::fromStdString(keys)), window);  // owned by the window
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, handler = std::move(handler)] { Dispatch(handler); });
}

namespace {

// The first local file a drag brings, or nothing.
std::optional<QString> DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return std::nullopt;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return std::nullopt;
}

// Takes a control's drags and drops of files; text drops stay the control's.
class FileDropFilter final : public QObject {
public:
    FileDropFilter(QObject* parent, std::function<void(const QString&)> dropped) : QObject(parent), dropped_(std::move(dropped)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (!DroppedFile(drag->mimeData())) return false;
                drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const auto file = DroppedFile(drop->mimeData());
                if (!file) return false;
                drop->acceptProposedAction();
                dropped_(*file);
                return true;
            }
            default: return false;
        }
    }

private:
    std::function<void(const QString&)> dropped_;
};

}  // namespace

namespace {

// A text box's context menu: its own entries, then ours. Owned by the box.
class ContextMenuEntries final : public QObject {
public:
    struct Entry {
        QString text;
        QKeySequence keys;
        Handler handler;
    };

    static constexpr const char* kName = "lexavoContextMenuEntries";

    explicit ContextMenuEntries(QPlainTextEdit* box) : QObject(box), box_(box) {
        setObjectName(kName);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(box, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { Show(at); });
    }
    std::vector<Entry> entries;

private:
    void Show(const QPoint& at) {
        std::unique_ptr<QMenu> menu(box_->createStandardContextMenu(at));
        menu->addSeparator();
        for (const Entry& e : entries) {
            QAction* action = menu->addAction(e.text);
            action->setShortcut(e.keys);  // shown beside it; the window's shortcut runs it
            QObject::connect(action, &QAction::triggered, action, e.handler);
        }
        menu->exec(box_->mapToGlobal(at));
    }

    QPlainTextEdit* box_;
};

}  // namespace

void Runtime::AddContextMenuEntry(std::int32_t windowId, std::int32_t controlId, const std::string& text,
                                  const std::string& keys, Handler handler) {
    auto* box = qobject_cast<QPlainTextEdit*>(Widget(windowId, controlId));
    if (!box) return;
    // Found by its name: without a meta-object of its own, a cast could not tell it apart.
    QObject* found = box->findChild<QObject*>(ContextMenuEntries::kName, Qt::FindDirectChildrenOnly);
    auto* entries = found ? static_cast<ContextMenuEntries*>(found) : new ContextMenuEntries(box);  // owned by the box
    entries->entries.push_back({QString::fromStdString(text), QKeySequence(QString::fromStdString(keys)),
                                [this, handler = std::move(handler)] { Dispatch(handler); }});
}

void Runtime::AddFileDrop(std::int32_t windowId, std::int32_t controlId, std::function<void(const std::string& path)> handler) {
    QWidget* control = Widget(windowId, controlId);
    if (!control) return;
    // A scroll area (a text box) takes drops on its viewport.
    QWidget* target = control;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) target = area->viewport();
    target->setAcceptDrops(true);
    auto* filter = new FileDropFilter(target, [this, handler = std::move(handler)](const QString& path) {  // owned by the target
        Dispatch([&] { handler(path.toStdString()); });
    });
    target->installEventFilter(filter);
}

void Runtime::Dispatch(const Handler& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        Fatal("out of memory");
    } catch (const std::exception& e) {
        Fatal(e.what());
    }
}

void Runtime::DestroyWindowLater(QWidget* window) {
    QTimer::singleShot(0, app_.get(), [this, window] {
        std::erase_if(windows_, [window](const auto& w) { return w.get() == window; });
        if (windows_.empty() && !shuttingDown_) {
            Trace("last window destroyed");
            QCoreApplication::exit(0);
        }
    });
}

void Runtime::RunMessageLoop() {
    if (windows_.empty()) return;
    Trace("message loop");
    app_->exec();
    Trace("message loop ended");
}

QWidget* Runtime::Widget(std::int32_t windowId, std::int32_t controlId) const {
    for (const auto& w : windows_) {
        if (w->property("windowId").toInt() != windowId) continue;
        if (controlId == 0) return w.get();
        for (QWidget* c : w->findChildren<QWidget*>())
            if (IdOf(c) == controlId) return c;
    }
    return nullptr;
}

std::int32_t Runtime::GetNumber(std::int32_t windowId, std::int32_t controlId, int number) {
    QWidget* w = Widget(windowId, controlId);
    if (!w) return 0;
    switch (number) {
        case kLeft: return w->x();
        case kTop: return w->y();
        case kWidth: return w->width();
        case kHeight: return w->height();
        case kVisible: return w->isHidden() ? 0 : 1;
        case kRuntimeDisabled: return w->isEnabled() ? 0 : 1;
        case kMousePointer: return w->cursor().shape();
        default: break;
    }
    controls::PropertyValue v;
    if (!LibraryProperty(w, number, &v)) return 0;
    const auto* i = std::get_if<std::int32_t>(&v);
    return i ? *i : 0;
}

void Runtime::SetNumber(std::int32_t windowId, std::int32_t controlId, int number, std::int32_t value) {
    QWidget* w = Widget(windowId, controlId);
    if (!w) return;
    switch (number) {
        case kLeft: w->move(value, w->y()); return;
        case kTop: w->move(w->x(), value); return;
        case kWidth: w->resize(value, w->height()); return;
        case kHeight: w->resize(w->width(), value); return;
        case kVisible: w->setVisible(value != 0); return;
        case kRuntimeDisabled: w->setEnabled(value == 0); return;
        case kMousePointer: w->setCursor(static_cast<Qt::CursorShape>(value)); return;
        default: break;
    }
    if (number >= kFirstLibraryProperty)
        if (auto* c = controls::AsComponent(w)) c->SetProperty(number - kFirstLibraryProperty, value);
}

HostText Runtime::GetText(std::int32_t windowId, std::int32_t controlId, int number) {
    QWidget* w = Widget(windowId, controlId);
    if (!w) return HostText();
    if (number == kTag) return CopyText(w->property("tag").toString().toStdString());
    controls::PropertyValue v;
    if (!LibraryProperty(w, number, &v)) return HostText();
    const auto* s = std::get_if<std::string>(&v);
    return s ? CopyText(*s) : HostText();
}

void Runtime::SetText(std::int32_t windowId, std::int32_t controlId, int number, const std::string& text) {
    QWidget* w = Widget(windowId, controlId);
    if (!w) return;
    if (number == kTag) {
        w->setProperty("tag", QString::fromStdString(text));
        return;
    }
    if (number >= kFirstLibraryProperty)
        if (auto* c = controls::AsComponent(w)) c->SetProperty(number - kFirstLibraryProperty, text);
}

void Runtime::Command(std::int32_t windowId, std::int32_t controlId, int command,
                      std::vector<controls::PropertyValue> args) {
    if (auto* c = controls::AsComponent(Widget(windowId, controlId))) c->Command(command, args);
}

std::intptr_t Runtime::Notify(std::int32_t code, std::intptr_t p1, std::intptr_t p2) {
    if (code == host::kAllocate) return reinterpret_cast<std::intptr_t>(Allocate(static_cast<std::size_t>(p1)));
    if (code == host::kFindWindow) {
        QWidget* w = Widget(static_cast<std::int32_t>(p1), static_cast<std::int32_t>(p2));
        return w ? reinterpret_cast<std::intptr_t>(windowObjects_->Find(w)) : 0;
    }
    return 0;
}

void Runtime::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // messages carry paths and data, never markup
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

namespace {

// Drops user input while the program is busy: a click queued then would reach a button
// enabled again once the wait is over.
class DropUserInput final : public QObject {
public:
    // Input to `window` (a wait's own dialog) goes through; null lets none through.
    void Allow(QWidget* window) { allowed_ = window; }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::Wheel:
        case QEvent::TouchBegin: case QEvent::TouchUpdate: case QEvent::TouchEnd: case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
            return !IsAllowed(receiver);
        case QEvent::Close:  // the window manager's close button, as a modal wait refuses it
            if (IsAllowed(receiver)) return false;
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    bool IsAllowed(QObject* receiver) const {
        if (!allowed_) return false;
        if (auto* window = qobject_cast<QWindow*>(receiver)) return window == allowed_->windowHandle();
        auto* widget = qobject_cast<QWidget*>(receiver);
        return widget && (widget == allowed_ || allowed_->isAncestorOf(widget));
    }

    QPointer<QWidget> allowed_;
};

}  // namespace

void Runtime::WaitWhile(const std::function<void()>& work, const WaitProgress* progress) {
    QEventLoop loop;
    DropUserInput dropInput;
    app_->installEventFilter(&dropInput);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A wait that lasts shows its progress; the dialog goes before the loop does.
    std::unique_ptr<QProgressDialog> dialog;
    QTimer showDialog, updateDialog;
    bool cancelled = false;
    if (progress) {
        showDialog.setSingleShot(true);
        QObject::connect(&showDialog, &QTimer::timeout, [&] {
            dialog = std::make_unique<QProgressDialog>(QString::fromStdString(progress->label),
                                                       QString::fromStdString(progress->cancelText), 0, 100,
                                                       QApplication::activeWindow());
            dialog->setWindowTitle(QString::fromStdString(progress->title));
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setMinimumDuration(0);
            // Only the dialog answers the user: the cursor says the program works and may be
            // clicked (on 取消), where the bare wait's said it takes nothing.
            QApplication::changeOverrideCursor(Qt::BusyCursor);
            dropInput.Allow(dialog.get());
            QObject::connect(dialog.get(), &QProgressDialog::canceled, [&] {
                if (cancelled) return;
                cancelled = true;
                dialog->setLabelText(QString::fromStdString(progress->cancellingLabel));
                dialog->setCancelButton(nullptr);
                if (progress->cancel) progress->cancel();
            });
            dialog->setValue(std::clamp(progress->percent ? progress->percent() : 0, 0, 100));
            dialog->show();
            updateDialog.start(100);
        });
        QObject::connect(&updateDialog, &QTimer::timeout, [&] {
            if (dialog && progress->percent) dialog->setValue(std::clamp(progress->percent(), 0, 100));
        });
        showDialog.start(progress->showAfter);
    }
    std::exception_ptr failure;
    std::thread worker([&] {
        // The thread gets what the UI thread has for the work: the object run time.
        const bool apartment = sp::SUCCEEDED(sp::CoInitialize(nullptr));
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        if (apartment) sp::CoUninitialize();
        // Queued: it ends the loop even when it comes before the loop has started.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    showDialog.stop();
    updateDialog.stop();
    dialog.reset();
    QApplication::restoreOverrideCursor();
    app_->removeEventFilter(&dropInput);
    if (failure) std::rethrow_exception(failure);
}

void Runtime::ShellOpen(const std::string& path, Handler failed) {
    const QByteArray url = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
    char program[] = "xdg-open";
    char* const argv[] = {program, const_cast<char*>(url.constData()), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        if (failed) Dispatch(failed);
        return;
    }
    // Its end is watched through a process descriptor, without a thread or a signal handler;
    // where none can be had, it is left to open what it can, unwatched.
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) return;
    auto watcher = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    QSocketNotifier* watching = watcher.get();
    QObject::connect(watching, &QSocketNotifier::activated, watching, [this, descriptor, watching, failed = std::move(failed)] {
        watching->setEnabled(false);
        siginfo_t info{};
        const bool ended = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(descriptor), &info, WEXITED) == 0;
        ::close(descriptor);
        const bool opened = ended && info.si_code == CLD_EXITED && info.si_status == 0;
        // Let go of the watcher once its own signal has returned.
        QTimer::singleShot(0, [this, watching] {
            std::erase_if(openers_, [watching](const auto& w) { return w.get() == watching; });
        });
        if (!opened && failed) Dispatch(failed);
    });
    openers_.push_back(std::move(watcher));
}

std::tm Runtime::LocalNow() const {
    if (config_.clock) return config_.clock();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void Runtime::Watch(std::chrono::milliseconds period, std::function<bool()> tick) {
    if (!watch_) {
        watch_ = std::make_unique<QTimer>();
        QObject::connect(watch_.get(), &QTimer::timeout, [this] {
            // A tick may open a modal box, whose loop runs the timer again: the watch ends
            // before the tick runs, and starts again only if it asks to go on.
            watch_->stop();
            const auto tick = watchTick_;
            if (tick && tick() && watchTick_) watch_->start();
        });
    }
    watchTick_ = std::move(tick);
    watch_->start(period);
}

bool Runtime::PathExists(const std::string& path) const {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool Runtime::CreateFolder(const std::string& path) const { return ::mkdir(path.c_str(), 0777) == 0; }

bool Runtime::CreateNewFile(const std::string& path) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void Runtime::RemoveEmptyFile(const std::string& path) const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path.c_str());
}

std::string Runtime::NumberText(std::int64_t value) { return std::to_string(value); }

int RunProgram(int& argc, char** argv, Config config, StartRoutine start) {
    g_runtime.reset(new Runtime(std::move(config)));
    Runtime& rt = *g_runtime;
    rt.Prepare(argc, argv);
    const int result = start();
    rt.Shutdown();
    return result;
}

}  // namespace lexavo::runtime
