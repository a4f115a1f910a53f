// 另存为… (Ctrl+Shift+S, and in the text box's context menu): the text's audio into a file of
// the user's choosing, in any format, with subtitles beside it if asked, by the voice and rate
// that 生成音频 uses; a file is replaced only by a complete one.
#include <atomic>

#include "app/date_time_text.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/save_as_dialog.h"
#include "tts/speaker.h"
#include "tts/subtitles/subtitle_formats.h"

namespace lexavo::app {
namespace {

using runtime::Runtime;

// How far the render is, told by the speaker on a thread of its own.
class RenderProgress final : public tts::SpeakerListener {
public:
    void OnProgress(const tts::SpeakProgress& p) override {
        percent_ = p.textBytes ? static_cast<int>(100.0 * static_cast<double>(p.bytesDone) / static_cast<double>(p.textBytes)) : 0;
    }
    int Percent() const { return percent_; }

private:
    std::atomic<int> percent_{0};
};

void OnSaveAs() {
    auto& rt = Runtime::Current();
    tts::Speaker* speaker = Speech().SpeakerOf(SpeechObject());
    if (!speaker) {
        rt.ShowMessage("生成失败!");
        return;
    }
    const auto choice = AskWhereToSave(rt.Widget(kMainWindow, 0), rt.RunDirectory() + "/sound", DateTimeText(rt.LocalNow()));
    if (!choice) return;
    const runtime::HostText box = rt.GetText(kMainWindow, kTextBox, controls::kText);
    const std::string text = box ? box.get() : "";
    tts::FileRenderOptions options;
    if (!choice->subtitlesPath.empty()) {
        options.companionPath = choice->subtitlesPath;
        options.companionContent = tts::SubtitlesOf(*tts::SubtitleFormatFor(choice->subtitlesPath), text, false);
    }
    // The sound folder is made as 生成音频 makes it, when it is the one chosen.
    if (const std::string sound = rt.RunDirectory() + "/sound"; choice->audioPath.rfind(sound + "/", 0) == 0 && !rt.PathExists(sound))
        rt.CreateFolder(sound);
    RenderProgress progress;
    const runtime::WaitProgress shown{"另存为", "正在生成音频…", "取消", "正在取消…", [&] { return progress.Percent(); },
                                      [speaker] { speaker->CancelFileRender(); }};
    sp::HRESULT hr = sp::E_FAIL;
    rt.WaitWhile([&] { hr = speaker->RenderToFile(text, tts::TextKind::Plain, choice->audioPath, options, &progress); }, &shown);
    if (sp::FAILED(hr)) {
        rt.ShowMessage("生成失败!");
        return;
    }
    rt.SetText(kMainWindow, kStatusLine, controls::kCaption,
               "生成成功：" + choice->audioPath + (choice->subtitlesPath.empty() ? "" : "（字幕：" + choice->subtitlesPath + "）"));
    rt.ShowMessage("生成成功");
}

}  // namespace

void AddSaveAs() {
    auto& rt = Runtime::Current();
    rt.AddShortcut(kMainWindow, "Ctrl+Shift+S", &OnSaveAs);
    rt.AddContextMenuEntry(kMainWindow, kTextBox, "另存为…", "Ctrl+Shift+S", &OnSaveAs);
}

}  // namespace lexavo::app
