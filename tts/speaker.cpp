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
#include "tts/speech_state.h"
#include "tts/text_to_speech.h"

namespace lexavo::tts {
namespace {

constexpr std::chrono::milliseconds kProgressEvery{100};

std::int32_t ModeOf(TextKind kind) {
    switch (kind) {
        case TextKind::Plain: return kModePlainText;
        case TextKind::Markup: return kModeMarkup;
        case TextKind::Nothing: return kModeNothing;
    }
    return kModeNothing;
}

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
    Places(const std::string& text, double bytesPerSecond) : text_(text), events_(text), status_(text), rate_(bytesPerSecond) {}

    double Seconds(sp::ULONGLONG audioBytes) const { return rate_ > 0 ? static_cast<double>(audioBytes) / rate_ : 0; }
    SpokenPlace Of(const sp::SPEVENT& e) {
        const std::size_t begin = events_.ByteOf(static_cast<std::size_t>(e.lParam));
        const std::size_t end = events_.ByteOf(static_cast<std::size_t>(e.lParam) + static_cast<std::size_t>(e.wParam));
        return {begin, end - begin, Seconds(e.ullAudioStreamOffset)};
    }
    SpeakProgress Progress(sp::ISpVoice* voice) {
        sp::SPVOICESTATUS status{};
        if (sp::FAILED(voice->GetStatus(&status, nullptr))) return {text_.size(), 0, 0};
        return {text_.size(), status_.ByteOf(static_cast<std::size_t>(status.ulInputWordPos) + status.ulInputWordLen),
                Seconds(status.ullAudioStreamOffset)};
    }

private:
    const std::string& text_;
    sp::Utf16Places events_, status_;  // each asked in ascending order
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
        if (const sp::HRESULT hr = sp::CheckTextFile(list, sp::Pronunciations::kMaxFileBytes); sp::FAILED(hr))
            return "cannot read the pronunciation list " + list + ": " + sp::Pronunciations::NotReadReason(hr);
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

bool IsAudioFileName(const std::string& path) { return sp::AudioFileFormatFor(path) != nullptr; }

struct Speaker::State {
    ETextToSpeech record{nullptr, 0};
    std::string reason;
    sp::ISpVoice* Voice() const { return PlatformVoice(&record); }
};

Speaker::Speaker() : state_(std::make_unique<State>()) {
    try {
        Construct(&state_->record);
    } catch (const std::exception& e) {
        state_->reason = e.what();
    }
    if (!IsInitialized(&state_->record) && state_->reason.empty()) {
        const std::string why = ConstructFailure();
        state_->reason = "the speech engine is not available" + (why.empty() ? "" : ": " + why);
    }
}

Speaker::~Speaker() { Destruct(&state_->record); }

bool Speaker::Ready() const { return IsInitialized(&state_->record); }

std::string Speaker::Reason() const { return Ready() ? std::string() : state_->reason; }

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

bool Speaker::SelectVoice(const std::string& description) { return tts::SelectVoice(&state_->record, description.c_str()); }

bool Speaker::SetRate(int rate) { return tts::SetRate(&state_->record, rate); }

void Speaker::Stop() {
    if (sp::ISpVoice* voice = state_->Voice()) voice->Speak(nullptr, sp::SPF_PURGEBEFORESPEAK, nullptr);
}

sp::HRESULT Speaker::Speak(const std::string& text, TextKind kind, SpeakerListener* listener) {
    sp::ISpVoice* voice = state_->Voice();
    if (!voice) return sp::SPERR_UNINITIALIZED;
    const sp::ULONGLONG interest = sp::SPFEI(sp::SPEI_START_INPUT_STREAM) | sp::SPFEI(sp::SPEI_END_INPUT_STREAM) |
                                   (listener ? sp::SPFEI(sp::SPEI_WORD_BOUNDARY) : 0);
    voice->SetInterest(interest, interest);
    for (sp::SPEVENT e{}; voice->GetEvents(1, &e, nullptr) == sp::S_OK;) {
    }
    Places places(text, AudioBytesPerSecond(voice));
    bool queued;
    try {
        queued = tts::Speak(&state_->record, ModeOf(kind), text.c_str());
    } catch (const SpeechError& e) {
        voice->SetInterest(kEventInterest, kEventInterest);
        return e.Result();
    }
    if (!queued) {
        voice->SetInterest(kEventInterest, kEventInterest);
        return LastResult(&state_->record);
    }
    auto last = std::chrono::steady_clock::now();
    for (bool done = false; !done;) {
        done = voice->WaitUntilDone(10) == sp::S_OK;
        if (!listener) continue;
        for (sp::SPEVENT e{}; voice->GetEvents(1, &e, nullptr) == sp::S_OK;)
            if (e.eEventId == sp::SPEI_WORD_BOUNDARY) listener->OnWord(places.Of(e));
        if (const auto now = std::chrono::steady_clock::now(); now - last >= kProgressEvery) {
            listener->OnProgress(places.Progress(voice));
            last = now;
        }
    }
    voice->SetInterest(kEventInterest, kEventInterest);
    return LastResult(&state_->record);
}

sp::HRESULT Speaker::RenderToFile(const std::string& text, TextKind kind, const std::string& path,
                                  const FileRenderOptions& options, SpeakerListener* listener) {
    sp::ISpVoice* voice = state_->Voice();
    if (!voice) return sp::SPERR_UNINITIALIZED;
    const bool companion = !options.companionPath.empty();
    if (companion) {
        const sp::ULONGLONG interest =
            sp::SPFEI(sp::SPEI_WORD_BOUNDARY) | sp::SPFEI(sp::SPEI_SENTENCE_BOUNDARY) | sp::SPFEI(sp::SPEI_END_INPUT_STREAM);
        voice->SetInterest(interest, interest);
        for (sp::SPEVENT e{}; voice->GetEvents(1, &e, nullptr) == sp::S_OK;) {
        }
    }
    Places places(text, AudioBytesPerSecond(voice));
    FileOptions fileOptions{options.quality, options.engines, options.companionPath, {}};
    if (companion) {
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
            *content = options.companionContent ? options.companionContent(rendering) : std::string();
            return sp::S_OK;
        };
    }
    bool written;
    {
        Places progress(text, AudioBytesPerSecond(voice));
        ProgressTicker ticker(listener, [&] { return progress.Progress(voice); });
        try {
            written = SpeakToFile(&state_->record, ModeOf(kind), text.c_str(), path.c_str(), fileOptions);
        } catch (const SpeechError& e) {
            if (companion) voice->SetInterest(kEventInterest, kEventInterest);
            return e.Result();
        }
    }
    if (companion) voice->SetInterest(kEventInterest, kEventInterest);
    const sp::HRESULT hr = LastResult(&state_->record);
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
