/*
 * Tests the in-process COM run time. Initialisation counts are kept per thread, and an extra
 * uninitialise does no harm. CoCreateInstance refuses in a fixed order: not initialised, class not
 * registered, interface not offered, null out pointer, then aggregation. BSTRs keep their UTF-16
 * length. Thing is a class of the test's own that answers only IUnknown, and its factory is
 * registered at run time.
 */
#include "platform/speech/core/com_runtime.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/speech/core/sapi.h"

namespace lexavo::sp {
namespace {

TEST(ComRuntime, InitialisationIsCountedPerThread) {
    EXPECT_EQ(CoInitializeCount(), 0);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeCount(), 2);
    // A fresh thread starts at zero, which shows the count belongs to the calling thread.
    std::thread([] { EXPECT_EQ(CoInitializeCount(), 0); }).join();
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();  // one too many is harmless
    EXPECT_EQ(CoInitializeCount(), 0);
}

// A class of the test's own: the run time knows no class until one is registered.
class Thing final : public IUnknown, public RefCounted<Thing> {
public:
    // Clears *ppv before checking the iid, so a refused interface leaves the caller's pointer
    // null. On success it adds the reference that the caller now owns.
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    LEXAVO_IMPLEMENT_REFCOUNT

private:
    // The destructor is private, so only RefCounted's release path can delete a Thing.
    friend class RefCounted<Thing>;
    ~Thing() = default;
};

constexpr CLSID kThing{0x7E57C1A5, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

TEST(ComRuntime, CreateInstanceRefusals) {
    // A non-null start value shows that a failed creation clears the out pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_ALL_LOCAL, IID_IUnknown, &out), CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    CoInitialize(nullptr);
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_ALL_LOCAL, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
    // Adopt takes over the new object's first reference, and QueryInterface adds one for the
    // caller. When the ComPtr drops its own, the caller holds the only reference, which the
    // Release below brings to 0.
    RegisterClassFactory(kThing, [](REFIID iid, void** ppv) {
        auto thing = ComPtr<Thing>::Adopt(new Thing());
        return thing->QueryInterface(iid, ppv);
    });
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_ALL_LOCAL, IID_ISpVoice, &out), E_NOINTERFACE);
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_ALL_LOCAL, IID_IUnknown, nullptr), E_POINTER);
    ASSERT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_ALL_LOCAL, IID_IUnknown, &out), S_OK);
    auto* thing = static_cast<IUnknown*>(out);
    // A non-null outer object is refused, because no class here supports aggregation.
    EXPECT_EQ(CoCreateInstance(kThing, thing, CLSCTX_ALL_LOCAL, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    // A count of 0 shows that neither the failed nor the successful creations left an extra
    // reference.
    EXPECT_EQ(thing->Release(), 0u);
    CoUninitialize();
}

TEST(ComRuntime, WideStringsKeepTheirLength) {
    BSTR s = SysAllocString(u"中文abc");
    ASSERT_NE(s, nullptr);
    // The length counts UTF-16 units: two Chinese characters plus three letters give 5.
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(std::u16string(s), u"中文abc");
    SysFreeString(s);
    // A null source gives a null BSTR, and freeing null is accepted. An empty source gives a real
    // string of length 0.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

}  // namespace
}  // namespace lexavo::sp
