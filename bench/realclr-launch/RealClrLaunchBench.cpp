// Starts the peers it is given in turn, RUNS rounds, and reports the median time from the start of
// each process to the first line of the .NET entry method (the performance counter the method
// writes), and to the end of the process, while a window of this program keeps Wine's desktop
// process running; then the ratios it is asked for, each against its goal (the ratio of the two
// medians), with the median of the same ratio taken round by round beside it.
// Usage: QuorRealClrLaunchBench RUNS STAMP_FILE ITEM...
//   peer LABEL COMMAND_LINE        a program to time
//   ratio LABEL_A LABEL_B GOAL     A / B to the entry method; GOAL 0 prints the ratio alone

#include "bench/Figure.h"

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

double Quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

double Median(const std::vector<double>& values)
{
    return Quantile(values, 0.5);
}

// The median of A / B within each round: the two ran seconds apart, so a slow phase of the machine
// that lasts longer than a round touches both sides of each ratio.
double MedianOfRoundRatios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    return Median(ratios);
}

struct Peer
{
    std::string label;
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
        // Each round starts one peer later: the process before a start (its exit still settling in
        // Wine's server) is every peer's neighbour alike.
        std::vector<Timing> round(peers.size());
        bool ok = true;
        for (size_t k = 0; k < peers.size(); ++k)
        {
            size_t p = (i + k) % peers.size();
            round[p] = RunOnce(peers[p].commandLine, stamp);
            ok = ok && round[p].ok;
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

struct Ratio
{
    std::string a, b;
    double goal;
};

const Peer* FindPeer(const std::vector<Peer>& peers, const std::string& label)
{
    for (const Peer& peer : peers)
        if (label == peer.label)
            return &peer;
    return nullptr;
}

// Returns false when a goal was missed.
bool Report(int runs, int failures, const std::vector<Peer>& peers, const std::vector<Ratio>& ratios)
{
    std::printf("  %d rounds (%d failed), medians:\n", runs, failures);
    std::printf("  %-46s %10s %10s   %s\n", "", "to entry", "to exit", "quartiles to entry");
    for (const Peer& peer : peers)
        std::printf("  %-46s %8.1f ms %8.1f ms   %.1f-%.1f ms\n", peer.label.c_str(), Median(peer.entry), Median(peer.exit),
                    Quantile(peer.entry, 0.25), Quantile(peer.entry, 0.75));
    bool met = true;
    for (const Ratio& ratio : ratios)
    {
        const Peer* a = FindPeer(peers, ratio.a);
        const Peer* b = FindPeer(peers, ratio.b);
        double value = a && b && Median(b->entry) > 0 ? Median(a->entry) / Median(b->entry) : 0;
        std::printf("  %s / %s: %.3f", ratio.a.c_str(), ratio.b.c_str(), value);
        if (ratio.goal > 0)
        {
            bool ok = value > 0 && value <= ratio.goal;
            met = met && ok;
            std::printf(" (goal at most %.2f: %s)", ratio.goal, ok ? "met" : "missed");
        }
        if (a && b)
            std::printf(", round by round %.3f", MedianOfRoundRatios(a->entry, b->entry));
        std::printf("\n");
        if (a && b)
            std::printf("%s\n", quorbench::FigureLine(quorbench::FigureName(ratio.a) + "-vs-" + quorbench::FigureName(ratio.b),
                                                     Median(a->entry), Median(b->entry), "ms", runs, ratio.goal)
                                    .c_str());
    }
    return met;
}

std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; *text != 0; ++text)
        narrow += *text < 128 ? static_cast<char>(*text) : '?';
    return narrow;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<Peer> peers;
    std::vector<Ratio> ratios;
    bool usable = argc >= 5;
    for (int i = 3; usable && i < argc;)
    {
        std::wstring item = argv[i];
        if (item == L"peer" && i + 2 < argc)
        {
            peers.push_back({Narrow(argv[i + 1]), argv[i + 2], {}, {}});
            i += 3;
        }
        else if (item == L"ratio" && i + 3 < argc)
        {
            ratios.push_back({Narrow(argv[i + 1]), Narrow(argv[i + 2]), _wtof(argv[i + 3])});
            i += 4;
        }
        else
        {
            usable = false;
        }
    }
    if (!usable || peers.empty())
    {
        std::fprintf(stderr, "usage: QuorRealClrLaunchBench RUNS STAMP_FILE (peer LABEL COMMAND_LINE | ratio LABEL_A LABEL_B GOAL)...\n");
        return 2;
    }
    int runs = _wtoi(argv[1]);
    std::wstring stamp = argv[2];
    SetEnvironmentVariableW(L"QUOR_BENCH_STAMP", stamp.c_str());

    // The launcher's main thread is a single-threaded COM apartment, whose first window makes Wine start
    // its desktop process when none runs (about 130 ms here); a user's session always has one, so a
    // window of this program keeps the desktop up while the rounds run.
    HWND keeper = CreateWindowExW(0, L"STATIC", L"desktop keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    int failures = RunRounds(runs, stamp, peers);
    bool met = Report(runs, failures, peers, ratios);
    std::printf("  %s\n", met ? "every goal met" : "a goal missed");
    if (keeper != nullptr)
        DestroyWindow(keeper);
    return failures == runs ? 1 : 0;
}
