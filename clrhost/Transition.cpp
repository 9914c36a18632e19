/*
 * Passes control to the managed core and serves the calls it makes back into native code.
 * CallNativeToManagedTransition sends the core the address of InvokeMethodInAppDomain; the core
 * calls that with a domain and a target. InvokeMethodInAppDomain_Steps does the work and may
 * throw, and the exported function around it turns exceptions into an INVOKERESULT. Both
 * directions end in LoadAndInvokeStaticMethod, with different argument lists.
 */
#include "clrhost/Transition.h"

#include "base/CommandLine.h"
#include "base/Messages.h"
#include "base/StartupTiming.h"
#include "clrhost/AutomationOwners.h"
#include "clrhost/Reflection.h"
#include "splash/Splash.h"

#include <cstdint>

using Microsoft::WRL::ComPtr;

namespace
{

// The managed core's two values: the splash window and the helper's address.
CSafeArray TransitionArgumentList()
{
    // The order is the one the core's entry method receives. The temporary variants live until
    // MakeArgumentList returns.
    return MakeArgumentList({CVariant::FromUInt64(WidenToUInt64(GetCurrentSplashWindow())).Get(),
                             CVariant::FromUInt64(WidenToUInt64(reinterpret_cast<const void*>(&InvokeMethodInAppDomain))).Get()});
}

// Flag 1 is reached only when the target returned, even with a failing code; everything else
// leaves by exception.
INVOKERESULT InvokeMethodInAppDomain_Steps(IUnknown* appDomain, const wchar_t* assemblyName, const wchar_t* assemblyFile,
                                           const wchar_t* className, const wchar_t* methodName)
{
    MarkStartupStep("helper entered");
    // The caller's reference is borrowed; this one is the helper's own.
    ComPtr<_AppDomain> domain;
    // A null pointer or E_NOINTERFACE leaves `domain` null instead of failing here.
    if (appDomain != nullptr)
    {
        HRESULT hr = appDomain->QueryInterface(IID__AppDomain, reinterpret_cast<void**>(domain.GetAddressOf()));
        if (FAILED(hr) && hr != E_NOINTERFACE)
            throw CComFailure(hr);
    }

    // The name wins when both are given. Only null counts as absent, so an empty name still
    // selects DisplayName.
    AssemblySource assembly;
    if (assemblyName != nullptr)
        assembly = AssemblySource{AssemblySource::Kind::DisplayName, assemblyName};
    else if (assemblyFile != nullptr)
        assembly = AssemblySource{AssemblySource::Kind::File, assemblyFile};
    else
        throw CComFailure(E_INVALIDARG);

    // The managed core names the target; its arguments are the launcher's own command line's.
    const std::vector<std::wstring> productArguments = ProductArguments();
    MarkStartupStep("domain queried");
    HRESULT code = LoadAndInvokeStaticMethod(domain, assembly, className != nullptr ? className : L"",
                                             methodName != nullptr ? methodName : L"", &SplashWindowArgumentList, &productArguments);
    return INVOKERESULT{static_cast<uint32_t>(code), 1};
}

} // namespace

// On i386, 0x80001000 becomes 0xFFFFFFFF80001000 and 0x00401000 keeps its value; on x86-64 nothing
// changes.
ULONGLONG WidenToUInt64(const void* value)
{
    return static_cast<ULONGLONG>(static_cast<LONGLONG>(reinterpret_cast<intptr_t>(value)));
}

// Handed over as a function, so the window is looked up when the list is built.
CSafeArray SplashWindowArgumentList()
{
    return MakeArgumentList({CVariant::FromUInt64(WidenToUInt64(GetCurrentSplashWindow())).Get()});
}

HRESULT CallNativeToManagedTransition(const ComPtr<_AppDomain>& defaultDomain)
{
    try
    {
        return LoadAndInvokeStaticMethod(defaultDomain, AssemblySource{AssemblySource::Kind::ManagedCoreResource, {}},
                                         MANAGED_CORE_ENTRY_CLASS, MANAGED_CORE_ENTRY_METHOD, &TransitionArgumentList);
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
        // Leaves the thread's error information alone when the failure brings none.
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
        // Catches whatever is left, such as std::bad_alloc, since a C++ exception must not cross
        // into managed code.
        return INVOKERESULT{static_cast<uint32_t>(E_FAIL), 0};
    }
}
