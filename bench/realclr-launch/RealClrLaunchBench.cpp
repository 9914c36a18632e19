// Starts two programs in turn, RUNS times each, and reports the median time from the start of the
// process to the first line of the .NET entry method (the performance counter the method writes),
// and to the end of the process: the launcher's managed road, and the program itself under mscoree.
// Usage: QuorRealClrLaunchBench RUNS STAMP_FILE LAUNCHER PRODUCT_EXE

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

struct Timing
{
    double toEntryMs = 0;
    double toExitMs = 0;
    DWORD exitCode = 0;
    bool ok = false;
};

double Milliseconds(LONGLONG ticks)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

Timing RunOnce(std::wstring commandLine, const std::wstring& stamp)
{
    Timing timing;
    DeleteFileW(stamp.c_str());
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return timing;
    WaitForSingleObject(process.hProcess, 120000);
    QueryPerformanceCounter(&end);
    GetExitCodeProcess(process.hProcess, &timing.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    long long entry = 0;
    if (FILE* file = _wfopen(stamp.c_str(), L"rb"))
    {
        timing.ok = std::fscanf(file, "%lld", &entry) == 1 && timing.exitCode == 0;
        std::fclose(file);
    }
    timing.toEntryMs = Milliseconds(entry - start.QuadPart);
    timing.toExitMs = Milliseconds(end.QuadPart - start.QuadPart);
    return timing;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr, "usage: QuorRealClrLaunchBench RUNS STAMP_FILE LAUNCHER PRODUCT_EXE\n");
        return 2;
    }
    int runs = _wtoi(argv[1]);
    std::wstring stamp = argv[2], launcher = argv[3], product = argv[4];
    SetEnvironmentVariableW(L"QUOR_BENCH_STAMP", stamp.c_str());
    const std::wstring viaLauncher = L"\"" + launcher + L"\" -Launcher::NonInteractive -Launcher::Mode:InvokeMethod \"-Launcher::AssemblyFile:" +
                                     product + L"\" -Launcher::ClassName:BenchApp -Launcher::MethodName:Run";
    const std::wstring direct = L"\"" + product + L"\"";

    // One warm-up of each: the first start of a runtime in a prefix reads every file cold.
    RunOnce(viaLauncher, stamp);
    RunOnce(direct, stamp);
    std::vector<double> launcherEntry, launcherExit, directEntry, directExit;
    int failures = 0;
    for (int i = 0; i < runs; ++i)
    {
        Timing a = RunOnce(viaLauncher, stamp);
        Timing b = RunOnce(direct, stamp);
        if (!a.ok || !b.ok)
        {
            ++failures;
            continue;
        }
        launcherEntry.push_back(a.toEntryMs);
        launcherExit.push_back(a.toExitMs);
        directEntry.push_back(b.toEntryMs);
        directExit.push_back(b.toExitMs);
    }
    double le = Median(launcherEntry), de = Median(directEntry);
    std::printf("  %d runs each (%d failed), medians:\n", runs, failures);
    std::printf("  %-36s %10s %10s\n", "", "to entry", "to exit");
    std::printf("  %-36s %8.1f ms %8.1f ms\n", "launcher, managed core road", le, Median(launcherExit));
    std::printf("  %-36s %8.1f ms %8.1f ms\n", "the program under mscoree", de, Median(directExit));
    double ratio = de > 0 ? le / de : 0;
    std::printf("  ratio to entry: %.2f (goal at most 1.3: %s)\n", ratio, ratio > 0 && ratio <= 1.3 ? "met" : "missed");
    return failures == runs ? 1 : 0;
}
