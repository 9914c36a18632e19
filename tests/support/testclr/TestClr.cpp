// The test runtime's mscoree.dll: its three exports, and the scenario's choice of which of them the
// module offers.

#include "tests/support/testclr/CallLog.h"
#include "tests/support/testclr/Failures.h"
#include "tests/support/testclr/Objects.h"
#include "tests/support/testclr/Scenario.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

using namespace testclr;

namespace
{

// An export that the scenario leaves out gets a zero address in the module's export table, so
// GetProcAddress finds no such function, as with an older mscoree.dll.
void HideExports(HMODULE module)
{
    auto* base = reinterpret_cast<uint8_t*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    auto* names = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
    auto* ordinals = reinterpret_cast<WORD*>(base + exports->AddressOfNameOrdinals);
    auto* functions = reinterpret_cast<DWORD*>(base + exports->AddressOfFunctions);
    const std::vector<std::string>& offered = CurrentScenario().exports;
    std::string hidden;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    {
        std::string name = reinterpret_cast<const char*>(base + names[i]);
        if (std::find(offered.begin(), offered.end(), name) != offered.end())
            continue;
        DWORD* slot = &functions[ordinals[i]];
        DWORD old = 0;
        if (::VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old))
        {
            *slot = 0;
            ::VirtualProtect(slot, sizeof(*slot), old, &old);
            hidden += " " + name;
        }
    }
    Log("mscoree loaded (test runtime), hidden exports:" + (hidden.empty() ? std::string(" none") : hidden));
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        ::DisableThreadLibraryCalls(instance);
        HideExports(instance);
    }
    else if (reason == DLL_PROCESS_DETACH)
    {
        if (LiveObjects() != 0)
            Log("objects never released:" + DescribeLiveObjects());
        Log("mscoree unloaded, live objects: " + std::to_string(LiveObjects()));
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI CLRCreateInstance(REFCLSID clsid, REFIID iid, LPVOID* result)
{
    if (result != nullptr)
        *result = nullptr;
    HRESULT hr = S_OK;
    Injected injected = Inject("CLRCreateInstance", L"");
    if (injected.fired)
        hr = injected.hr;
    else if (clsid != CLSID_CLRMetaHost || iid != IID_ICLRMetaHost)
        hr = E_NOINTERFACE;
    if (!injected.fired && SUCCEEDED(hr) && result != nullptr)
        *result = NewMetaHost();
    LogCall("CLRCreateInstance", L"", clsid == CLSID_CLRMetaHost ? "CLSID_CLRMetaHost" : "other CLSID", hr);
    return hr;
}

extern "C" __declspec(dllexport) HRESULT WINAPI GetCORVersion(LPWSTR buffer, DWORD size, DWORD* length)
{
    const std::wstring& version = CurrentScenario().corVersion;
    Injected injected = Inject("GetCORVersion", L"");
    HRESULT hr = injected.fired ? injected.hr : S_OK;
    if (!injected.fired)
    {
        if (length != nullptr)
            *length = static_cast<DWORD>(version.size() + 1);
        if (buffer == nullptr || size < version.size() + 1)
            hr = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        else
            std::memcpy(buffer, version.c_str(), (version.size() + 1) * sizeof(wchar_t));
    }
    LogCall("GetCORVersion", L"", "size=" + std::to_string(size) + " " + Quoted(version), hr);
    return hr;
}

extern "C" __declspec(dllexport) HRESULT WINAPI CorBindToRuntime(LPCWSTR version, LPCWSTR flavor, REFCLSID clsid,
                                                                 REFIID iid, LPVOID* result)
{
    if (result != nullptr)
        *result = nullptr;
    Injected injected = Inject("CorBindToRuntime", version != nullptr ? version : L"");
    HRESULT hr = injected.fired ? injected.hr : S_OK;
    if (!injected.fired)
    {
        if (clsid != CLSID_CorRuntimeHost)
            hr = CLASS_E_CLASSNOTAVAILABLE;
        else
            hr = NewRuntimeHost(version != nullptr ? version : L"", iid, result);
    }
    LogCall("CorBindToRuntime", L"", Quoted(version) + " flavor=" + Quoted(flavor), hr);
    return hr;
}
