#pragma once
// Owners for the OLE Automation values the CLR hosting code passes around: BSTR, VARIANT and
// SAFEARRAY are freed by scope, never by hand.

#include "base/Messages.h"

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A failure of a SAFEARRAY operation itself (creation, lock, extension). Not a COM failure: the
// reflection layer passes it on without a sentence of its own.
class CArrayFailure
{
public:
    explicit CArrayFailure(HRESULT hr) : m_hr(hr) {}
    HRESULT Hr() const { return m_hr; }

private:
    HRESULT m_hr;
};

class CBstr
{
public:
    CBstr() noexcept = default;
    // A copy of the text; raises CComFailure(E_OUTOFMEMORY) when it can't be allocated.
    explicit CBstr(const std::wstring& text);
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    CBstr(CBstr&& other) noexcept : m_value(other.Detach()) {}
    CBstr& operator=(CBstr&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    ~CBstr() { Reset(); }

    BSTR Get() const noexcept { return m_value; }
    // For out-parameters: frees the current text first.
    BSTR* Put() noexcept
    {
        Reset();
        return &m_value;
    }
    BSTR Detach() noexcept { return std::exchange(m_value, nullptr); }
    void Reset(BSTR value = nullptr) noexcept
    {
        BSTR old = std::exchange(m_value, value);
        if (old != nullptr)
            ::SysFreeString(old);
    }
    // Null and empty read alike.
    std::wstring ToString() const { return m_value != nullptr ? std::wstring(m_value, ::SysStringLen(m_value)) : std::wstring(); }

private:
    BSTR m_value = nullptr;
};

class CVariant
{
public:
    CVariant() noexcept { ::VariantInit(&m_value); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    CVariant(CVariant&& other) noexcept : m_value(other.m_value) { ::VariantInit(&other.m_value); }
    CVariant& operator=(CVariant&& other) noexcept
    {
        if (this != &other)
        {
            ::VariantClear(&m_value);
            m_value = other.m_value;
            ::VariantInit(&other.m_value);
        }
        return *this;
    }
    ~CVariant() { ::VariantClear(&m_value); }

    static CVariant FromUInt64(ULONGLONG value) noexcept
    {
        CVariant v;
        v.m_value.vt = VT_UI8;
        v.m_value.ullVal = value;
        return v;
    }
    // Raises CComFailure(E_OUTOFMEMORY) when the text can't be allocated.
    static CVariant FromString(const std::wstring& text)
    {
        CVariant v;
        CBstr bstr(text);
        v.m_value.vt = VT_BSTR;
        v.m_value.bstrVal = bstr.Detach();
        return v;
    }

    const VARIANT& Get() const noexcept { return m_value; }
    VARIANT& Get() noexcept { return m_value; }
    VARTYPE Type() const noexcept { return m_value.vt; }
    // For out-parameters: clears the current value first.
    VARIANT* Put() noexcept
    {
        ::VariantClear(&m_value);
        return &m_value;
    }

private:
    VARIANT m_value;
};

// A one-dimensional SAFEARRAY with lower bound 0.
class CSafeArray
{
public:
    CSafeArray() noexcept = default;
    explicit CSafeArray(SAFEARRAY* value) noexcept : m_value(value) {}
    CSafeArray(const CSafeArray&) = delete;
    CSafeArray& operator=(const CSafeArray&) = delete;
    CSafeArray(CSafeArray&& other) noexcept : m_value(std::exchange(other.m_value, nullptr)) {}
    CSafeArray& operator=(CSafeArray&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.m_value, nullptr));
        return *this;
    }
    ~CSafeArray() { Reset(); }

    // An empty vector of the element type; throws CArrayFailure(E_OUTOFMEMORY).
    static CSafeArray CreateEmpty(VARTYPE elementType);
    // A vector of `count` elements, zeroed (VT_EMPTY for VARIANT); throws CArrayFailure(E_OUTOFMEMORY).
    static CSafeArray Create(VARTYPE elementType, ULONG count);

    SAFEARRAY* Get() const noexcept { return m_value; }
    SAFEARRAY* Detach() noexcept { return std::exchange(m_value, nullptr); }
    SAFEARRAY** Put() noexcept
    {
        Reset();
        return &m_value;
    }
    void Reset(SAFEARRAY* value = nullptr) noexcept
    {
        SAFEARRAY* old = std::exchange(m_value, value);
        if (old != nullptr)
            ::SafeArrayDestroy(old);
    }

    // Upper bound minus lower bound plus one of the first dimension; 0 for no array.
    // Throws CArrayFailure when the bounds can't be read.
    LONG Count() const;

    // Extends the vector by one VARIANT, a copy of `value`; throws CArrayFailure.
    void AppendVariant(const VARIANT& value);
    // Extends the vector by one VT_UNKNOWN element holding its own reference; throws CArrayFailure.
    void AppendUnknown(IUnknown* value);
    // Extends a VT_UI1 vector by `length` bytes; throws CArrayFailure.
    void AppendBytes(const void* bytes, size_t length);

private:
    LONG Extend(LONG by);

    SAFEARRAY* m_value = nullptr;
};

// The argument list of a late-bound call: an empty VARIANT vector extended by a copy of each
// value, in order (the values stay the caller's). Throws CArrayFailure.
CSafeArray MakeArgumentList(std::initializer_list<VARIANT> values);

// A VT_ARRAY | VT_BSTR value holding a copy of each text, in order: what the runtime passes to a
// string[] parameter (an empty text stays an empty string, never null). Throws CArrayFailure, or
// CComFailure(E_OUTOFMEMORY) when a text can't be allocated.
CVariant MakeStringArray(const std::vector<std::wstring>& texts);

// Locks an array's data for the scope; throws CArrayFailure when it can't.
class CSafeArrayLock
{
public:
    explicit CSafeArrayLock(SAFEARRAY* array);
    CSafeArrayLock(const CSafeArrayLock&) = delete;
    CSafeArrayLock& operator=(const CSafeArrayLock&) = delete;
    ~CSafeArrayLock();
    void* Data() const noexcept { return m_array->pvData; }

private:
    SAFEARRAY* m_array;
};
