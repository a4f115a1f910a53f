// Reading aloud, the rate slider and wave-file generation.
#include <chrono>
#include <cstring>

#include "app/date_time_text.h"
#include "app/main_window.h"
#include "app/program.h"
#include "platform/speech/text/text_codec.h"
#include "tts/speaker.h"

namespace lexavo::app {
namespace {

using runtime::Runtime;

// Byte-exact equality up to and including the terminator; an absent text equals only "".
bool SameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

const char* OrEmpty(const runtime::HostText& text) { return text ? text.get() : ""; }

// The first of "name.WAV", "name(2).WAV", "name(3).WAV" … that nothing in the folder holds,
// taken at once as an empty file: a second click in the same second, another window, or
// an hour the clock repeats gets the next name instead of replacing a file already made.
// Empty when every name is taken or none can be made.
std::string ReserveTarget(const Runtime& rt, const std::string& folder, const std::string& name) {
    constexpr int kMostTries = 1000;
    for (int n = 1; n <= kMostTries; ++n) {
        const std::string path = folder + name + (n == 1 ? "" : "(" + Runtime::NumberText(n) + ")") + ".WAV";
        if (rt.CreateNewFile(path)) return path;
        if (!rt.PathExists(path)) return {};  // not taken, yet not made: the folder refuses
    }
    return {};
}

// How much of a text of `units` UTF-16 units the render into a file has reached, in percent:
// the voice's status follows the request that speaks into its current output, the file.
int GenerationPercent(double units) {
    sp::ISpVoice* voice = Speech().PlatformVoice(SpeechObject());
    sp::SPVOICESTATUS status{};
    if (!voice || units <= 0 || sp::FAILED(voice->GetStatus(&status, nullptr))) return 0;
    return static_cast<int>(100.0 * (static_cast<double>(status.ulInputWordPos) + status.ulInputWordLen) / units);
}

// A reading that fails on its way (the sound server stopped answering, say) ends as a refused
// one does: 播放 again and the user told, where "停止" over silence would look like a reading.
// One read to its end leaves the caption as it is.
constexpr std::chrono::milliseconds kReadingWatch{250};

void EndFailedReading() {
    auto& rt = Runtime::Current();
    rt.SetText(kMainWindow, kPlayButton, controls::kCaption, "播放");
    rt.ShowMessage("朗读失败!");
}

// True while the reading the last click started still runs.
bool WatchReading() {
    auto& rt = Runtime::Current();
    if (!SameText(rt.GetText(kMainWindow, kPlayButton, controls::kCaption).get(), "停止")) return false;  // stopped
    sp::ISpVoice* voice = Speech().PlatformVoice(SpeechObject());
    sp::SPVOICESTATUS status{};
    if (!voice || sp::FAILED(voice->GetStatus(&status, nullptr))) return false;
    if (status.dwRunningState != sp::SPRS_DONE) return true;
    if (sp::FAILED(status.hrLastResult)) EndFailedReading();
    return false;
}

}  // namespace

void OnPlayStopClick() {
    auto& rt = Runtime::Current();
    const bool idle = SameText(rt.GetText(kMainWindow, kPlayButton, controls::kCaption).get(), "播放");
    if (idle) {
        rt.SetText(kMainWindow, kPlayButton, controls::kCaption, "停止");
        const runtime::HostText voice = rt.GetText(kMainWindow, kVoiceCombo, controls::kCurrentText);
        if (Speech().SelectVoice(SpeechObject(), OrEmpty(voice))) {
            const runtime::HostText text = rt.GetText(kMainWindow, kTextBox, controls::kText);
            // A text the voice cannot say at all (Chinese in an English-only voice) is refused
            // at once: nothing will play, so the button shows 播放 again and the user is told,
            // where "停止" over silence would look like a reading.
            if (!Speech().Speak(SpeechObject(), tts::kModePlainText, OrEmpty(text))) {
                EndFailedReading();
            } else {
                rt.Watch(kReadingWatch, WatchReading);
            }
        }
        return;
    }
    if (SameText(rt.GetText(kMainWindow, kPlayButton, controls::kCaption).get(), "停止")) {
        rt.SetText(kMainWindow, kPlayButton, controls::kCaption, "播放");
        Speech().Stop(SpeechObject());
    }
}

void OnRateChange() {
    auto& rt = Runtime::Current();
    const std::int32_t position = rt.GetNumber(kMainWindow, kRateSlider, controls::kPosition);
    rt.SetText(kMainWindow, kRateLabel, controls::kCaption, "语速" + Runtime::NumberText(position));
    // Truncated toward zero, never rounded: -15 gives -1.
    const auto rate = static_cast<std::int64_t>(rt.GetNumber(kMainWindow, kRateSlider, controls::kPosition) / 10.0);
    Speech().SetRate(SpeechObject(), static_cast<std::int32_t>(static_cast<std::uint32_t>(rate)));
}

void OnGenerateClick() {
    auto& rt = Runtime::Current();
    const std::string soundFolder = rt.RunDirectory() + "/sound";
    if (!rt.PathExists(soundFolder)) rt.CreateFolder(soundFolder);
    const std::string fileName = DateTimeText(rt.LocalNow());
    rt.SetNumber(kMainWindow, kGenerateButton, controls::kDisabled, 1);
    const std::string target = ReserveTarget(rt, rt.RunDirectory() + "/sound/", fileName);
    const runtime::HostText text = rt.GetText(kMainWindow, kTextBox, controls::kText);
    // A long text takes minutes: the window waits as a modal wait does, repainted and busy,
    // and after half a second shows how far it is, with 取消, which gives the file up.
    bool written = false;
    if (!target.empty()) {
        const double units = static_cast<double>(sp::Utf8ToUtf16(OrEmpty(text)).size());
        const runtime::WaitProgress progress{"生成音频", "正在生成音频…", "取消", "正在取消…",
                                             [units] { return GenerationPercent(units); },
                                             [] {
                                                 if (tts::Speaker* speaker = Speech().SpeakerOf(SpeechObject())) speaker->CancelFileRender();
                                             }};
        rt.WaitWhile([&] { written = Speech().SpeakToFile(SpeechObject(), tts::kModePlainText, OrEmpty(text), target.c_str()); },
                     &progress);
    }
    if (!written && !target.empty()) rt.RemoveEmptyFile(target);  // the name taken for nothing
    if (written) {
        rt.SetText(kMainWindow, kStatusLine, controls::kCaption, "生成成功：" + target);
        rt.ShowMessage("生成成功");
        rt.ShellOpen(rt.RunDirectory() + "/sound/");
    } else {
        rt.ShowMessage("生成失败!");
    }
    rt.SetNumber(kMainWindow, kGenerateButton, controls::kDisabled, 0);
}

}  // namespace lexavo::app
