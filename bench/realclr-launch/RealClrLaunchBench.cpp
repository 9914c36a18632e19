// Starts three programs in turn, RUNS rounds, and reports the median time from the start of the
// process to the first line of the .NET entry method (the performance counter the method writes),
// and to the end of the process: the launcher's managed road, the floor (a program doing only what
// the runtime imposes on the launcher's design: the "Entryway" domain, then the call in it), and the
// program itself under mscoree, while a window of this program keeps Wine's desktop process running.
// Usage: QuorRealClrLaunchBench RUNS STAMP_FILE LAUNCHER PRODUCT_EXE FLOOR_EXE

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

struct Peer
{
    const char* label;
    std::wstring commandLine;
    std::vector<double> entry, exit;
};

// RUNS rounds over the peers, each round running each peer once in turn, so that a change of the
// machine's load touches all alike; returns the number of failed rounds.
int RunRounds(int runs, const std::wstring& stamp, std::vector<Peer>& peers)
{
    // One warm-up of each: the first start of a runtime in a prefix reads every file cold.
    for (Peer& peer : peers)
        RunOnce(peer.commandLine, stamp);
    int failures = 0;
    for (int i = 0; i < runs; ++i)
    {
        std::vector<Timing> round;
        bool ok = true;
        for (Peer& peer : peers)
        {
            round.push_back(RunOnce(peer.commandLine, stamp));
            ok = ok && round.back().ok;
        }
        if (!ok)
        {
            ++failures;
            continue;
        }
        for (size_t p = 0; p < peers.size(); ++p)
        {
            peers[p].entry.push_back(round[p].toEntryMs);
            peers[p].exit.push_back(round[p].toExitMs);
        }
    }
    return failures;
}

void Report(int runs, int failures, const std::vector<Peer>& peers)
{
    std::printf("  %d rounds (%d failed), medians:\n", runs, failures);
    std::printf("  %-40s %10s %10s\n", "", "to entry", "to exit");
    for (const Peer& peer : peers)
        std::printf("  %-40s %8.1f ms %8.1f ms\n", peer.label, Median(peer.entry), Median(peer.exit));
    double le = Median(peers[0].entry), fe = Median(peers[1].entry), de = Median(peers[2].entry);
    double ratio = de > 0 ? le / de : 0;
    std::printf("  launcher / program: %.2f (goal at most 1.3: %s)\n", ratio, ratio > 0 && ratio <= 1.3 ? "met" : "missed");
    std::printf("  launcher / floor:   %.2f (what the launcher adds to the runtime's minimum)\n", fe > 0 ? le / fe : 0);
    std::printf("  floor / program:    %.2f (what the Entryway domain itself costs)\n", de > 0 ? fe / de : 0);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: QuorRealClrLaunchBench RUNS STAMP_FILE LAUNCHER PRODUCT_EXE FLOOR_EXE\n");
        return 2;
    }
    int runs = _wtoi(argv[1]);
    std::wstring stamp = argv[2], launcher = argv[3], product = argv[4], floor = argv[5];
    SetEnvironmentVariableW(L"QUOR_BENCH_STAMP", stamp.c_str());
    std::vector<Peer> peers = {
        {"launcher, managed core road",
         L"\"" + launcher + L"\" -Launcher::NonInteractive -Launcher::Mode:InvokeMethod \"-Launcher::AssemblyFile:" + product +
             L"\" -Launcher::ClassName:BenchApp -Launcher::MethodName:Run"},
        {"floor: Entryway domain, then the call", L"\"" + floor + L"\" \"" + product + L"\" BenchApp Run"},
        {"the program under mscoree", L"\"" + product + L"\""},
    };

    // The launcher's main thread is a single-threaded COM apartment, whose first window makes Wine start
    // its desktop process when none runs (about 130 ms here); a user's session always has one, so a
    // window of this program keeps the desktop up while the rounds run.
    HWND keeper = CreateWindowExW(0, L"STATIC", L"desktop keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    int failures = RunRounds(runs, stamp, peers);
    Report(runs, failures, peers);
    if (keeper != nullptr)
        DestroyWindow(keeper);
    return failures == runs ? 1 : 0;
}
