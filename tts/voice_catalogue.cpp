// Listing the installed voices by description and choosing one.
#include <cstring>

#include "platform/speech/text/text_codec.h"
#include "tts/host.h"
#include "tts/speech_platform.h"
#include "tts/speech_state.h"

namespace lexavo::tts {
namespace {

// A task-memory wide text, freed at the end of its scope; not copied, so freed once.
class TaskText {
public:
    TaskText() = default;
    TaskText(const TaskText&) = delete;
    TaskText& operator=(const TaskText&) = delete;
    ~TaskText() {
        if (p_) Platform().CoTaskMemFree(p_);
    }
    sp::WCHAR** Put() { return &p_; }
    const sp::WCHAR* Get() const { return p_; }

private:
    sp::WCHAR* p_ = nullptr;
};

// The enumeration of the voice category, or null.
sp::ComPtr<sp::IEnumSpObjectTokens> OpenVoiceEnumeration() {
    SpeechPlatform& platform = Platform();
    sp::ComPtr<sp::ISpObjectTokenCategory> category;
    if (sp::FAILED(platform.CoCreateInstance(sp::CLSID_SpObjectTokenCategory, nullptr, sp::CLSCTX_ALL_LOCAL,
                                             sp::IID_ISpObjectTokenCategory, reinterpret_cast<void**>(category.Put()))))
        return nullptr;
    if (sp::FAILED(category->SetId(sp::SPCAT_VOICES, sp::FALSE))) return nullptr;
    sp::ComPtr<sp::IEnumSpObjectTokens> tokens;
    if (category->EnumTokens(u"", u"", tokens.Put()) != sp::S_OK) return nullptr;
    return tokens;
}

// The token's description in the user's interface language, else its default value.
sp::HRESULT VoiceDescription(sp::ISpObjectToken* token, TaskText* description) {
    // The value name is the interface language ID in uppercase hex without leading zeros, so
    // 0x0409 looks up "409".
    const std::u16string name = LangIdHex(UserUiLanguage());
    sp::HRESULT hr = token->GetStringValue(name.c_str(), description->Put());
    // Only a missing value falls back to the token's unnamed default value; any other error is
    // returned as it is.
    if (hr == sp::SPERR_NOT_FOUND) hr = token->GetStringValue(nullptr, description->Put());
    return hr;
}

// The length comes from WideLength, so wide must not be null; both callers check description.Get()
// first.
std::string ToSystemText(const sp::WCHAR* wide) { return sp::Utf16ToUtf8(std::u16string_view(wide, sp::WideLength(wide))); }

// Lowers only a few blocks by fixed offsets and returns every other code point unchanged: 'A'
// (0x41) becomes 0x61, Cyrillic 0x410 becomes 0x430, and 0x400 becomes 0x450 through the +80
// offset; 0xD7 and 0x3A2 are left out of their ranges.
char32_t LowerCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;  // full-width Latin
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 32;  // Latin-1, Greek, Cyrillic capitals
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

}  // namespace

// Reads hex like strtoul in base 16: leading whitespace, an optional sign, an optional 0x, then
// digits up to the first non-hex character. No digits yields 0, and only the low 16 bits are kept,
// so "-1" becomes 0xFFFF and "0x0409" becomes 0x409.
sp::LANGID ParseHexLangId(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    unsigned long value = 0;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9') digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
        else break;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    if (negative) value = 0ul - value;
    return static_cast<sp::LANGID>(value & 0xFFFF);
}

sp::LANGID UserUiLanguage() {
    const sp::LANGID id = Platform().GetUserDefaultUILanguage();
    // A UI language of 0 falls back to the user's default language ID.
    return id != 0 ? id : Platform().GetUserDefaultLangID();
}

std::u16string LangIdHex(sp::LANGID id) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string out;
    // The do-while makes 0 give "0", and each digit is prepended so the most significant comes
    // first: 0x0804 builds "4", then "04", then "804".
    do {
        out.insert(out.begin(), kDigits[id & 0xF]);
        id = static_cast<sp::LANGID>(id >> 4);
    } while (id != 0);
    return out;
}

std::string LowerMultiByte(const std::string& text) {
    std::u16string wide = sp::Utf8ToUtf16(text);
    // Works per UTF-16 unit; surrogate halves fall in no range, so characters outside the basic
    // plane pass through unchanged.
    for (char16_t& c : wide) c = static_cast<char16_t>(LowerCodePoint(c));
    return sp::Utf16ToUtf8(wide);
}

VoiceList* GetVoiceNames(ETextToSpeech* object) {
    // Every early failure returns an empty one-dimensional list, so the caller gets null only when
    // host allocation fails.
    const auto emptyList = [] {
        auto* list = static_cast<VoiceList*>(HostAllocate(VoiceList::BytesFor(0)));
        if (list) {
            list->dimensions = 1;
            list->count = 0;
        }
        return list;
    };
    if (!IsInitialized(object)) return emptyList();
    const sp::ComPtr<sp::IEnumSpObjectTokens> tokens = OpenVoiceEnumeration();
    if (!tokens) return emptyList();
    sp::ULONG n = 0;
    if (sp::FAILED(tokens->GetCount(&n))) return emptyList();
    const auto count = static_cast<std::int32_t>(n);
    auto* list = static_cast<VoiceList*>(HostAllocate(VoiceList::BytesFor(count)));
    // Unlike the empty-list path, a failed allocation here returns null.
    if (!list) return nullptr;
    list->dimensions = 1;
    list->count = count;
    // Entries are cleared first, so slots left by an early break or a missing description stay
    // null.
    for (std::int32_t i = 0; i < count; ++i) list->items[i] = nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        TaskText description;  // freed after the token is released
        sp::ComPtr<sp::ISpObjectToken> token;
        // Stops when the enumeration yields fewer tokens than GetCount reported, and the remaining
        // slots stay null.
        if (tokens->Next(1, token.Put(), nullptr) != sp::S_OK) break;
        if (sp::SUCCEEDED(VoiceDescription(token.Get(), &description)) && description.Get())
            list->items[i] = CopyToHostBlock(ToSystemText(description.Get()));
    }
    return list;
}

bool SelectVoice(ETextToSpeech* object, const char* name) {
    Speaker* speaker = SpeakerOf(object);
    if (!speaker) return false;
    // A null name selects the start-up voice instead of a named one.
    return name ? speaker->SelectVoice(name) : speaker->SelectStartUpVoice();
}

// Walks the voices in enumeration order and sets the first match on voice. A name must equal the
// UTF-8 description byte for byte, while a null name matches the first description whose lowered
// form contains "chinese" or "中文". Returns false when the voices run out or the enumeration fails.
bool ChooseVoice(sp::ISpVoice* voice, const char* name) {
    const sp::ComPtr<sp::IEnumSpObjectTokens> tokens = OpenVoiceEnumeration();
    if (!tokens) return false;
    for (;;) {
        TaskText description;  // freed after the token is released
        sp::ComPtr<sp::ISpObjectToken> token;
        if (tokens->Next(1, token.Put(), nullptr) != sp::S_OK) return false;
        // Voices without a readable description are skipped instead of ending the search.
        if (sp::FAILED(VoiceDescription(token.Get(), &description)) || !description.Get()) continue;
        const std::string text = ToSystemText(description.Get());
        bool match;
        if (name) {
            match = std::strcmp(text.c_str(), name) == 0;
        } else {
            // UTF-8 is self-synchronising: a match of either word starts on a character.
            const std::string lower = LowerMultiByte(text);
            match = lower.find("chinese") != std::string::npos || lower.find("中文") != std::string::npos;
        }
        // Only the first match is tried; if SetVoice fails, false is returned without looking at
        // later voices.
        if (match) return sp::SUCCEEDED(voice->SetVoice(token.Get()));
    }
}

char* CopyToHostBlock(const std::string& text) {
    // Empty text gives null rather than an empty block; otherwise size plus one bytes, including
    // the terminator, are copied into host memory.
    if (text.empty()) return nullptr;
    auto* block = static_cast<char*>(HostAllocate(text.size() + 1));
    if (block) std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

}  // namespace lexavo::tts
