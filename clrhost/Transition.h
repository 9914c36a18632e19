#pragma once
// The hand-over to the managed core and the native helper it calls back: the core is loaded into
// the default domain and given the splash window and the address of InvokeMethodInAppDomain,
// which loads and runs a static method in whatever domain the core names.

#include "clrhost/AutomationOwners.h"
#include "clrhost/ClrInterfaces.h"

#include <wrl/client.h>

#include <cstdint>

// The helper's result: 8 bytes, returned in EDX:EAX on i386 and in RAX on x86-64.
struct INVOKERESULT
{
    uint32_t hr;       // the target's ResultCode when isEndUser is 1, the failure's HRESULT when 0
    int32_t isEndUser; // 1: the target was called and returned; 0: loading, lookup or the call failed
};
static_assert(sizeof(INVOKERESULT) == 8, "INVOKERESULT crosses to the managed core as 8 bytes");

inline constexpr wchar_t MANAGED_CORE_ENTRY_CLASS[] = L"Quorvex.Launcher.Msil.LauncherEntryPoint";
inline constexpr wchar_t MANAGED_CORE_ENTRY_METHOD[] = L"NativeToManagedTransition";

// The helper's type as the managed core calls it: stdcall, five arguments (20 bytes on i386).
using InvokeMethodInAppDomainFn = INVOKERESULT(__stdcall*)(IUnknown* appDomain, const wchar_t* assemblyName,
                                                           const wchar_t* assemblyFile, const wchar_t* className,
                                                           const wchar_t* methodName);

// A window handle or an address as a VT_UI8 value: sign-extended from 32 bits on i386.
ULONGLONG WidenToUInt64(const void* value);

// One VT_UI8 element: the splash window as others get it, 0 without a live one. A target method
// receives it both from the native fallback and through the helper.
CSafeArray SplashWindowArgumentList();

// Loads the managed core into the default domain and calls its entry; its result, or the code of
// a failure reported here, is the exit code. An array failure passes up unreported.
HRESULT CallNativeToManagedTransition(const Microsoft::WRL::ComPtr<_AppDomain>& defaultDomain);

// A target of the shape Main(string[]) gets the product's arguments of the process's command line.
// Shows nothing and raises nothing to its caller; a failure's description goes to the calling
// thread's error information. The strings stay owned by the caller; each may be null.
extern "C" INVOKERESULT __stdcall InvokeMethodInAppDomain(IUnknown* appDomain, const wchar_t* assemblyName,
                                                         const wchar_t* assemblyFile, const wchar_t* className,
                                                         const wchar_t* methodName);
