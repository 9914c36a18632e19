// Launchers with other resources: no identity, and stuffed command lines good and malformed.

#include "tests/e2e/launcher/Dialogs.h"
#include "tests/e2e/launcher/LauncherRun.h"

#include <algorithm>

using namespace e2e;
using namespace quortest;

namespace
{

const std::wstring NO_ACTIVITY = L"The launcher has not been programed to execute any activity.";
const std::wstring ODD_SIZE =
    L"Cannot read the stuffed command line. The resource size is expected to hold a whole number of UTF16 chars.";
const std::wstring NOT_TERMINATED = L"Cannot read the stuffed command line. The resource is expected to be zero-char-terminated.";
const std::wstring TOO_LONG = L"Cannot read the stuffed command line. The resource is longer than the limit of 32767 UTF16 chars.";

// The launcher has resources, just not these: FindResourceW fails on the name.
std::wstring ResourceNotFound(int id)
{
    wchar_t system[4096];
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND, 0, system, 4096, nullptr);
    std::wstring text(system, length);
    // The system text ends at its last non-blank character, before the code.
    text.erase(text.find_last_not_of(L" \t\r\n") + 1);
    EXPECT_EQ(text.find_first_of(L"\r\n"), text.npos) << Narrow(text);
    return L"The resource #" + std::to_wstring(id) + L" could not be found. " + text + L" (1814)";
}

} // namespace

TEST(ResourceLaunchers, WithoutIdentityReportsEachResourceAndRunsAsQuorvexLauncher)
{
    LaunchResult result = RunLauncher({LauncherPath(L"QuorTestNoIdentity.exe"), {L"-Launcher::NonInteractive"}});
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
    EXPECT_OUTPUT_EQ(RedirectedErrors({ResourceNotFound(8765), ResourceNotFound(8766), ResourceNotFound(8767),
                                       FatalStartReport(L"Quorvex Launcher", NO_ACTIVITY)}),
                     result.output);
}

TEST(ResourceLaunchers, WithoutIdentityInteractiveCaptionsBeforeAndAfterIdentity)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    RunningLaunch launch = StartLauncher({LauncherPath(L"QuorTestNoIdentity.exe"), {}});
    // Until the identity is stored the caption is the separator and the suffix alone.
    for (int id : {8765, 8766, 8767})
        ASSERT_TRUE(ExpectDialogAndPressOk(launch.child.Id(), launch.child.Handle(), DASH + L"Loading", ResourceNotFound(id)));
    ExpectDialogAndPressOk(launch.child.Id(), launch.child.Handle(), L"Quorvex Launcher" + DASH + L"Loading",
                           FatalStartReport(L"Quorvex Launcher", NO_ACTIVITY));
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, launch.Finish().outcome);
}

// A malformed stuffed command line is reported once NonInteractive is known: on standard output
// in a non-interactive launch, in a message box with the bare caption otherwise. The process
// arguments still apply; the stuffed ones are dropped.
TEST(ResourceLaunchers, MalformedStuffedCommandLineIsReportedAndProcessArgumentsStillApply)
{
    struct Case
    {
        const wchar_t* launcher;
        std::wstring message;
    };
    for (const Case& c : {Case{L"QuorTestStuffedOddSize.exe", ODD_SIZE}, Case{L"QuorTestStuffedUnterminated.exe", NOT_TERMINATED},
                          Case{L"QuorTestStuffedTooLong.exe", TOO_LONG}})
    {
        SCOPED_TRACE(Narrow(c.launcher));
        // The stuffed Mode:Run is dropped with the rest; the process arguments hold no Mode.
        LaunchResult result =
            RunLauncher({LauncherPath(c.launcher), {L"-Launcher::NonInteractive", L"-Launcher::AssemblyName:A"}});
        EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
        EXPECT_OUTPUT_EQ(RedirectedErrors({c.message, FatalStartReport(PROBE, NO_ACTIVITY)}), result.output);

        result = RunLauncher({LauncherPath(c.launcher), NativeTargetArguments(NativeTargetPath(), L"RecordRun")});
        EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
        EXPECT_TRUE(result.TargetRan());
        std::vector<uint8_t> expected = RedirectedErrors({c.message});
        std::vector<uint8_t> targetLine = NativeTargetLine();
        expected.insert(expected.end(), targetLine.begin(), targetLine.end());
        EXPECT_OUTPUT_EQ(expected, result.output);

        if (!HaveDisplay())
            continue;
        RunningLaunch launch = StartLauncher({LauncherPath(c.launcher), {L"-Launcher::AssemblyName:A"}});
        ExpectDialogAndPressOk(launch.child.Id(), launch.child.Handle(), DASH + L"Loading", c.message);
        ExpectDialogAndPressOk(launch.child.Id(), launch.child.Handle(), PROBE + DASH + L"Loading",
                               FatalStartReport(PROBE, NO_ACTIVITY));
        EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, launch.Finish().outcome);
    }
}

TEST(ResourceLaunchers, AStuffedCommandLineAtItsLimitIsRead)
{
    // NonInteractive and Mode:Run followed by empty arguments up to 32767 units in all.
    LaunchResult result = RunLauncher({LauncherPath(L"QuorTestStuffedAtLimit.exe"), {}});
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
    EXPECT_OUTPUT_EQ(RedirectedErrors({FatalStartReport(PROBE, L"Unsupported launcher mode \u201CRun\u201D.")}), result.output);
}

TEST(ResourceLaunchers, StuffedEmptyArgumentIsNoError)
{
    // The units a, NUL, NUL: two positional arguments, nothing to report.
    RunningLaunch launch =
        StartLauncher({LauncherPath(L"QuorTestStuffedEmptyArgument.exe"), NativeTargetArguments(NativeTargetPath(), L"RecordRun")});
    HWND dialog = WaitForDialog(launch.child.Id(), 5000, launch.child.Handle());
    EXPECT_EQ(dialog, nullptr) << "unexpected message box: " << Narrow(ReadDialog(dialog).text);
    if (dialog != nullptr)
        PressButton(dialog, IDOK);
    LaunchResult result = launch.Finish();
    EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
    EXPECT_TRUE(result.TargetRan());
    EXPECT_OUTPUT_EQ(NativeTargetLine(), result.output);
}

TEST(ResourceLaunchers, StuffedKeysFollowProcessArguments)
{
    const std::wstring launcher = LauncherPath(L"QuorTestStuffedNonInteractive.exe");

    // Alone, the stuffed keys make the launch non-interactive with the unsupported mode Run.
    LaunchResult result = RunLauncher({launcher, {}});
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
    EXPECT_OUTPUT_EQ(RedirectedErrors({FatalStartReport(PROBE, L"Unsupported launcher mode \u201CRun\u201D.")}), result.output);

    // Mode on the process command line comes first and wins over the stuffed one.
    std::vector<std::wstring> native = NativeTargetArguments(NativeTargetPath(), L"RecordRun");
    native.erase(native.begin()); // NonInteractive comes from the stuffed command line
    result = RunLauncher({launcher, native});
    EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
    EXPECT_TRUE(result.TargetRan());
    EXPECT_OUTPUT_EQ(NativeTargetLine(), result.output);
}

TEST(ResourceLaunchers, NoStuffedCmdlineOnTheProcessLineTurnsTheStuffedKeysOff)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    // Without the stuffed NonInteractive and Mode the launch is interactive and has no activity.
    RunningLaunch launch = StartLauncher({LauncherPath(L"QuorTestStuffedNonInteractive.exe"), {L"/launcher::nostuffedcmdline"}});
    ExpectDialogAndPressOk(launch.child.Id(), launch.child.Handle(), PROBE + DASH + L"Loading",
                           FatalStartReport(PROBE, NO_ACTIVITY));
    LaunchResult result = launch.Finish();
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
    EXPECT_TRUE(result.output.empty());
}

TEST(ResourceLaunchers, NoStuffedCmdlineInsideTheStuffedCommandLineHasNoEffect)
{
    // The stuffed command line holds the switch and a complete native call of RecordRun.
    const std::wstring launcher = LauncherPath(L"QuorTestStuffedNoStuffedSwitch.exe");
    LaunchResult result = RunLauncher({launcher, {}});
    EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
    EXPECT_TRUE(result.TargetRan());
    EXPECT_OUTPUT_EQ(NativeTargetLine(), result.output);

    // A Mode on the process command line wins over the stuffed InvokeMethod as well.
    result = RunLauncher({launcher, {L"-Launcher::Mode:Run"}});
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
    EXPECT_FALSE(result.TargetRan());
    EXPECT_OUTPUT_EQ(RedirectedErrors({FatalStartReport(PROBE, L"Unsupported launcher mode \u201CRun\u201D.")}), result.output);
}

TEST(ResourceLaunchers, IdentityTextsEndAtTheirFirstNul)
{
    // A name that starts with NUL is empty and gives "Launcher" without a message; the company
    // ends at its NUL.
    LaunchResult result = RunLauncher({LauncherPath(L"QuorTestIdentityForms.exe"), {L"-Launcher::NonInteractive"}});
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
    EXPECT_OUTPUT_EQ(RedirectedErrors({FatalStartReport(L"Acme Launcher", NO_ACTIVITY)}), result.output);
}

TEST(ResourceLaunchers, AnEmptyResourceIsReportedAndItsDefaultUsed)
{
    LaunchResult result = RunLauncher({LauncherPath(L"QuorTestEmptyCompany.exe"), {L"-Launcher::NonInteractive"}});
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
    // SizeofResource sets no error code, so the report names none: no stale code of an earlier call.
    EXPECT_OUTPUT_EQ(RedirectedErrors({L"The resource #8767 could not be measured for size.",
                                       FatalStartReport(L"Quorvex EmptyCompanyProbe", NO_ACTIVITY)}),
                     result.output);
}
