// ExpandBench PACK FOLDER PATHLIST: the expansion LauncherPack runs, timed inside the process, then
// a bare loop of one GetFileAttributesExW per path in PATHLIST, the expansion once more, and the
// process's peak memory. Prints: expand_ms loop_ms peak_working_set_mib peak_private_mib found again_ms
// PACK "-" takes the pack as the launcher does: its own IDR_PRODUCT_CONTENT resource (a copy of this
// program branded with the pack); any other PACK is a ZIP file, mapped into memory.
// ExpandBench -: the start alone, nothing expanded.

#include "content/ContentCache.h"
#include "launcher/Environment.h"

#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

double Milliseconds(LARGE_INTEGER start, LARGE_INTEGER end)
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::vector<std::wstring> ReadPaths(const wchar_t* listPath)
{
    std::vector<std::wstring> paths;
    HANDLE file = ::CreateFileW(listPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return paths;
    std::string text;
    char chunk[65536];
    DWORD read = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        text.append(chunk, read);
    ::CloseHandle(file);
    size_t begin = 0;
    while (begin < text.size())
    {
        size_t end = text.find('\n', begin);
        std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        begin = end == std::string::npos ? text.size() : end + 1;
        if (line.empty())
            continue;
        int length = ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
        std::wstring path(static_cast<size_t>(length), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), path.data(), length);
        paths.push_back(path);
    }
    return paths;
}

const void* MapPackFile(const wchar_t* path, LARGE_INTEGER& size)
{
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ::GetFileSizeEx(file, &size);
    HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    return ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    bool fromResource = argc >= 2 && std::wstring(argv[1]) == L"-";
    if (argc == 2 && fromResource)
        return 0;
    if (argc != 4)
        return 2;
    Environment().IsInteractive = false;
    LARGE_INTEGER size = {};
    const void* pack = nullptr;
    uint32_t resourceLength = 0;
    if (fromResource && TryGetProductContentResource(pack, resourceLength))
        size.QuadPart = resourceLength;
    else if (!fromResource)
        pack = MapPackFile(argv[1], size);
    if (pack == nullptr)
        return 1;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    bool expanded = ExpandIfNeeded_CreateFolder(argv[2]) &&
                    ExpandIfNeeded_ExpandPack(pack, static_cast<uint32_t>(size.QuadPart), argv[2]);
    ::QueryPerformanceCounter(&end);
    double expandMs = Milliseconds(start, end);

    std::vector<std::wstring> paths = ReadPaths(argv[3]);
    ::QueryPerformanceCounter(&start);
    size_t found = 0;
    for (const std::wstring& path : paths)
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
            ++found;
    }
    ::QueryPerformanceCounter(&end);
    double loopMs = Milliseconds(start, end);

    // The same expansion once more: what it costs once the process has touched the pack and the files.
    ::QueryPerformanceCounter(&start);
    bool again = ExpandIfNeeded_ExpandPack(pack, static_cast<uint32_t>(size.QuadPart), argv[2]);
    ::QueryPerformanceCounter(&end);
    double againMs = Milliseconds(start, end);

    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    std::printf("%.3f %.3f %.1f %.1f %zu %.3f\n", expandMs, loopMs, counters.PeakWorkingSetSize / 1048576.0,
                counters.PeakPagefileUsage / 1048576.0, found, againMs);
    return expanded && again ? 0 : 1;
}
