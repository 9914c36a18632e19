#include "base/SystemLibrary.h"

#include "base/Owners.h"

#include <string>

HMODULE LoadSystemLibrary(const wchar_t* fileName)
{
    HMODULE module = ::LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Only ERROR_INVALID_PARAMETER, the sign of an unknown flag, leads to the fallback; a DLL that
    // is merely absent gives null at once.
    if (module != nullptr || ::GetLastError() != ERROR_INVALID_PARAMETER)
        return module;

    // Systems without the restricted search flags: name the system folder explicitly.
    wchar_t folder[MAX_PATH];
    UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    std::wstring path(folder, length);
    path += L'\\';
    path += fileName;
    // With this flag and a full path, the DLL's own dependencies are looked up in its folder
    // instead of the executable's.
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

namespace
{

// Loaded once for the life of the process and never freed.
HMODULE SystemShell()
{
    static const HMODULE shell = LoadSystemLibrary(L"shell32.dll");
    return shell;
}

} // namespace

int CreateDirectoryTree(const wchar_t* path)
{
    using CreateDirectoryEx = int(WINAPI*)(HWND, LPCWSTR, const SECURITY_ATTRIBUTES*);
    static const HMODULE shell = SystemShell();
    static const auto create =
        shell != nullptr ? reinterpret_cast<CreateDirectoryEx>(reinterpret_cast<void*>(::GetProcAddress(shell, "SHCreateDirectoryExW"))) : nullptr;
    if (shell == nullptr)
        return ERROR_MOD_NOT_FOUND;
    if (create == nullptr)
        return ERROR_PROC_NOT_FOUND;
    return create(nullptr, path, nullptr);
}

bool OpenWithShell(const wchar_t* file)
{
    using ShellExecute = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    static const HMODULE shell = SystemShell();
    static const auto execute =
        shell != nullptr ? reinterpret_cast<ShellExecute>(reinterpret_cast<void*>(::GetProcAddress(shell, "ShellExecuteW"))) : nullptr;
    // A missing shell32 leaves this pointer null too, so one test covers both.
    if (execute == nullptr)
        return false;
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(execute(nullptr, nullptr, file, nullptr, nullptr, SW_SHOWDEFAULT)) > 32;
}

std::optional<std::wstring> GetLauncherPath()
{
    for (DWORD room = 1024; room != 0 && room <= 0x8000000; room *= 2)
    {
        std::wstring path(room, L'\0');
        DWORD length = ::GetModuleFileNameW(nullptr, path.data(), room);
        // A length equal to `room` means the path was cut off, so the buffer doubles: 1024, 2048
        // and so on up to 0x8000000 characters.
        if (length > 0 && length < room)
        {
            path.resize(length);
            return path;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return std::nullopt;
    }
    return std::nullopt;
}

bool IsProcessRunning(DWORD processId)
{
    UniqueHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return ::GetLastError() != ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}
