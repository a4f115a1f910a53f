/*
 * Implements a recording fake of the speech platform: CoCreateInstance hands out fake voice,
 * token-category and stream objects, and these append text entries describing their calls and
 * arguments to the FakePlatform's shared log, returning whatever result the test configured. Each
 * fake object holds a reference to that FakePlatform, counts itself in liveObjects while alive and
 * deletes itself when its reference count reaches zero. The enumerator builds token objects on
 * demand from the tokens vector, and the voice owns one output object for its whole life.
 * Construction installs the fake as the active platform and destruction clears it, so it must
 * outlive its objects.
 */
#include "tests/tts/fake_platform.h"

#include <cstdio>

#include "platform/speech/text/text_codec.h"

namespace lexavo::test {
namespace {

// Upper-case hexadecimal with a 0x prefix: a wait of 500 is logged as 0x1F4 and an all-ones 32-bit
// value as 0xFFFFFFFF.
std::string Hex(unsigned long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", v);
    return buf;
}

// A string is quoted in its UTF-8 form, and a null pointer is written unquoted as null, so the log
// tells a null text apart from an empty "".
std::string Text(const sp::WCHAR* w) { return w ? "\"" + sp::Utf16ToUtf8(w) + "\"" : "null"; }

// Shared shape of every fake object: logs its release under its name.
template <class Interface>
class FakeObject : public Interface {
public:
    // The counter rises on construction and falls in the destructor, so a test can check that it
    // is back at zero once everything has been released.
    FakeObject(FakePlatform& p, std::string name) : platform_(p), name_(std::move(name)) { ++platform_.liveObjects; }
    virtual ~FakeObject() { --platform_.liveObjects; }
    // AddRef is not logged, so the log shows only the references the code gives back, and in which
    // order.
    sp::ULONG AddRef() override { return ++refs_; }
    sp::ULONG Release() override {
        platform_.log.push_back(name_ + ".Release");
        return ReleaseQuietly();
    }
    // A release the fake makes of its own objects: not a call of the speech object's.
    sp::ULONG ReleaseQuietly() {
        // The count is kept in a local because the object may be deleted on the next line, after
        // which no member can be read.
        const sp::ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // The interface id is ignored: the caller gets this same object with one more reference.
    sp::HRESULT QueryInterface(sp::REFIID, void** ppv) override {
        *ppv = this;
        AddRef();
        return sp::S_OK;
    }

protected:
    FakePlatform& platform_;
    std::string name_;
    // The creator holds the first reference, so a single Release destroys an object that nobody
    // AddRef'd.
    sp::ULONG refs_ = 1;
};

// The voice's output. Its format, by the fields of the wave-format struct, is mono 16-bit at 22050
// samples per second, which later shows in the stream's log entry as rate=22050.
class FakeOutput final : public FakeObject<sp::ISpStreamFormat> {
public:
    using FakeObject::FakeObject;
    // The format block comes from CoTaskMemAlloc, so whoever receives it frees it with
    // CoTaskMemFree, and the platform logs that free.
    sp::HRESULT GetFormat(sp::GUID* id, sp::WAVEFORMATEX** wfx) override {
        platform_.log.push_back(name_ + ".GetFormat");
        *id = sp::SPDFID_WaveFormatEx;
        *wfx = static_cast<sp::WAVEFORMATEX*>(sp::CoTaskMemAlloc(sizeof(sp::WAVEFORMATEX)));
        **wfx = sp::WAVEFORMATEX{1, 1, 22050, 44100, 2, 16, 0};
        return sp::S_OK;
    }
};

// Bind and Close return bindResult and closeResult, so a test can fail either step of writing a
// file.
class FakeStream final : public FakeObject<sp::ISpStream> {
public:
    using FakeObject::FakeObject;
    sp::HRESULT GetFormat(sp::GUID*, sp::WAVEFORMATEX**) override { return sp::E_NOTIMPL; }
    sp::HRESULT BindToFile(const sp::WCHAR* path, sp::SPFILEMODE mode, const sp::GUID* id, const sp::WAVEFORMATEX* wfx,
                           sp::ULONGLONG interest) override {
        // The path, mode, format id, sample rate and interest mask are all logged; with a null
        // wave format the rate is logged as 0.
        platform_.log.push_back("Stream.BindToFile " + Text(path) + " mode=" + std::to_string(mode) +
                                " format=" + GuidText(*id) + " rate=" + std::to_string(wfx ? wfx->nSamplesPerSec : 0) +
                                " interest=" + Hex(interest));
        return platform_.bindResult;
    }
    sp::HRESULT Close() override {
        platform_.log.push_back("Stream.Close");
        return platform_.closeResult;
    }
};

// A token knows only its index into the platform's tokens. Its values are read from that entry at
// each call, so a change to tokens shows in later reads.
class FakeTokenObject final : public FakeObject<sp::ISpObjectToken> {
public:
    FakeTokenObject(FakePlatform& p, int index)
        : FakeObject(p, "Token" + std::to_string(index)), index_(index) {}
    int Index() const { return index_; }
    sp::HRESULT GetStringValue(const sp::WCHAR* name, sp::WCHAR** value) override {
        platform_.log.push_back(name_ + ".GetStringValue " + Text(name));
        *value = nullptr;
        const auto& values = platform_.tokens[index_].values;
        // A null value name reads the default value, which is stored under the empty key.
        auto it = values.find(name ? name : u"");
        // A missing value gives SPERR_NOT_FOUND and leaves the output null, so there is nothing
        // for the caller to free.
        if (it == values.end()) return sp::SPERR_NOT_FOUND;
        *value = sp::CoTaskMemStrDup(it->second);
        return sp::S_OK;
    }
    sp::HRESULT GetId(sp::WCHAR**) override { return sp::E_NOTIMPL; }

private:
    int index_;
};

// Each Next call yields exactly one new token, whatever count is asked. The count, and whether a
// fetched pointer was passed, go into the log so a test can pin how the caller asks.
class FakeEnum final : public FakeObject<sp::IEnumSpObjectTokens> {
public:
    using FakeObject::FakeObject;
    sp::HRESULT Next(sp::ULONG count, sp::ISpObjectToken** tokens, sp::ULONG* fetched) override {
        platform_.log.push_back("Enum.Next " + std::to_string(count) + (fetched ? " fetched" : " null"));
        // Past the last token it returns S_FALSE without writing anything.
        if (next_ >= platform_.tokens.size()) return sp::S_FALSE;
        // The new token starts with one reference, which passes to the caller.
        tokens[0] = new FakeTokenObject(platform_, static_cast<int>(next_++));
        return sp::S_OK;
    }
    sp::HRESULT GetCount(sp::ULONG* count) override {
        platform_.log.push_back("Enum.GetCount");
        *count = static_cast<sp::ULONG>(platform_.tokens.size());
        // The count is written even when getCountResult reports a failure.
        return platform_.getCountResult;
    }
    // Rewinds to the first token without logging.
    sp::HRESULT Reset() override { return next_ = 0, sp::S_OK; }

private:
    std::size_t next_ = 0;
};

class FakeCategory final : public FakeObject<sp::ISpObjectTokenCategory> {
public:
    using FakeObject::FakeObject;
    sp::HRESULT GetStringValue(const sp::WCHAR*, sp::WCHAR**) override { return sp::E_NOTIMPL; }
    sp::HRESULT SetId(const sp::WCHAR* id, sp::BOOL create) override {
        // The create flag is logged as its integer value.
        platform_.log.push_back("Category.SetId " + Text(id) + " " + std::to_string(create));
        return platform_.setIdResult;
    }
    sp::HRESULT EnumTokens(const sp::WCHAR* req, const sp::WCHAR* opt, sp::IEnumSpObjectTokens** tokens) override {
        platform_.log.push_back("Category.EnumTokens " + Text(req) + " " + Text(opt));
        *tokens = new FakeEnum(platform_, "Enum");
        return platform_.enumTokensResult;
    }
};

// The output is created with the voice and released quietly in the destructor, so each logged
// Output.Release comes from the code under test.
class FakeVoice final : public FakeObject<sp::ISpVoice> {
public:
    FakeVoice(FakePlatform& p) : FakeObject(p, "Voice"), output_(new FakeOutput(p, "Output")) {}
    ~FakeVoice() override {
        if (output_) output_->ReleaseQuietly();
    }
    sp::HRESULT SetNotifyCallbackFunction(sp::SPNOTIFYCALLBACK* cb, sp::WPARAM w, sp::LPARAM l) override {
        platform_.log.push_back(std::string("Voice.SetNotifyCallbackFunction ") + (cb ? "set" : "null") +
                                " l=" + std::to_string(l));
        // The callback and its wParam are kept on the platform so that a test can fire the
        // notification itself; only lParam is logged.
        platform_.callback = cb;
        platform_.callbackWParam = w;
        return sp::S_OK;
    }
    sp::HRESULT SetInterest(sp::ULONGLONG a, sp::ULONGLONG b) override {
        platform_.log.push_back("Voice.SetInterest " + Hex(a) + " " + Hex(b));
        return sp::S_OK;
    }
    sp::HRESULT GetEvents(sp::ULONG count, sp::SPEVENT* events, sp::ULONG* fetched) override {
        platform_.log.push_back("Voice.GetEvents " + std::to_string(count) + (fetched ? " fetched" : " null"));
        // Events come one per call from the front of queuedEvents; an empty queue answers S_FALSE.
        if (platform_.queuedEvents.empty()) return sp::S_FALSE;
        // The queued value fills the first field of the event; the other fields are fixed.
        events[0] = sp::SPEVENT{platform_.queuedEvents.front(), 0, 1, 0, 0, 0};
        platform_.queuedEvents.erase(platform_.queuedEvents.begin());
        return sp::S_OK;
    }
    sp::HRESULT SetOutput(sp::IUnknown* out, sp::BOOL allow) override {
        // The argument is named by identity: the voice's own output is "previous", and any other
        // non-null object is "stream".
        std::string what = out == nullptr ? "null" : out == static_cast<sp::IUnknown*>(output_) ? "previous" : "stream";
        platform_.log.push_back("Voice.SetOutput " + what + " " + std::to_string(allow));
        return sp::S_OK;
    }
    sp::HRESULT GetOutputStream(sp::ISpStreamFormat** stream) override {
        platform_.log.push_back("Voice.GetOutputStream");
        // The caller gets its own reference and must release it; that release shows as
        // Output.Release.
        output_->AddRef();
        *stream = output_;
        return sp::S_OK;
    }
    sp::HRESULT SetVoice(sp::ISpObjectToken* token) override {
        // The token is cast straight to the fake token type so its index can be read.
        const int index = static_cast<FakeTokenObject*>(token)->Index();
        platform_.log.push_back("Voice.SetVoice Token" + std::to_string(index));
        // Looks up a per-index result (S_OK by default) and records selectedToken only on success,
        // so a failed SetVoice keeps the earlier choice.
        auto it = platform_.setVoiceResults.find(index);
        const sp::HRESULT hr = it == platform_.setVoiceResults.end() ? sp::S_OK : it->second;
        if (sp::SUCCEEDED(hr)) platform_.selectedToken = index;
        return hr;
    }
    sp::HRESULT GetVoice(sp::ISpObjectToken**) override { return sp::E_NOTIMPL; }
    sp::HRESULT Speak(const sp::WCHAR* text, sp::DWORD flags, sp::ULONG* stream) override {
        platform_.log.push_back("Voice.Speak " + Text(text) + " flags=" + std::to_string(flags) +
                                (stream ? " stream" : " null"));
        // onCall sees the entry just written, so a test can act while a speak is in progress.
        if (platform_.onCall) platform_.onCall(platform_.log.back());
        return platform_.speakResult;
    }
    sp::HRESULT SetRate(sp::LONG rate) override {
        platform_.log.push_back("Voice.SetRate " + std::to_string(rate));
        return sp::S_OK;
    }
    sp::HRESULT GetRate(sp::LONG*) override { return sp::E_NOTIMPL; }
    sp::HRESULT WaitUntilDone(sp::ULONG ms) override {
        platform_.log.push_back("Voice.WaitUntilDone " + Hex(ms));
        return sp::S_OK;
    }
    // A query, not logged: the window asks it now and then while a reading runs.
    sp::HRESULT GetStatus(sp::SPVOICESTATUS* status, sp::WCHAR**) override {
        *status = sp::SPVOICESTATUS{};
        // The last utterance's result is taken from renderResult, and the voice always reports
        // itself as done.
        status->hrLastResult = platform_.renderResult;
        status->dwRunningState = sp::SPRS_DONE;
        return sp::S_OK;
    }

private:
    FakeOutput* output_;
};

}  // namespace

// Braced upper-case GUID text, the form of the id constants the tests compare log entries with.
std::string GuidText(const sp::GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

// Installs the fake through SetPlatformForTesting; the destructor sets the platform back to null.
FakePlatform::FakePlatform() { tts::SetPlatformForTesting(this); }
FakePlatform::~FakePlatform() { tts::SetPlatformForTesting(nullptr); }

std::vector<std::string> FakePlatform::Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : log)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

bool FakePlatform::Has(const std::string& entry) const {
    for (const auto& e : log)
        if (e == entry) return true;
    return false;
}

sp::HRESULT FakePlatform::CoInitialize(void* reserved) {
    log.push_back(reserved ? "CoInitialize non-null" : "CoInitialize");
    // The result is S_OK when the count was zero and S_FALSE otherwise; CoUninitialize lowers the
    // count again.
    return coInitCount++ == 0 ? sp::S_OK : sp::S_FALSE;
}

void FakePlatform::CoUninitialize() {
    log.push_back("CoUninitialize");
    --coInitCount;
}

sp::HRESULT FakePlatform::CoCreateInstance(sp::REFCLSID clsid, sp::IUnknown* outer, sp::DWORD context, sp::REFIID iid,
                                           void** ppv) {
    log.push_back("CoCreateInstance " + GuidText(clsid) + " outer=" + (outer ? "set" : "null") +
                  " ctx=" + std::to_string(context) + " iid=" + GuidText(iid));
    // onCall runs before the class is checked, so a test can change a configured result from
    // inside it and have this same call see the change.
    if (onCall) onCall(log.back());
    *ppv = nullptr;
    if (clsid == sp::CLSID_SpVoice) {
        // A configured failure returns before any object is made, leaving *ppv null.
        if (sp::FAILED(createVoiceResult)) return createVoiceResult;
        *ppv = static_cast<sp::ISpVoice*>(new FakeVoice(*this));
    } else if (clsid == sp::CLSID_SpObjectTokenCategory) {
        *ppv = static_cast<sp::ISpObjectTokenCategory*>(new FakeCategory(*this, "Category"));
    } else if (clsid == sp::CLSID_SpStream) {
        if (sp::FAILED(createStreamResult)) return createStreamResult;
        *ppv = static_cast<sp::ISpStream*>(new FakeStream(*this, "Stream"));
    } else {
        // Any other class id is reported as not registered.
        return sp::REGDB_E_CLASSNOTREG;
    }
    return sp::S_OK;
}

void FakePlatform::CoTaskMemFree(void* p) {
    // Records whether the pointer was null, then frees it with the library's allocator.
    log.push_back(p ? "CoTaskMemFree" : "CoTaskMemFree null");
    sp::CoTaskMemFree(p);
}

sp::BSTR FakePlatform::SysAllocString(const sp::WCHAR* text) {
    // The flag fails just one allocation and then clears itself.
    if (failNextAlloc) {
        failNextAlloc = false;
        log.push_back("SysAllocString failed");
        return nullptr;
    }
    return sp::SysAllocString(text);
}

void FakePlatform::SysFreeString(sp::BSTR text) { sp::SysFreeString(text); }
// Both language ids come straight from configuration, so a test can set the interface language and
// the fallback.
sp::LANGID FakePlatform::GetUserDefaultUILanguage() { return uiLanguage; }
sp::LANGID FakePlatform::GetUserDefaultLangID() { return defaultLangId; }

sp::LRESULT FakePlatform::SendMessageA(sp::HWND window, sp::UINT message, sp::WPARAM wParam, sp::LPARAM lParam) {
    char buf[96];
    // The window is printed with %p, the message in hex, and both parameters as signed numbers, so
    // an event id of 0xFFFF shows as -1.
    std::snprintf(buf, sizeof buf, "%p 0x%X %lld %lld", window, message, static_cast<long long>(wParam),
                  static_cast<long long>(lParam));
    sentMessages.push_back(buf);
    // Always 0; nothing in the code under test can see a reply.
    return 0;
}

}  // namespace lexavo::test
