// ExpandBench PACK FOLDER PATHLIST: the expansion LauncherPack runs, timed inside the process, then
// a bare loop of one GetFileAttributesExW per path in PATHLIST, the expansion once more, and the
// process's peak memory. Prints: expand_ms loop_ms peak_working_set_mib peak_private_mib found again_ms
// PACK "-" takes the pack as the launcher does: its own IDR_PRODUCT_CONTENT resource (a copy of this
// program branded with the pack); any other PACK is a ZIP file, mapped into memory.
// ExpandBench -: the start alone, nothing expanded.
// ExpandBench PACK FOLDER PATHLIST touch: first one read of each entry's local header, timed (a
// seventh figure, touch_ms), then all of the above: the part of a first call that reading every
// record once costs the process, whatever code reads it.

#include "base/Environment.h"
#include "content/ContentCache.h"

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

uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Read16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}

// One byte of each local header, found through the central directory of the benchmark's own pack
// (no comment, no ZIP64); returns their sum, so that no read can be left out.
uint32_t TouchLocalHeaders(const void* pack, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(pack);
    constexpr uint32_t END_RECORD_SIZE = 22;
    if (size < END_RECORD_SIZE || Read32(bytes + size - END_RECORD_SIZE) != 0x06054B50)
        return 0;
    const uint8_t* end = bytes + size - END_RECORD_SIZE;
    uint32_t count = Read16(end + 10);
    uint32_t position = Read32(end + 16);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count && position + 46 <= size; ++i)
    {
        const uint8_t* record = bytes + position;
        uint32_t header = Read32(record + 42);
        if (header < size)
            sum += bytes[header];
        position += 46 + Read16(record + 28) + Read16(record + 30) + Read16(record + 32);
    }
    return sum;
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
    bool touchFirst = argc == 5 && std::wstring(argv[4]) == L"touch";
    if (argc != 4 && !touchFirst)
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
    double touchMs = 0;
    if (touchFirst)
    {
        ::QueryPerformanceCounter(&start);
        volatile uint32_t sum = TouchLocalHeaders(pack, static_cast<uint32_t>(size.QuadPart));
        ::QueryPerformanceCounter(&end);
        touchMs = Milliseconds(start, end);
        if (sum == 0)
            return 1;
    }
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
    std::printf("%.3f %.3f %.1f %.1f %zu %.3f", expandMs, loopMs, counters.PeakWorkingSetSize / 1048576.0,
                counters.PeakPagefileUsage / 1048576.0, found, againMs);
    if (touchFirst)
        std::printf(" %.3f", touchMs);
    std::printf("\n");
    return expanded && again ? 0 : 1;
}
