// Managed launches on Wine's own mscoree.dll, the real thing: it lists runtimes that it can't
// load (no Mono is installed), so every launch reaches the download offer. And with mscoree.dll
// disabled, the launch ends before any runtime is looked for.

#include "tests/e2e/clrhost/ClrLaunch.h"
#include "tests/e2e/launcher/Dialogs.h"
#include "tests/support/urlrecorder/UrlHandler.h"

using namespace e2e;

namespace
{

const std::wstring ABOVE_4 = L"The application does not know which CLR version to use for .NET Framework versions higher than 4.x. "
                             L"CLR 4 or higher will be used.";
const std::wstring BELOW_2 = L".NET Framework versions below 2.0 are not supported.";
const std::string DOWNLOAD_PAGE = "https://support.microsoft.com/help/4054530/microsoft-net-framework-4-7-2-offline-installer-for-windows";

std::vector<std::wstring> Arguments(const std::vector<std::wstring>& more, bool interactive)
{
    std::vector<std::wstring> arguments = ToolArguments(more);
    if (interactive)
        arguments.erase(arguments.begin());
    return arguments;
}

std::wstring Offer(const std::wstring& framework, const std::wstring& clr)
{
    return L"To run " + PRODUCT + L", you must have the .NET Framework installed on your computer.\n\n"
           L"Maximum CLR version found: 4.0.30319.0.\nMinimum .NET Framework version required: " + framework +
           L".\nMinimum CLR version required: " + clr +
           L".\n\nWould you like to open the Microsoft website with a free download of the .NET Framework?";
}

Row OnWine(const std::string& name, const std::vector<std::wstring>& more, DWORD code, std::vector<std::wstring> errors = {})
{
    Row row{name, json::object(), Arguments(more, false), code, std::move(errors), false};
    row.loadsRuntime = false;
    row.runtime = Runtime::Wine;
    return row;
}

struct Requirement
{
    std::vector<std::wstring> keys;
    std::wstring framework, clr;
    bool above4 = false;
};

} // namespace

TEST(WineMscoreeNonInteractive, TheOfferAnswersNo)
{
    Row disabled = OnWine("mscoree.dll disabled", {}, EXIT_E_NOINTERFACE,
                          {Fatal(L"Could not start CLR. Probably .NET Framework is not installed on this computer.\n\nFailed to load mscoree.dll.")});
    disabled.runtime = Runtime::Disabled;
    const std::vector<Row> rows = {
        // The offer answered No is written out, then the launch ends.
        OnWine("no requirement", {}, EXIT_E_FAIL, {Offer(L"4.6.1.0", L"4.0.0.0")}),
        OnWine("1.1", {L"-Launcher::NetfxRequiredVersion:1.1"}, EXIT_E_FAIL, {Fatal(BELOW_2)}),
        OnWine("3.5", {L"-Launcher::NetfxRequiredVersion:3.5"}, EXIT_E_FAIL, {Offer(L"3.5.0.0 Full Profile", L"2.0.0.0")}),
        OnWine("3.5 client profile", {L"-Launcher::NetfxRequiredVersion:3.5", L"-Launcher::NetfxClientProfile"}, EXIT_E_FAIL,
               {Offer(L"3.5.0.0", L"2.0.0.0")}),
        OnWine("v4.7.2", {L"-Launcher::NetfxRequiredVersion:v4.7.2"}, EXIT_E_FAIL, {Offer(L"4.7.2.0", L"4.0.0.0")}),
        OnWine("5.0", {L"-Launcher::NetfxRequiredVersion:5.0"}, EXIT_E_FAIL, {ABOVE_4, Offer(L"5.0.0.0", L"4.0.0.0")}),
        OnWine("DebugForceClr2", {L"-Launcher::DebugForceClr2"}, EXIT_E_FAIL, {Offer(L"4.6.1.0", L"4.0.0.0")}),
        disabled,
    };
    ExpectRows(rows);
}

TEST(WineMscoreeInteractive, TheOfferNamesWhatWasFoundAndRequired)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    const std::vector<Requirement> requirements = {
        {{}, L"4.6.1.0", L"4.0.0.0"},
        {{L"-Launcher::NetfxRequiredVersion:3.5"}, L"3.5.0.0 Full Profile", L"2.0.0.0"},
        {{L"-Launcher::NetfxRequiredVersion:3.5", L"-Launcher::NetfxClientProfile"}, L"3.5.0.0", L"2.0.0.0"},
        {{L"-Launcher::NetfxRequiredVersion:v4.7.2"}, L"4.7.2.0", L"4.0.0.0"},
        {{L"-Launcher::NetfxRequiredVersion:5.0"}, L"5.0.0.0", L"4.0.0.0", true},
        {{L"-Launcher::DebugForceClr2"}, L"4.6.1.0", L"4.0.0.0"},
    };
    for (const Requirement& requirement : requirements)
    {
        SCOPED_TRACE(quortest::Narrow(requirement.keys.empty() ? L"no requirement" : requirement.keys[0]));
        ManagedLaunch launch;
        launch.runtime = Runtime::Wine;
        launch.arguments = Arguments(requirement.keys, true);
        RunningManaged running = StartManaged(launch);
        ASSERT_TRUE(running.running.child.Started());
        DWORD id = running.running.child.Id();
        HANDLE process = running.running.child.Handle();
        HWND previous = nullptr;
        if (requirement.above4)
        {
            previous = quortest::WaitForDialog(id, DIALOG_TIMEOUT_MS, process);
            ASSERT_NE(previous, nullptr) << "no message about versions above 4.x";
            ExpectDialog(previous, PRODUCT + DASH + L"Loading", ABOVE_4, {IDOK});
            EXPECT_TRUE(quortest::PressButton(previous, IDOK));
            quortest::WaitForWindowGone(previous, DIALOG_TIMEOUT_MS);
        }
        HWND dialog = quortest::WaitForDialog(id, DIALOG_TIMEOUT_MS, process, previous);
        ASSERT_NE(dialog, nullptr) << "no download offer appeared";
        ExpectDialog(dialog, PRODUCT + DASH + L".NET Runtime Requirements", Offer(requirement.framework, requirement.clr), {IDYES, IDNO});
        EXPECT_TRUE(quortest::PressButton(dialog, IDNO));
        ManagedResult result = running.Finish();
        EXPECT_EXIT_CODE(EXIT_E_FAIL, result.outcome);
        EXPECT_TRUE(result.output.empty()) << quortest::DescribeUtf16(result.output);
        EXPECT_TRUE(result.log.lines.empty()) << "the test runtime was loaded instead of Wine's" << result.log.Text();
    }
}

TEST(WineMscoreeInteractive, BelowTwoIsRefusedInAMessageBox)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    ManagedLaunch launch;
    launch.runtime = Runtime::Wine;
    launch.arguments = Arguments({L"-Launcher::NetfxRequiredVersion:1.1"}, true);
    RunningManaged running = StartManaged(launch);
    ASSERT_TRUE(running.running.child.Started());
    EXPECT_TRUE(ExpectDialogAndPressOk(running.running.child.Id(), running.running.child.Handle(), PRODUCT + DASH + L"Loading", Fatal(BELOW_2)));
    ManagedResult result = running.Finish();
    EXPECT_EXIT_CODE(EXIT_E_FAIL, result.outcome);
}

TEST(WineMscoreeInteractive, YesOpensTheDownloadPage)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    ASSERT_EQ(quortest::RegisterUrlRecorder(), 0);
    const std::wstring record = quortest::MakeWorkFolder(L"urls") + L"opened.txt";
    ManagedLaunch launch;
    launch.runtime = Runtime::Wine;
    launch.arguments = Arguments({}, true);
    launch.environment = {{L"QUOR_URL_RECORD", record}};
    RunningManaged running = StartManaged(launch);
    ASSERT_TRUE(running.running.child.Started());
    HWND dialog = quortest::WaitForDialog(running.running.child.Id(), DIALOG_TIMEOUT_MS, running.running.child.Handle());
    ASSERT_NE(dialog, nullptr) << "no download offer appeared";
    EXPECT_TRUE(quortest::PressButton(dialog, IDYES));
    ManagedResult result = running.Finish();
    EXPECT_EXIT_CODE(EXIT_E_FAIL, result.outcome);
    EXPECT_EQ(quortest::WaitForRecordedUrls(record, 1, 10000), std::vector<std::string>({DOWNLOAD_PAGE}));
}
