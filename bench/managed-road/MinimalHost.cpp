// The peer of the managed-road benchmark: the least a host can do to reach the same target through
// the same hosting calls on the same runtime. It finds the highest loadable CLR 4, starts it, loads
// the managed core from its resource into the default domain and calls NativeToManagedTransition,
// whose callback loads the target by name and calls it. No splash, no messages. With the argument
// -window it is the peer of an interactive launch: a thread of its own shows the splash image in a
// layered window (MinimalLayeredWindow.h) while the main thread starts the runtime, and the main
// thread hands that window to the managed core as the launcher does: once it exists, waiting for
// it at most 1 s.
#include "clrhost/ClrInterfaces.h"
#include "MinimalLayeredWindow.h"

#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>

using Microsoft::WRL::ComPtr;

namespace
{

HANDLE g_windowMade;
HWND g_window;

// As the splash thread: the window first (its handle is what the main thread waits for), then the
// apartment, the image and the show.
DWORD WINAPI WindowThread(void*)
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    g_window = CreateMinimalLayeredWindow(instance);
    ::SetEvent(g_windowMade);
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(129), MAKEINTRESOURCEW(10));
    const void* bytes = resource ? ::LockResource(::LoadResource(instance, resource)) : nullptr;
    if (g_window != nullptr && bytes != nullptr)
        ShowMinimalLayeredWindow(g_window, bytes, ::SizeofResource(instance, resource));
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&message);
    return 0;
}

struct Result
{
    uint32_t hr;
    int32_t isEndUser;
};

SAFEARRAY* Arguments(std::initializer_list<uint64_t> values)
{
    SAFEARRAY* array = ::SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    LONG i = 0;
    for (uint64_t value : values)
    {
        VARIANT v;
        v.vt = VT_UI8;
        v.ullVal = value;
        ::SafeArrayPutElement(array, &i, &v);
        ++i;
    }
    return array;
}

HRESULT CallStatic(_Assembly* assembly, const wchar_t* typeName, const wchar_t* methodName, SAFEARRAY* arguments, VARIANT& result)
{
    ComPtr<_Type> type;
    ComPtr<_MethodInfo> method;
    BSTR typeText = ::SysAllocString(typeName);
    BSTR methodText = ::SysAllocString(methodName);
    HRESULT hr = assembly->GetType_3(typeText, VARIANT_TRUE, &type);
    if (SUCCEEDED(hr))
        hr = type->GetMethod_2(methodText, 24, &method);
    SAFEARRAY* parameters = nullptr;
    if (SUCCEEDED(hr) && method)
        hr = method->GetParameters(&parameters);
    if (parameters != nullptr)
        ::SafeArrayDestroy(parameters);
    VARIANT target;
    ::VariantInit(&target);
    if (SUCCEEDED(hr) && method)
        hr = method->Invoke_3(target, arguments, &result);
    ::SysFreeString(typeText);
    ::SysFreeString(methodText);
    return method ? hr : E_FAIL;
}

extern "C" Result __stdcall Helper(IUnknown* domainObject, const wchar_t* name, const wchar_t*, const wchar_t* type,
                                   const wchar_t* method)
{
    ComPtr<_AppDomain> domain;
    ComPtr<_Assembly> assembly;
    HRESULT hr = domainObject->QueryInterface(IID__AppDomain, reinterpret_cast<void**>(domain.GetAddressOf()));
    BSTR nameText = ::SysAllocString(name);
    if (SUCCEEDED(hr))
        hr = domain->Load_2(nameText, &assembly);
    ::SysFreeString(nameText);
    VARIANT result;
    ::VariantInit(&result);
    SAFEARRAY* arguments = Arguments({0});
    if (SUCCEEDED(hr))
        hr = CallStatic(assembly.Get(), type, method, arguments, result);
    ::SafeArrayDestroy(arguments);
    uint32_t code = result.vt == VT_I4 || result.vt == VT_UI4 ? result.ulVal : 0;
    ::VariantClear(&result);
    return SUCCEEDED(hr) ? Result{code, 1} : Result{static_cast<uint32_t>(hr), 0};
}

HRESULT Run()
{
    HMODULE mscoree = ::LoadLibraryExW(L"mscoree.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    auto create = mscoree ? reinterpret_cast<CLRCreateInstanceFn>(reinterpret_cast<void*>(::GetProcAddress(mscoree, "CLRCreateInstance"))) : nullptr;
    if (create == nullptr)
        return E_NOINTERFACE;
    ComPtr<ICLRMetaHost> metaHost;
    ComPtr<IEnumUnknown> runtimes;
    HRESULT hr = create(CLSID_CLRMetaHost, IID_ICLRMetaHost, reinterpret_cast<void**>(metaHost.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = metaHost->EnumerateInstalledRuntimes(&runtimes);
    if (FAILED(hr))
        return hr;
    ComPtr<ICLRRuntimeInfo> chosen;
    unsigned long long best = 0;
    for (;;)
    {
        ComPtr<IUnknown> element;
        ULONG fetched = 0;
        if (runtimes->Next(1, &element, &fetched) != S_OK || fetched == 0)
            break;
        ComPtr<ICLRRuntimeInfo> info;
        element.As(&info);
        wchar_t version[4096];
        DWORD size = 4096;
        BOOL loadable = FALSE;
        if (!info || FAILED(info->GetVersionString(version, &size)))
            continue;
        info->IsLoadable(&loadable);
        unsigned major = 0, minor = 0, build = 0;
        swscanf(version + 1, L"%u.%u.%u", &major, &minor, &build);
        unsigned long long key = (static_cast<unsigned long long>(major) << 40) | (static_cast<unsigned long long>(minor) << 20) | build;
        if (loadable && major >= 4 && key > best)
            best = key, chosen = info;
    }
    ComPtr<ICorRuntimeHost> host;
    if (!chosen || FAILED(hr = chosen->GetInterface(CLSID_CorRuntimeHost, IID_ICorRuntimeHost, reinterpret_cast<void**>(host.GetAddressOf()))))
        return FAILED(hr) ? hr : E_FAIL;
    if (FAILED(hr = host->Start()))
        return hr;
    ComPtr<IUnknown> defaultObject;
    ComPtr<_AppDomain> domain;
    ComPtr<_Assembly> core;
    hr = host->GetDefaultDomain(&defaultObject);
    if (SUCCEEDED(hr))
        hr = defaultObject.As(&domain);
    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(777), MAKEINTRESOURCEW(10));
    DWORD length = resource ? ::SizeofResource(nullptr, resource) : 0;
    const void* bytes = resource ? ::LockResource(::LoadResource(nullptr, resource)) : nullptr;
    SAFEARRAY* raw = ::SafeArrayCreateVector(VT_UI1, 0, length);
    void* data = nullptr;
    if (raw != nullptr && bytes != nullptr && SUCCEEDED(::SafeArrayAccessData(raw, &data)))
    {
        std::memcpy(data, bytes, length);
        ::SafeArrayUnaccessData(raw);
    }
    if (SUCCEEDED(hr))
        hr = domain->Load_3(raw, &core);
    ::SafeArrayDestroy(raw);
    VARIANT result;
    ::VariantInit(&result);
    if (g_windowMade != nullptr)
        ::WaitForSingleObject(g_windowMade, 1000);
    SAFEARRAY* arguments = Arguments({reinterpret_cast<uintptr_t>(g_window), reinterpret_cast<uintptr_t>(&Helper)});
    if (SUCCEEDED(hr))
        hr = CallStatic(core.Get(), L"Quorvex.Launcher.Msil.LauncherEntryPoint", L"NativeToManagedTransition", arguments, result);
    ::SafeArrayDestroy(arguments);
    uint32_t code = result.vt == VT_I4 || result.vt == VT_UI4 ? result.ulVal : 0;
    ::VariantClear(&result);
    core.Reset();
    domain.Reset();
    defaultObject.Reset();
    host->Stop();
    return SUCCEEDED(hr) ? static_cast<HRESULT>(code) : hr;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HANDLE thread = nullptr;
    if (std::wcscmp(commandLine, L"-window") == 0)
    {
        g_windowMade = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread = ::CreateThread(nullptr, 0, &WindowThread, nullptr, 0, nullptr);
    }
    HRESULT hr = Run();
    if (thread != nullptr)
    {
        DWORD threadId = ::GetThreadId(thread);
        ::PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        ::WaitForSingleObject(thread, 1000);
    }
    return static_cast<int>(hr);
}
