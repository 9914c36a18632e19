#include "tests/support/testclr/Objects.h"

#include "tests/support/testclr/CallLog.h"
#include "tests/support/testclr/Failures.h"
#include "tests/support/testclr/Fnv.h"
#include "tests/support/testclr/Scenario.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

using Microsoft::WRL::ComPtr;

namespace testclr
{

namespace
{

std::atomic<long> g_live{0};

// Asks one of this module's objects for itself, without a reference: {6A1C2F0E-5B55-4C3B-9E0A-7E2E6D1B9A01}.
constexpr IID IID_TestClrObject = {0x6A1C2F0E, 0x5B55, 0x4C3B, {0x9E, 0x0A, 0x7E, 0x2E, 0x6D, 0x1B, 0x9A, 0x01}};

constexpr HRESULT COR_E_FILENOTFOUND = static_cast<HRESULT>(0x80070002);
constexpr HRESULT COR_E_TYPELOAD = static_cast<HRESULT>(0x80131522);
constexpr HRESULT COR_E_BADIMAGEFORMAT = static_cast<HRESULT>(0x8007000B);
constexpr HRESULT CLR_E_SHIM_RUNTIMELOAD = static_cast<HRESULT>(0x80131700);
constexpr HRESULT TARGET_PARAMETER_COUNT = static_cast<HRESULT>(0x8002000E);

// What is alive, by kind and name, for the log line at the module's end.
std::mutex g_liveLock;
std::map<std::string, int>& LiveByName()
{
    static std::map<std::string, int> live;
    return live;
}

void CountLive(const std::wstring& name, int change)
{
    std::lock_guard<std::mutex> guard(g_liveLock);
    std::string key = Utf8(name);
    int& count = LiveByName()[key];
    count += change;
    if (count == 0)
        LiveByName().erase(key);
}

void TraceRefs(const char* what, const std::wstring& name, ULONG refs)
{
    static const bool trace = !EnvironmentValue(L"QUOR_TESTCLR_TRACE_REFS").empty();
    if (trace)
        Log(std::string("refs: ") + what + " [" + Utf8(name) + "] " + std::to_string(refs));
}

class CObjectBase
{
public:
    explicit CObjectBase(std::wstring name) : m_name(std::move(name))
    {
        ++g_live;
        CountLive(m_name, 1);
    }
    virtual ~CObjectBase()
    {
        --g_live;
        CountLive(m_name, -1);
    }
    const std::wstring& Name() const { return m_name; }

protected:
    std::wstring m_name;
};

// Takes over the one reference a new object starts with. mingw-w64's ComPtr::Attach adds a
// reference of its own (Microsoft's does not), so it would keep every object alive.
template <typename T>
ComPtr<T> Adopt(T* object)
{
    ComPtr<T> owner;
    *owner.ReleaseAndGetAddressOf() = object;
    return owner;
}

template <typename T>
T* Implementation(IUnknown* object)
{
    void* self = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(IID_TestClrObject, &self)))
        return nullptr;
    return dynamic_cast<T*>(static_cast<CObjectBase*>(self));
}

// One interface, ISupportErrorInfo answering for exactly that interface, as the runtime's objects do.
template <typename Base, typename Interface>
class CObject : public Base, public ISupportErrorInfo, public CObjectBase
{
public:
    explicit CObject(std::wstring name) : CObjectBase(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (iid == IID_TestClrObject)
        {
            *out = static_cast<CObjectBase*>(this);
            return S_OK;
        }
        if (iid == IID_IUnknown || iid == __uuidof(Interface))
            *out = static_cast<Interface*>(this);
        else if (iid == IID_ISupportErrorInfo)
            *out = static_cast<ISupportErrorInfo*>(this);
        else
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { ULONG r = ++m_refs; TraceRefs("AddRef", m_name, r); return r; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG refs = --m_refs;
        TraceRefs("Release", m_name, refs);
        if (refs == 0)
            delete this;
        return refs;
    }
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == __uuidof(Interface) ? S_OK : S_FALSE;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

// An object with no interface but IUnknown: evidence, parameters, and what is not a domain.
class CPlain : public IUnknown, public CObjectBase
{
public:
    explicit CPlain(std::wstring name) : CObjectBase(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (iid == IID_TestClrObject)
        {
            *out = static_cast<CObjectBase*>(this);
            return S_OK;
        }
        if (iid != IID_IUnknown)
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

template <typename T>
HRESULT GiveOut(T* object, T** out)
{
    if (out == nullptr)
    {
        object->Release();
        return E_POINTER;
    }
    *out = object;
    return S_OK;
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring Text(BSTR text)
{
    return text != nullptr ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
}

std::string QuotedBstr(BSTR text)
{
    return text == nullptr ? "null" : Quoted(Text(text));
}

HRESULT PutText(const std::wstring& text, BSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = ::SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

std::wstring ShortName(const std::wstring& fullName)
{
    return fullName.substr(0, fullName.find(L','));
}

LONG ElementCount(SAFEARRAY* array);

// A string[] argument as the target would see it: each element quoted (null for a null BSTR), so
// an empty argument and blanks inside one show.
std::string DescribeStrings(SAFEARRAY* array)
{
    VARTYPE type = VT_EMPTY;
    if (array == nullptr || ::SafeArrayGetDim(array) != 1 || FAILED(::SafeArrayGetVartype(array, &type)) || type != VT_BSTR)
        return "malformed";
    LONG lower = 0;
    ::SafeArrayGetLBound(array, 1, &lower);
    std::string text = "lower=" + std::to_string(lower) + "[";
    for (LONG i = 0; i < ElementCount(array); ++i)
    {
        BSTR element = nullptr;
        LONG index = lower + i;
        if (FAILED(::SafeArrayGetElement(array, &index, &element)))
            return text + "unreadable]";
        text += (i > 0 ? "," : "") + QuotedBstr(element);
        ::SysFreeString(element);
    }
    return text + "]";
}

std::string DescribeVariant(const VARIANT& value)
{
    switch (value.vt)
    {
    case VT_EMPTY:
        return "EMPTY";
    case VT_I4:
        return "I4:" + std::to_string(value.lVal);
    case VT_UI4:
        return "UI4:" + Hex(value.ulVal);
    case VT_UI8:
        return "UI8:" + Hex(value.ullVal, 16);
    case VT_BSTR:
        return "BSTR:" + QuotedBstr(value.bstrVal);
    case VT_UNKNOWN:
        return "UNKNOWN";
    case VT_DISPATCH:
        return "DISPATCH";
    case VT_ARRAY | VT_BSTR:
        return "BSTR[]:" + DescribeStrings(value.parray);
    default:
        return "vt=" + std::to_string(value.vt);
    }
}

LONG ElementCount(SAFEARRAY* array)
{
    LONG lower = 0, upper = -1;
    if (array == nullptr || FAILED(::SafeArrayGetLBound(array, 1, &lower)) || FAILED(::SafeArrayGetUBound(array, 1, &upper)))
        return 0;
    return upper - lower + 1;
}

std::vector<VARIANT> Arguments(SAFEARRAY* array)
{
    std::vector<VARIANT> values;
    LONG lower = 0;
    LONG count = ElementCount(array);
    if (count > 0)
        ::SafeArrayGetLBound(array, 1, &lower);
    for (LONG i = 0; i < count; ++i)
    {
        VARIANT value;
        ::VariantInit(&value);
        LONG index = lower + i;
        ::SafeArrayGetElement(array, &index, &value);
        values.push_back(value);
    }
    return values;
}

const AssemblyEntry* FindAssemblyByName(const std::wstring& name)
{
    for (const AssemblyEntry& assembly : CurrentScenario().assemblies)
    {
        // The runtime unifies every mscorlib reference to its own.
        bool mscorlib = SameText(ShortName(name), L"mscorlib") && SameText(ShortName(assembly.fullName), L"mscorlib");
        if (mscorlib || SameText(assembly.fullName, name))
            return &assembly;
    }
    return nullptr;
}

const AssemblyEntry* FindAssemblyByFile(const std::wstring& file)
{
    for (const AssemblyEntry& assembly : CurrentScenario().assemblies)
    {
        if (assembly.file && SameText(*assembly.file, file))
            return &assembly;
    }
    return nullptr;
}

HRESULT FileNotFound(const std::wstring& what)
{
    SetThreadError(L"Could not load file or assembly '" + what +
                       L"' or one of its dependencies. The system cannot find the file specified.",
                   L"mscorlib");
    return COR_E_FILENOTFOUND;
}

// For the benchmark: how long after its start the process reached a target method.
void LogTargetTime()
{
    static const bool timing = !EnvironmentValue(L"QUOR_TESTCLR_TIMING").empty();
    FILETIME created, exited, kernel, user, now;
    if (!timing || !::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return;
    ::GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    Log("target reached after us: " + std::to_string((ticks(now) - ticks(created)) / 10));
}

// --- Reflection ---------------------------------------------------------------------------------

class CAssembly;
class CType;

class CDomain final : public CObject<CUnused__AppDomain, _AppDomain>
{
public:
    using CObject::CObject;

    HRESULT STDMETHODCALLTYPE get_Evidence(IUnknown** result) override;
    HRESULT STDMETHODCALLTYPE Load_2(BSTR name, _Assembly** result) override;
    HRESULT STDMETHODCALLTYPE Load_3(SAFEARRAY* bytes, _Assembly** result) override;
};

class CAssembly final : public CObject<CUnused__Assembly, _Assembly>
{
public:
    CAssembly(const AssemblyEntry& entry, std::wstring domain)
        : CObject(ShortName(entry.fullName)), m_entry(entry), m_domain(std::move(domain))
    {
    }

    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* result) override
    {
        Injected injected = Inject("_Assembly::get_FullName", m_name);
        HRESULT hr = injected.fired ? injected.hr : PutText(m_entry.fullName, result);
        LogCall("_Assembly::get_FullName", m_name, "", hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetType_3(BSTR name, VARIANT_BOOL throwOnError, _Type** result) override;
    // The scenario's assemblies are libraries: no entry point, as a runtime answers for a DLL.
    HRESULT STDMETHODCALLTYPE get_EntryPoint(_MethodInfo** result) override
    {
        if (result != nullptr)
            *result = nullptr;
        HRESULT hr = result != nullptr ? S_OK : E_POINTER;
        LogCall("_Assembly::get_EntryPoint", m_name, "none", hr);
        return hr;
    }

    const AssemblyEntry& m_entry;
    const std::wstring m_domain;
};

class CType final : public CObject<CUnused__Type, _Type>
{
public:
    CType(const TypeEntry& entry, const AssemblyEntry& assembly, std::wstring domain)
        : CObject(entry.fullName), m_entry(entry), m_assembly(assembly), m_domain(std::move(domain))
    {
    }

    HRESULT STDMETHODCALLTYPE get_name(BSTR* result) override
    {
        Injected injected = Inject("_Type::get_name", m_name);
        size_t dot = m_entry.fullName.find_last_of(L'.');
        HRESULT hr = injected.fired ? injected.hr : PutText(m_entry.fullName.substr(dot == std::wstring::npos ? 0 : dot + 1), result);
        LogCall("_Type::get_name", m_name, "", hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* result) override
    {
        HRESULT hr = PutText(m_entry.fullName, result);
        LogCall("_Type::get_FullName", m_name, "", hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_Assembly(_Assembly** result) override
    {
        Injected injected = Inject("_Type::get_Assembly", m_name);
        HRESULT hr = injected.fired ? injected.hr : GiveOut<_Assembly>(new CAssembly(m_assembly, m_domain), result);
        LogCall("_Type::get_Assembly", m_name, "", hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetMethod(BSTR name, BindingFlags flags, IUnknown* binder, SAFEARRAY* types,
                                        SAFEARRAY* modifiers, _MethodInfo** result) override;
    HRESULT STDMETHODCALLTYPE GetMethod_2(BSTR name, BindingFlags flags, _MethodInfo** result) override;

    HRESULT Find(const char* call, BSTR name, BindingFlags flags, const std::vector<std::wstring>* types, const std::string& details,
                 _MethodInfo** result);

    const TypeEntry& m_entry;
    const AssemblyEntry& m_assembly;
    const std::wstring m_domain;
};

class CMethod final : public CObject<CUnused__MethodInfo, _MethodInfo>
{
public:
    CMethod(const MethodEntry& entry, const TypeEntry& type, const AssemblyEntry& assembly, std::wstring domain)
        : CObject(entry.name), m_entry(entry), m_type(type), m_assembly(assembly), m_domain(std::move(domain))
    {
    }

    HRESULT STDMETHODCALLTYPE get_name(BSTR* result) override
    {
        Injected injected = Inject("_MethodInfo::get_name", m_name);
        HRESULT hr = injected.fired ? injected.hr : PutText(m_entry.name, result);
        LogCall("_MethodInfo::get_name", m_name, "", hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_ReflectedType(_Type** result) override
    {
        Injected injected = Inject("_MethodInfo::get_ReflectedType", m_name);
        HRESULT hr = injected.fired ? injected.hr : GiveOut<_Type>(new CType(m_type, m_assembly, m_domain), result);
        LogCall("_MethodInfo::get_ReflectedType", m_name, "", hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetParameters(SAFEARRAY** result) override
    {
        Injected injected = Inject("_MethodInfo::GetParameters", m_name);
        HRESULT hr = injected.fired ? injected.hr : S_OK;
        if (!injected.fired)
        {
            SAFEARRAY* parameters = ::SafeArrayCreateVector(VT_UNKNOWN, 0, m_entry.parameters);
            for (LONG i = 0; parameters != nullptr && i < m_entry.parameters; ++i)
            {
                ComPtr<IUnknown> parameter;
                parameter = Adopt<IUnknown>(new CPlain(L"parameter"));
                ::SafeArrayPutElement(parameters, &i, parameter.Get());
            }
            hr = parameters != nullptr ? S_OK : E_OUTOFMEMORY;
            if (result != nullptr)
                *result = parameters;
            else if (parameters != nullptr)
                ::SafeArrayDestroy(parameters);
        }
        LogCall("_MethodInfo::GetParameters", m_name, std::to_string(m_entry.parameters), hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke_3(VARIANT target, SAFEARRAY* parameters, VARIANT* result) override;

    HRESULT RunTransition(const std::vector<VARIANT>& arguments, VARIANT* result);

    const MethodEntry& m_entry;
    const TypeEntry& m_type;
    const AssemblyEntry& m_assembly;
    const std::wstring m_domain;
};

HRESULT STDMETHODCALLTYPE CDomain::get_Evidence(IUnknown** result)
{
    Injected injected = Inject("_AppDomain::get_Evidence", m_name);
    HRESULT hr = injected.fired ? injected.hr : GiveOut<IUnknown>(new CPlain(L"evidence of " + m_name), result);
    LogCall("_AppDomain::get_Evidence", m_name, "", hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE CDomain::Load_2(BSTR name, _Assembly** result)
{
    if (result != nullptr)
        *result = nullptr;
    Injected injected = Inject("_AppDomain::Load_2", m_name, Text(name));
    HRESULT hr = injected.hr;
    if (!injected.fired)
    {
        const AssemblyEntry* entry = FindAssemblyByName(Text(name));
        hr = entry != nullptr ? GiveOut<_Assembly>(new CAssembly(*entry, m_name), result) : FileNotFound(Text(name));
    }
    LogCall("_AppDomain::Load_2", m_name, QuotedBstr(name), hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE CDomain::Load_3(SAFEARRAY* bytes, _Assembly** result)
{
    if (result != nullptr)
        *result = nullptr;
    VARTYPE type = VT_EMPTY;
    LONG size = ElementCount(bytes);
    uint64_t hash = 0;
    if (bytes != nullptr && SUCCEEDED(::SafeArrayGetVartype(bytes, &type)) && type == VT_UI1)
    {
        void* data = nullptr;
        if (SUCCEEDED(::SafeArrayAccessData(bytes, &data)))
        {
            hash = Fnv1a64(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
            ::SafeArrayUnaccessData(bytes);
        }
    }
    Injected injected = Inject("_AppDomain::Load_3", m_name);
    HRESULT hr = injected.hr;
    if (!injected.fired)
    {
        const AssemblyEntry* entry = nullptr;
        for (const AssemblyEntry& assembly : CurrentScenario().assemblies)
            entry = entry != nullptr ? entry : (assembly.fromBytes ? &assembly : nullptr);
        if (entry != nullptr && type == VT_UI1 && size > 0)
            hr = GiveOut<_Assembly>(new CAssembly(*entry, m_name), result);
        else
        {
            SetThreadError(L"Could not load file or assembly from the given bytes. An attempt was made to load a program with an incorrect format.",
                           L"mscorlib");
            hr = COR_E_BADIMAGEFORMAT;
        }
    }
    LogCall("_AppDomain::Load_3", m_name, "vt=" + std::to_string(type) + " size=" + std::to_string(size) + " fnv=" + Hex(hash, 16), hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE CAssembly::GetType_3(BSTR name, VARIANT_BOOL throwOnError, _Type** result)
{
    if (result != nullptr)
        *result = nullptr;
    Injected injected = Inject("_Assembly::GetType_3", m_name, Text(name));
    HRESULT hr = injected.hr;
    if (!injected.fired)
    {
        const TypeEntry* found = nullptr;
        for (const TypeEntry& type : m_entry.types)
            found = found != nullptr ? found : (type.fullName == Text(name) ? &type : nullptr);
        if (found != nullptr)
            hr = GiveOut<_Type>(new CType(*found, m_entry, m_domain), result);
        else if (throwOnError)
        {
            SetThreadError(L"Could not load type '" + Text(name) + L"' from assembly '" + m_entry.fullName + L"'.", L"mscorlib");
            hr = COR_E_TYPELOAD;
        }
    }
    LogCall("_Assembly::GetType_3", m_name, QuotedBstr(name) + " throwOnError=" + std::to_string(throwOnError), hr);
    return hr;
}

HRESULT CType::Find(const char* call, BSTR name, BindingFlags flags, const std::vector<std::wstring>* types, const std::string& details,
                    _MethodInfo** result)
{
    if (result != nullptr)
        *result = nullptr;
    Injected injected = Inject(call, m_name, Text(name));
    HRESULT hr = injected.hr;
    if (!injected.fired)
    {
        for (const MethodEntry& method : m_entry.methods)
        {
            bool kind = method.isStatic ? (flags & 8) != 0 : (flags & 4) != 0;
            bool access = method.isPublic ? (flags & 16) != 0 : (flags & 32) != 0;
            // With parameter types, only the overload of exactly those types, as the runtime's exact binding finds it.
            bool signature = types == nullptr || *types == method.parameterTypes;
            if (method.name == Text(name) && kind && access && signature)
            {
                hr = GiveOut<_MethodInfo>(new CMethod(method, m_entry, m_assembly, m_domain), result);
                break;
            }
        }
    }
    bool found = result != nullptr && *result != nullptr;
    LogCall(call, m_name, QuotedBstr(name) + " flags=" + std::to_string(flags) + details + (found ? " found" : " none"), hr);
    return hr;
}

HRESULT STDMETHODCALLTYPE CType::GetMethod(BSTR name, BindingFlags flags, IUnknown* binder, SAFEARRAY* types,
                                           SAFEARRAY* modifiers, _MethodInfo** result)
{
    std::string details = " types=[";
    std::vector<std::wstring> typeNames;
    LONG count = ElementCount(types);
    LONG lower = 0;
    if (count > 0)
        ::SafeArrayGetLBound(types, 1, &lower);
    for (LONG i = 0; i < count; ++i)
    {
        IUnknown* element = nullptr;
        LONG index = lower + i;
        if (SUCCEEDED(::SafeArrayGetElement(types, &index, &element)) && element != nullptr)
        {
            CType* type = Implementation<CType>(element);
            typeNames.push_back(type != nullptr ? type->Name() : L"?");
            details += (i > 0 ? "," : "") + (type != nullptr ? Utf8(type->Name()) : std::string("?"));
            element->Release();
        }
    }
    details += "]";
    details += binder != nullptr ? " binder" : "";
    details += modifiers != nullptr ? " modifiers" : "";
    return Find("_Type::GetMethod", name, flags, &typeNames, details, result);
}

HRESULT STDMETHODCALLTYPE CType::GetMethod_2(BSTR name, BindingFlags flags, _MethodInfo** result)
{
    return Find("_Type::GetMethod_2", name, flags, nullptr, "", result);
}

HRESULT STDMETHODCALLTYPE CMethod::Invoke_3(VARIANT target, SAFEARRAY* parameters, VARIANT* result)
{
    if (result != nullptr)
        ::VariantInit(result);
    std::vector<VARIANT> arguments = Arguments(parameters);
    std::string details = "target=" + DescribeVariant(target) + " args=[";
    for (size_t i = 0; i < arguments.size(); ++i)
        details += (i > 0 ? "," : "") + DescribeVariant(arguments[i]);
    details += "] in " + Utf8(m_domain);
    if (!arguments.empty() && arguments[0].vt == VT_UI8 && arguments[0].ullVal != 0)
        details += ::IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(arguments[0].ullVal))) ? " window" : " not-a-window";

    if (m_entry.result.kind == MethodResult::Kind::Value || m_entry.result.kind == MethodResult::Kind::Throw)
        LogTargetTime();
    Injected injected = Inject("_MethodInfo::Invoke_3", m_name);
    HRESULT hr = injected.hr;
    VARIANT value;
    ::VariantInit(&value);
    if (!injected.fired)
    {
        const MethodResult& r = m_entry.result;
        if (static_cast<int>(arguments.size()) != m_entry.parameters)
        {
            SetThreadError(L"Parameter count mismatch.", L"mscorlib");
            hr = TARGET_PARAMETER_COUNT;
        }
        else if (r.kind == MethodResult::Kind::Throw)
        {
            SetThreadError(r.description, r.source);
            hr = r.hr;
        }
        else if (r.kind == MethodResult::Kind::Transition)
        {
            hr = RunTransition(arguments, &value);
        }
        else if (r.kind == MethodResult::Kind::LoadFrom || r.kind == MethodResult::Kind::ReflectionOnlyLoad)
        {
            std::wstring text = arguments[0].vt == VT_BSTR ? Text(arguments[0].bstrVal) : std::wstring();
            bool byFile = r.kind == MethodResult::Kind::LoadFrom;
            const AssemblyEntry* entry = byFile ? FindAssemblyByFile(text) : FindAssemblyByName(text);
            if (entry == nullptr)
                hr = FileNotFound(text);
            else
            {
                // Assembly objects come back as dispatch interfaces: _Assembly starts with IDispatch's table.
                const std::wstring& form = CurrentScenario().loadFromResult;
                if (!byFile || form == L"DISPATCH")
                {
                    value.vt = VT_DISPATCH;
                    value.pdispVal = reinterpret_cast<IDispatch*>(static_cast<_Assembly*>(new CAssembly(*entry, m_domain)));
                }
                else if (form == L"UNKNOWN")
                {
                    value.vt = VT_UNKNOWN;
                    value.punkVal = static_cast<_Assembly*>(new CAssembly(*entry, m_domain));
                }
                else
                {
                    value.vt = VT_I4;
                    value.lVal = 0;
                }
            }
        }
        else
        {
            value.vt = r.vt;
            if (r.vt == VT_I4 || r.vt == VT_UI4)
                value.ulVal = static_cast<ULONG>(r.value);
            else if (r.vt == VT_UI8)
                value.ullVal = r.value;
            else if (r.vt == VT_BSTR)
                value.bstrVal = ::SysAllocString(r.text.c_str());
        }
    }
    for (VARIANT& argument : arguments)
        ::VariantClear(&argument);
    LogCall("_MethodInfo::Invoke_3", m_name, details + " result=" + DescribeVariant(value), hr);
    if (result != nullptr && SUCCEEDED(hr))
        *result = value;
    else
        ::VariantClear(&value);
    return hr;
}

// What the managed core's NativeToManagedTransition does to the native side.
HRESULT CMethod::RunTransition(const std::vector<VARIANT>& arguments, VARIANT* result)
{
    const MethodResult& r = m_entry.result;
    uint64_t helper = arguments.size() > 1 && arguments[1].vt == VT_UI8 ? arguments[1].ullVal : 0;
    uint64_t splash = !arguments.empty() && arguments[0].vt == VT_UI8 ? arguments[0].ullVal : 0;
    // Content expansion: reports go to the handle the core was given, as the real core posts them.
    for (const ProgressPost& post : r.progress)
    {
        ::Sleep(post.afterMs);
        if (splash == 0)
        {
            Log("core: progress " + std::to_string(post.position) + " not posted: no splash handle");
            continue;
        }
        BOOL posted = ::PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(splash)), WM_USER + 2,
                                     static_cast<WPARAM>(post.position), 0);
        Log("core: progress " + std::to_string(post.position) + (posted ? " posted" : " not posted: " + Hex(::GetLastError())));
    }
    ComPtr<IUnknown> entryway;
    entryway = Adopt<IUnknown>(static_cast<_AppDomain*>(new CDomain(L"Entryway")));
    Log("core: domain Entryway made");
    Log("core: a cdecl callee would leave " + std::to_string(StackLeftByCdeclCallee()) + " bytes");
    uint32_t mapped = 0;
    for (const HelperCall& call : r.calls)
    {
        ComPtr<IUnknown> domain = entryway;
        if (call.domain == L"default")
            domain = Adopt<IUnknown>(static_cast<_AppDomain*>(new CDomain(L"DefaultDomain")));
        else if (call.domain == L"none")
            domain = Adopt<IUnknown>(new CPlain(L"not a domain"));
        auto text = [](const std::optional<std::wstring>& value) { return value ? value->c_str() : nullptr; };
        long stackDelta = 0;
        Log("core: helper call in " + Utf8(call.domain) + " " + Quoted(text(call.assemblyName)) + " " +
            Quoted(text(call.assemblyFile)) + " " + Quoted(text(call.className)) + " " + Quoted(text(call.methodName)));
        uint64_t raw = helper != 0 ? CallHelper(reinterpret_cast<void*>(static_cast<uintptr_t>(helper)), domain.Get(),
                                                text(call.assemblyName), text(call.assemblyFile), text(call.className),
                                                text(call.methodName), stackDelta)
                                   : 0;
        uint32_t hr = static_cast<uint32_t>(raw);
        int32_t isEndUser = static_cast<int32_t>(raw >> 32);
        Log("core: helper returned hr=" + Hex(hr) + " isEndUser=" + std::to_string(isEndUser) + " stack " +
            (stackDelta == 0 ? std::string("balanced") : "moved by " + std::to_string(-stackDelta)));
        if (isEndUser == 0)
        {
            ComPtr<IErrorInfo> info;
            BSTR description = nullptr;
            if (::GetErrorInfo(0, &info) == S_OK && info && SUCCEEDED(info->GetDescription(&description)))
            {
                BSTR source = nullptr;
                info->GetSource(&source);
                Log("core: helper error " + QuotedBstr(description) + " source " + QuotedBstr(source));
                ::SysFreeString(source);
                ::SysFreeString(description);
            }
            else
                Log("core: helper error none");
        }
        mapped = isEndUser != 0 ? hr : (static_cast<int32_t>(hr) < 0 ? hr : static_cast<uint32_t>(E_FAIL));
    }
    result->vt = r.resultFromHelper ? static_cast<VARTYPE>(VT_UI4) : r.vt;
    if (result->vt == VT_UI8)
        result->ullVal = r.value;
    else
        result->ulVal = r.resultFromHelper ? mapped : static_cast<ULONG>(r.value);
    return S_OK;
}

// --- Hosting ------------------------------------------------------------------------------------

class CSetup final : public CObject<CUnused_IAppDomainSetup, IAppDomainSetup>
{
public:
    CSetup() : CObject(L"setup") {}

    HRESULT STDMETHODCALLTYPE put_ApplicationBase(BSTR value) override { return Put("IAppDomainSetup::put_ApplicationBase", value, m_base); }
    HRESULT STDMETHODCALLTYPE put_ApplicationName(BSTR value) override { return Put("IAppDomainSetup::put_ApplicationName", value, m_application); }
    HRESULT STDMETHODCALLTYPE get_ApplicationBase(BSTR* value) override { return PutText(m_base, value); }
    HRESULT STDMETHODCALLTYPE get_ApplicationName(BSTR* value) override { return PutText(m_application, value); }
    HRESULT STDMETHODCALLTYPE put_ConfigurationFile(BSTR value) override
    {
        return Put("IAppDomainSetup::put_ConfigurationFile", value, m_configuration);
    }
    HRESULT STDMETHODCALLTYPE get_ConfigurationFile(BSTR* value) override { return PutText(m_configuration, value); }

    HRESULT Put(const char* call, BSTR value, std::wstring& field)
    {
        Injected injected = Inject(call, m_name, Text(value));
        if (!injected.fired)
            field = Text(value);
        LogCall(call, L"", QuotedBstr(value), injected.hr);
        return injected.hr;
    }

    std::wstring m_base, m_application, m_configuration;
};

class CRuntimeHost final : public CObject<CUnused_ICorRuntimeHost, ICorRuntimeHost>
{
public:
    using CObject::CObject;

    // The caller's query for the host interface can be failed on purpose; the runtime's own
    // hand-out (NewRuntimeHost) goes around this.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_ICorRuntimeHost)
        {
            Injected injected = Inject("ICorRuntimeHost::QueryInterface", m_name);
            if (injected.fired)
            {
                if (out != nullptr)
                    *out = nullptr;
                LogCall("ICorRuntimeHost::QueryInterface", m_name, "IID_ICorRuntimeHost", injected.hr);
                return injected.hr;
            }
        }
        return CObject::QueryInterface(iid, out);
    }

    HRESULT STDMETHODCALLTYPE Start() override
    {
        if (CurrentScenario().startDelayMs > 0)
            ::Sleep(static_cast<DWORD>(CurrentScenario().startDelayMs));
        return Simple("ICorRuntimeHost::Start");
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return Simple("ICorRuntimeHost::Stop"); }

    HRESULT STDMETHODCALLTYPE GetDefaultDomain(IUnknown** result) override
    {
        if (result != nullptr)
            *result = nullptr;
        Injected injected = Inject("ICorRuntimeHost::GetDefaultDomain", m_name);
        HRESULT hr = injected.hr;
        if (!injected.fired)
        {
            if (!m_default)
                m_default = Adopt<IUnknown>(static_cast<_AppDomain*>(new CDomain(L"DefaultDomain")));
            if (result != nullptr)
                m_default.CopyTo(result);
            else
                hr = E_POINTER;
        }
        LogCall("ICorRuntimeHost::GetDefaultDomain", m_name, "", hr);
        return hr;
    }

    HRESULT STDMETHODCALLTYPE CreateDomainSetup(IUnknown** result) override
    {
        if (result != nullptr)
            *result = nullptr;
        Injected injected = Inject("ICorRuntimeHost::CreateDomainSetup", m_name);
        HRESULT hr = injected.hr;
        if (!injected.fired)
            hr = GiveOut<IUnknown>(static_cast<IAppDomainSetup*>(new CSetup()), result);
        LogCall("ICorRuntimeHost::CreateDomainSetup", m_name, "", hr);
        return hr;
    }

    HRESULT STDMETHODCALLTYPE CreateDomainEx(LPCWSTR name, IUnknown* setup, IUnknown* evidence, IUnknown** result) override
    {
        if (result != nullptr)
            *result = nullptr;
        CSetup* domainSetup = Implementation<CSetup>(setup);
        CObjectBase* evidenceObject = Implementation<CObjectBase>(evidence);
        std::string details = Quoted(name) + " base=" + (domainSetup ? Quoted(domainSetup->m_base) : "none") + " name=" +
                              (domainSetup ? Quoted(domainSetup->m_application) : "none") +
                              " evidence=" + (evidenceObject ? Quoted(evidenceObject->Name()) : "none");
        Injected injected = Inject("ICorRuntimeHost::CreateDomainEx", m_name, name != nullptr ? name : L"");
        HRESULT hr = injected.hr;
        if (!injected.fired)
            hr = GiveOut<IUnknown>(static_cast<_AppDomain*>(new CDomain(name != nullptr ? name : L"")), result);
        LogCall("ICorRuntimeHost::CreateDomainEx", m_name, details, hr);
        return hr;
    }

private:
    HRESULT Simple(const char* call)
    {
        Injected injected = Inject(call, m_name);
        LogCall(call, m_name, "", injected.hr);
        return injected.hr;
    }

    ComPtr<IUnknown> m_default;
};

class CRuntimeInfo final : public CObject<CUnused_ICLRRuntimeInfo, ICLRRuntimeInfo>
{
public:
    explicit CRuntimeInfo(const RuntimeEntry& entry) : CObject(entry.version), m_entry(entry) {}

    HRESULT STDMETHODCALLTYPE GetVersionString(LPWSTR buffer, DWORD* size) override
    {
        Injected injected = Inject("ICLRRuntimeInfo::GetVersionString", m_name);
        HRESULT hr = injected.hr;
        std::string given = size != nullptr ? std::to_string(*size) : "null";
        if (!injected.fired)
        {
            DWORD needed = static_cast<DWORD>(m_name.size() + 1);
            if (size == nullptr)
                hr = E_POINTER;
            else if (buffer == nullptr || *size < needed)
                hr = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), *size = needed;
            else
                std::memcpy(buffer, m_name.c_str(), needed * sizeof(wchar_t)), *size = needed;
        }
        LogCall("ICLRRuntimeInfo::GetVersionString", m_name, "size=" + given, hr);
        return hr;
    }

    HRESULT STDMETHODCALLTYPE IsLoadable(BOOL* loadable) override
    {
        Injected injected = Inject("ICLRRuntimeInfo::IsLoadable", m_name);
        HRESULT hr = injected.fired ? injected.hr : m_entry.loadable == Loadable::NotImplemented ? E_NOTIMPL : S_OK;
        if (loadable != nullptr)
            *loadable = !injected.fired && m_entry.loadable == Loadable::Yes;
        LogCall("ICLRRuntimeInfo::IsLoadable", m_name, loadable != nullptr && *loadable ? "true" : "false", hr);
        return hr;
    }

    HRESULT STDMETHODCALLTYPE GetInterface(REFCLSID clsid, REFIID iid, LPVOID* result) override
    {
        if (result != nullptr)
            *result = nullptr;
        Injected injected = Inject("ICLRRuntimeInfo::GetInterface", m_name);
        HRESULT hr = injected.hr;
        if (!injected.fired)
        {
            if (clsid != CLSID_CorRuntimeHost)
                hr = CLASS_E_CLASSNOTAVAILABLE;
            else if (m_entry.loadable == Loadable::No)
                hr = CLR_E_SHIM_RUNTIMELOAD;
            else
                hr = NewRuntimeHost(m_name, iid, result);
        }
        LogCall("ICLRRuntimeInfo::GetInterface", m_name, clsid == CLSID_CorRuntimeHost ? "CLSID_CorRuntimeHost" : "other CLSID", hr);
        return hr;
    }

private:
    const RuntimeEntry& m_entry;
};

class CRuntimeEnumerator final : public CObject<IEnumUnknown, IEnumUnknown>
{
public:
    CRuntimeEnumerator() : CObject(L"") {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IUnknown** elements, ULONG* fetched) override
    {
        if (fetched != nullptr)
            *fetched = 0;
        Injected injected = Inject("IEnumUnknown::Next", m_name);
        HRESULT hr = injected.hr;
        ULONG given = 0;
        const std::vector<RuntimeEntry>& runtimes = CurrentScenario().runtimes;
        if (!injected.fired)
        {
            while (given < count && m_next < runtimes.size())
                elements[given++] = static_cast<ICLRRuntimeInfo*>(new CRuntimeInfo(runtimes[m_next++]));
            hr = given == count ? S_OK : S_FALSE;
            if (fetched != nullptr)
                *fetched = given;
        }
        LogCall("IEnumUnknown::Next", L"", std::to_string(count) + " fetched=" + std::to_string(given), hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return UnusedSlot("IEnumUnknown::Skip"); }
    HRESULT STDMETHODCALLTYPE Reset() override { return UnusedSlot("IEnumUnknown::Reset"); }
    HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown**) override { return UnusedSlot("IEnumUnknown::Clone"); }

private:
    size_t m_next = 0;
};

class CMetaHost final : public CObject<CUnused_ICLRMetaHost, ICLRMetaHost>
{
public:
    CMetaHost() : CObject(L"") {}

    HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(IEnumUnknown** result) override
    {
        if (result != nullptr)
            *result = nullptr;
        Injected injected = Inject("ICLRMetaHost::EnumerateInstalledRuntimes", m_name);
        HRESULT hr = injected.hr;
        if (!injected.fired)
            hr = GiveOut<IEnumUnknown>(new CRuntimeEnumerator(), result);
        LogCall("ICLRMetaHost::EnumerateInstalledRuntimes", L"", "", hr);
        return hr;
    }
};

} // namespace

HRESULT UnusedSlot(const char* member)
{
    Log(std::string("unexpected call ") + member);
    return E_NOTIMPL;
}

long LiveObjects()
{
    return g_live.load();
}

std::string DescribeLiveObjects()
{
    std::lock_guard<std::mutex> guard(g_liveLock);
    std::string text;
    for (const auto& [name, count] : LiveByName())
        text += " [" + (name.empty() ? std::string("unnamed") : name) + "] x" + std::to_string(count);
    return text;
}

ICLRMetaHost* NewMetaHost()
{
    return new CMetaHost();
}

HRESULT NewRuntimeHost(const std::wstring& version, REFIID iid, void** result)
{
    CRuntimeHost* host = new CRuntimeHost(version);
    HRESULT hr = host->CObject<CUnused_ICorRuntimeHost, ICorRuntimeHost>::QueryInterface(iid, result);
    host->Release();
    return hr;
}

} // namespace testclr
