#pragma once
// A domain with one assembly, one type and one method, each an in-process test double whose
// answers a test sets and whose calls it records. Enough to drive the reflection layer and the
// cross-domain helper without a runtime; launches through a runtime are the scenario suites'.

#include "tests/unit/clrhost/FakeInterfaces.h"

#include <gtest/gtest.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <string>
#include <vector>

// Makes `description` the thread's error information and returns hr, as a failing runtime call does.
inline HRESULT FailWith(HRESULT hr, const wchar_t* description)
{
    Microsoft::WRL::ComPtr<ICreateErrorInfo> created;
    if (SUCCEEDED(::CreateErrorInfo(&created)))
    {
        created->SetDescription(const_cast<LPOLESTR>(description));
        Microsoft::WRL::ComPtr<IErrorInfo> errorInfo;
        if (SUCCEEDED(created.As(&errorInfo)))
            ::SetErrorInfo(0, errorInfo.Get());
    }
    return hr;
}

inline std::wstring ThreadErrorDescription()
{
    Microsoft::WRL::ComPtr<IErrorInfo> errorInfo;
    if (::GetErrorInfo(0, &errorInfo) != S_OK || !errorInfo)
        return L"<no error information>";
    BSTR description = nullptr;
    errorInfo->GetDescription(&description);
    std::wstring text = description != nullptr ? description : L"";
    ::SysFreeString(description);
    return text;
}

// A name getter's answer: the name, or a failure.
struct FakeName
{
    std::wstring text;
    HRESULT failure = S_OK;

    HRESULT Answer(BSTR* result) const
    {
        if (FAILED(failure))
            return FailWith(failure, L"name unreadable");
        // A call that succeeds leaves no error information behind, as the runtime's own objects do.
        ::SetErrorInfo(0, nullptr);
        *result = ::SysAllocString(text.c_str());
        return S_OK;
    }
};

class CFakeWorldType;

class CFakeWorldAssembly : public CFake_Assembly
{
public:
    FakeName FullName{L"Tool, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"};
    Microsoft::WRL::ComPtr<_Type> Type;
    HRESULT TypeFailure = S_OK;
    std::vector<std::wstring> TypeNames;
    std::vector<VARIANT_BOOL> ThrowOnError;

    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* result) override { return FullName.Answer(result); }
    HRESULT STDMETHODCALLTYPE GetType_3(BSTR name, VARIANT_BOOL throwOnError, _Type** result) override
    {
        TypeNames.emplace_back(name != nullptr ? name : L"");
        ThrowOnError.push_back(throwOnError);
        if (FAILED(TypeFailure))
            return FailWith(TypeFailure, L"Type missing.");
        return Type.CopyTo(result);
    }
};

class CFakeWorldType : public CFake_Type
{
public:
    FakeName Name{L"Program"};
    Microsoft::WRL::ComPtr<_Assembly> Assembly;
    HRESULT AssemblyFailure = S_OK;
    Microsoft::WRL::ComPtr<_MethodInfo> Method; // null: the lookup finds nothing
    HRESULT MethodFailure = S_OK;
    std::vector<std::wstring> MethodNames;
    std::vector<BindingFlags> Flags;
    std::vector<LONG> ParameterTypeCounts; // -1 for a lookup without parameter types
    // Whether a lookup with exact binding (an entry Main(string[])) finds `Method` too.
    bool HasStringArrayEntry = false;

    HRESULT STDMETHODCALLTYPE get_name(BSTR* result) override { return Name.Answer(result); }
    HRESULT STDMETHODCALLTYPE get_Assembly(_Assembly** result) override
    {
        if (FAILED(AssemblyFailure))
            return FailWith(AssemblyFailure, L"assembly unreadable");
        return Assembly.CopyTo(result);
    }
    HRESULT STDMETHODCALLTYPE GetMethod(BSTR name, BindingFlags flags, IUnknown* binder, SAFEARRAY* types, SAFEARRAY* modifiers,
                                        _MethodInfo** result) override
    {
        LONG lower = 0, upper = -1;
        if (types != nullptr)
        {
            ::SafeArrayGetLBound(types, 1, &lower);
            ::SafeArrayGetUBound(types, 1, &upper);
        }
        return Lookup(name, flags, types != nullptr ? upper - lower + 1 : -2, result);
    }
    HRESULT STDMETHODCALLTYPE GetMethod_2(BSTR name, BindingFlags flags, _MethodInfo** result) override
    {
        return Lookup(name, flags, -1, result);
    }

private:
    HRESULT Lookup(BSTR name, BindingFlags flags, LONG typeCount, _MethodInfo** result)
    {
        MethodNames.emplace_back(name != nullptr ? name : L"");
        Flags.push_back(flags);
        ParameterTypeCounts.push_back(typeCount);
        if (FAILED(MethodFailure))
            return FailWith(MethodFailure, L"Lookup broke.");
        *result = nullptr;
        if ((flags & 0x10000) != 0 && !HasStringArrayEntry)
            return S_OK;
        return Method ? Method.CopyTo(result) : S_OK;
    }
};

class CFakeWorldMethod : public CFake_MethodInfo
{
public:
    FakeName Name{L"Run"};
    Microsoft::WRL::ComPtr<_Type> ReflectedType;
    HRESULT ReflectedTypeFailure = S_OK;
    LONG FormalCount = 0;
    HRESULT ParametersFailure = S_OK;
    VARIANT Result{};            // what Invoke_3 gives back (copied)
    HRESULT InvokeFailure = S_OK;
    // What the last Invoke_3 received.
    VARTYPE TargetType = VT_ILLEGAL;
    LONG ArgumentCount = -1;
    std::vector<VARIANT> Arguments;
    int Invocations = 0;

    ~CFakeWorldMethod() override
    {
        for (VARIANT& v : Arguments)
            ::VariantClear(&v);
        ::VariantClear(&Result);
    }

    HRESULT STDMETHODCALLTYPE get_name(BSTR* result) override { return Name.Answer(result); }
    HRESULT STDMETHODCALLTYPE get_ReflectedType(_Type** result) override
    {
        if (FAILED(ReflectedTypeFailure))
            return FailWith(ReflectedTypeFailure, L"type unreadable");
        return ReflectedType.CopyTo(result);
    }
    HRESULT STDMETHODCALLTYPE GetParameters(SAFEARRAY** result) override
    {
        if (FAILED(ParametersFailure))
            return FailWith(ParametersFailure, L"Parameters unreadable.");
        *result = ::SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(FormalCount));
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE Invoke_3(VARIANT target, SAFEARRAY* parameters, VARIANT* result) override
    {
        ++Invocations;
        TargetType = target.vt;
        LONG lower = 0, upper = -1;
        ::SafeArrayGetLBound(parameters, 1, &lower);
        ::SafeArrayGetUBound(parameters, 1, &upper);
        ArgumentCount = upper - lower + 1;
        for (VARIANT& v : Arguments)
            ::VariantClear(&v);
        Arguments.clear();
        for (LONG i = lower; i <= upper; ++i)
        {
            VARIANT v;
            ::VariantInit(&v);
            ::SafeArrayGetElement(parameters, &i, &v);
            Arguments.push_back(v);
        }
        if (FAILED(InvokeFailure))
            return FailWith(InvokeFailure, L"The target threw.");
        return ::VariantCopy(result, &Result);
    }
};

class CFakeWorldDomain : public CFake_AppDomain
{
public:
    Microsoft::WRL::ComPtr<_Assembly> Assembly;
    HRESULT LoadFailure = S_OK;
    std::vector<std::wstring> LoadedNames;

    HRESULT STDMETHODCALLTYPE Load_2(BSTR name, _Assembly** result) override
    {
        LoadedNames.emplace_back(name != nullptr ? name : L"");
        if (FAILED(LoadFailure))
            return FailWith(LoadFailure, L"No such assembly.");
        return Assembly.CopyTo(result);
    }
};

// Every test double a test made is gone when it ends: a reference the code under test kept shows.
class FakesReleased : public testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(g_liveFakes.load(), 0) << "test doubles still alive after the test"; }
};

// The four objects wired together: the domain loads the assembly, which holds the type, which
// holds the method, whose reflected type is the type again.
struct FakeWorld
{
    Microsoft::WRL::ComPtr<CFakeWorldDomain> Domain;
    Microsoft::WRL::ComPtr<CFakeWorldAssembly> Assembly;
    Microsoft::WRL::ComPtr<CFakeWorldType> Type;
    Microsoft::WRL::ComPtr<CFakeWorldMethod> Method;

    FakeWorld()
    {
        Domain = Adopt(new CFakeWorldDomain);
        Assembly = Adopt(new CFakeWorldAssembly);
        Type = Adopt(new CFakeWorldType);
        Method = Adopt(new CFakeWorldMethod);
        Domain->Assembly = Assembly;
        Assembly->Type = Type;
        Type->Assembly = Assembly;
        Type->Method = Method;
        Method->ReflectedType = Type;
    }
    // The references among the four form cycles: break them so every object is freed.
    ~FakeWorld()
    {
        ::VariantClear(&Method->Result);
        Domain->Assembly.Reset();
        Assembly->Type.Reset();
        Type->Assembly.Reset();
        Type->Method.Reset();
        Method->ReflectedType.Reset();
    }

    Microsoft::WRL::ComPtr<_AppDomain> DomainInterface() const { return Microsoft::WRL::ComPtr<_AppDomain>(Domain.Get()); }
    Microsoft::WRL::ComPtr<_Assembly> AssemblyInterface() const { return Microsoft::WRL::ComPtr<_Assembly>(Assembly.Get()); }
    Microsoft::WRL::ComPtr<_Type> TypeInterface() const { return Microsoft::WRL::ComPtr<_Type>(Type.Get()); }
    Microsoft::WRL::ComPtr<_MethodInfo> MethodInterface() const { return Microsoft::WRL::ComPtr<_MethodInfo>(Method.Get()); }
};
