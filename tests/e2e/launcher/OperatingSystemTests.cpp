// The operating-system check, with Wine told to report Windows XP for a copy of the launcher.

#include "tests/e2e/launcher/Dialogs.h"
#include "tests/e2e/launcher/LauncherRun.h"

using namespace e2e;
using namespace quortest;

namespace
{

#ifdef QUOR_LAUNCHER_64
const wchar_t OLD_OS_FILE[] = L"QuorOldOs64.exe";
const wchar_t OLD_OS_VERSION[] = L"winxp64";
#else
const wchar_t OLD_OS_FILE[] = L"QuorOldOs32.exe";
const wchar_t OLD_OS_VERSION[] = L"winxp";
#endif

const std::wstring REQUIREMENTS = PRODUCT + L" currently requires Windows NT 6.0 or higher to run. Your operating system "
                                            L"version is not supported.";

// A copy of the launcher that Wine runs as Windows XP: its per-application Version setting.
class OldOperatingSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        copy = LauncherPath(OLD_OS_FILE);
        ASSERT_TRUE(::CopyFileW(LauncherPath().c_str(), copy.c_str(), FALSE)) << "error " << ::GetLastError();
        key = std::wstring(L"Software\\Wine\\AppDefaults\\") + OLD_OS_FILE;
        LSTATUS status = ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Version", REG_SZ, OLD_OS_VERSION,
                                           static_cast<DWORD>((wcslen(OLD_OS_VERSION) + 1) * sizeof(wchar_t)));
        ASSERT_EQ(status, ERROR_SUCCESS);
    }
    void TearDown() override
    {
        ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
        ::DeleteFileW(copy.c_str());
    }
    std::wstring copy;
    std::wstring key;
};

} // namespace

TEST_F(OldOperatingSystem, NonInteractiveReportsRequirementsAndAborts)
{
    // Mode and target are never looked at: the system check comes first.
    for (const std::vector<std::wstring>& arguments :
         {std::vector<std::wstring>{L"-Launcher::NonInteractive"}, NativeTargetArguments(NativeTargetPath(), L"RecordRun")})
    {
        LaunchResult result = RunLauncher({copy, arguments});
        EXPECT_EXIT_CODE(EXIT_E_ABORT, result.outcome);
        EXPECT_OUTPUT_EQ(RedirectedErrors({REQUIREMENTS}), result.output);
        EXPECT_FALSE(result.TargetRan());
    }
    // The same arguments under the launcher's own name run the target: the check is what differs.
    LaunchResult control = RunLauncher({LauncherPath(), NativeTargetArguments(NativeTargetPath(), L"RecordRun")});
    EXPECT_EXIT_CODE(EXIT_S_OK, control.outcome);
}

TEST_F(OldOperatingSystem, InteractiveShowsSystemRequirementsCaption)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    RunningLaunch launch = StartLauncher({copy, {L"-Launcher::Mode:InvokeMethod"}});
    ExpectDialogAndPressOk(launch.child.Id(), launch.child.Handle(), L"Quorvex StavrikTestRunner \u2013 System Requirements",
                           REQUIREMENTS);
    LaunchResult result = launch.Finish();
    EXPECT_EXIT_CODE(EXIT_E_ABORT, result.outcome);
    EXPECT_TRUE(result.output.empty());
}
