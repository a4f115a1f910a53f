// A file dropped on the text box is read into it, in place of what was there; one that cannot
// be read gives a message box naming it, and the text stays as it was.
#include "app/main_window.h"
#include "app/program.h"
#include "platform/speech/text/text_codec.h"
#include "tts/reading.h"

namespace lexavo::app {
namespace {

// Why a file cannot be read, as the window says it.
std::string WhyNotRead(sp::HRESULT hr) {
    switch (static_cast<sp::Status>(hr)) {
        case sp::Status::TextHoldsNul:
        case sp::Status::TextNotUtf8: return "它不是文本文件，也不是能朗读的文档";
        case sp::Status::TextFileTooLarge: return "文件超过 " + sp::TextFileLimitText();
        case sp::Status::FileNotFound:
        case sp::Status::PathNotFound: return "文件不存在";
        case sp::Status::AccessDenied: return "没有读取它的权限";
        case sp::Status::IsAFolder: return "它是一个文件夹";
        case sp::Status::NotARegularFile: return "它不是普通文件";
        default: return sp::StatusMessage(hr, sp::MessageLanguage::Chinese);
    }
}

void OnFileDropped(const std::string& path) {
    auto& rt = runtime::Runtime::Current();
    std::string text;
    if (const sp::HRESULT hr = tts::ReadDocument(path, &text); sp::FAILED(hr)) {
        const std::string name = path.substr(path.rfind('/') + 1);
        rt.ShowMessage("无法读取文件“" + sp::WithoutControls(name) + "”：" + WhyNotRead(hr));
        return;
    }
    rt.SetText(kMainWindow, kTextBox, controls::kText, text);
}

}  // namespace

void AddFileDrop() { runtime::Runtime::Current().AddFileDrop(kMainWindow, kTextBox, &OnFileDropped); }

}  // namespace lexavo::app
