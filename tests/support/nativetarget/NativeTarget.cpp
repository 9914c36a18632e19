// The native target of the tests: a DLL whose export shows that the launcher called it.
//   QUOR_NATIVE_TARGET_RECORD  file that RecordRun writes when it runs
//   QUOR_NATIVE_TARGET_LOADED  file that every load of this DLL appends its own path to, so a
//                              copy planted under a system DLL's name shows whether it was loaded
//   QUOR_NATIVE_TARGET_FAIL_LOAD  when set, the DLL refuses to load (DllMain returns FALSE)
//   QUOR_NATIVE_TARGET_STARTED, QUOR_NATIVE_TARGET_RELEASE  names of the events WaitForRelease
//                              sets and waits for
//   QUOR_NATIVE_TARGET_WAIT_MS  how long WaitAndRecordMessages and ShowWindowAndWait run (5000)
//   QUOR_NATIVE_TARGET_SHOW_AFTER_MS  when ShowWindowAndWait shows its window (1500)

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cwchar>
#include <algorithm>
#include <stdexcept>
#include <string>

namespace
{

std::wstring EnvironmentValue(const wchar_t* name)
{
    wchar_t value[32768];
    DWORD length = ::GetEnvironmentVariableW(name, value, 32768);
    return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

void AppendToFile(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string Utf8(const std::wstring& text)
{
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

void WriteStandardOutputLine(const wchar_t* text)
{
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(output, &mode))
    {
        std::wstring line = std::wstring(text) + L"\n";
        ::WriteConsoleW(output, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    // A file or a pipe gets plain ASCII, the way a C program's printf would leave it.
    std::string line = Utf8(text) + "\r\n";
    ::WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

} // namespace

extern "C" __declspec(dllexport) int RecordRun(void)
{
    std::wstring record = EnvironmentValue(L"QUOR_NATIVE_TARGET_RECORD");
    if (!record.empty())
        AppendToFile(record, "RecordRun\r\n");
    WriteStandardOutputLine(L"Native target ran");
    // Not zero on purpose: the launcher's exit code must not depend on it.
    return 42;
}

// Exported as "?Hidden@@YAXXZ" (NativeTarget.def), the decorated name of a C++ function: a
// launcher that turns a character it cannot convert into the default "?" would call it.
extern "C" int HiddenDecorated(void)
{
    std::wstring record = EnvironmentValue(L"QUOR_NATIVE_TARGET_RECORD");
    if (!record.empty())
        AppendToFile(record, "Hidden\r\n");
    return 0;
}

// Writes the calling thread's COM apartment to the record file: "STA", "MTA", "NA", "none".
extern "C" __declspec(dllexport) int RecordApartment(void)
{
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    const char* name = "none";
    if (SUCCEEDED(::CoGetApartmentType(&type, &qualifier)))
    {
        switch (type)
        {
        case APTTYPE_STA:
        case APTTYPE_MAINSTA:
            name = "STA";
            break;
        case APTTYPE_MTA:
            name = "MTA";
            break;
        case APTTYPE_NA:
            name = "NA";
            break;
        default:
            name = "other";
            break;
        }
    }
    std::wstring record = EnvironmentValue(L"QUOR_NATIVE_TARGET_RECORD");
    if (!record.empty())
        AppendToFile(record, std::string(name) + "\r\n");
    return 0;
}

// Runs until the test lets it go (10 s at most), so that the test can look at the launcher's
// windows while a target runs.
extern "C" __declspec(dllexport) int WaitForRelease(void)
{
    std::wstring started = EnvironmentValue(L"QUOR_NATIVE_TARGET_STARTED");
    std::wstring release = EnvironmentValue(L"QUOR_NATIVE_TARGET_RELEASE");
    if (HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, started.c_str()))
    {
        ::SetEvent(event);
        ::CloseHandle(event);
    }
    if (HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, release.c_str()))
    {
        ::WaitForSingleObject(event, 10000);
        ::CloseHandle(event);
    }
    return 0;
}

namespace
{

DWORD EnvironmentMs(const wchar_t* name, DWORD fallback)
{
    std::wstring value = EnvironmentValue(name);
    return value.empty() ? fallback : static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
}

void Record(const std::string& line)
{
    std::wstring record = EnvironmentValue(L"QUOR_NATIVE_TARGET_RECORD");
    if (!record.empty())
        AppendToFile(record, line + "\r\n");
}

// Pumps this thread's messages until the tick count reaches `deadline`; thread messages (posted
// to the thread, no window) are written to the record file.
void PumpUntil(ULONGLONG deadline)
{
    for (ULONGLONG now = ::GetTickCount64(); now < deadline; now = ::GetTickCount64())
    {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.hwnd == nullptr)
                Record("thread message " + std::to_string(message.message) + " wParam " +
                       std::to_string(static_cast<unsigned long long>(message.wParam)));
            else
                ::DispatchMessageW(&message);
        }
    }
}

// The launcher's splash window in this process, if there is one.
HWND FindOwnSplash()
{
    for (HWND window = ::FindWindowExW(nullptr, nullptr, L"QuorvexLauncherSplash", nullptr); window != nullptr;
         window = ::FindWindowExW(nullptr, window, L"QuorvexLauncherSplash", nullptr))
    {
        DWORD processId = 0;
        ::GetWindowThreadProcessId(window, &processId);
        if (processId == ::GetCurrentProcessId())
            return window;
    }
    return nullptr;
}

} // namespace

// Waits on the main thread, as an application's start-up would, and records the thread messages
// the launcher posts to it (the splash's close notification).
extern "C" __declspec(dllexport) int WaitAndRecordMessages(void)
{
    PumpUntil(::GetTickCount64() + EnvironmentMs(L"QUOR_NATIVE_TARGET_WAIT_MS", 5000));
    Record("done");
    return 0;
}

// Records what the splash's window class gives its window: an icon (for the taskbar button) and
// the wait cursor. Another process cannot read them; this DLL runs in the launcher's process.
extern "C" __declspec(dllexport) int RecordSplashClass(void)
{
    ULONGLONG deadline = ::GetTickCount64() + 5000;
    HWND splash = FindOwnSplash();
    for (; splash == nullptr && ::GetTickCount64() < deadline; splash = FindOwnSplash())
        ::Sleep(20);
    if (splash == nullptr)
    {
        Record("no splash");
        return 0;
    }
    bool icon = ::GetClassLongPtrW(splash, GCLP_HICON) != 0 && ::GetClassLongPtrW(splash, GCLP_HICONSM) != 0;
    bool waitCursor = reinterpret_cast<HCURSOR>(::GetClassLongPtrW(splash, GCLP_HCURSOR)) == ::LoadCursorW(nullptr, IDC_WAIT);
    Record(std::string("icon ") + (icon ? "yes" : "no") + ", wait cursor " + (waitCursor ? "yes" : "no"));
    return 0;
}

namespace
{

// GDI objects of this process. Wine's GetGuiResources answers 0; its GDI handle table is mapped
// into each process as on Windows (the PEB's GdiSharedHandleTable) with 24-byte entries of which
// the type byte is 0 for a free one. A 32-bit process of a 64-bit Wine has the table in its 64-bit
// PEB, reached through the 64-bit TEB whose address the 32-bit TEB keeps in GdiBatchCount.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds" // NtCurrentTeb reads the segment register
unsigned long CountGdiObjects()
{
    if (DWORD count = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS))
        return count;
    const BYTE* teb = reinterpret_cast<const BYTE*>(::NtCurrentTeb());
#ifdef _WIN64
    const BYTE* peb = *reinterpret_cast<const BYTE* const*>(teb + 0x60);
    const BYTE* table = *reinterpret_cast<const BYTE* const*>(peb + 0xF8);
#else
    const BYTE* peb = *reinterpret_cast<const BYTE* const*>(teb + 0x30);
    const BYTE* table = *reinterpret_cast<const BYTE* const*>(peb + 0x94);
    if (table == nullptr)
    {
        if (DWORD teb64 = *reinterpret_cast<const DWORD*>(teb + 0xF70))
        {
            auto peb64 = static_cast<uintptr_t>(*reinterpret_cast<const uint64_t*>(static_cast<uintptr_t>(teb64) + 0x60));
            if (peb64 != 0)
                table = reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(*reinterpret_cast<const uint64_t*>(peb64 + 0xF8)));
        }
    }
#endif
    if (table == nullptr)
        return 0;
    unsigned long count = 0;
    for (size_t i = 0; i < 0x10000; ++i)
        count += table[i * 24 + 14] != 0 ? 1 : 0;
    return count;
}
#pragma GCC diagnostic pop

// Handles of this process. Wine's GetProcessHandleCount answers 0; the system's handle list
// (NtQuerySystemInformation, SystemExtendedHandleInformation) has them.
unsigned long CountHandles()
{
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count != 0)
        return count;
    using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr)
        return 0;
    struct Entry
    {
        void* object;
        ULONG_PTR processId;
        ULONG_PTR handle;
        ULONG access;
        USHORT backTrace;
        USHORT type;
        ULONG attributes;
        ULONG reserved;
    };
    std::string buffer(1 << 20, '\0');
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        ULONG needed = 0;
        LONG status = query(64, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<LONG>(0xC0000004)) // STATUS_INFO_LENGTH_MISMATCH
        {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status < 0)
            return 0;
        ULONG_PTR total = *reinterpret_cast<const ULONG_PTR*>(buffer.data());
        const Entry* entries = reinterpret_cast<const Entry*>(buffer.data() + 2 * sizeof(ULONG_PTR));
        unsigned long own = 0;
        for (ULONG_PTR i = 0; i < total; ++i)
            own += entries[i].processId == ::GetCurrentProcessId() ? 1 : 0;
        return own;
    }
    return 0;
}

} // namespace

// Records the process's GDI object and handle counts every 500 ms while it waits.
extern "C" __declspec(dllexport) int RecordResourceCounts(void)
{
    ULONGLONG end = ::GetTickCount64() + EnvironmentMs(L"QUOR_NATIVE_TARGET_WAIT_MS", 5000);
    for (ULONGLONG now = ::GetTickCount64(); now < end; now = ::GetTickCount64())
    {
        Record("counts gdi " + std::to_string(CountGdiObjects()) + " handles " + std::to_string(CountHandles()));
        PumpUntil(std::min(end, now + 500));
    }
    return 0;
}

// Shows the application's first window, a visible top-level window of the main thread, after a
// while, and keeps it up until the wait ends.
extern "C" __declspec(dllexport) int ShowWindowAndWait(void)
{
    ULONGLONG begin = ::GetTickCount64();
    PumpUntil(begin + EnvironmentMs(L"QUOR_NATIVE_TARGET_SHOW_AFTER_MS", 1500));
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuorTargetWindow";
    ::RegisterClassW(&windowClass);
    HWND window = ::CreateWindowExW(0, L"QuorTargetWindow", L"Quor target window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                    10, 300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    Record(window != nullptr ? "window shown" : "window failed");
    PumpUntil(begin + EnvironmentMs(L"QUOR_NATIVE_TARGET_WAIT_MS", 5000));
    if (window != nullptr)
        ::DestroyWindow(window);
    return 0;
}

// Waits until the launcher's splash is on screen and has drawn for a while, then records, for each
// of the DPI, imaging and drawing libraries, the file this process has it from ("<name> <path>",
// or "<name> not loaded").
extern "C" __declspec(dllexport) int RecordSplashLibraries(void)
{
    ULONGLONG deadline = ::GetTickCount64() + 5000;
    HWND splash = FindOwnSplash();
    while ((splash == nullptr || !::IsWindowVisible(splash)) && ::GetTickCount64() < deadline)
    {
        ::Sleep(20);
        splash = FindOwnSplash();
    }
    if (splash == nullptr || !::IsWindowVisible(splash))
    {
        Record("no splash");
        return 0;
    }
    PumpUntil(::GetTickCount64() + 500);
    for (const wchar_t* name : {L"shcore.dll", L"windowscodecs.dll", L"gdiplus.dll"})
    {
        wchar_t path[MAX_PATH] = {};
        HMODULE module = ::GetModuleHandleW(name);
        DWORD length = module != nullptr ? ::GetModuleFileNameW(module, path, MAX_PATH) : 0;
        Record(Utf8(name) + " " + (length > 0 ? Utf8(std::wstring(path, length)) : std::string("not loaded")));
    }
    return 0;
}

// A message box owned by the launcher's splash, as the launcher's own messages are; it stays
// until the test presses OK.
extern "C" __declspec(dllexport) int ShowMessageBoxOwnedBySplash(void)
{
    ULONGLONG deadline = ::GetTickCount64() + 5000;
    HWND splash = FindOwnSplash();
    while (splash == nullptr || !::IsWindowVisible(splash))
    {
        if (::GetTickCount64() > deadline)
            break;
        ::Sleep(20);
        splash = FindOwnSplash();
    }
    Record(splash != nullptr ? "owner splash" : "owner none");
    ::MessageBoxW(splash, L"Owned by the splash", L"Quor target", MB_OK);
    Record("message box closed");
    return 0;
}

// For the tests of the harness itself: a target that crashes as a faulty product would.
extern "C" __declspec(dllexport) int CrashWithAccessViolation(void)
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

// Targets that fail the way C++ code does: the exception leaves the export.
extern "C" __declspec(dllexport) int ThrowInteger(void)
{
    throw static_cast<int32_t>(0x80042222);
}

extern "C" __declspec(dllexport) int ThrowUnsigned(void)
{
    throw static_cast<uint32_t>(0x80043333);
}

extern "C" __declspec(dllexport) int ThrowHresult(void)
{
    throw static_cast<HRESULT>(0x80044444);
}

extern "C" __declspec(dllexport) int ThrowZero(void)
{
    throw static_cast<int32_t>(0);
}

extern "C" __declspec(dllexport) int ThrowRuntimeError(void)
{
    throw std::runtime_error("target failed");
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        if (!EnvironmentValue(L"QUOR_NATIVE_TARGET_FAIL_LOAD").empty())
            return FALSE;
        std::wstring loaded = EnvironmentValue(L"QUOR_NATIVE_TARGET_LOADED");
        if (!loaded.empty())
        {
            wchar_t path[MAX_PATH] = {};
            DWORD length = ::GetModuleFileNameW(instance, path, MAX_PATH);
            AppendToFile(loaded, Utf8(std::wstring(path, length)) + "\r\n");
        }
    }
    return TRUE;
}
