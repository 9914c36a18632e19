// The benchmark's native target: RecordCall writes the performance counter, read the moment it is
// called, as 8 bytes into the file named by QUOR_BENCH_CALL_STAMP.

#include <windows.h>

extern "C" void WINAPI RecordCall()
{
    LARGE_INTEGER now = {};
    ::QueryPerformanceCounter(&now);

    wchar_t path[MAX_PATH * 4] = {};
    DWORD length = ::GetEnvironmentVariableW(L"QUOR_BENCH_CALL_STAMP", path, MAX_PATH * 4);
    if (length == 0 || length >= MAX_PATH * 4)
        return;
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, &now.QuadPart, sizeof(now.QuadPart), &written, nullptr);
    ::CloseHandle(file);
}
