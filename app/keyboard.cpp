// Keys for the window's buttons. They change no caption: a key does what a click on its button
// does, through the same handler.
#include "app/main_window.h"
#include "app/program.h"

namespace lexavo::app {

void AddKeyboardShortcuts() {
    auto& rt = runtime::Runtime::Current();
    const auto click = [](std::int32_t button) { return [button] { runtime::Runtime::Current().Click(kMainWindow, button); }; };
    rt.AddShortcut(kMainWindow, "Ctrl+Return", click(kPlayButton));
    rt.AddShortcut(kMainWindow, "Ctrl+Enter", click(kPlayButton));  // the keypad's Enter
    rt.AddShortcut(kMainWindow, "Ctrl+S", click(kGenerateButton));
    rt.AddShortcut(kMainWindow, "F1", click(kUsageNotesButton));
    // Escape only stops: while the button offers "播放" it does nothing.
    rt.AddShortcut(kMainWindow, "Escape", [] {
        auto& rt = runtime::Runtime::Current();
        const runtime::HostText caption = rt.GetText(kMainWindow, kPlayButton, controls::kCaption);
        if (caption && std::string(caption.get()) == "停止") rt.Click(kMainWindow, kPlayButton);
    });
}

}  // namespace lexavo::app
