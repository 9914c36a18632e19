/*
 * Records performance-counter readings in a fixed table and later appends them as text lines to a
 * file. Marking claims a slot and stores a reading, with no lock and no file access. Writing
 * belongs after the last mark, because the slot count rises before the slot is filled.
 */
#include "base/StartupTiming.h"

#ifdef QUOR_STARTUP_TIMING

#include "base/Owners.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace
{

struct StartupStep
{
    LONGLONG counter;
    // Only the pointer is kept, so the text must live until the steps are written; a string
    // literal does.
    const char* label;
};

// Marks come from the main thread and from the splash thread; a full table drops the later ones.
constexpr size_t MAX_STARTUP_STEPS = 128;
StartupStep g_steps[MAX_STARTUP_STEPS];
std::atomic<size_t> g_stepCount{0};

} // namespace

void MarkStartupStep(const char* label) noexcept
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    // fetch_add hands two threads different slots. The counter keeps rising past 128, so the
    // reader must bound its loop by the table size as well.
    size_t index = g_stepCount.fetch_add(1);
    if (index < MAX_STARTUP_STEPS)
        g_steps[index] = StartupStep{now.QuadPart, label};
}

void WriteStartupSteps() noexcept
{
    wchar_t path[MAX_PATH];
    DWORD length = ::GetEnvironmentVariableW(L"QUOR_STARTUP_TIMING_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    UniqueHandle file(::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    char header[64];
    // The marks are raw counts: at 10000000 counts per second, a difference of 25000 is 2.5 ms.
    int headerSize = std::snprintf(header, sizeof header, "clock %lld counts-per-second\n", static_cast<long long>(frequency.QuadPart));
    DWORD headerWritten = 0;
    if (headerSize > 0)
        ::WriteFile(file.get(), header, static_cast<DWORD>(headerSize), &headerWritten, nullptr);
    size_t count = g_stepCount.load();
    for (size_t i = 0; i < count && i < MAX_STARTUP_STEPS; ++i)
    {
        char line[160];
        int size = std::snprintf(line, sizeof line, "native %lld %s\n", static_cast<long long>(g_steps[i].counter), g_steps[i].label);
        DWORD written = 0;
        if (size > 0)
            ::WriteFile(file.get(), line, static_cast<DWORD>(size), &written, nullptr);
    }
}

#endif
