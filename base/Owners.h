/*
 * Ties each Windows handle, COM apartment entry or pending action to the lifetime of a C++ object,
 * whose destructor does the cleanup. CUniqueResource holds the ownership logic once, and small
 * traits types supply the empty value, the validity test and the closing call for each kind of
 * handle. CComApartment and CScopeExit apply the same idea to a thread's COM state and to
 * arbitrary code.
 */
#pragma once
// Owners for the handles the launcher holds, and a scope guard: flows never close by hand.

#include <windows.h>
#include <objbase.h>

#include <utility>

// Traits must provide Type, Empty, IsValid and Close. Empty has to be a value that IsValid
// rejects, or an owner holding nothing would try to close it.
template <typename Traits>
class CUniqueResource
{
public:
    using Type = typename Traits::Type;

    CUniqueResource() noexcept = default;
    explicit CUniqueResource(Type value) noexcept : m_value(value) {}
    CUniqueResource(const CUniqueResource&) = delete;
    CUniqueResource& operator=(const CUniqueResource&) = delete;
    // Taking the value with release leaves the source empty, so only one of the two owners closes
    // it.
    CUniqueResource(CUniqueResource&& other) noexcept : m_value(other.release()) {}
    CUniqueResource& operator=(CUniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~CUniqueResource() { reset(); }

    Type get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return Traits::IsValid(m_value); }

    // Ownership passes to the caller, who must close the value or give it to another owner.
    Type release() noexcept { return std::exchange(m_value, Traits::Empty()); }

    void reset(Type value = Traits::Empty()) noexcept
    {
        // The new value is in place before the old one is closed, so the owner never holds a
        // closed handle.
        Type old = std::exchange(m_value, value);
        if (Traits::IsValid(old))
            Traits::Close(old);
    }

    // For out-parameters of the API that opens the resource.
    Type* put() noexcept
    {
        // What is held is closed first, because the API writes straight into m_value and would
        // overwrite it unseen.
        reset();
        return &m_value;
    }

private:
    Type m_value = Traits::Empty();
};

struct HandleTraits
{
    using Type = HANDLE;
    static Type Empty() noexcept { return nullptr; }
    // Both values are rejected because Windows is not uniform: CreateFileW fails with
    // INVALID_HANDLE_VALUE, CreateEventW with null.
    static bool IsValid(Type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

struct FindHandleTraits
{
    using Type = HANDLE;
    static Type Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    // Search handles need FindClose; CloseHandle is not meant for them, which is why they have
    // traits of their own.
    static void Close(Type h) noexcept { ::FindClose(h); }
};

struct ModuleTraits
{
    using Type = HMODULE;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    // Each FreeLibrary gives back one reference, so only a module obtained through a call that
    // added one belongs here, not one from plain GetModuleHandleW.
    static void Close(Type h) noexcept { ::FreeLibrary(h); }
};

struct RegKeyTraits
{
    using Type = HKEY;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { ::RegCloseKey(h); }
};

struct MappedViewTraits
{
    using Type = const void*;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { ::UnmapViewOfFile(h); }
};

using UniqueHandle = CUniqueResource<HandleTraits>;
using UniqueFindHandle = CUniqueResource<FindHandleTraits>;
using UniqueModule = CUniqueResource<ModuleTraits>;
using UniqueRegKey = CUniqueResource<RegKeyTraits>;
using UniqueMappedView = CUniqueResource<MappedViewTraits>;

// This thread's COM apartment, entered by the constructor and left by the destructor when the
// entry succeeded (S_FALSE, already in one, counts: every successful call needs its own leave).
class CComApartment
{
public:
    explicit CComApartment(DWORD model) noexcept : m_hr(::CoInitializeEx(nullptr, model)) {}
    // A copy would leave the apartment a second time for a single entry. The object must also be
    // destroyed on the thread that created it, since the entry belongs to that thread.
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;
    ~CComApartment()
    {
        // A failed entry, such as RPC_E_CHANGED_MODE, took no reference, so leaving would undo one
        // that somebody else holds.
        if (SUCCEEDED(m_hr))
            ::CoUninitialize();
    }
    HRESULT Result() const noexcept { return m_hr; }

private:
    HRESULT m_hr;
};

// Runs its action when the scope is left, on every way out, unless dismissed.
template <typename Action>
class CScopeExit
{
public:
    explicit CScopeExit(Action action) noexcept : m_action(std::move(action)) {}
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;
    ~CScopeExit()
    {
        // Destructors are noexcept by default, so an action that lets an exception out ends the
        // process.
        if (m_active)
            m_action();
    }
    void Dismiss() noexcept { m_active = false; }

private:
    Action m_action;
    bool m_active = true;
};

// The guard can be neither copied nor moved; returning it works because C++17 builds it directly
// in the caller's variable. The result needs a name: an unnamed guard would run its action at the
// end of the same statement.
template <typename Action>
CScopeExit<Action> MakeScopeExit(Action action) noexcept
{
    return CScopeExit<Action>(std::move(action));
}
