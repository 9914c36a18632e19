// The native target of the tests: a DLL whose export shows that the launcher called it.
//   QUOR_NATIVE_TARGET_RECORD  file that RecordRun writes when it runs
//   QUOR_NATIVE_TARGET_LOADED  file that every load of this DLL appends its own path to, so a
//                              copy planted under a system DLL's name shows whether it was loaded
//   QUOR_NATIVE_TARGET_FAIL_LOAD  when set, the DLL refuses to load (DllMain returns FALSE)
//   QUOR_NATIVE_TARGET_STARTED, QUOR_NATIVE_TARGET_RELEASE  names of the events WaitForRelease
//                              sets and waits for

#include <windows.h>
#include <objbase.h>

#include <cstdint>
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
