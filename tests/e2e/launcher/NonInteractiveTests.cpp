// Non-interactive launches: every report on a redirected standard output, every exit code in full.

#include "tests/e2e/launcher/Dialogs.h"
#include "tests/e2e/launcher/LauncherRun.h"

#include <optional>

using namespace e2e;
using namespace quortest;

namespace
{

const std::wstring NO_ACTIVITY = L"The launcher has not been programed to execute any activity.";
const std::wstring CANNOT_RUN = L"Cannot run the launcher in the InvokeMethod mode.";
const std::wstring NEED_ASSEMBLY = L"\nEither assembly name or assembly file path must be specified. ";
const std::wstring BOTH_ASSEMBLY = L"\nBoth assembly name and assembly file path cannot be specified at the same time. ";
const std::wstring NEED_CLASS = L"\nThe class name must be specified. ";
const std::wstring NEED_METHOD = L"\nThe method name must be specified. ";
const std::wstring NEED_LIBRARY = L"\nLibrary file path must be specified. ";
const std::wstring NEED_EXECUTABLE = L"\nExecutable file path must be specified. ";

struct ReportCase
{
    const char* name;
    std::vector<std::wstring> arguments; // -Launcher::NonInteractive is added in front
    DWORD exitCode;
    std::optional<std::wstring> report; // the text of the fatal start report; none: the download offer
};

// Wine's own mscoree.dll lists runtimes it cannot load: the download offer, written out as it is answered No.
const std::wstring WINE_DOWNLOAD_OFFER =
    L"To run " + PRODUCT + L", you must have the .NET Framework installed on your computer.\n\nMaximum CLR version found: 4.0.30319.0.\n"
    L"Minimum .NET Framework version required: 4.6.1.0.\nMinimum CLR version required: 4.0.0.0.\n\nWould you like to open the "
    L"Microsoft website with a free download of the .NET Framework?";

void ExpectLaunch(const ReportCase& c)
{
    SCOPED_TRACE(c.name);
    LaunchResult result = RunLauncher({LauncherPath(), WithArguments({L"-Launcher::NonInteractive"}, c.arguments)});
    ASSERT_TRUE(result.outcome.started);
    EXPECT_FALSE(result.outcome.timedOut);
    EXPECT_EXIT_CODE(c.exitCode, result.outcome);
    std::vector<uint8_t> expected = RedirectedErrors({c.report ? FatalStartReport(PRODUCT, *c.report) : WINE_DOWNLOAD_OFFER});
    EXPECT_OUTPUT_EQ(expected, result.output);
    EXPECT_FALSE(result.TargetRan());
}

} // namespace

TEST(NonInteractiveLaunch, ValidatesModeAndTarget)
{
    // A valid managed launch on Wine's own mscoree.dll finds no loadable runtime: the download
    // offer, answered No without a window and written out.
    const DWORD EXIT_E_OFFER = EXIT_E_FAIL;
    const std::wstring mode = L"-Launcher::Mode:InvokeMethod";
    const std::vector<std::wstring> managed = {L"-Launcher::AssemblyName:App, Version=1.0.0.0", L"-Launcher::ClassName:App.Program",
                                               L"-Launcher::MethodName:Main"};
    const ReportCase cases[] = {
        {"no Mode", {}, EXIT_E_INVALIDARG, NO_ACTIVITY},
        {"no Mode with a complete target", managed, EXIT_E_INVALIDARG, NO_ACTIVITY},
        {"Mode without a value", WithArguments({L"-Launcher::Mode"}, managed), EXIT_E_INVALIDARG, NO_ACTIVITY},
        {"Mode without the namespace", WithArguments({L"-Mode:InvokeMethod"}, managed), EXIT_E_INVALIDARG, NO_ACTIVITY},
        {"one colon after the namespace", WithArguments({L"-Launcher:Mode:InvokeMethod"}, managed), EXIT_E_INVALIDARG,
         NO_ACTIVITY},
        {"Mode Run", WithArguments({L"-Launcher::Mode:Run"}, managed), EXIT_E_INVALIDARG,
         L"Unsupported launcher mode \u201CRun\u201D."},
        {"Mode invokemethod, managed target", WithArguments({L"-Launcher::Mode:invokemethod"}, managed), EXIT_E_OFFER,
         std::nullopt},
        {"slash and upper-case key", WithArguments({L"/LAUNCHER::mode:InvokeMethod"}, managed), EXIT_E_OFFER, std::nullopt},
        {"first Mode wins", WithArguments({mode, L"-Launcher::Mode:Run"}, managed), EXIT_E_OFFER, std::nullopt},
        {"Target without a value is Assembly", WithArguments({mode, L"-Launcher::Target:"}, managed), EXIT_E_OFFER,
         std::nullopt},
        {"Target Assembly by file", {mode, L"-Launcher::Target:ASSEMBLY", L"-Launcher::AssemblyFile:C:\\app\\tool.dll",
                                     L"-Launcher::ClassName:App.Program", L"-Launcher::MethodName:Main"},
         EXIT_E_OFFER, std::nullopt},
        {"blanks count as a value", {mode, L"-Launcher::AssemblyName: ", L"-Launcher::ClassName: ", L"-Launcher::MethodName: "},
         EXIT_E_OFFER, std::nullopt},
        {"nothing but Mode", {mode}, EXIT_E_INVALIDARG, CANNOT_RUN + NEED_ASSEMBLY + NEED_CLASS + NEED_METHOD},
        {"class and method only", {mode, L"-Launcher::ClassName:App.Program", L"-Launcher::MethodName:Main"},
         EXIT_E_INVALIDARG, CANNOT_RUN + NEED_ASSEMBLY},
        {"assembly name and file", WithArguments({mode, L"-Launcher::AssemblyFile:App.dll"}, managed), EXIT_E_INVALIDARG,
         CANNOT_RUN + BOTH_ASSEMBLY},
        {"method missing", {mode, L"-Launcher::AssemblyFile:App.dll", L"-Launcher::ClassName:App.Program"},
         EXIT_E_INVALIDARG, CANNOT_RUN + NEED_METHOD},
        {"Target Foo", WithArguments({mode, L"-Launcher::Target:Foo"}, managed), EXIT_E_INVALIDARG,
         CANNOT_RUN + L"\nThe launcher does not support the \u201CFoo\u201D execution target because it is not a known target. "},
        {"native library without keys", {mode, L"-Launcher::Target:NativeDynamicLibrary"}, EXIT_E_INVALIDARG,
         CANNOT_RUN + NEED_LIBRARY + NEED_METHOD},
        {"static library without method", {mode, L"-Launcher::Target:nativestaticlibrary", L"-Launcher::AssemblyFile:x.lib"},
         EXIT_E_INVALIDARG, CANNOT_RUN + NEED_METHOD},
        {"executable without keys", {mode, L"-Launcher::Target:NativeExecutable", L"-Launcher::ClassName:Unused"},
         EXIT_E_INVALIDARG, CANNOT_RUN + NEED_EXECUTABLE + NEED_METHOD},
        {"executable refused when run",
         {mode, L"-Launcher::Target:NativeExecutable", L"-Launcher::AssemblyFile:tool.exe", L"-Launcher::MethodName:Main"},
         EXIT_E_FAIL, L"Unsupported invocation target (executable)!"},
        {"static library refused when run",
         {mode, L"-Launcher::Target:NativeStaticLibrary", L"-Launcher::AssemblyFile:tool.lib", L"-Launcher::MethodName:Main"},
         EXIT_E_FAIL, L"Unsupported invocation target (static-library)!"},
    };
    for (const ReportCase& c : cases)
        ExpectLaunch(c);
}

TEST(NonInteractiveLaunch, NativeLibraryFailures)
{
    const std::wstring FULL_WIDTH_RECORD_RUN = L"\uFF32\uFF45\uFF43\uFF4F\uFF52\uFF44\uFF32\uFF55\uFF4E";
    std::wstring folder = MakeWorkFolder(L"native-failures");
    std::wstring missing = folder + L"no such folder\\Missing.dll";
    std::wstring notLibrary = folder + L"not-a-library.dll";
    HANDLE file = ::CreateFileW(notLibrary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, "MZ but nothing else", 19, &written, nullptr);
    ::CloseHandle(file);

    // The code the launcher shows is the loader's own: this process gets the same for the same path.
    ASSERT_EQ(::LoadLibraryW(notLibrary.c_str()), nullptr);
    DWORD notLibraryCode = ::GetLastError();
    ASSERT_EQ(::LoadLibraryW(missing.c_str()), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    std::wstring tooLong = folder + std::wstring(400, L'n') + L".dll";
    ASSERT_EQ(::LoadLibraryW(tooLong.c_str()), nullptr);
    DWORD tooLongCode = ::GetLastError();

    const ReportCase cases[] = {
        {"library missing", NativeTargetArguments(missing, L"RecordRun"), EXIT_E_FAIL,
         L"Failed to load library '" + missing + L"'!\nError: 126\n"},
        {"not a library", NativeTargetArguments(notLibrary, L"RecordRun"), EXIT_E_FAIL,
         L"Failed to load library '" + notLibrary + L"'!\nError: " + std::to_wstring(notLibraryCode) + L"\n"},
        {"export missing", NativeTargetArguments(NativeTargetPath(), L"NoSuchExport"), EXIT_E_FAIL,
         L"Method 'NoSuchExport' not found!\nError: 127\n"},
        {"path longer than MAX_PATH", NativeTargetArguments(tooLong, L"RecordRun"), EXIT_E_FAIL,
         L"Failed to load library '" + tooLong + L"'!\nError: " + std::to_wstring(tooLongCode) + L"\n"},
        {"export name outside the ANSI code page", NativeTargetArguments(NativeTargetPath(), L"R\u00E9cord\u4E2D\U0001F600"),
         EXIT_E_FAIL, L"Method 'R\u00E9cord\u4E2D\U0001F600' not found!\nError: 127\n"},
        {"export names are case-sensitive", NativeTargetArguments(NativeTargetPath(), L"recordrun"), EXIT_E_FAIL,
         L"Method 'recordrun' not found!\nError: 127\n"},
        // Characters the ANSI code page holds only by best fit or as its default character name no export.
        {"full-width letters", NativeTargetArguments(NativeTargetPath(), FULL_WIDTH_RECORD_RUN), EXIT_E_FAIL,
         L"Method '" + FULL_WIDTH_RECORD_RUN + L"' not found!\nError: 127\n"},
        {"accented letter with a plain best fit", NativeTargetArguments(NativeTargetPath(), L"\u0154ecordRun"), EXIT_E_FAIL,
         L"Method '\u0154ecordRun' not found!\nError: 127\n"},
        {"character that becomes the default question mark", NativeTargetArguments(NativeTargetPath(), L"\u4E2DHidden@@YAXXZ"),
         EXIT_E_FAIL, L"Method '\u4E2DHidden@@YAXXZ' not found!\nError: 127\n"},
    };
    for (const ReportCase& c : cases)
        ExpectLaunch(c);
}

TEST(NonInteractiveLaunch, ALibraryThatRefusesToLoad)
{
    // DllMain answers FALSE: the loader's code for that, as this process sees it too.
    ::SetEnvironmentVariableW(L"QUOR_NATIVE_TARGET_FAIL_LOAD", L"1");
    HMODULE loaded = ::LoadLibraryW(NativeTargetPath().c_str());
    DWORD code = ::GetLastError();
    ::SetEnvironmentVariableW(L"QUOR_NATIVE_TARGET_FAIL_LOAD", nullptr);
    ASSERT_EQ(loaded, nullptr);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_DLL_INIT_FAILED));

    Launch launch{LauncherPath(), NativeTargetArguments(NativeTargetPath(), L"RecordRun")};
    launch.environment = {{L"QUOR_NATIVE_TARGET_FAIL_LOAD", L"1"}};
    LaunchResult result = RunLauncher(launch);
    EXPECT_EXIT_CODE(EXIT_E_FAIL, result.outcome);
    EXPECT_OUTPUT_EQ(RedirectedErrors({FatalStartReport(PRODUCT, L"Failed to load library '" + NativeTargetPath() +
                                                                     L"'!\nError: " + std::to_wstring(code) + L"\n")}),
                     result.output);
    EXPECT_FALSE(result.TargetRan());
}

TEST(NonInteractiveLaunch, NativeExportRunsAndExitCodeIsZero)
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> arguments;
    };
    // A folder name with blanks and characters outside any ANSI code page.
    std::wstring folder = MakeWorkFolder(L"Na\u00EFve \u4E2D\U0001F600 target");
    ASSERT_TRUE(::CopyFileW(NativeTargetPath().c_str(), (folder + L"Target Copy.dll").c_str(), FALSE));
    const Case cases[] = {
        {"full path", NativeTargetArguments(NativeTargetPath(), L"RecordRun")},
        {"path outside the ANSI code page", NativeTargetArguments(folder + L"Target Copy.dll", L"RecordRun")},
        {"bare name found beside the launcher", NativeTargetArguments(L"QuorNativeTarget.dll", L"RecordRun")},
        {"NoSplash:false is NoSplash", WithArguments(NativeTargetArguments(NativeTargetPath(), L"RecordRun"),
                                                    {L"-Launcher::NoSplash:false", L"positional", L"--x", L"-"})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LaunchResult result = RunLauncher({LauncherPath(), c.arguments});
        // RecordRun returns 42; the launcher's exit code does not depend on it.
        EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
        EXPECT_TRUE(result.TargetRan());
        EXPECT_OUTPUT_EQ(NativeTargetLine(), result.output);
    }
}

TEST(NonInteractiveLaunch, WithoutStandardOutputNothingFails)
{
    Launch failing{LauncherPath(), {L"-Launcher::NonInteractive", L"-Launcher::Mode:Run"}, StdOutput::None};
    LaunchResult result = RunLauncher(failing);
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);

    Launch running{LauncherPath(), NativeTargetArguments(NativeTargetPath(), L"RecordRun"), StdOutput::None};
    result = RunLauncher(running);
    EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
    EXPECT_TRUE(result.TargetRan());
}

TEST(NonInteractiveLaunch, APipeIsWrittenLikeAFile)
{
    Launch failing{LauncherPath(), {L"-Launcher::NonInteractive", L"-Launcher::Mode:Run"}, StdOutput::Pipe};
    LaunchResult result = RunLauncher(failing);
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
    EXPECT_OUTPUT_EQ(RedirectedErrors({FatalStartReport(PRODUCT, L"Unsupported launcher mode \u201CRun\u201D.")}), result.output);

    Launch running{LauncherPath(), NativeTargetArguments(NativeTargetPath(), L"RecordRun"), StdOutput::Pipe};
    result = RunLauncher(running);
    EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
    EXPECT_OUTPUT_EQ(NativeTargetLine(), result.output);
}

TEST(NonInteractiveLaunch, MessagesOf2048UnitsOrMoreAreCutToFitWithAnEllipsis)
{
    const std::wstring before = L"Unsupported launcher mode \u201C";
    const std::wstring after = L"\u201D.";
    const size_t fixed = FatalStartReport(PRODUCT, before + after).size();
    struct Case
    {
        size_t units;
        std::wstring written; // the message as the output holds it
    };
    auto report = [&](size_t units, wchar_t fill) { return FatalStartReport(PRODUCT, before + std::wstring(units - fixed, fill) + after); };
    const Case cases[] = {
        {2047, report(2047, L'm')},
        {2048, report(2048, L'm').substr(0, 2046) + L"\u2026"},
        {5000, report(5000, L'm').substr(0, 2046) + L"\u2026"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.units);
        std::wstring mode(c.units - fixed, L'm');
        LaunchResult result = RunLauncher({LauncherPath(), {L"-Launcher::NonInteractive", L"-Launcher::Mode:" + mode}});
        EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
        EXPECT_OUTPUT_EQ(RedirectedErrors({c.written}), result.output);
    }

    // The report's unit 2045 is the first half of a pair: the cut keeps 2045 units, not half the pair.
    const std::wstring head = FatalStartReport(PRODUCT, before);
    std::wstring mode = std::wstring(2045 - head.size() + 1, L'q') + L"\U0001F600" + std::wstring(100, L'r');
    // The mode starts where the report's closing blank stands in the head alone.
    std::wstring full = FatalStartReport(PRODUCT, before + mode + after);
    size_t pair = full.find(L"\U0001F600");
    ASSERT_EQ(pair, size_t(2045)) << "the fixture must put the pair across the cut";
    LaunchResult result = RunLauncher({LauncherPath(), {L"-Launcher::NonInteractive", L"-Launcher::Mode:" + mode}});
    EXPECT_OUTPUT_EQ(RedirectedErrors({full.substr(0, 2045) + L"\u2026"}), result.output);
}

TEST(NonInteractiveLaunch, ATempPathLongerThanMaxPathIsNoErrorWhenNoFolderIsNeeded)
{
    // Only the choice of the startup-time predictor looks at TEMP on this road: it falls back to
    // the fixed predictor without a word. The managed target ends at the download offer of Wine's
    // own mscoree.dll (no loadable runtime), answered No without a window and written out.
    std::wstring longTemp = MakeWorkFolder(L"long-temp") + std::wstring(300, L't');
    Launch launch{LauncherPath(), {L"-Launcher::NonInteractive", L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyName:App",
                                   L"-Launcher::ClassName:App.Program", L"-Launcher::MethodName:Main"}};
    launch.environment = {{L"TMP", longTemp}, {L"TEMP", longTemp}};
    LaunchResult result = RunLauncher(launch);
    EXPECT_EXIT_CODE(EXIT_E_FAIL, result.outcome);
    EXPECT_OUTPUT_EQ(RedirectedErrors({WINE_DOWNLOAD_OFFER}), result.output);
}

TEST(NonInteractiveLaunch, ACrashingTargetIsSeenAsACrash)
{
    // What the fuzz test relies on: a crash arrives as its exception code, without a debugger.
    LaunchResult result = RunLauncher({LauncherPath(), NativeTargetArguments(NativeTargetPath(), L"CrashWithAccessViolation")});
    EXPECT_FALSE(result.outcome.timedOut);
    EXPECT_EXIT_CODE(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), result.outcome);
}

TEST(NonInteractiveLaunch, AnExceptionFromTheExportBecomesTheExitCode)
{
#ifndef QUOR_LAUNCHER_64
    // i386 unwinds with per-module DWARF tables: an exception thrown by a DLL with its own static
    // runtime cannot pass into the launcher's frames and ends in std::terminate inside the DLL.
    GTEST_SKIP() << "C++ exceptions cannot leave a separately linked DLL on i386";
#endif
    // A thrown 32-bit integer is the exit code, E_FAIL when it is 0; anything else is E_FAIL. The
    // library must still be loaded while its exception passes: its unwinding code is in it.
    struct Case
    {
        const wchar_t* method;
        DWORD exitCode;
    };
    const Case cases[] = {{L"ThrowInteger", 0x80042222},  {L"ThrowUnsigned", 0x80043333}, {L"ThrowHresult", 0x80044444},
                          {L"ThrowZero", EXIT_E_FAIL},    {L"ThrowRuntimeError", EXIT_E_FAIL}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.method));
        LaunchResult result = RunLauncher({LauncherPath(), NativeTargetArguments(NativeTargetPath(), c.method)});
        EXPECT_FALSE(result.outcome.timedOut);
        EXPECT_EXIT_CODE(c.exitCode, result.outcome);
        EXPECT_TRUE(result.output.empty()) << DescribeUtf16(result.output);
    }
}

TEST(NonInteractiveLaunch, TheExportRunsInTheSingleThreadedApartment)
{
    LaunchResult result = RunLauncher({LauncherPath(), NativeTargetArguments(NativeTargetPath(), L"RecordApartment")});
    EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
    std::vector<uint8_t> record = ReadFileBytes(result.marker);
    EXPECT_EQ("STA\r\n", std::string(record.begin(), record.end()));
}

TEST(NonInteractiveLaunch, OddProcessCommandLinesAreSplitByTheRuntime)
{
    // The launcher takes whatever the C runtime makes of its command line, down to nothing at all.
    const std::wstring launcher = LauncherPath();
    const std::wstring mode = L" -Launcher::NonInteractive -Launcher::Mode:Run";
    struct Case
    {
        const char* name;
        std::wstring commandLine;
        std::wstring report;
    };
    const Case cases[] = {
        {"unquoted program path", launcher + mode, L"Unsupported launcher mode \u201CRun\u201D."},
        {"tabs between the arguments", L"x\t-Launcher::NonInteractive\t-Launcher::Mode:Run", L"Unsupported launcher mode \u201CRun\u201D."},
        {"quoted key with escaped quotes", L"x \"-Launcher::Mode:R\\\"u\\\"n\" -Launcher::NonInteractive",
         L"Unsupported launcher mode \u201CR\"u\"n\u201D."},
        {"unterminated quote swallows the rest", L"x -Launcher::NonInteractive \"-Launcher::Mode:Run -Launcher::Target:Foo",
         L"Unsupported launcher mode \u201CRun -Launcher::Target:Foo\u201D."},
        {"trailing backslashes stay", L"x -Launcher::NonInteractive -Launcher::Mode:Run\\\\", L"Unsupported launcher mode \u201CRun\\\\\u201D."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProcessOptions options;
        options.application = launcher;
        options.rawCommandLine = c.commandLine;
        options.outputFile = MakeWorkFolder(L"odd-command-line") + L"output.txt";
        ProcessOutcome outcome = RunProcess(options);
        EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, outcome);
        EXPECT_OUTPUT_EQ(RedirectedErrors({FatalStartReport(PRODUCT, c.report)}), ReadFileBytes(options.outputFile));
    }

    // No command line at all: no keys, so an interactive launch with the message of no activity.
    if (!HaveDisplay())
        return;
    ProcessOptions empty;
    empty.application = launcher;
    empty.rawCommandLine = L"";
    empty.output = StdOutput::None;
    CChildProcess child = CChildProcess::Start(empty);
    ExpectDialogAndPressOk(child.Id(), child.Handle(), PRODUCT + DASH + L"Loading",
                           FatalStartReport(PRODUCT, L"The launcher has not been programed to execute any activity."));
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, child.Wait(20000));
}
