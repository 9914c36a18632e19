// Interactive launches under a display: the message boxes a user sees, read and closed by the driver.

#include "tests/e2e/launcher/Dialogs.h"
#include "tests/e2e/launcher/LauncherRun.h"

using namespace e2e;
using namespace quortest;

TEST(InteractiveLaunch, ValidationFailureShowsOneMessageBoxAndNoSplash)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    RunningLaunch launch = StartLauncher({LauncherPath(), {L"-Launcher::AssemblyName:App"}});
    ASSERT_TRUE(launch.child.Started());
    HWND dialog = WaitForDialog(launch.child.Id(), DIALOG_TIMEOUT_MS, launch.child.Handle());
    ASSERT_NE(dialog, nullptr) << "no message box appeared";
    // The failure ends the launch before the splash: the message box is the only window.
    EXPECT_EQ(VisibleTopLevelWindows(launch.child.Id()), std::vector<HWND>{dialog});
    ExpectDialog(dialog, PRODUCT + DASH + L"Loading",
                 FatalStartReport(PRODUCT, L"The launcher has not been programed to execute any activity."), {IDOK});
    ASSERT_TRUE(PressButton(dialog, IDOK));
    LaunchResult result = launch.Finish();
    EXPECT_EXIT_CODE(EXIT_E_INVALIDARG, result.outcome);
    EXPECT_TRUE(result.output.empty()) << "an interactive launch wrote: " << DescribeUtf16(result.output);
}

TEST(InteractiveLaunch, NativeFailuresAreShownInMessageBoxes)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    std::wstring missing = L"C:\\quor-missing-folder\\Missing.dll";
    struct Case
    {
        const char* name;
        std::vector<std::wstring> arguments;
        DWORD exitCode;
        std::wstring text;
    };
    const std::wstring mode = L"-Launcher::Mode:InvokeMethod";
    const Case cases[] = {
        {"library missing",
         {mode, L"-Launcher::Target:NativeDynamicLibrary", L"-Launcher::AssemblyFile:" + missing, L"-Launcher::MethodName:RecordRun"},
         EXIT_E_FAIL, L"Failed to load library '" + missing + L"'!\nError: 126\n"},
        {"executable",
         {mode, L"-Launcher::Target:NativeExecutable", L"-Launcher::AssemblyFile:a.exe", L"-Launcher::MethodName:Main"},
         EXIT_E_FAIL, L"Unsupported invocation target (executable)!"},
        {"Target Foo",
         {mode, L"-Launcher::Target:Foo"},
         EXIT_E_INVALIDARG,
         L"Cannot run the launcher in the InvokeMethod mode.\nThe launcher does not support the \u201CFoo\u201D execution "
         L"target because it is not a known target. "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunningLaunch launch = StartLauncher({LauncherPath(), c.arguments});
        HWND dialog = WaitForDialog(launch.child.Id(), DIALOG_TIMEOUT_MS, launch.child.Handle());
        ASSERT_NE(dialog, nullptr) << "no message box appeared";
        ExpectDialog(dialog, PRODUCT + DASH + L"Loading", FatalStartReport(PRODUCT, c.text), {IDOK});
        ASSERT_TRUE(PressButton(dialog, IDOK));
        EXPECT_EXIT_CODE(c.exitCode, launch.Finish().outcome);
    }
}

TEST(InteractiveLaunch, NativeExportRunsWithoutAnyMessage)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    RunningLaunch launch = StartLauncher({LauncherPath(),
                                          {L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:NativeDynamicLibrary",
                                           L"-Launcher::AssemblyFile:" + NativeTargetPath(), L"-Launcher::MethodName:RecordRun"}});
    HWND dialog = WaitForDialog(launch.child.Id(), DIALOG_TIMEOUT_MS, launch.child.Handle());
    EXPECT_EQ(dialog, nullptr) << "unexpected message box: " << Narrow(ReadDialog(dialog).text);
    if (dialog != nullptr)
        PressButton(dialog, IDOK);
    LaunchResult result = launch.Finish();
    EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
    EXPECT_TRUE(result.TargetRan());
    // The launcher itself wrote nothing; the target's own line is all there is.
    EXPECT_OUTPUT_EQ(NativeTargetLine(), result.output);
}

TEST(InteractiveLaunch, NoWindowWhileTheTargetRunsWithoutSplash)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: windows cannot be shown";
    // NonInteractive and NoSplash both mean no splash: the launcher shows nothing while it waits
    // for the target.
    const wchar_t* const keys[] = {L"-Launcher::NonInteractive", L"-Launcher::NoSplash"};
    for (int i = 0; i < 2; ++i)
    {
        const wchar_t* key = keys[i];
        SCOPED_TRACE(Narrow(key));
        std::wstring suffix = std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(i);
        std::wstring startedName = L"QuorTargetStarted-" + suffix;
        std::wstring releaseName = L"QuorTargetRelease-" + suffix;
        HANDLE started = ::CreateEventW(nullptr, TRUE, FALSE, startedName.c_str());
        HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
        ASSERT_TRUE(started != nullptr && release != nullptr);
        Launch launch{LauncherPath(),
                      {key, L"-Launcher::Mode:InvokeMethod", L"-Launcher::Target:NativeDynamicLibrary",
                       L"-Launcher::AssemblyFile:" + NativeTargetPath(), L"-Launcher::MethodName:WaitForRelease"}};
        launch.environment = {{L"QUOR_NATIVE_TARGET_STARTED", startedName}, {L"QUOR_NATIVE_TARGET_RELEASE", releaseName}};
        RunningLaunch running = StartLauncher(launch);
        EXPECT_EQ(::WaitForSingleObject(started, 10000), WAIT_OBJECT_0) << "the target did not start";
        // Time for a splash thread to have shown its window, had it been started.
        ::Sleep(700);
        EXPECT_EQ(VisibleTopLevelWindows(running.child.Id()), std::vector<HWND>{});
        ::SetEvent(release);
        EXPECT_EXIT_CODE(EXIT_S_OK, running.Finish().outcome);
        ::CloseHandle(started);
        ::CloseHandle(release);
    }
}
