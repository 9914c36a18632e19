// The requirement question and the download offer: their texts as values, and the real message
// boxes under a display, read and answered by the driver as a user would.

#include "base/Environment.h"
#include "netfx/FrameworkRequirements.h"
#include "netfx/InstalledFramework.h"
#include "tests/support/msgbox/MessageBoxDriver.h"
#include "tests/support/process/ChildProcess.h"
#include "tests/support/urlrecorder/UrlHandler.h"
#include "tests/unit/netfx/CapturedOutput.h"
#include "tests/unit/netfx/RegistryFixture.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace netfxtest;
using quortest::Narrow;

namespace
{

constexpr DWORD DIALOG_TIMEOUT_MS = 10000;
const std::wstring COMPANY_AND_PRODUCT = L"Quorvex StavrikTestRunner";
const std::wstring PRODUCT = L"StavrikTestRunner";
const std::wstring LAST_PARAGRAPH = L"If you hit Yes, the application will attempt to start in the current environment. If it fails, "
                                    L"please proceed with installing a newer .NET Framework version.";
const std::wstring DOWNLOAD_QUESTION = L"Would you like to open the Microsoft website with a free download of the .NET Framework?";
const std::string DOWNLOAD_PAGE =
    "https://support.microsoft.com/help/4054530/microsoft-net-framework-4-7-2-offline-installer-for-windows";

FrameworkVersion Framework(int32_t major, int32_t minor, int32_t build, int32_t revision, bool clientProfile)
{
    FrameworkVersion version;
    version.major = major;
    version.minor = minor;
    version.build = build;
    version.revision = revision;
    version.clientProfile = clientProfile;
    return version;
}

// Registered when the program starts, before the console code first looks at standard output.
CCapturedOutput& g_output = CapturedOutput();

// Every run starts from an empty work folder: the folders are named by process id, which Wine reuses.
class CWorkFolders : public testing::Environment
{
public:
    void SetUp() override { quortest::ClearWorkFolders(); }
};
testing::Environment* const g_workFolders = testing::AddGlobalTestEnvironment(new CWorkFolders);

bool HaveDisplay()
{
    wchar_t display[256];
    DWORD length = ::GetEnvironmentVariableW(L"DISPLAY", display, 256);
    return length > 0 && length < 256;
}

void SetIdentity(bool interactive)
{
    CEnvironment& environment = Environment();
    environment.ProductName = PRODUCT;
    environment.CompanyName = L"Quorvex";
    environment.CompanyAndProductName = COMPANY_AND_PRODUCT;
    environment.IsInteractive = interactive;
}

struct Answered
{
    bool shown = false;
    quortest::DialogContent content;
    int defaultButton = 0;
    bool warningIcon = false;
    HRESULT hr = E_UNEXPECTED;
};

struct IconSearch
{
    HICON icon;
    bool found;
};

BOOL CALLBACK FindIcon(HWND child, LPARAM context)
{
    auto* search = reinterpret_cast<IconSearch*>(context);
    if (reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0)) == search->icon)
        search->found = true;
    return TRUE;
}

// One of the message box's controls shows the system's warning icon.
bool ShowsWarningIcon(HWND dialog)
{
    IconSearch search = {::LoadIconW(nullptr, IDI_WARNING), false};
    ::EnumChildWindows(dialog, FindIcon, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The button drawn as the default push button (Wine's DM_GETDEFID answers IDOK for every box).
int DefaultButton(HWND dialog, const quortest::DialogContent& content)
{
    for (const quortest::DialogButton& b : content.buttons)
    {
        LONG style = ::GetWindowLongW(::GetDlgItem(dialog, b.id), GWL_STYLE);
        if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return b.id;
    }
    return 0;
}

// Runs the call on a thread of its own (COM initialised, as on the launcher's main thread) and
// answers the message box it shows with the button; without a box the call's result is all.
Answered AnswerDialog(const std::function<HRESULT()>& call, int button)
{
    std::promise<HRESULT> result;
    std::future<HRESULT> done = result.get_future();
    std::thread caller([&] {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        result.set_value(call());
        ::CoUninitialize();
    });
    Answered answered;
    DWORD waitMs = Environment().IsInteractive ? DIALOG_TIMEOUT_MS : 1000;
    HWND dialog = nullptr;
    ULONGLONG deadline = ::GetTickCount64() + waitMs;
    while (dialog == nullptr && ::GetTickCount64() < deadline && done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        dialog = quortest::WaitForDialog(::GetCurrentProcessId(), 50);
    if (dialog != nullptr)
    {
        answered.shown = true;
        answered.content = quortest::ReadDialog(dialog);
        answered.defaultButton = DefaultButton(dialog, answered.content);
        answered.warningIcon = ShowsWarningIcon(dialog);
        EXPECT_TRUE(quortest::PressButton(dialog, button));
    }
    if (done.wait_for(std::chrono::milliseconds(DIALOG_TIMEOUT_MS)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the call did not return after its message box was answered";
        caller.detach();
        return answered;
    }
    caller.join();
    answered.hr = done.get();
    return answered;
}

std::vector<int> ButtonIds(const quortest::DialogContent& content)
{
    std::vector<int> ids;
    for (const quortest::DialogButton& b : content.buttons)
        ids.push_back(b.id);
    return ids;
}

TEST(FrameworkRequirementText, PiecesInOrder)
{
    struct Case
    {
        const char* name;
        std::wstring reason;
        FrameworkVersion required;
        FrameworkVersion highest;
        Version4 runtime;
        std::wstring expected;
    };
    const Case cases[] = {
        {"4.8 over 4.7.2",
         L".NET Framework 4.8.0 features are not detected.",
         Framework(4, 8, 0, 0, false),
         Framework(4, 7, 3062, 0, false),
         {4, 0, 30319, 42000},
         L"Quorvex StavrikTestRunner might not run properly.\n\n.NET Framework 4.8.0 features are not detected.\n\n"
         L"StavrikTestRunner requires .NET Framework 4.8.0 or higher which seems not to be installed on your computer.\n"
         L"Highest installed .NET Framework version: 4.7.3062.0.\nRunning CLR version: 4.0.30319.42000.\n\n" +
             LAST_PARAGRAPH},
        {"full profile missing, client installed",
         L".NET Framework Full Profile features are not detected.",
         Framework(4, 0, 0, 0, false),
         Framework(4, 0, 30319, 0, true),
         {4, 0, 30319, 1},
         L"Quorvex StavrikTestRunner might not run properly.\n\n.NET Framework Full Profile features are not detected.\n\n"
         L"StavrikTestRunner requires .NET Framework 4.0.0 Full Profile or higher which seems not to be installed on your computer.\n"
         L"Highest installed .NET Framework version: 4.0.30319.0 Client Profile.\nRunning CLR version: 4.0.30319.1.\n\n" +
             LAST_PARAGRAPH},
        {"nothing installed, 3.5 client with a revision",
         L".NET Framework 3.5.30729.4926 Client Profile is not installed.",
         Framework(3, 5, 30729, 4926, true),
         Framework(0, 0, 0, 0, true),
         {2, 0, 50727, 0},
         L"Quorvex StavrikTestRunner might not run properly.\n\n.NET Framework 3.5.30729.4926 Client Profile is not installed.\n\n"
         L"StavrikTestRunner requires .NET Framework 3.5.30729.4926 Client Profile or higher which seems not to be installed on "
         L"your computer.\nHighest installed .NET Framework version: None.\nRunning CLR version: 2.0.50727.0.\n\n" +
             LAST_PARAGRAPH},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(ComposeFrameworkRequirementText(COMPANY_AND_PRODUCT, PRODUCT, c.reason, c.required, c.highest, c.runtime)),
                  Narrow(c.expected))
            << c.name;
}

TEST(FrameworkRequirementText, FeaturesReasonUsesTheShortForm)
{
    EXPECT_EQ(Narrow(ComposeFeaturesNotDetectedReason(Framework(4, 8, 0, 0, false))), ".NET Framework 4.8.0 features are not detected.");
    EXPECT_EQ(Narrow(ComposeFeaturesNotDetectedReason(Framework(3, 5, 0, 0, true))),
              ".NET Framework 3.5.0 Client Profile features are not detected.");
    EXPECT_EQ(Narrow(ComposeFeaturesNotDetectedReason(Framework(4, 6, 1, 2, true))), ".NET Framework 4.6.1.2 features are not detected.");
}

TEST(FrameworkDownloadText, LinesForWhatWasFound)
{
    const std::wstring head = L"To run Quorvex StavrikTestRunner, you must have the .NET Framework installed on your computer.\n\n";
    struct Case
    {
        const char* name;
        Version4 maxClr;
        FrameworkVersion maxFramework;
        Version4 requiredClr;
        FrameworkVersion requiredFramework;
        std::wstring expected;
    };
    const Case cases[] = {
        {"nothing found",
         {},
         {},
         {4, 0, 0, 0},
         Framework(4, 6, 1, 0, false),
         head + L"Minimum .NET Framework version required: 4.6.1.0.\nMinimum CLR version required: 4.0.0.0.\n\n" + DOWNLOAD_QUESTION},
        {"both found",
         {2, 0, 50727, 4927},
         Framework(3, 5, 30729, 4926, true),
         {4, 0, 0, 0},
         Framework(4, 0, 0, 0, true),
         head + L"Maximum .NET Framework version found: 3.5.30729.4926 Client Profile.\nMaximum CLR version found: 2.0.50727.4927.\n"
                L"Minimum .NET Framework version required: 4.0.0.0.\nMinimum CLR version required: 4.0.0.0.\n\n" +
             DOWNLOAD_QUESTION},
        {"only a runtime found, full 3.5 required",
         {4, 0, 30319, 0},
         {},
         {2, 0, 0, 0},
         Framework(3, 5, 0, 0, false),
         head + L"Maximum CLR version found: 4.0.30319.0.\nMinimum .NET Framework version required: 3.5.0.0 Full Profile.\n"
                L"Minimum CLR version required: 2.0.0.0.\n\n" +
             DOWNLOAD_QUESTION},
        {"only a framework found, none required",
         {},
         Framework(4, 0, 0, 0, false),
         {4, 0, 0, 0},
         {},
         head + L"Maximum .NET Framework version found: 4.0.0.0 Full Profile.\nMinimum .NET Framework version required: None.\n"
                L"Minimum CLR version required: 4.0.0.0.\n\n" +
             DOWNLOAD_QUESTION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(ComposeFrameworkDownloadText(COMPANY_AND_PRODUCT, c.maxClr, c.maxFramework, c.requiredClr, c.requiredFramework)),
                  Narrow(c.expected))
            << c.name;
}

// The question reads the real setup keys of the prefix (written here in both views, under the
// lock named in CMakeLists.txt): this build's own view names the highest framework.
TEST(FrameworkDialogs, RequirementQuestionYesGoesOnNoAborts)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    const std::wstring ndp = FRAMEWORK_SETUP_KEY;
    CSavedKey saved64(HKEY_LOCAL_MACHINE, ndp, VIEW_64);
    CSavedKey saved32(HKEY_LOCAL_MACHINE, ndp, VIEW_32);
    DeleteTree(HKEY_LOCAL_MACHINE, ndp, VIEW_64);
    DeleteTree(HKEY_LOCAL_MACHINE, ndp, VIEW_32);
    ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, ndp, VIEW_64,
                          {{L"v4\\Full", L"Install", 1}, {L"v4\\Full", L"Version", 0, L"4.7.03062"}, {L"v4.8", L"", 0, L"unconfirmed"}}));
    ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, ndp, VIEW_32,
                          {{L"v3.5", L"Install", 1}, {L"v3.5", L"Version", 0, L"3.5.30729.4926"}, {L"v4\\Client", L"Install", 1}}));
    const bool is64 = OwnView() == VIEW_64;
    SetIdentity(true);

    struct Case
    {
        const char* name;
        int button;
        HRESULT expected;
        FrameworkVersion required;
        Version4 runtime;
        std::wstring highestLine;
    };
    const Case cases[] = {
        {"Yes", IDYES, S_FALSE, Framework(4, 8, 0, 0, false), {4, 0, 30319, 42000},
         is64 ? L"4.7.3062.0" : L"3.5.30729.4926 Client Profile"},
        {"No", IDNO, E_ABORT, Framework(4, 8, 0, 0, false), {4, 0, 30319, 42000},
         is64 ? L"4.7.3062.0" : L"3.5.30729.4926 Client Profile"},
        // A client requirement counts keys that confirm no installation (v4.8 and v4 without Install).
        {"No, client required", IDNO, E_ABORT, Framework(4, 0, 0, 0, true), {2, 0, 50727, 0},
         is64 ? L"4.8.0.0" : L"4.0.0.0 Client Profile"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::wstring reason = ComposeFeaturesNotDetectedReason(c.required);
        Answered answered = AnswerDialog([&] { return WarnFrameworkRequirement(c.required, c.runtime, reason); }, c.button);
        ASSERT_TRUE(answered.shown) << "no message box appeared";
        EXPECT_EQ(Narrow(answered.content.caption), Narrow(COMPANY_AND_PRODUCT + L" \u2013 .NET Framework Requirements"));
        EXPECT_EQ(Narrow(answered.content.text),
                  Narrow(L"Quorvex StavrikTestRunner might not run properly.\n\n" + reason + L"\n\nStavrikTestRunner requires .NET Framework " +
                         FormatFrameworkVersionShort(c.required) +
                         L" or higher which seems not to be installed on your computer.\nHighest installed .NET Framework version: " +
                         c.highestLine + L".\nRunning CLR version: " + FormatVersion(c.runtime, 4) + L".\n\n" + LAST_PARAGRAPH));
        EXPECT_EQ(ButtonIds(answered.content), (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(answered.defaultButton, IDNO);
        EXPECT_TRUE(answered.warningIcon) << "the message box does not show the warning icon";
        EXPECT_EQ(answered.hr, c.expected);
    }
}

TEST(FrameworkDialogs, DownloadOfferOpensThePageOnYesAndAlwaysAborts)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    ASSERT_EQ(quortest::RegisterUrlRecorder(), 0);
    std::wstring record = quortest::MakeWorkFolder(L"download") + L"urls.txt";
    ASSERT_TRUE(quortest::SetUrlRecordFile(record));
    auto offer = [] { return OfferFrameworkDownload({4, 0, 30319, 0}, {}, {4, 0, 0, 0}, Framework(4, 6, 1, 0, false)); };
    const std::wstring text = L"To run Quorvex StavrikTestRunner, you must have the .NET Framework installed on your computer.\n\n"
                              L"Maximum CLR version found: 4.0.30319.0.\nMinimum .NET Framework version required: 4.6.1.0.\n"
                              L"Minimum CLR version required: 4.0.0.0.\n\n" +
                              DOWNLOAD_QUESTION;

    SetIdentity(false);
    g_output.Take();
    Answered quiet = AnswerDialog(offer, IDYES);
    EXPECT_FALSE(quiet.shown) << "a non-interactive launch showed: " << Narrow(quiet.content.text);
    EXPECT_EQ(quiet.hr, E_ABORT);
    EXPECT_EQ(Narrow(g_output.Take()), Narrow(L"Error: " + text + L"\r\n"));

    SetIdentity(true);
    for (int button : {IDNO, IDYES})
    {
        SCOPED_TRACE(button == IDYES ? "Yes" : "No");
        Answered answered = AnswerDialog(offer, button);
        ASSERT_TRUE(answered.shown) << "no message box appeared";
        EXPECT_EQ(Narrow(answered.content.caption), Narrow(COMPANY_AND_PRODUCT + L" \u2013 .NET Runtime Requirements"));
        EXPECT_EQ(Narrow(answered.content.text), Narrow(text));
        EXPECT_EQ(ButtonIds(answered.content), (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(answered.defaultButton, IDNO);
        EXPECT_TRUE(answered.warningIcon) << "the message box does not show the warning icon";
        EXPECT_EQ(answered.hr, E_ABORT);
    }
    // Only the Yes opened the page: the silent offer and the No left no record before it.
    std::vector<std::string> opened = quortest::WaitForRecordedUrls(record, 1, DIALOG_TIMEOUT_MS);
    EXPECT_EQ(opened, std::vector<std::string>{DOWNLOAD_PAGE});
    ::Sleep(500);
    EXPECT_EQ(quortest::WaitForRecordedUrls(record, 2, 0).size(), 1u) << "the page was opened more than once";
}

TEST(FrameworkDialogs, NonInteractiveQuestionIsNoAndWrittenOut)
{
    SetIdentity(false);
    g_output.Take();
    const FrameworkVersion required = Framework(4, 8, 0, 0, false);
    Answered answered = AnswerDialog([&] { return WarnFrameworkRequirement(required, {4, 0, 30319, 0}, L"reason"); }, IDYES);
    EXPECT_FALSE(answered.shown) << "a non-interactive launch showed: " << Narrow(answered.content.text);
    EXPECT_EQ(answered.hr, E_ABORT);
    EXPECT_EQ(Narrow(g_output.Take()),
              Narrow(L"Error: Quorvex StavrikTestRunner might not run properly.\n\nreason\n\nStavrikTestRunner requires .NET Framework "
                     L"4.8.0 or higher which seems not to be installed on your computer.\nHighest installed .NET Framework version: " +
                     FormatFrameworkVersion(FindHighestInstalledFramework(false), true) + L".\nRunning CLR version: 4.0.30319.0.\n\n" +
                     LAST_PARAGRAPH + L"\r\n"));
}

} // namespace
