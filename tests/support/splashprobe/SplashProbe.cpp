// The Windows side of the splash tests and the splash benchmark.
//   launch LOG CLASS TIMEOUT_MS PROGRAM [ARGS...]
//       starts PROGRAM and writes to LOG, flushed line by line, what a user would see of it:
//         started <ms>
//         splash <ms> <hwnd> visible=<0|1> rect=<x>,<y>,<w>,<h> exstyle= style= classstyle=
//                class=<class> title=<title>
//             whenever the window of CLASS in that process appears or changes
//         gone <ms>                 when that window no longer exists
//         window <ms> <hwnd> class=<class> rootowner=<splash|other>   each other visible window
//         cpu <ms> <100 ns units of CPU time of the process>   every 250 ms
//         exit <ms> <0xCODE> | timeout <ms>
//         memory <ms> <peak working set bytes> <peak pagefile usage bytes>   after the exit: the
//             process's peaks as last read while it ran (Wine knows nothing of an ended process)
//       times are milliseconds since CreateProcessW returned; the windows are looked at every 10 ms
//       (QUOR_PROBE_POLL_MS in the environment changes that).
//   post CLASS MESSAGE WPARAM LPARAM   posts to the first window of CLASS (numbers in decimal)
//   press-ok                           presses OK on the first visible dialog (#32770)
//   dpi                                what a per-monitor aware program reads: Shcore's effective
//                                      DPI and the display DC's LOGPIXELSX
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace
{

FILE* g_log = nullptr;
ULONGLONG g_begin = 0;

unsigned long long Elapsed()
{
    return ::GetTickCount64() - g_begin;
}

void Log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(g_log, format, arguments);
    va_end(arguments);
    std::fflush(g_log);
}

std::string Utf8(const std::wstring& text)
{
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::wstring Quote(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    int length = ::GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? length : 0);
}

std::wstring TitleOf(HWND window)
{
    // Not GetWindowTextW: that sends WM_GETTEXT, and the launch would spend its CPU answering.
    wchar_t text[512] = {};
    int length = ::InternalGetWindowText(window, text, 512);
    return std::wstring(text, length > 0 ? length : 0);
}

struct Scan
{
    DWORD processId;
    std::wstring splashClass;
    HWND splash = nullptr;
    std::vector<HWND> others;
};

BOOL CALLBACK ScanWindow(HWND window, LPARAM context)
{
    auto* scan = reinterpret_cast<Scan*>(context);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId != scan->processId)
        return TRUE;
    if (ClassOf(window) == scan->splashClass)
        scan->splash = window;
    else if (::IsWindowVisible(window))
        scan->others.push_back(window);
    return TRUE;
}

std::string DescribeSplash(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    char text[320];
    std::snprintf(text, sizeof(text), "%p visible=%d rect=%ld,%ld,%ld,%ld", static_cast<void*>(window),
                  ::IsWindowVisible(window) ? 1 : 0, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    std::snprintf(text + std::strlen(text), sizeof(text) - std::strlen(text), " exstyle=0x%08lX style=0x%08lX classstyle=0x%08lX",
                  static_cast<unsigned long>(::GetWindowLongPtrW(window, GWL_EXSTYLE)),
                  static_cast<unsigned long>(::GetWindowLongPtrW(window, GWL_STYLE)),
                  static_cast<unsigned long>(::GetClassLongPtrW(window, GCL_STYLE)));
    return std::string(text) + " class=" + Utf8(ClassOf(window)) + " title=" + Utf8(TitleOf(window));
}

int Launch(int count, wchar_t** arguments)
{
    if (count < 4)
        return 2;
    g_log = _wfopen(arguments[0], L"wb");
    if (g_log == nullptr)
        return 3;
    std::wstring splashClass = arguments[1];
    DWORD timeoutMs = static_cast<DWORD>(std::wcstoul(arguments[2], nullptr, 10));
    // QUOR_PROBE_POLL_MS: a slower look at the windows, for measuring the program's own CPU time.
    wchar_t pollText[16] = {};
    DWORD pollMs = ::GetEnvironmentVariableW(L"QUOR_PROBE_POLL_MS", pollText, 16) ? std::wcstoul(pollText, nullptr, 10) : 10;
    std::wstring commandLine = Quote(arguments[3]);
    for (int i = 4; i < count; ++i)
        commandLine += L" " + Quote(arguments[i]);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(arguments[3], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    {
        Log("error CreateProcessW %lu\n", ::GetLastError());
        return 4;
    }
    g_begin = ::GetTickCount64();
    Log("started 0\n");
    std::string shownSplash;
    std::map<HWND, bool> seen;
    ULONGLONG nextCounts = 0;
    PROCESS_MEMORY_COUNTERS peaks = {};
    unsigned long long peaksAt = 0;
    for (;;)
    {
        Scan scan{process.dwProcessId, splashClass};
        ::EnumWindows(&ScanWindow, reinterpret_cast<LPARAM>(&scan));
        std::string splash = scan.splash != nullptr ? DescribeSplash(scan.splash) : std::string();
        if (splash != shownSplash)
        {
            if (splash.empty())
                Log("gone %llu\n", Elapsed());
            else
                Log("splash %llu %s\n", Elapsed(), splash.c_str());
            shownSplash = splash;
        }
        for (HWND other : scan.others)
        {
            if (seen[other])
                continue;
            seen[other] = true;
            HWND root = ::GetAncestor(other, GA_ROOTOWNER);
            Log("window %llu %p class=%s rootowner=%s\n", Elapsed(), static_cast<void*>(other), Utf8(ClassOf(other)).c_str(),
                root != other && ClassOf(root) == splashClass ? "splash" : "other");
        }
        if (::GetTickCount64() >= nextCounts)
        {
            FILETIME creation, exit, kernel, user;
            unsigned long long cpu = 0;
            if (::GetProcessTimes(process.hProcess, &creation, &exit, &kernel, &user))
                cpu = (static_cast<unsigned long long>(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
                      (static_cast<unsigned long long>(user.dwHighDateTime) << 32 | user.dwLowDateTime);
            Log("cpu %llu %llu\n", Elapsed(), cpu);
            nextCounts = ::GetTickCount64() + 250;
        }
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof(memory);
        if (::GetProcessMemoryInfo(process.hProcess, &memory, sizeof(memory)) && memory.PeakWorkingSetSize != 0)
        {
            peaks = memory;
            peaksAt = Elapsed();
        }
        DWORD waited = ::WaitForSingleObject(process.hProcess, pollMs);
        if (waited == WAIT_OBJECT_0)
        {
            DWORD code = 0;
            ::GetExitCodeProcess(process.hProcess, &code);
            Log("exit %llu 0x%08lX\n", Elapsed(), code);
            if (peaks.PeakWorkingSetSize != 0)
                Log("memory %llu %llu %llu\n", peaksAt, static_cast<unsigned long long>(peaks.PeakWorkingSetSize),
                    static_cast<unsigned long long>(peaks.PeakPagefileUsage));
            return 0;
        }
        if (Elapsed() > timeoutMs)
        {
            ::TerminateProcess(process.hProcess, 1);
            Log("timeout %llu\n", Elapsed());
            return 5;
        }
    }
}

int Post(int count, wchar_t** arguments)
{
    if (count < 4)
        return 2;
    HWND window = ::FindWindowW(arguments[0], nullptr);
    if (window == nullptr)
    {
        std::printf("no window\n");
        return 1;
    }
    UINT message = static_cast<UINT>(std::wcstoul(arguments[1], nullptr, 10));
    WPARAM wParam = static_cast<WPARAM>(std::wcstoull(arguments[2], nullptr, 10));
    LPARAM lParam = static_cast<LPARAM>(std::wcstoull(arguments[3], nullptr, 10));
    return ::PostMessageW(window, message, wParam, lParam) ? 0 : 1;
}

int PressOk()
{
    HWND dialog = ::FindWindowW(L"#32770", nullptr);
    if (dialog == nullptr || !::IsWindowVisible(dialog))
        return 1;
    return ::PostMessageW(dialog, WM_COMMAND, IDOK, 0) ? 0 : 1;
}

int Dpi()
{
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    HMODULE user = ::GetModuleHandleW(L"user32.dll");
    if (auto set = reinterpret_cast<SetContext>(reinterpret_cast<void*>(::GetProcAddress(user, "SetProcessDpiAwarenessContext"))))
        set(reinterpret_cast<HANDLE>(-4)); // per monitor, version 2
    UINT dpiX = 0;
    UINT dpiY = 0;
    HRESULT hr = E_NOTIMPL;
    HMODULE shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (auto get = reinterpret_cast<GetDpiForMonitor>(reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor"))))
        hr = get(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), 0, &dpiX, &dpiY);
    HDC display = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    int logPixels = ::GetDeviceCaps(display, LOGPIXELSX);
    ::DeleteDC(display);
    std::printf("shcore=%u,%u hr=0x%08lX dc=%d\n", dpiX, dpiY, static_cast<unsigned long>(hr), logPixels);
    return 0;
}

} // namespace

int wmain(int count, wchar_t** arguments)
{
    if (count < 2)
        return 2;
    std::wstring command = arguments[1];
    if (command == L"launch")
        return Launch(count - 2, arguments + 2);
    if (command == L"post")
        return Post(count - 2, arguments + 2);
    if (command == L"press-ok")
        return PressOk();
    if (command == L"dpi")
        return Dpi();
    return 2;
}
