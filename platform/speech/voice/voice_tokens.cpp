/*
 * Reads voice tokens from a folder of text files and serves them through speech-API style objects.
 * A category, once SetId binds it to the voices category, reloads every usable file on each
 * EnumTokens, drops the tokens that lack the required attributes and moves those matching the
 * optional ones to the front. The enumerator it returns builds a fresh token object for each entry
 * it hands out. A token answers description lookups and exposes its parsed data through
 * IVoiceTokenData. Parsing stops at the first faulty line, and LoadVoiceTokens leaves such files
 * out and reports each once per process.
 */
#include "platform/speech/voice/voice_tokens.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <set>

#include "platform/speech/core/settings.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_file.h"

namespace lexavo::sp {
namespace {

// A token id is this prefix followed by the file name without ".voice": "cmn.voice" gives the
// prefix plus "cmn".
constexpr std::u16string_view kTokenIdPrefix = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\";

// A string of blanks only gives an empty view; "  a b \r" gives "a b".
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Category ids are compared ASCII case-insensitively, so any casing of SPCAT_VOICES is accepted.
bool SameCategoryId(const WCHAR* a, const WCHAR* b) {
    return AsciiLower(std::u16string_view(a)) == AsciiLower(std::u16string_view(b));
}

// A missing attribute gives an empty string, so the matching VoiceAttributes field stays empty
// instead of failing.
std::string Attribute(const VoiceTokenData& d, const char* name) {
    auto it = d.attributes.find(name);
    return it == d.attributes.end() ? std::string() : it->second;
}

class SpObjectToken final : public ISpObjectToken, public IVoiceTokenData, public RefCounted<SpObjectToken> {
public:
    explicit SpObjectToken(VoiceTokenData data) : data_(std::move(data)) {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // An ISpDataKey request gets the ISpObjectToken side; the engine reaches the parsed data
        // through IVoiceTokenData.
        if (iid == IID_IUnknown || iid == IID_ISpObjectToken || iid == IID_ISpDataKey)
            *ppv = static_cast<ISpObjectToken*>(this);
        else if (iid == IID_IVoiceTokenData)
            *ppv = static_cast<IVoiceTokenData*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    LEXAVO_IMPLEMENT_REFCOUNT

    HRESULT GetStringValue(const WCHAR* valueName, WCHAR** value) override {
        if (!value) return E_POINTER;
        *value = nullptr;
        // Names are looked up lower-cased, as ParseVoiceToken stores them, and a null name becomes
        // the empty key that holds the "@" description. "409" finds the line "409 = ...", but
        // "0409" does not.
        auto it = data_.values.find(AsciiLower(std::u16string_view(valueName ? valueName : u"")));
        if (it == data_.values.end()) return SPERR_NOT_FOUND;
        *value = CoTaskMemStrDup(it->second);
        return *value ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT GetId(WCHAR** tokenId) override {
        if (!tokenId) return E_POINTER;
        *tokenId = CoTaskMemStrDup(data_.id);
        return *tokenId ? S_OK : E_OUTOFMEMORY;
    }

    // The reference points into this token, so it stays valid only while the caller holds a
    // reference to the token.
    const VoiceTokenData& Data() const override { return data_; }

private:
    friend class RefCounted<SpObjectToken>;
    ~SpObjectToken() = default;
    VoiceTokenData data_;
};

class TokenEnumerator final : public IEnumSpObjectTokens, public RefCounted<TokenEnumerator> {
public:
    // The list is a snapshot taken when EnumTokens ran; voice files changed later do not affect
    // it.
    explicit TokenEnumerator(std::vector<VoiceTokenData> tokens) : tokens_(std::move(tokens)) {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumSpObjectTokens) {
            *ppv = static_cast<IEnumSpObjectTokens*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    LEXAVO_IMPLEMENT_REFCOUNT

    HRESULT Next(ULONG count, ISpObjectToken** tokens, ULONG* fetched) override {
        // The fetched count may be left out only when a single token is asked for.
        if (!tokens || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        while (n < count && next_ < tokens_.size()) {
            // On failure the tokens already handed out by this call are released. next_ stays on
            // the failing entry, so a retry starts there, while the entries before it count as
            // consumed.
            if (const HRESULT hr = CreateVoiceToken(tokens_[next_], &tokens[n]); FAILED(hr)) {
                for (ULONG i = 0; i < n; ++i) tokens[i]->Release();
                return hr;
            }
            ++next_;
            ++n;
        }
        if (fetched) *fetched = n;
        // Asking for 3 with 2 left gives fetched 2 and S_FALSE; asking for 0 gives S_OK with
        // nothing.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT GetCount(ULONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<ULONG>(tokens_.size());
        return S_OK;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }

private:
    friend class RefCounted<TokenEnumerator>;
    ~TokenEnumerator() = default;
    std::vector<VoiceTokenData> tokens_;
    std::size_t next_ = 0;
};

// "Name=Value;Name=Value": a token matches when every pair is among its attributes.
bool MatchesAttributes(const VoiceTokenData& token, std::string_view wanted) {
    while (!wanted.empty()) {
        const auto semi = wanted.find(';');
        const std::string_view pair = Trim(wanted.substr(0, semi));
        wanted = semi == std::string_view::npos ? std::string_view() : wanted.substr(semi + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const std::string name = AsciiLower(Trim(pair.substr(0, eq)));
        const std::string value = eq == std::string_view::npos ? std::string() : std::string(Trim(pair.substr(eq + 1)));
        auto it = token.attributes.find(name);
        if (it == token.attributes.end()) return false;
        if (eq != std::string_view::npos && AsciiLower(it->second) != AsciiLower(value)) return false;
    }
    return true;
}

class SpObjectTokenCategory final : public ISpObjectTokenCategory, public RefCounted<SpObjectTokenCategory> {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISpObjectTokenCategory || iid == IID_ISpDataKey) {
            *ppv = static_cast<ISpObjectTokenCategory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    LEXAVO_IMPLEMENT_REFCOUNT

    HRESULT GetStringValue(const WCHAR*, WCHAR** value) override {
        if (!value) return E_POINTER;
        *value = nullptr;
        // The category holds no values of its own, so every name is reported as not found.
        return SPERR_NOT_FOUND;
    }

    HRESULT SetId(const WCHAR* categoryId, BOOL createIfNotExist) override {
        if (!categoryId) return E_POINTER;
        // The binding is made once: a second SetId fails, even with the same id.
        if (!folder_.empty()) return SPERR_ALREADY_INITIALIZED;
        // Only the voices category exists. Another id is reported as not found, or as not
        // implemented when the caller asks for it to be created.
        if (!SameCategoryId(categoryId, SPCAT_VOICES)) return createIfNotExist ? E_NOTIMPL : SPERR_NOT_FOUND;
        const std::string folder = CurrentPlatformSettings().voicesFolder;
        struct stat st {};
        // The folder must be a directory when SetId runs; later enumerations read whatever it
        // holds at that time.
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return SPERR_NOT_FOUND;
        folder_ = folder;
        return S_OK;
    }

    HRESULT EnumTokens(const WCHAR* required, const WCHAR* optional, IEnumSpObjectTokens** tokens) override {
        if (!tokens) return E_POINTER;
        *tokens = nullptr;
        if (folder_.empty()) return SPERR_UNINITIALIZED;
        // The files are read again on every call, so an added or edited file shows up in the next
        // enumeration.
        std::vector<VoiceTokenData> all = LoadVoiceTokens(folder_);
        const std::string req = required ? Utf16ToUtf8(required) : std::string();
        const std::string opt = optional ? Utf16ToUtf8(optional) : std::string();
        // An empty required string keeps every token, because MatchesAttributes accepts an empty
        // list.
        std::erase_if(all, [&](const VoiceTokenData& t) { return !MatchesAttributes(t, req); });
        // Optional attributes only reorder. stable_partition keeps file-name order within the
        // matching and the other tokens.
        if (!opt.empty())
            std::stable_partition(all.begin(), all.end(), [&](const VoiceTokenData& t) { return MatchesAttributes(t, opt); });
        auto* e = new (std::nothrow) TokenEnumerator(std::move(all));
        if (!e) return E_OUTOFMEMORY;
        *tokens = e;
        return S_OK;
    }

private:
    friend class RefCounted<SpObjectTokenCategory>;
    ~SpObjectTokenCategory() = default;
    std::string folder_;
};

}  // namespace

VoiceAttributes VoiceTokenData::Attributes() const {
    VoiceAttributes a;
    a.engine = Attribute(*this, "engine");
    a.voice = Attribute(*this, "voice");
    a.variant = Attribute(*this, "variant");
    a.language = Attribute(*this, "language");
    a.gender = Attribute(*this, "gender");
    a.name = Attribute(*this, "name");
    // Only the front end is lower-cased; the other attributes keep the case the file gave them.
    a.frontEnd = AsciiLower(Attribute(*this, "frontend"));
    return a;
}

namespace {

// A ";" at the start of a line or after a blank starts a comment.
std::string_view WithoutComment(std::string_view line) {
    // "a;b" stays whole, while "a ;b" is cut to "a ".
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == ';' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

bool AllOf(std::string_view v, std::size_t maxBytes, bool (*allowed)(char)) {
    // An empty value is always rejected, whatever the character test.
    if (v.empty() || v.size() > maxBytes) return false;
    for (char c : v)
        if (!allowed(c)) return false;
    return true;
}
bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}
bool HexChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Text shown to a person: no control characters, C1 (U+0080-U+009F) included.
bool Printable(std::string_view v, std::size_t maxBytes) { return v.size() <= maxBytes && !HasControls(v); }

// Why an attribute's value cannot be used, or empty. Engine names go to the engine, which
// makes file names of them: letters, digits, "-" and "_" only (and "/" between voice parts).
std::string AttributeFault(const std::string& name, std::string_view v) {
    if (name == "engine") return AllOf(v, 32, NameChar) ? "" : "Engine must be a name such as espeak-ng";
    if (name == "voice") {
        // "/" may only join parts: "cmn/x" passes, but "/x", "x/" and "a//b" fail.
        const bool ok = AllOf(v, 40, [](char c) { return NameChar(c) || c == '/'; }) && v.front() != '/' &&
                        v.back() != '/' && v.find("//") == std::string_view::npos;
        return ok ? "" : "Voice must be an engine voice name such as cmn-latn-pinyin";
    }
    if (name == "variant") return AllOf(v, 24, NameChar) ? "" : "Variant must be an engine variant name such as f2";
    // Takes one to four hexadecimal digits, such as 804 or 0409.
    if (name == "language") return AllOf(v, 4, HexChar) ? "" : "Language must be a hexadecimal language id such as 804";
    if (name == "frontend") {
        const std::string f = AsciiLower(v);
        return f == "mandarin" || f == "cantonese" || f == "none" ? "" : "FrontEnd must be Mandarin, Cantonese or None";
    }
    if (name == "gender") {
        const std::string g = AsciiLower(v);
        return g == "male" || g == "female" || g == "neutral" ? "" : "Gender must be Male, Female or Neutral";
    }
    // Any other attribute only has to be printable text of at most 256 bytes.
    return Printable(v, 256) ? "" : name + " holds control characters or is too long";
}

}  // namespace

VoiceTokenData ParseVoiceToken(std::string_view text, std::u16string id) {
    VoiceTokenData data;
    data.id = std::move(id);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    bool inAttributes = false;
    // lineNumber counts every physical line, blank and comment lines included, so the line named
    // in a fault matches the file.
    for (int lineNumber = 1; !text.empty() && data.fault.empty(); ++lineNumber) {
        const auto nl = text.find('\n');
        const std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        const std::string_view trimmed = Trim(raw);
        // A "#" opens a comment only as the first character after the leading blanks are trimmed.
        if (trimmed.empty() || trimmed[0] == '#') continue;
        // A trimmed line that starts with ";" becomes empty here and is skipped.
        const std::string_view line = Trim(WithoutComment(trimmed));
        if (line.empty()) continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.front() == '[' && line.back() == ']') {
            // Any header other than Attributes, in any case, makes the lines after it descriptions
            // again, as are the lines before the first header.
            inAttributes = AsciiLower(Trim(line.substr(1, line.size() - 2))) == "attributes";
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            data.fault = where + "not NAME = VALUE";
            break;
        }
        const std::string_view name = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (name.empty()) {
            data.fault = where + "no name before =";
        } else if (inAttributes) {
            const std::string key = AsciiLower(name);
            // Names are lower-cased before the check and the store; a repeated attribute replaces
            // the value stored before it.
            if (const std::string fault = AttributeFault(key, value); !fault.empty()) data.fault = where + fault;
            else data.attributes[key] = std::string(value);
        } else if (!(name == "@" || AllOf(name, 4, HexChar)) || !Printable(value, 256)) {
            data.fault = where + "a description is \"@ = TEXT\" or \"LANGID = TEXT\" (LANGID hexadecimal), one line of text";
        } else {
            // "@" is stored under the empty key, which GetStringValue reaches with a null or empty
            // name.
            data.values[name == "@" ? std::u16string() : Utf8ToUtf16(AsciiLower(name))] = Utf8ToUtf16(value);
        }
    }
    return data;
}

std::vector<VoiceTokenData> LoadVoiceTokens(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened yields no tokens.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test skips a file named only ".voice".
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".voice") == 0) names.push_back(name);
        }
        ::closedir(dir);
    }
    // Sorting makes the order independent of the order readdir returns.
    std::sort(names.begin(), names.end());
    std::vector<VoiceTokenData> tokens;
    for (const auto& name : names) {
        const std::string path = folder + "/" + name;
        std::string text;
        VoiceTokenData token;
        // A file over kMaxVoiceFileBytes, or one that cannot be read, becomes a fault instead of a
        // token.
        if (const HRESULT hr = ReadTextFile(path, &text, kMaxVoiceFileBytes); FAILED(hr)) {
            token.fault = "cannot be read: " + StatusMessage(hr);
        } else {
            std::u16string id(kTokenIdPrefix);
            id += Utf8ToUtf16(name.substr(0, name.size() - 6));
            token = ParseVoiceToken(text, std::move(id));
        }
        if (token.fault.empty()) tokens.push_back(std::move(token));
        else ReportSkippedVoiceFile(path, token.fault);
    }
    return tokens;
}

void ReportSkippedVoiceFile(const std::string& path, const std::string& fault) {
    // The store is read again for every enumeration: each file is named once per process.
    static std::mutex mutex;
    // The set is kept for the life of the process. Its key joins path and fault, so the same file
    // is reported again when its fault changes.
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    // WithoutControls keeps control characters in a file name or fault text out of standard error.
    if (reported.insert(path + '\n' + fault).second)
        std::fprintf(stderr, "lexavo: voice file %s skipped: %s\n", WithoutControls(path).c_str(), WithoutControls(fault).c_str());
}

HRESULT CreateVoiceToken(VoiceTokenData data, ISpObjectToken** token) {
    if (!token) return E_POINTER;
    // When the allocation fails, *token is left null.
    auto* t = new (std::nothrow) SpObjectToken(std::move(data));
    *token = t;
    return t ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateSpObjectTokenCategory(REFIID iid, void** ppv) { return CreateObject<SpObjectTokenCategory>(iid, ppv); }

}  // namespace lexavo::sp
