/*
 * Provides the object run time within one process. A per-thread initialisation count gates
 * CoCreateInstance. A process-wide table maps class ids to factories, which RegisterClassFactory
 * fills and CoCreateInstance reads. Task memory sits on malloc and free, and wide strings carry a
 * length word in front of their text. The table's mutex is held only while a factory is looked up
 * and copied. The factory is then called unlocked, so it may itself register or create classes.
 */
#include "platform/speech/core/com_runtime.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace lexavo::sp {
namespace {

// Per thread: each thread initialises for itself, and one thread's count never affects another's.
thread_local int t_initCount = 0;

struct ClassTable {
    std::mutex mutex;
    std::map<CLSID, ClassFactory> factories;
};

ClassTable& Classes() {
    // A function-local static, built on first use, so registrations made during static
    // initialisation do not depend on the order in which files initialise.
    static ClassTable table;
    return table;
}

}  // namespace

HRESULT CoInitialize(void*) {
    // For example, the first call on a thread takes the count from 0 to 1 and returns S_OK, and
    // the second takes it to 2 and returns S_FALSE.
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    // Extra calls are ignored rather than driving the count below zero.
    if (t_initCount > 0) --t_initCount;
}

int CoInitializeCount() { return t_initCount; }

void RegisterClassFactory(REFCLSID clsid, ClassFactory factory) {
    auto& table = Classes();
    std::lock_guard lock(table.mutex);
    table.factories[clsid] = std::move(factory);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // *ppv is already cleared, so every failure below leaves a null out-pointer.
    if (t_initCount == 0) return CO_E_NOTINITIALIZED;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Any one of the three local bits is enough: 0x4 alone passes, while 0x8 alone is refused.
    if ((clsContext & CLSCTX_ALL_LOCAL) == 0) return E_INVALIDARG;
    ClassFactory factory;
    {
        auto& table = Classes();
        std::lock_guard lock(table.mutex);
        auto it = table.factories.find(clsid);
        if (it == table.factories.end()) return REGDB_E_CLASSNOTREG;
        factory = it->second;
    }
    return factory(iid, ppv);
}

// A request for zero bytes becomes one byte, avoiding malloc(0), which may return null.
void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

std::size_t WideLength(const WCHAR* text) {
    std::size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

WCHAR* CoTaskMemStrDup(std::u16string_view text) {
    auto* out = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
    out[text.size()] = 0;
    return out;
}

// A wide string keeps its length in the word before the text, as the platform's strings do.
BSTR SysAllocStringLen(const WCHAR* text, std::size_t length) {
    // The layout is a length word, the text, then a zero terminator, and the returned pointer sits
    // just past the word. For example, length 3 with an 8-byte size_t gives 8 + 4×2 = 16 bytes.
    auto* block = static_cast<std::uint8_t*>(std::malloc(sizeof(std::size_t) + (length + 1) * sizeof(WCHAR)));
    if (!block) return nullptr;
    std::memcpy(block, &length, sizeof length);
    auto* out = reinterpret_cast<WCHAR*>(block + sizeof(std::size_t));
    if (text) std::memcpy(out, text, length * sizeof(WCHAR));
    else std::memset(out, 0, length * sizeof(WCHAR));
    out[length] = 0;
    return out;
}

BSTR SysAllocString(const WCHAR* text) {
    // A null text gives a null string, not an empty one.
    if (!text) return nullptr;
    return SysAllocStringLen(text, WideLength(text));
}

void SysFreeString(BSTR text) {
    // Frees from the block's true start, the length word before the text.
    if (text) std::free(reinterpret_cast<std::uint8_t*>(text) - sizeof(std::size_t));
}

std::size_t SysStringLen(BSTR text) {
    if (!text) return 0;
    std::size_t n;
    // Returns the stored length rather than scanning for a zero, so zero characters inside the
    // text count.
    std::memcpy(&n, reinterpret_cast<std::uint8_t*>(text) - sizeof(std::size_t), sizeof n);
    return n;
}

}  // namespace lexavo::sp
