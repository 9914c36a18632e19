// Starts the launcher, the minimal loader and any step loaders in turn, each calling the benchmark
// target's export, and prints the median time from just before CreateProcessW to the export's call.
// QuorNativeLaunchBench.exe RUNS LAUNCHER LOADER TARGET_DLL EXPORT STAMP_FILE [STEP_LOADER...] (the last step loader is the floor)

#include "bench/Figure.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{

constexpr DWORD RUN_TIMEOUT_MS = 60000;

struct Program
{
    std::wstring label;
    std::wstring commandLine;
    std::vector<double> millis;
};

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

double TicksToMillis(LONGLONG ticks)
{
    LARGE_INTEGER frequency = {};
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

// One start: the counter just before CreateProcessW, the counter the export wrote; false when the
// program failed, hung or never called the export.
bool RunOnce(Program& program, const std::wstring& stampFile)
{
    ::DeleteFileW(stampFile.c_str());
    std::wstring commandLine = program.commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};

    LARGE_INTEGER before = {};
    ::QueryPerformanceCounter(&before);
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    {
        std::fwprintf(stderr, L"%ls: CreateProcessW failed with %lu\n", program.label.c_str(), ::GetLastError());
        return false;
    }
    DWORD waited = ::WaitForSingleObject(process.hProcess, RUN_TIMEOUT_MS);
    DWORD exitCode = 0;
    if (waited != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 1);
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (waited != WAIT_OBJECT_0 || exitCode != 0)
    {
        std::fwprintf(stderr, L"%ls: %ls (exit code 0x%08lX)\n", program.label.c_str(),
                      waited != WAIT_OBJECT_0 ? L"did not finish in time" : L"failed", exitCode);
        return false;
    }

    LONGLONG called = 0;
    DWORD read = 0;
    HANDLE stamp = ::CreateFileW(stampFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    bool haveStamp = stamp != INVALID_HANDLE_VALUE && ::ReadFile(stamp, &called, sizeof(called), &read, nullptr) &&
                     read == sizeof(called);
    if (stamp != INVALID_HANDLE_VALUE)
        ::CloseHandle(stamp);
    if (!haveStamp)
    {
        std::fwprintf(stderr, L"%ls: the export was not called\n", program.label.c_str());
        return false;
    }
    program.millis.push_back(TicksToMillis(called - before.QuadPart));
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::wstring FileName(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 7)
    {
        std::fwprintf(stderr, L"usage: QuorNativeLaunchBench RUNS LAUNCHER LOADER TARGET_DLL EXPORT STAMP_FILE [STEP_LOADER...] (the last step loader is the floor)\n");
        return 2;
    }
    int runs = std::max(1, _wtoi(argv[1]));
    std::wstring launcher = argv[2], loader = argv[3], target = argv[4], method = argv[5], stampFile = argv[6];
    ::SetEnvironmentVariableW(L"QUOR_BENCH_CALL_STAMP", stampFile.c_str());

    // The peer first, the launcher second, then loaders that add one start-up step each.
    std::vector<Program> programs = {
        {L"minimal loader", Quoted(loader) + L" " + Quoted(target) + L" " + method, {}},
        {FileName(launcher),
         Quoted(launcher) + L" -Launcher::NonInteractive -Launcher::Mode:InvokeMethod"
                            L" -Launcher::Target:NativeDynamicLibrary " +
             Quoted(L"-Launcher::AssemblyFile:" + target) + L" -Launcher::MethodName:" + method,
         {}},
    };
    for (int i = 7; i < argc; ++i)
        programs.push_back({FileName(argv[i]), Quoted(argv[i]) + L" " + Quoted(target) + L" " + method, {}});

    // One unmeasured start of each warms the file cache and Wine's server.
    for (Program& program : programs)
    {
        if (!RunOnce(program, stampFile))
            return 1;
        program.millis.clear();
    }
    // Round-robin, starting one further each round, so drift of the machine falls on all alike.
    size_t count = programs.size();
    for (int round = 0; round < runs; ++round)
    {
        for (size_t k = 0; k < count; ++k)
        {
            if (!RunOnce(programs[(round + k) % count], stampFile))
                return 1;
        }
    }
    ::DeleteFileW(stampFile.c_str());

    double loaderMedian = Median(programs[0].millis);
    for (const Program& program : programs)
    {
        double median = Median(program.millis);
        std::wprintf(L"  %-30ls median %8.2f ms  (x%.3f)   min %8.2f ms   max %8.2f ms   (%d runs)\n", program.label.c_str(),
                     median, median / loaderMedian, *std::min_element(program.millis.begin(), program.millis.end()),
                     *std::max_element(program.millis.begin(), program.millis.end()), runs);
    }
    double ratio = Median(programs[1].millis) / loaderMedian;
    std::wprintf(L"  ratio launcher / minimal loader: %.3f (goal: at most 1.15, %ls)\n", ratio,
                 ratio <= 1.15 ? L"met" : L"missed");
    std::wprintf(L"%hs\n", quorbench::FigureLine("launcher-vs-minimal-loader", Median(programs[1].millis), loaderMedian,
                                                 "ms", runs, 1.15).c_str());
    // The launcher cannot start without user32 (the window-station check) and a COM apartment: the
    // last step loader does both and nothing else, so it is the floor the launcher is judged by.
    if (count > 2)
    {
        const Program& floor = programs.back();
        double floorRatio = Median(programs[1].millis) / Median(floor.millis);
        std::wprintf(L"  ratio launcher / step loader with user32 and the COM apartment (%ls), the floor: %.3f (goal: at most 1.10, %ls)\n",
                     floor.label.c_str(), floorRatio, floorRatio <= 1.10 ? L"met" : L"missed");
        std::wprintf(L"%hs\n", quorbench::FigureLine("launcher-vs-floor", Median(programs[1].millis), Median(floor.millis),
                                                     "ms", runs, 1.10).c_str());
    }
    return 0;
}
