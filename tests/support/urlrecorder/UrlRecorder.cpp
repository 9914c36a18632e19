// Appends its first argument, as UTF-8 and one line, to the file named by QUOR_URL_RECORD; without
// that variable it does nothing, so a test that did not ask for a record sees none.

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    wchar_t path[MAX_PATH];
    DWORD length = ::GetEnvironmentVariableW(L"QUOR_URL_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    std::wstring address = argc > 1 ? argv[1] : L"";
    std::string line(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, address.c_str(), static_cast<int>(address.size()),
                                                               nullptr, 0, nullptr, nullptr)),
                     '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, address.c_str(), static_cast<int>(address.size()), line.data(), static_cast<int>(line.size()),
                          nullptr, nullptr);
    line += '\n';
    HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok ? 0 : 1;
}
