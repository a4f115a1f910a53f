// The typed speaker: the speech object's record and its platform voice, held for one caller.
#include "tts/speaker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/speech/audio/files/audio_file_writer.h"
#include "platform/speech/core/sapi.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/engine/engine.h"
#include "platform/speech/frontend/front_end.h"
#include "platform/speech/frontend/pronunciations.h"
#include "platform/speech/text/text_file.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/voice/voice_tokens.h"
#include "tts/speech_platform.h"
#include "tts/speech_state.h"
#include "tts/text_to_speech.h"

namespace lexavo::tts {
namespace {

constexpr std::chrono::milliseconds kProgressEvery{100};

// The voice's flags for a text of this kind, spoken or rendered; Nothing is never handed on.
sp::DWORD FlagsOf(TextKind kind) {
    switch (kind) {
        case TextKind::FileName: return sp::SPF_IS_FILENAME;
        case TextKind::Markup: return sp::SPF_IS_XML;
        default: return 0;
    }
}

// What the voice's places count in: the text itself, except for a file's name, whose text
// the speaker does not hold.
const std::string& PlacedText(TextKind kind, const std::string& text) {
    static const std::string kNone;
    return kind == TextKind::FileName ? kNone : text;
}

// What one call holds while it renders into a file, given back in this order however the
// call ends: the voice's output, the wave format, the previous output, then the file stream.
// Not copied: given back once.
struct HeldForFile {
    explicit HeldForFile(sp::ISpVoice* v) : voice(v) {}
    HeldForFile(const HeldForFile&) = delete;
    HeldForFile& operator=(const HeldForFile&) = delete;
    ~HeldForFile() {
        RestoreOutput();
        if (waveFormat) Platform().CoTaskMemFree(waveFormat);
        previous.Reset();
        stream.Reset();
    }

    void RestoreOutput() {
        if (!redirected) return;
        voice->SetOutput(previous.Get(), sp::TRUE);
        redirected = false;
    }

    sp::ISpVoice* const voice;
    sp::ComPtr<sp::ISpStreamFormat> previous;
    sp::WAVEFORMATEX* waveFormat = nullptr;
    sp::ComPtr<sp::ISpStream> stream;
    bool redirected = false;
};

// Bytes a second of the voice's audio as its output takes it.
double AudioBytesPerSecond(sp::ISpVoice* voice) {
    sp::ComPtr<sp::ISpStreamFormat> output;
    if (sp::FAILED(voice->GetOutputStream(output.Put())) || !output) return 0;
    sp::GUID id{};
    sp::WAVEFORMATEX* format = nullptr;
    if (sp::FAILED(output->GetFormat(&id, &format)) || !format) return 0;
    const double rate = format->nAvgBytesPerSec;
    sp::CoTaskMemFree(format);
    return rate;
}

// The attributes of the voice the speaker speaks with.
sp::VoiceAttributes CurrentVoice(sp::ISpVoice* voice) {
    sp::ComPtr<sp::ISpObjectToken> token;
    sp::ComPtr<sp::IVoiceTokenData> data;
    if (sp::FAILED(voice->GetVoice(token.Put())) || !token ||
        sp::FAILED(token->QueryInterface(sp::IID_IVoiceTokenData, reinterpret_cast<void**>(data.Put()))) || !data)
        return {};
    return data->Data().Attributes();
}

// One speaking's places, taken from the voice's UTF-16 units back to the caller's bytes.
class Places {
public:
    Places(const std::string& text, double bytesPerSecond)
        : text_(text), wordStarts_(text), wordEnds_(text), sentenceStarts_(text), sentenceEnds_(text), status_(text),
          rate_(bytesPerSecond) {}

    double Seconds(sp::ULONGLONG audioBytes) const { return rate_ > 0 ? static_cast<double>(audioBytes) / rate_ : 0; }
    // A word's or a sentence's place. Each kind's starts and ends come in the order of the
    // text, so each walks the text once; one cursor for all would go back at every sentence,
    // whose end lies past the words that follow it.
    SpokenPlace Of(const sp::SPEVENT& e) {
        const bool sentence = e.eEventId == sp::SPEI_SENTENCE_BOUNDARY;
        const auto start = static_cast<std::size_t>(e.lParam), units = static_cast<std::size_t>(e.wParam);
        const std::size_t begin = (sentence ? sentenceStarts_ : wordStarts_).ByteOf(start);
        const std::size_t end = (sentence ? sentenceEnds_ : wordEnds_).ByteOf(start + units);
        return {begin, end >= begin ? end - begin : 0, Seconds(e.ullAudioStreamOffset)};
    }
    SpeakProgress Progress(sp::ISpVoice* voice) {
        sp::SPVOICESTATUS status{};
        if (sp::FAILED(voice->GetStatus(&status, nullptr))) return {text_.size(), 0, 0};
        return {text_.size(), status_.ByteOf(static_cast<std::size_t>(status.ulInputWordPos) + status.ulInputWordLen),
                Seconds(status.ullAudioStreamOffset)};
    }

private:
    const std::string& text_;
    sp::Utf16Places wordStarts_, wordEnds_, sentenceStarts_, sentenceEnds_, status_;  // each asked in ascending order
    double rate_;
};

// Calls the listener's OnProgress every tenth of a second while it lives.
class ProgressTicker {
public:
    ProgressTicker(SpeakerListener* listener, std::function<SpeakProgress()> progress) : listener_(listener), progress_(std::move(progress)) {
        if (listener_) thread_ = std::thread([this] { Run(); });
    }
    ~ProgressTicker() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, kProgressEvery, [this] { return done_; })) {
            lock.unlock();
            listener_->OnProgress(progress_());
            lock.lock();
        }
    }

    SpeakerListener* listener_;
    std::function<SpeakProgress()> progress_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the members it reads exist
};

}  // namespace

std::optional<std::string> ApplySpeakerSettings(const SpeakerSettings& wanted) {
    sp::PlatformSettings settings = sp::CurrentPlatformSettings();
    // Each list named must be there; a fault inside one is told line by line as it is read.
    for (const auto& list : wanted.pronunciationLists) {
        if (const sp::HRESULT hr = sp::CheckTextFile(list, sp::Pronunciations::kMaxFileBytes); sp::FAILED(hr)) {
            const sp::MessageLanguage language = sp::UserMessageLanguage();
            const std::string why = sp::Pronunciations::NotReadReason(hr, language);
            return language == sp::MessageLanguage::Chinese ? "无法读取读音列表 " + list + "：" + why
                                                            : "cannot read the pronunciation list " + list + ": " + why;
        }
        settings.pronunciationFiles.push_back(list);
    }
    settings.soundServerAtStart = wanted.soundServerAtStart;
    sp::SetPlatformSettings(settings);
    return std::nullopt;
}

std::vector<FileFormat> FileFormats() {
    std::vector<FileFormat> formats;
    for (const auto& f : sp::AudioFileFormats()) formats.push_back({f.extension, f.name, f.quality ? f.quality : ""});
    return formats;
}

std::string KnownAudioFileExtensions() { return sp::KnownAudioFileExtensions(); }

bool IsAudioFileName(const std::string& path) { return sp::AudioFileFormatFor(path) != nullptr; }

struct Speaker::State {
    sp::ComPtr<sp::ISpVoice> voice;  // the speaker's one counted reference to the platform voice
    sp::WindowObject* eventTarget = nullptr;  // not owned
    sp::HRESULT lastResult = sp::S_OK;  // of the latest speaking or render
    bool lastWasAsync = false;          // the latest was spoken in the background
    std::string reason;                 // why there is no voice
    // The file stream a render writes into, while it does; borrowed from that render, which
    // clears it under the lock before it lets the stream go.
    std::mutex fileMutex;
    sp::ISpStream* file = nullptr;
};

// The voice, made whole before anything else is asked of it: the run time, the voice, its
// events, this speaker as the one told of them, then the start-up voice.
Speaker::Speaker() : state_(new (std::nothrow) State) {
    if (!state_) return;
    SpeechPlatform& platform = Platform();
    platform.CoInitialize(nullptr);
    // On failure the run time stays initialised on the thread; nothing here undoes it.
    if (sp::FAILED(platform.CoCreateInstance(sp::CLSID_SpVoice, nullptr, sp::CLSCTX_ALL_LOCAL, sp::IID_ISpVoice,
                                             reinterpret_cast<void**>(state_->voice.Put()))) ||
        !state_->voice) {
        state_->voice.Reset();
        const std::string why = platform.VoiceCreationFailure();
        state_->reason = "the speech engine is not available" + (why.empty() ? "" : ": " + why);
        return;
    }
    state_->voice->SetInterest(kEventInterest, kEventInterest);
    state_->voice->SetNotifyCallbackFunction(&Speaker::OnVoiceNotify, reinterpret_cast<sp::WPARAM>(this), 0);
    ChooseVoice(state_->voice.Get(), nullptr);
}

// No notification may reach the speaker once it is gone, and the voice goes before the run time.
Speaker::~Speaker() {
    if (!Ready()) return;
    state_->voice->SetNotifyCallbackFunction(nullptr, 0, 0);
    state_->voice.Reset();
    Platform().CoUninitialize();
}

bool Speaker::Ready() const { return state_ && state_->voice; }

std::string Speaker::Reason() const { return Ready() ? std::string() : state_ ? state_->reason : "out of memory"; }

sp::ISpVoice* Speaker::PlatformVoice() const { return Ready() ? state_->voice.Get() : nullptr; }

void Speaker::RelayEventsTo(sp::WindowObject* window) { state_->eventTarget = window; }

sp::WindowObject* Speaker::EventTarget() const { return state_ ? state_->eventTarget : nullptr; }

void Speaker::OnVoiceNotify(sp::WPARAM wParam, sp::LPARAM) {
    auto* speaker = reinterpret_cast<Speaker*>(wParam);
    if (!speaker || !speaker->Ready()) return;
    sp::WindowObject* target = speaker->state_->eventTarget;
    if (!target || !target->Handle()) return;
    sp::ISpVoice* voice = speaker->state_->voice.Get();
    for (;;) {
        sp::SPEVENT event{};
        if (voice->GetEvents(1, &event, nullptr) != sp::S_OK) return;
        const auto id = static_cast<sp::WPARAM>(static_cast<std::intptr_t>(static_cast<std::int16_t>(event.eEventId)));
        Platform().SendMessageA(target->Handle(), kSpeechEventMessage, id, 0);
    }
}

std::vector<SpeakerVoice> Speaker::Voices() const {
    std::vector<SpeakerVoice> voices;
    if (!Ready()) return voices;
    const std::u16string language = sp::AsciiLower(LangIdHex(UserUiLanguage()));
    for (const sp::VoiceTokenData& token : sp::LoadVoiceTokens(sp::CurrentPlatformSettings().voicesFolder)) {
        SpeakerVoice voice{ShortVoiceName(token.id), {}, {}};
        const auto fallback = token.values.find(u"");
        if (fallback != token.values.end()) voice.descriptions.push_back(sp::Utf16ToUtf8(fallback->second));
        for (const auto& [key, value] : token.values) {
            if (key.empty()) continue;
            voice.descriptions.push_back(sp::Utf16ToUtf8(value));
            if (key == language) voice.description = voice.descriptions.back();
        }
        if (voice.description.empty() && !voice.descriptions.empty()) voice.description = voice.descriptions.front();
        voices.push_back(std::move(voice));
    }
    return voices;
}

bool Speaker::SelectVoice(const std::string& description) { return Ready() && ChooseVoice(state_->voice.Get(), description.c_str()); }

bool Speaker::SelectStartUpVoice() { return Ready() && ChooseVoice(state_->voice.Get(), nullptr); }

bool Speaker::SetRate(int rate) {
    if (!Ready() || rate < -10 || rate > 10) return false;
    return sp::SUCCEEDED(state_->voice->SetRate(rate));
}

bool Speaker::Stop() {
    if (!Ready()) return false;
    return sp::SUCCEEDED(state_->voice->Speak(nullptr, sp::SPF_PURGEBEFORESPEAK, nullptr));
}

void Speaker::CancelFileRender() {
    if (!state_) return;
    std::lock_guard lock(state_->fileMutex);
    if (!state_->file) return;
    sp::ComPtr<sp::IAudioFileOptions> options;
    if (sp::SUCCEEDED(state_->file->QueryInterface(sp::IID_IAudioFileOptions, reinterpret_cast<void**>(options.Put()))) && options)
        options->Abandon();
}

bool Speaker::SpeakAsync(const char* text, TextKind kind) {
    if (!Ready()) return false;
    sp::HRESULT& hr = state_->lastResult;
    hr = sp::S_OK;
    state_->lastWasAsync = kind != TextKind::Nothing;
    if (kind != TextKind::Nothing) {
        const WideText wide(text);
        hr = state_->voice->Speak(wide.Get(), sp::SPF_ASYNC | FlagsOf(kind), nullptr);
    }
    return sp::SUCCEEDED(hr);
}

void Speaker::WaitUntilDone(int ms) {
    if (Ready()) state_->voice->WaitUntilDone(ms < 0 ? sp::INFINITE : static_cast<sp::ULONG>(ms));
}

sp::HRESULT Speaker::LastResult() const {
    if (!Ready()) return sp::S_OK;
    if (sp::FAILED(state_->lastResult) || !state_->lastWasAsync) return state_->lastResult;
    // Queued without fault; how the rendering in the background ended, once it has.
    sp::SPVOICESTATUS status{};
    if (sp::FAILED(state_->voice->GetStatus(&status, nullptr)) || status.dwRunningState != sp::SPRS_DONE) return sp::S_OK;
    return status.hrLastResult;
}

bool Speaker::WriteFile(const char* text, TextKind kind, const char* filePath, const FileOptions& options) {
    if (!Ready()) return false;
    sp::ISpVoice* voice = state_->voice.Get();
    SpeechPlatform& platform = Platform();
    sp::HRESULT& result = state_->lastResult;
    result = sp::S_OK;
    state_->lastWasAsync = false;
    HeldForFile held(voice);
    voice->GetOutputStream(held.previous.Put());
    sp::GUID formatId = sp::GUID_NULL;
    if (held.previous) held.previous->GetFormat(&formatId, &held.waveFormat);

    // Exactly the caller's bytes: a path that is not UTF-8 would be bound under another name.
    const auto widePath = sp::Utf8ToUtf16Exact(filePath ? filePath : "");
    if (!widePath) {
        result = sp::ToHresult(sp::Status::InvalidName);
        return false;
    }
    result = platform.CoCreateInstance(sp::CLSID_SpStream, nullptr, sp::CLSCTX_ALL_LOCAL, sp::IID_ISpStream,
                                       reinterpret_cast<void**>(held.stream.Put()));
    if (sp::FAILED(result)) return false;
    // A cancel reaches the stream until this call lets it go (declared after `held`, so undone first).
    struct Cancellable {
        State& state;
        Cancellable(State& s, sp::ISpStream* stream) : state(s) {
            std::lock_guard lock(state.fileMutex);
            state.file = stream;
        }
        ~Cancellable() {
            std::lock_guard lock(state.fileMutex);
            state.file = nullptr;
        }
    } cancellable(*state_, held.stream.Get());
    const bool companion = !options.companionPath.empty();
    sp::ComPtr<sp::IAudioFileOptions> fileOptions;
    if (options.encoderQuality >= 0 || options.renderEngines > 0 || companion || options.finishing) {
        result = held.stream->QueryInterface(sp::IID_IAudioFileOptions, reinterpret_cast<void**>(fileOptions.Put()));
        if (sp::SUCCEEDED(result) && options.encoderQuality >= 0) result = fileOptions->SetEncoderQuality(options.encoderQuality);
        if (sp::SUCCEEDED(result) && options.renderEngines > 0) result = fileOptions->SetRenderEngines(options.renderEngines);
        if (sp::SUCCEEDED(result) && companion) {
            const auto wideCompanion = sp::Utf8ToUtf16Exact(options.companionPath);
            result = wideCompanion ? fileOptions->SetCompanionFile(wideCompanion->c_str()) : sp::ToHresult(sp::Status::InvalidName);
        }
        if (sp::SUCCEEDED(result) && options.finishing) {
            // The step is called back through the stream with the options as its context.
            result = fileOptions->SetFinishingStep(
                [](const char* temporaryPath, void* context) {
                    return (*static_cast<const std::function<sp::HRESULT(const std::string&)>*>(context))(temporaryPath);
                },
                const_cast<void*>(static_cast<const void*>(&options.finishing)));
        }
        if (sp::FAILED(result)) return false;
    }
    result = held.stream->BindToFile(widePath->c_str(), sp::SPFM_CREATE_ALWAYS, &formatId, held.waveFormat, sp::SPFEI_ALL_EVENTS);
    if (sp::FAILED(result)) {
        held.stream.Reset();
        return false;
    }
    voice->SetOutput(held.stream.Get(), sp::TRUE);
    held.redirected = true;
    if (kind != TextKind::Nothing) {
        // A raised error leaves through `held`, which gives the output back first; the
        // stream, never closed, then leaves the path as it was.
        const WideText wide(text);
        result = voice->Speak(wide.Get(), FlagsOf(kind), nullptr);
    }
    held.RestoreOutput();
    // The rendering's places are gathered for a companion file, or for a caller who asked.
    if (sp::SUCCEEDED(result) && (companion || options.companionContent)) {
        std::string content;
        result = options.companionContent ? options.companionContent(&content) : sp::S_OK;
        if (sp::SUCCEEDED(result) && companion) result = fileOptions->WriteCompanion(content.data(), content.size());
    }
    fileOptions.Reset();
    // Only a complete file takes the path's place; one without the speech asked for is
    // dropped at the release, and an existing file stays as it was.
    if (sp::SUCCEEDED(result)) result = held.stream->Close();
    return sp::SUCCEEDED(result);
}

sp::HRESULT Speaker::Speak(const std::string& text, TextKind kind, SpeakerListener* listener) {
    if (!Ready()) return sp::SPERR_UNINITIALIZED;
    sp::ISpVoice* voice = state_->voice.Get();
    const sp::ULONGLONG interest = sp::SPFEI(sp::SPEI_START_INPUT_STREAM) | sp::SPFEI(sp::SPEI_END_INPUT_STREAM) |
                                   (listener ? sp::SPFEI(sp::SPEI_WORD_BOUNDARY) | sp::SPFEI(sp::SPEI_SENTENCE_BOUNDARY) : 0);
    voice->SetInterest(interest, interest);
    for (sp::SPEVENT e{}; voice->GetEvents(1, &e, nullptr) == sp::S_OK;) {
    }
    Places places(PlacedText(kind, text), AudioBytesPerSecond(voice));
    bool queued;
    try {
        queued = SpeakAsync(text.c_str(), kind);
    } catch (const SpeechError& e) {
        voice->SetInterest(kEventInterest, kEventInterest);
        return e.Result();
    }
    if (!queued) {
        voice->SetInterest(kEventInterest, kEventInterest);
        return LastResult();
    }
    auto last = std::chrono::steady_clock::now();
    for (bool done = false; !done;) {
        done = voice->WaitUntilDone(10) == sp::S_OK;
        if (!listener) continue;
        for (sp::SPEVENT e{}; voice->GetEvents(1, &e, nullptr) == sp::S_OK;)
            if (e.eEventId == sp::SPEI_WORD_BOUNDARY) listener->OnWord(places.Of(e));
            else if (e.eEventId == sp::SPEI_SENTENCE_BOUNDARY) listener->OnSentence(places.Of(e));
        if (const auto now = std::chrono::steady_clock::now(); now - last >= kProgressEvery) {
            listener->OnProgress(places.Progress(voice));
            last = now;
        }
    }
    voice->SetInterest(kEventInterest, kEventInterest);
    return LastResult();
}

sp::HRESULT Speaker::RenderToFile(const std::string& text, TextKind kind, const std::string& path,
                                  const FileRenderOptions& options, SpeakerListener* listener) {
    if (!Ready()) return sp::SPERR_UNINITIALIZED;
    sp::ISpVoice* voice = state_->voice.Get();
    // The rendering's places are gathered for a companion file, or for a caller who asked.
    const bool gathersPlaces = !options.companionPath.empty() || options.rendered;
    if (gathersPlaces) {
        const sp::ULONGLONG interest =
            sp::SPFEI(sp::SPEI_WORD_BOUNDARY) | sp::SPFEI(sp::SPEI_SENTENCE_BOUNDARY) | sp::SPFEI(sp::SPEI_END_INPUT_STREAM);
        voice->SetInterest(interest, interest);
        for (sp::SPEVENT e{}; voice->GetEvents(1, &e, nullptr) == sp::S_OK;) {
        }
    }
    Places places(PlacedText(kind, text), AudioBytesPerSecond(voice));
    FileOptions fileOptions{options.quality, options.engines, options.companionPath, {}, options.finishing};
    if (gathersPlaces) {
        fileOptions.companionContent = [&](std::string* content) {
            Rendering rendering;
            sp::SPEVENT events[256];
            for (sp::ULONG got = 0; voice->GetEvents(256, events, &got), got > 0;) {
                for (sp::ULONG i = 0; i < got; ++i) {
                    const sp::SPEVENT& e = events[i];
                    if (e.eEventId == sp::SPEI_WORD_BOUNDARY) rendering.words.push_back(places.Of(e));
                    else if (e.eEventId == sp::SPEI_SENTENCE_BOUNDARY) rendering.sentences.push_back(places.Of(e));
                    else if (e.eEventId == sp::SPEI_END_INPUT_STREAM) rendering.audioSeconds = places.Seconds(e.ullAudioStreamOffset);
                }
                if (got < 256) break;
            }
            if (kind == TextKind::Plain) rendering.phraseBreaks = sp::PhraseBreakPositions(sp::FrontEndOf(CurrentVoice(voice)), text);
            if (options.rendered) options.rendered(rendering);
            *content = options.companionContent ? options.companionContent(rendering) : std::string();
            return sp::S_OK;
        };
    }
    bool written;
    {
        Places progress(PlacedText(kind, text), AudioBytesPerSecond(voice));
        ProgressTicker ticker(listener, [&] { return progress.Progress(voice); });
        try {
            written = WriteFile(text.c_str(), kind, path.c_str(), fileOptions);
        } catch (const SpeechError& e) {
            if (gathersPlaces) voice->SetInterest(kEventInterest, kEventInterest);
            return e.Result();
        }
    }
    if (gathersPlaces) voice->SetInterest(kEventInterest, kEventInterest);
    const sp::HRESULT hr = LastResult();
    return written ? hr : (sp::FAILED(hr) ? hr : sp::E_FAIL);
}

std::string ShortVoiceName(std::u16string_view tokenId) {
    const auto slash = tokenId.find_last_of(u"\\/");
    std::u16string_view name = slash == std::u16string_view::npos ? tokenId : tokenId.substr(slash + 1);
    // The digits that order the files are no part of the name.
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= u'0' && name[digits] <= u'9') ++digits;
    if (digits > 0 && digits + 1 < name.size() && (name[digits] == u'-' || name[digits] == u'_')) name.remove_prefix(digits + 1);
    return sp::AsciiLower(sp::Utf16ToUtf8(name));
}


}  // namespace lexavo::tts
