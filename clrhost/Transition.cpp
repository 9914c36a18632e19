#include "clrhost/Transition.h"

#include "base/Messages.h"
#include "clrhost/AutomationOwners.h"
#include "clrhost/Reflection.h"
#include "splash/Splash.h"

#include <cstdint>

using Microsoft::WRL::ComPtr;

namespace
{

CSafeArray OneUInt64Argument(ULONGLONG value)
{
    CSafeArray arguments = CSafeArray::CreateEmpty(VT_VARIANT);
    CVariant argument = CVariant::FromUInt64(value);
    arguments.AppendVariant(argument.Get());
    return arguments;
}

INVOKERESULT InvokeMethodInAppDomain_Steps(IUnknown* appDomain, const wchar_t* assemblyName, const wchar_t* assemblyFile,
                                           const wchar_t* className, const wchar_t* methodName)
{
    // The caller's reference is borrowed; this one is the helper's own.
    ComPtr<_AppDomain> domain;
    if (appDomain != nullptr)
    {
        HRESULT hr = appDomain->QueryInterface(IID__AppDomain, reinterpret_cast<void**>(domain.GetAddressOf()));
        if (FAILED(hr) && hr != E_NOINTERFACE)
            throw CComFailure(hr);
    }

    ComPtr<_Assembly> assembly;
    if (assemblyName != nullptr)
        assembly = LoadAssembly(domain, assemblyName);
    else if (assemblyFile != nullptr)
        assembly = LoadAssemblyFromFile(domain, assemblyFile);
    else
        throw CComFailure(E_INVALIDARG);

    ComPtr<_Type> type = GetType(assembly, className != nullptr ? className : L"");
    ComPtr<_MethodInfo> method = GetStaticMethod(type, methodName != nullptr ? methodName : L"");
    CVariant result = InvokeStaticMethod(method, OneUInt64Argument(WidenToUInt64(GetCurrentSplashWindow())));
    return INVOKERESULT{static_cast<uint32_t>(ResultCode(result.Get())), 1};
}

} // namespace

ULONGLONG WidenToUInt64(const void* value)
{
    return static_cast<ULONGLONG>(static_cast<LONGLONG>(reinterpret_cast<intptr_t>(value)));
}

HRESULT CallNativeToManagedTransition(const ComPtr<_AppDomain>& defaultDomain)
{
    try
    {
        ComPtr<_Assembly> managedCore = LoadAssemblyFromResource(defaultDomain);
        ComPtr<_Type> entryClass = GetType(managedCore, MANAGED_CORE_ENTRY_CLASS);
        ComPtr<_MethodInfo> entry = GetStaticMethod(entryClass, MANAGED_CORE_ENTRY_METHOD);

        CSafeArray arguments = CSafeArray::CreateEmpty(VT_VARIANT);
        CVariant splashWindow = CVariant::FromUInt64(WidenToUInt64(GetCurrentSplashWindow()));
        arguments.AppendVariant(splashWindow.Get());
        CVariant helper = CVariant::FromUInt64(WidenToUInt64(reinterpret_cast<const void*>(&InvokeMethodInAppDomain)));
        arguments.AppendVariant(helper.Get());

        CVariant result = InvokeStaticMethod(entry, arguments);
        return ResultCode(result.Get());
    }
    catch (const CComFailure& failure)
    {
        return CannotRunTheProduct(failure);
    }
}

extern "C" INVOKERESULT __stdcall InvokeMethodInAppDomain(IUnknown* appDomain, const wchar_t* assemblyName, const wchar_t* assemblyFile,
                                                         const wchar_t* className, const wchar_t* methodName)
{
    // Nothing may leave towards the managed caller: every failure becomes the result.
    try
    {
        return InvokeMethodInAppDomain_Steps(appDomain, assemblyName, assemblyFile, className, methodName);
    }
    catch (const CComFailure& failure)
    {
        if (failure.ErrorInfo() != nullptr)
            ::SetErrorInfo(0, failure.ErrorInfo());
        return INVOKERESULT{static_cast<uint32_t>(failure.Hr()), 0};
    }
    catch (const CArrayFailure& failure)
    {
        return INVOKERESULT{static_cast<uint32_t>(failure.Hr()), 0};
    }
    catch (...)
    {
        return INVOKERESULT{static_cast<uint32_t>(E_FAIL), 0};
    }
}
