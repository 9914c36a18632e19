#pragma once
// Test doubles of the hosting and reflection interfaces: every member answers E_NOTIMPL unless a
// test overrides it. Reference counting is real; QueryInterface answers IUnknown, the interface
// itself and, when the test says so, ISupportErrorInfo for that interface.

#include "clrhost/ClrInterfaces.h"

#include <wrl/client.h>

#include <atomic>

// A new object's own reference, taken over as is (mingw-w64's ComPtr::Attach adds one more).
template <typename T>
Microsoft::WRL::ComPtr<T> Adopt(T* created)
{
    Microsoft::WRL::ComPtr<T> owner;
    *owner.GetAddressOf() = created;
    return owner;
}

// How many test doubles are alive: a test that has dropped its objects expects 0, so a reference
// the code under test took and never released shows.
inline std::atomic<long> g_liveFakes{0};

template <typename Interface>
class CFakeObject : public Interface, public ISupportErrorInfo
{
public:
    CFakeObject() { ++g_liveFakes; }
    virtual ~CFakeObject() { --g_liveFakes; }

    bool SupportsErrorInfo = true;
    std::atomic<long> References{1};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface)))
            *object = static_cast<Interface*>(this);
        else if (IsEqualIID(riid, IID_ISupportErrorInfo) && SupportsErrorInfo)
            *object = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++References); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        long left = --References;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, __uuidof(Interface)) ? S_OK : S_FALSE;
    }
};

// CFake<Interface> for each interface, every member answering E_NOTIMPL; made at build time from
// clrhost/ClrInterfaces.h, so a changed interface changes its fake.
#include "FakeSlots.h"
