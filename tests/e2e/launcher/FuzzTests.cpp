// Random argument vectors through the real launcher, several processes at once, in bounded time.
// Every launch must end within its timeout with the exit code and output its keys call for.

#include "tests/e2e/launcher/LauncherRun.h"

#include "base/CommandLine.h"
#include "launcher/NativeTarget.h"
#include "resources/ResourceIds.h"
#include "tests/support/msgbox/MessageBoxDriver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace e2e;
using namespace quortest;

namespace
{

constexpr auto FUZZ_BUDGET = std::chrono::seconds(40);
constexpr int FUZZ_LAUNCHES = 3000;
// Launched whatever the budget: a loaded machine makes the test slower, never weaker.
constexpr int FUZZ_LAUNCHES_AT_LEAST = 200;
constexpr int FUZZ_WORKERS = 8;
constexpr auto STUFFED_FUZZ_BUDGET = std::chrono::seconds(15);
constexpr int STUFFED_FUZZ_WORKERS = 4;
constexpr int FAILURES_SHOWN = 10;
constexpr size_t COMMAND_LINE_ROOM = 30000; // below the 32767 units Windows allows

const wchar_t* const KEYS[] = {
    L"NoStuffedCmdline", L"NonInteractive", L"NoSplash", L"Mode", L"Target", L"AssemblyName", L"AssemblyFile",
    L"ClassName", L"MethodName", L"NetfxRequiredVersion", L"NetfxClientProfile", L"DebugForceClr2", L"AppDomainBaseDir",
    L"WaitForAnyKey", L"TargetFrameworkName", L"ExpandProductContent", L"Unknown"};
const wchar_t* const VALUES[] = {
    L"InvokeMethod", L"invokemethod", L"Run", L"Assembly", L"NativeDynamicLibrary", L"NATIVEDYNAMICLIBRARY",
    L"NativeExecutable", L"NativeStaticLibrary", L"RecordRun", L"recordrun", L"4.5", L"4.6.1.0", L"v4.0.30319",
    L"App.Program", L"Main", L"App, Version=1.0.0.0, Culture=neutral"};
// Units that the quoting, the splitting and the messages have to carry: quotes, backslashes,
// colons, blanks, dashes, non-BMP pairs and unpaired surrogates.
const wchar_t ALPHABET[] = L"aZ09 \t\n\"\\:/-_.,;'!?*%$&\u2013\u201C\u201D\u00E9\u4E2D\uFEFF\uFFFF\xD83D\xDE00";

class CFuzzer
{
public:
    explicit CFuzzer(uint32_t seed) : m_random(seed) {}

    std::vector<std::wstring> Arguments(const std::wstring& missingLibrary)
    {
        // Half of the vectors start from a complete launch, so that the random keys around it
        // reach the later steps, not only the validation.
        std::vector<std::wstring> arguments;
        size_t total = 0;
        if (Below(2) == 0)
        {
            const wchar_t* targets[] = {L"Assembly", L"NativeDynamicLibrary", L"NativeExecutable", L"NativeStaticLibrary"};
            std::wstring target = targets[Below(4)];
            // Texts of at most 2100 units, still past the output limit, keep the skeleton within
            // the command line's room.
            auto text = [this] { return RandomText().substr(0, 2100); };
            arguments = {Key(L"Mode") + L":InvokeMethod", Key(L"Target") + L":" + RandomCase(target),
                         Key(L"MethodName") + L":" + (Below(2) ? std::wstring(L"RecordRun") : text())};
            if (target == L"Assembly")
                arguments.push_back(Key(L"ClassName") + L":" + text());
            arguments.push_back(Below(3) == 0 && target == L"Assembly" ? Key(L"AssemblyName") + L":" + text()
                                                                       : Key(L"AssemblyFile") + L":" + Value(L"AssemblyFile", missingLibrary));
            for (const std::wstring& argument : arguments)
                total += argument.size() * 2 + 3;
        }
        int count = Below(12);
        for (int i = 0; i < count; ++i)
        {
            // Quoting at most doubles an argument; what does not fit is left out.
            std::wstring argument = Argument(missingLibrary);
            if (total + argument.size() * 2 + 3 > COMMAND_LINE_ROOM)
                continue;
            total += argument.size() * 2 + 3;
            arguments.insert(arguments.begin() + Below(static_cast<int>(arguments.size()) + 1), std::move(argument));
        }
        // Interactive launches would wait for a user.
        arguments.insert(arguments.begin() + Below(static_cast<int>(arguments.size()) + 1), L"-Launcher::NonInteractive");
        return arguments;
    }

    // A stuffed command line: arguments each ending in NUL, now and then cut short, of odd
    // size, or raw random units.
    std::vector<uint8_t> StuffedBytes(const std::wstring& missingLibrary)
    {
        std::vector<uint8_t> bytes;
        if (Below(6) == 0)
        {
            for (int i = Below(200); i > 0; --i)
                bytes.push_back(static_cast<uint8_t>(Below(4) == 0 ? 0 : Below(256)));
            return bytes;
        }
        for (int i = Below(8); i >= 0; --i)
        {
            std::wstring argument = Argument(missingLibrary);
            if (argument.size() > 3000)
                argument.resize(3000);
            std::vector<uint8_t> units = Utf16LeBytes(argument);
            bytes.insert(bytes.end(), units.begin(), units.end());
            bytes.push_back(0), bytes.push_back(0);
        }
        switch (Below(8))
        {
        case 0:
            bytes.resize(bytes.size() - 2); // not NUL-terminated
            break;
        case 1:
            bytes.push_back(0x41); // odd size
            break;
        default:
            break;
        }
        return bytes;
    }

    bool Chance(int oneIn) { return Below(oneIn) == 0; }

    // Files and pipes are both redirected outputs; without one nothing may fail either.
    StdOutput Output()
    {
        const StdOutput outputs[] = {StdOutput::File, StdOutput::Pipe, StdOutput::None};
        return outputs[Below(3)];
    }

private:
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    std::wstring RandomText()
    {
        static const size_t lengths[] = {0, 1, 3, 8, 40, 300, 2100, 6000};
        size_t length = lengths[Below(8)];
        std::wstring text;
        for (size_t i = 0; i < length; ++i)
        {
            if (Below(4) == 0)
                text += L"\U0001F600";
            else
                text += ALPHABET[Below(static_cast<int>(std::size(ALPHABET)) - 1)];
        }
        return text;
    }

    std::wstring RandomCase(std::wstring text)
    {
        for (wchar_t& unit : text)
        {
            if (Below(3) == 0)
                unit = static_cast<wchar_t>(Below(2) ? towupper(unit) : towlower(unit));
        }
        return text;
    }

    std::wstring Key(const std::wstring& name)
    {
        return (Below(2) ? L"-" : L"/") + RandomCase(L"Launcher") + L"::" + RandomCase(name);
    }

    std::wstring Value(const std::wstring& key, const std::wstring& missingLibrary)
    {
        // Never a random path: a random vector loads nothing but the test build's own library.
        if (key == L"AssemblyFile")
        {
            const std::wstring files[] = {missingLibrary, NativeTargetPath(), L"QuorNativeTarget.dll"};
            return files[Below(3)];
        }
        return Below(2) ? VALUES[Below(static_cast<int>(std::size(VALUES)))] : RandomText();
    }

    std::wstring Argument(const std::wstring& missingLibrary)
    {
        switch (Below(10))
        {
        case 0:
            return RandomText(); // positional, empty included
        case 1:
        {
            const wchar_t* odd[] = {L"-", L"--x", L"/", L"-Launcher:", L"-Launcher::", L"-::Mode:InvokeMethod",
                                    L"-Launcher:Mode:InvokeMethod", L"-Other::Mode:InvokeMethod"};
            return odd[Below(static_cast<int>(std::size(odd)))];
        }
        default:
        {
            std::wstring key = KEYS[Below(static_cast<int>(std::size(KEYS)))];
            std::wstring prefix = Key(key);
            if (Below(5) == 0)
                return prefix; // a switch
            return prefix + L":" + Value(key, missingLibrary);
        }
        }
    }

    std::mt19937 m_random;
};

struct Expectation
{
    std::vector<DWORD> exitCodes;
    std::optional<std::vector<uint8_t>> output; // exact output, when it is known
};

std::vector<uint8_t> Report(const std::wstring& text)
{
    return RedirectedErrors({CutToRedirectedLimit(FatalStartReport(PRODUCT, text))});
}

// What the keys call for, from the launcher's own grammar and validation.
Expectation ExpectForKeys(const CommandLine& keys, const std::wstring& missingLibrary)
{
    bool isManaged = true;
    std::wstring reportText;
    if (!ValidateLaunchParameters(keys, isManaged, reportText))
        return {{EXIT_E_INVALIDARG}, Report(reportText)};
    if (isManaged)
        // Wine's own mscoree.dll has no loadable runtime: the download offer, answered No unseen.
        return {{EXIT_E_FAIL}, std::nullopt};
    std::wstring target = FindValue(keys, L"Target");
    if (EqualsIgnoreCase(target, L"NativeExecutable"))
        return {{EXIT_E_FAIL}, Report(L"Unsupported invocation target (executable)!")};
    if (EqualsIgnoreCase(target, L"NativeStaticLibrary"))
        return {{EXIT_E_FAIL}, Report(L"Unsupported invocation target (static-library)!")};
    std::wstring file = FindValue(keys, L"AssemblyFile");
    std::wstring method = FindValue(keys, L"MethodName");
    if (file == missingLibrary)
        return {{EXIT_E_FAIL}, Report(L"Failed to load library '" + file + L"'!\nError: 126\n")};
    if (method == L"RecordRun")
        return {{EXIT_S_OK}, NativeTargetLine()};
    return {{EXIT_E_FAIL}, Report(L"Method '" + method + L"' not found!\nError: 127\n")};
}

Expectation Expect(const std::vector<std::wstring>& arguments, const std::wstring& missingLibrary)
{
    CommandLine keys;
    FillCommandLineArgs(keys, arguments);
    return ExpectForKeys(keys, missingLibrary);
}

uint32_t FuzzSeed()
{
    // QUOR_FUZZ_SEED replays a run that failed; its seed is in the failure messages.
    wchar_t seedText[32] = {};
    return ::GetEnvironmentVariableW(L"QUOR_FUZZ_SEED", seedText, 32) > 0
               ? static_cast<uint32_t>(std::wcstoul(seedText, nullptr, 10))
               : std::random_device{}();
}

} // namespace

TEST(LauncherFuzz, RandomArgumentVectorsEndWithTheirExpectedCode)
{
    const uint32_t seed = FuzzSeed();
    RecordProperty("seed", std::to_string(seed));
    const std::wstring folder = MakeWorkFolder(L"fuzz");
    const std::wstring missingLibrary = folder + L"missing\\Missing.dll";
    const auto deadline = std::chrono::steady_clock::now() + FUZZ_BUDGET;
    std::atomic<int> launched{0};
    std::atomic<int> failures{0};
    std::mutex countLock;
    std::map<DWORD, int> codes;

    auto worker = [&](int index) {
        CFuzzer fuzzer(seed + index);
        ProcessOptions options;
        options.application = LauncherPath();
        options.outputFile = folder + L"output-" + std::to_wstring(index) + L".txt";
        options.timeoutMs = 15000;
        while (failures.load() < FAILURES_SHOWN)
        {
            int number = launched++;
            if (number >= FUZZ_LAUNCHES || (number >= FUZZ_LAUNCHES_AT_LEAST && std::chrono::steady_clock::now() >= deadline))
                break;
            options.arguments = fuzzer.Arguments(missingLibrary);
            options.output = fuzzer.Output();
            Expectation expected = Expect(options.arguments, missingLibrary);
            ProcessOutcome outcome = RunProcess(options);
            std::vector<uint8_t> output =
                options.output == StdOutput::Pipe ? outcome.pipeOutput : ReadFileBytes(options.outputFile);
            bool codeOk = std::find(expected.exitCodes.begin(), expected.exitCodes.end(), outcome.exitCode) !=
                          expected.exitCodes.end();
            bool outputOk = !expected.output || options.output == StdOutput::None || *expected.output == output;
            {
                std::lock_guard<std::mutex> lock(countLock);
                ++codes[outcome.exitCode];
            }
            if (outcome.started && !outcome.timedOut && codeOk && outputOk)
                continue;
            if (failures++ < FAILURES_SHOWN)
            {
                ADD_FAILURE() << "seed " << seed << ", worker " << index << ": exit code " << Hex(outcome.exitCode)
                              << ", expected " << Hex(expected.exitCodes.front())
                              << (outcome.timedOut ? " (timed out)" : "") << "\n  command line: "
                              << Narrow(BuildCommandLine(options.application, options.arguments))
                              << "\n  output: " << DescribeUtf16(output)
                              << (expected.output ? "\n  expected: " + DescribeUtf16(*expected.output) : std::string());
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < FUZZ_WORKERS; ++i)
        workers.emplace_back(worker, i);
    for (std::thread& thread : workers)
        thread.join();
    std::cout << "seed " << seed << ", exit codes:";
    for (const auto& [code, count] : codes)
        std::cout << " " << Hex(code) << " x" << count;
    std::cout << std::endl;
    // The floor is launched on any machine; fewer means the workers stopped on failures.
    EXPECT_GE(std::min(launched.load(), FUZZ_LAUNCHES), FUZZ_LAUNCHES_AT_LEAST) << "launches";
}

namespace
{

const std::wstring ODD_SIZE_MESSAGE =
    L"Cannot read the stuffed command line. The resource size is expected to hold a whole number of UTF16 chars.";
const std::wstring NOT_TERMINATED_MESSAGE =
    L"Cannot read the stuffed command line. The resource is expected to be zero-char-terminated.";
const std::wstring TOO_LONG_MESSAGE =
    L"Cannot read the stuffed command line. The resource is longer than the limit of 32767 UTF16 chars.";

bool SetStuffedCommandLine(const std::wstring& launcher, const std::vector<uint8_t>& bytes)
{
    HANDLE update = ::BeginUpdateResourceW(launcher.c_str(), FALSE);
    if (update == nullptr)
        return false;
    // No bytes at all removes the resource, which is no error either.
    std::vector<uint8_t> data = bytes;
    BOOL updated = ::UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(IDR_STUFFED_COMMAND_LINE),
                                     MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), data.empty() ? nullptr : data.data(),
                                     static_cast<DWORD>(data.size()));
    return ::EndUpdateResourceW(update, !updated) && updated;
}

} // namespace

TEST(LauncherFuzz, RandomStuffedCommandLinesFollowTheProcessArguments)
{
    const uint32_t seed = FuzzSeed();
    RecordProperty("seed", std::to_string(seed));
    const std::wstring folder = MakeWorkFolder(L"stuffed-fuzz");
    const std::wstring missingLibrary = folder + L"missing\\Missing.dll";
    const auto deadline = std::chrono::steady_clock::now() + STUFFED_FUZZ_BUDGET;
    std::atomic<int> failures{0};
    std::atomic<int> launched{0};
    std::atomic<int> malformed{0};

    auto worker = [&](int index) {
        CFuzzer fuzzer(seed + 1000 + index);
        ProcessOptions options;
        // Each worker launches its own copy with a stuffed command line of its own.
        options.application = folder + L"StuffedFuzz" + std::to_wstring(index) + L".exe";
        options.outputFile = folder + L"output-" + std::to_wstring(index) + L".txt";
        options.timeoutMs = 15000;
        while (std::chrono::steady_clock::now() < deadline && failures.load() < FAILURES_SHOWN)
        {
            // A new file each time: Wine may keep the image of a file it has run mapped.
            ::DeleteFileW(options.application.c_str());
            if (!::CopyFileW(LauncherPath().c_str(), options.application.c_str(), FALSE))
            {
                ADD_FAILURE() << "cannot copy the launcher: error " << ::GetLastError();
                return;
            }
            std::vector<uint8_t> stuffed = fuzzer.StuffedBytes(missingLibrary);
            if (!SetStuffedCommandLine(options.application, stuffed))
            {
                ADD_FAILURE() << "cannot update the stuffed command line: error " << ::GetLastError();
                return;
            }
            options.arguments = {L"-Launcher::NonInteractive"};
            if (fuzzer.Chance(5))
                options.arguments.push_back(L"-launcher::NOSTUFFEDCMDLINE");
            for (int i = fuzzer.Chance(2) ? 0 : 3; i > 0; --i)
                options.arguments.push_back(fuzzer.Arguments(missingLibrary).front());

            // The list the launcher should build: process arguments, then the stuffed ones.
            CommandLine keys;
            FillCommandLineArgs(keys, options.arguments);
            std::wstring message;
            if (!ContainsKey(keys, L"NoStuffedCmdline") && !stuffed.empty())
            {
                std::vector<std::wstring> stuffedArguments;
                switch (SplitStuffedCommandLine(stuffed, stuffedArguments))
                {
                case StuffedCommandLineFault::None:
                    FillCommandLineArgs(keys, stuffedArguments);
                    break;
                case StuffedCommandLineFault::OddSize:
                    message = ODD_SIZE_MESSAGE;
                    break;
                case StuffedCommandLineFault::NotTerminated:
                    message = NOT_TERMINATED_MESSAGE;
                    break;
                case StuffedCommandLineFault::TooLong:
                    message = TOO_LONG_MESSAGE;
                    break;
                }
            }
            Expectation expected = ExpectForKeys(keys, missingLibrary);
            if (!message.empty())
            {
                // A malformed resource is reported first, on standard output: the launch is not interactive.
                ++malformed;
                if (expected.output)
                {
                    std::vector<uint8_t> rest = *expected.output;
                    bool startsWithMark = rest.size() >= 2 && rest[0] == 0xFF && rest[1] == 0xFE;
                    std::vector<uint8_t> reported = RedirectedErrors({message});
                    reported.insert(reported.end(), rest.begin() + (startsWithMark ? 2 : 0), rest.end());
                    expected.output = reported;
                }
            }

            ++launched;
            CChildProcess child = CChildProcess::Start(options);
            // No window may appear: a message box here would wait for a click that never comes.
            HWND dialog = WaitForDialog(child.Id(), 0, child.Handle());
            std::wstring shown;
            if (dialog != nullptr)
            {
                shown = ReadDialog(dialog).text;
                PressButton(dialog, IDOK);
            }
            ProcessOutcome outcome = child.Wait(options.timeoutMs);
            std::vector<uint8_t> output = ReadFileBytes(options.outputFile);
            bool ok = !outcome.timedOut && shown.empty() &&
                      std::find(expected.exitCodes.begin(), expected.exitCodes.end(), outcome.exitCode) !=
                          expected.exitCodes.end() &&
                      (!expected.output || *expected.output == output);
            if (ok)
                continue;
            if (failures++ < FAILURES_SHOWN)
            {
                std::string stuffedText = DescribeUtf16(stuffed);
                ADD_FAILURE() << "seed " << seed << ", worker " << index << ": exit code " << Hex(outcome.exitCode)
                              << ", expected " << Hex(expected.exitCodes.front()) << "\n  message box: " << Narrow(shown)
                              << "\n  expected report: " << Narrow(message) << "\n  command line: "
                              << Narrow(child.CommandLine()) << "\n  stuffed (" << stuffed.size()
                              << " bytes): " << stuffedText.substr(0, 600) << "\n  output: " << DescribeUtf16(output);
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < STUFFED_FUZZ_WORKERS; ++i)
        workers.emplace_back(worker, i);
    for (std::thread& thread : workers)
        thread.join();
    std::cout << "seed " << seed << ", stuffed command lines launched: " << launched.load() << ", malformed: "
              << malformed.load() << std::endl;
}
