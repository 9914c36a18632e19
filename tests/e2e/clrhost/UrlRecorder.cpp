// Stands in for the prefix's browser: appends the address it was asked to open to the file that
// QUOR_URL_RECORD names, one line each.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    wchar_t path[MAX_PATH];
    DWORD length = ::GetEnvironmentVariableW(L"QUOR_URL_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    for (int i = 1; i < argc; ++i)
    {
        char line[4096];
        int size = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, line, sizeof(line) - 2, nullptr, nullptr);
        if (size <= 0)
            continue;
        line[size - 1] = '\n';
        DWORD written = 0;
        ::WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
    }
    ::CloseHandle(file);
    return 0;
}
