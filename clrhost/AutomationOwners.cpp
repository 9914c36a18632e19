#include "clrhost/AutomationOwners.h"

#include <cstring>

CBstr::CBstr(const std::wstring& text)
{
    m_value = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (m_value == nullptr)
        throw CComFailure(E_OUTOFMEMORY);
}

CSafeArray CSafeArray::CreateEmpty(VARTYPE elementType)
{
    return Create(elementType, 0);
}

CSafeArray CSafeArray::Create(VARTYPE elementType, ULONG count)
{
    SAFEARRAY* array = ::SafeArrayCreateVector(elementType, 0, count);
    if (array == nullptr)
        throw CArrayFailure(E_OUTOFMEMORY);
    return CSafeArray(array);
}

LONG CSafeArray::Count() const
{
    if (m_value == nullptr)
        return 0;
    LONG lower = 0;
    LONG upper = -1;
    HRESULT hr = ::SafeArrayGetLBound(m_value, 1, &lower);
    if (SUCCEEDED(hr))
        hr = ::SafeArrayGetUBound(m_value, 1, &upper);
    if (FAILED(hr))
        throw CArrayFailure(hr);
    return upper - lower + 1;
}

LONG CSafeArray::Extend(LONG by)
{
    if (m_value == nullptr)
        throw CArrayFailure(E_POINTER);
    LONG lower = 0;
    HRESULT hr = ::SafeArrayGetLBound(m_value, 1, &lower);
    if (FAILED(hr))
        throw CArrayFailure(hr);
    LONG first = lower + Count();
    SAFEARRAYBOUND bound = {static_cast<ULONG>(first - lower + by), lower};
    hr = ::SafeArrayRedim(m_value, &bound);
    if (FAILED(hr))
        throw CArrayFailure(hr);
    return first;
}

void CSafeArray::AppendVariant(const VARIANT& value)
{
    LONG index = Extend(1);
    HRESULT hr = ::SafeArrayPutElement(m_value, &index, const_cast<VARIANT*>(&value));
    if (FAILED(hr))
        throw CArrayFailure(hr);
}

void CSafeArray::AppendUnknown(IUnknown* value)
{
    LONG index = Extend(1);
    // SafeArrayPutElement takes its own reference of an interface element.
    HRESULT hr = ::SafeArrayPutElement(m_value, &index, value);
    if (FAILED(hr))
        throw CArrayFailure(hr);
}

void CSafeArray::AppendBytes(const void* bytes, size_t length)
{
    if (length > 0x7FFFFFFF)
        throw CArrayFailure(E_OUTOFMEMORY);
    LONG first = Extend(static_cast<LONG>(length));
    CSafeArrayLock lock(m_value);
    std::memcpy(static_cast<uint8_t*>(lock.Data()) + (first - m_value->rgsabound[0].lLbound), bytes, length);
}

CSafeArray MakeArgumentList(std::initializer_list<VARIANT> values)
{
    CSafeArray arguments = CSafeArray::CreateEmpty(VT_VARIANT);
    for (const VARIANT& value : values)
        arguments.AppendVariant(value);
    return arguments;
}

CVariant MakeStringArray(const std::vector<std::wstring>& texts)
{
    if (texts.size() > 0x7FFFFFFF)
        throw CArrayFailure(E_OUTOFMEMORY);
    CSafeArray array = CSafeArray::Create(VT_BSTR, static_cast<ULONG>(texts.size()));
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i)
    {
        CBstr text(texts[static_cast<size_t>(i)]);
        // SafeArrayPutElement stores its own copy of a BSTR element.
        HRESULT hr = ::SafeArrayPutElement(array.Get(), &i, text.Get());
        if (FAILED(hr))
            throw CArrayFailure(hr);
    }
    CVariant value;
    value.Get().vt = VT_ARRAY | VT_BSTR;
    value.Get().parray = array.Detach();
    return value;
}

CSafeArrayLock::CSafeArrayLock(SAFEARRAY* array) : m_array(array)
{
    HRESULT hr = array != nullptr ? ::SafeArrayLock(array) : E_POINTER;
    if (FAILED(hr))
        throw CArrayFailure(hr);
}

CSafeArrayLock::~CSafeArrayLock()
{
    ::SafeArrayUnlock(m_array);
}
