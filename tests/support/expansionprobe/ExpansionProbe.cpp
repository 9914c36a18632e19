// A process entry that does what a launch with the native fallback does with the product content,
// and nothing else: the launch environment from this executable's own resources, then
// ExpandIfNeeded. Branded like a launcher, it shows where and how a branded pack expands.
//   QUOR_PROBE_TEMP  the TEMP folder the expansion uses
// Writes the content folder (empty when nothing expanded) as the last line of standard output.

#include "base/Console.h"
#include "base/Environment.h"
#include "content/ContentCache.h"

#include <windows.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t temp[MAX_PATH] = {};
    DWORD length = ::GetEnvironmentVariableW(L"QUOR_PROBE_TEMP", temp, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
    {
        ::SetEnvironmentVariableW(L"TMP", temp);
        ::SetEnvironmentVariableW(L"TEMP", temp);
    }
    InitEnvironment();
    HRESULT initialized = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring folder = ExpandIfNeeded();
    ConsoleWriteLine((L"Content folder: " + folder).c_str());
    if (SUCCEEDED(initialized))
        ::CoUninitialize();
    return folder.empty() ? 1 : 0;
}
