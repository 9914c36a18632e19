// DLLs planted beside the launcher under the names of system DLLs it takes from the system
// folder: the hosting, DPI, imaging, drawing and shell libraries. A copy of the native target stands
// in for each and, when any process loads it, appends its path to a file.
//
// Wine takes a builtin library of its own for several of these names even when a bare name finds
// a copy in the application folder, and it reads WINEDLLOVERRIDES from the Unix environment only.
// So the launcher copy gets "native,builtin" for every planted name through the prefix's
// per-program overrides (its file name is used by no other suite), as Windows would take a planted
// copy that a search finds; the control rows show that each copy is then loadable.

#include "tests/e2e/launcher/Dialogs.h"
#include "tests/e2e/launcher/LauncherRun.h"
#include "tests/support/urlrecorder/UrlHandler.h"

#include <set>

using namespace e2e;
using namespace quortest;

namespace
{

const wchar_t* const PLANTED[] = {L"mscoree.dll", L"shcore.dll", L"windowscodecs.dll", L"gdiplus.dll", L"shell32.dll"};
const std::string DOWNLOAD_PAGE = "https://support.microsoft.com/help/4054530/microsoft-net-framework-4-7-2-offline-installer-for-windows";

std::wstring PlantedLauncherFile()
{
    std::wstring file = QUOR_LAUNCHER_FILE;
    return file.substr(0, file.rfind(L'.')) + L"Planted.exe";
}

std::wstring OverridesKey()
{
    return L"Software\\Wine\\AppDefaults\\" + PlantedLauncherFile();
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\";
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

class PlantedLibraries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = MakeWorkFolder(L"planted");
        launcher = folder + PlantedLauncherFile();
        loadedRecord = folder + L"loaded.txt";
        ASSERT_TRUE(::CopyFileW(LauncherPath().c_str(), launcher.c_str(), FALSE));
        for (const wchar_t* name : PLANTED)
            ASSERT_TRUE(::CopyFileW(NativeTargetPath().c_str(), (folder + name).c_str(), FALSE));
        ::RegDeleteTreeW(HKEY_CURRENT_USER, OverridesKey().c_str());
        const std::wstring overrides = OverridesKey() + L"\\DllOverrides";
        const std::wstring order = L"native,builtin";
        for (const wchar_t* name : PLANTED)
        {
            std::wstring value(name, std::wcslen(name) - 4);
            ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, overrides.c_str(), value.c_str(), REG_SZ, order.c_str(),
                                        static_cast<DWORD>((order.size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS)
                << Narrow(value);
        }
    }

    void TearDown() override { EXPECT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, OverridesKey().c_str()), ERROR_SUCCESS); }

    // The loads of planted copies; the test build's own target library records its loads too.
    std::string Loaded() const
    {
        std::vector<uint8_t> bytes = ReadFileBytes(loadedRecord);
        std::string all(bytes.begin(), bytes.end());
        std::string planted;
        std::string prefix = Narrow(folder);
        for (size_t start = 0; start < all.size();)
        {
            size_t end = all.find('\n', start);
            std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
            if (line.compare(0, prefix.size(), prefix) == 0)
                planted += line;
            start = end == std::string::npos ? all.size() : end + 1;
        }
        return planted;
    }

    // The names in the launcher's folder, apart from the files the test itself keeps there.
    std::set<std::wstring> FolderContent() const
    {
        std::set<std::wstring> names;
        WIN32_FIND_DATAW found = {};
        HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do
        {
            std::wstring name = found.cFileName;
            if (name != L"." && name != L".." && name != L"loaded.txt")
                names.insert(name);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    }

    std::wstring folder;
    std::wstring launcher;
    std::wstring loadedRecord;
};

} // namespace

TEST_F(PlantedLibraries, AreLoadableButNoLaunchLoadsThem)
{
    struct Case
    {
        std::string name;
        std::vector<std::wstring> arguments;
        DWORD exitCode;
        std::string loaded;      // the planted copies the launch must load
        bool interactive = false;
        int answer = 0;          // the button pressed on the message box the launch must show, 0: none
        std::string targetRecord; // what the target writes, when it runs
    };
    const std::wstring managed[] = {L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyFile:" + folder + L"App.dll",
                                    L"-Launcher::ClassName:App.Program", L"-Launcher::MethodName:Main"};
    const std::string system = Lower(Narrow(SystemFolder()));
    std::vector<Case> cases;
    // The controls: a native target named bare is searched for the standard way, beside the
    // launcher first, and gets the planted copy of that name.
    for (const wchar_t* name : PLANTED)
        cases.push_back({"bare name " + Narrow(name), NativeTargetArguments(name, L"RecordRun"), EXIT_S_OK,
                         Narrow(folder + name) + "\r\n", false, 0, "RecordRun\r\n"});
    cases.push_back({"native target", NativeTargetArguments(NativeTargetPath(), L"RecordRun"), EXIT_S_OK, "", false, 0,
                     "RecordRun\r\n"});
    cases.push_back({"managed target", WithArguments({L"-Launcher::NonInteractive"}, {std::begin(managed), std::end(managed)}),
                     EXIT_E_FAIL, ""});
    cases.push_back({"validation failure", {L"-Launcher::NonInteractive"}, EXIT_E_INVALIDARG, ""});
    // Interactive: the splash takes the DPI, imaging and drawing libraries, from the system folder;
    // the download offer answered Yes opens the page through the shell.
    std::vector<std::wstring> splash = NativeTargetArguments(NativeTargetPath(), L"RecordSplashLibraries");
    splash.erase(splash.begin());
    cases.push_back({"interactive native target", splash, EXIT_S_OK, "", true, 0,
                     "shcore.dll " + system + "shcore.dll\r\nwindowscodecs.dll " + system + "windowscodecs.dll\r\ngdiplus.dll " +
                         system + "gdiplus.dll\r\n"});
    cases.push_back({"interactive managed target, download", {std::begin(managed), std::end(managed)}, EXIT_E_FAIL, "", true, IDYES});

    const bool display = HaveDisplay();
    if (display)
    {
        ASSERT_EQ(RegisterUrlRecorder(), 0);
    }
    const std::set<std::wstring> before = FolderContent();
    for (const Case& c : cases)
    {
        if (c.interactive && !display)
            continue;
        SCOPED_TRACE(c.name);
        ::DeleteFileW(loadedRecord.c_str());
        Launch planted{launcher, c.arguments};
        const std::wstring urls = MakeWorkFolder(L"urls") + L"opened.txt";
        planted.environment = {{L"QUOR_NATIVE_TARGET_LOADED", loadedRecord}, {L"QUOR_URL_RECORD", urls}};
        RunningLaunch launch = StartLauncher(planted);
        if (c.interactive)
        {
            HWND dialog = WaitForDialog(launch.child.Id(), c.answer != 0 ? DIALOG_TIMEOUT_MS : 3000, launch.child.Handle());
            if (c.answer == 0)
            {
                EXPECT_EQ(dialog, nullptr) << "unexpected message box: " << Narrow(ReadDialog(dialog).text);
            }
            else
            {
                EXPECT_NE(dialog, nullptr) << "no message box appeared";
            }
            if (dialog != nullptr)
                PressButton(dialog, c.answer != 0 ? c.answer : IDOK);
        }
        LaunchResult result = launch.Finish();
        EXPECT_FALSE(result.outcome.timedOut);
        EXPECT_EXIT_CODE(c.exitCode, result.outcome);
        EXPECT_EQ(c.loaded, Loaded());
        std::vector<uint8_t> record = ReadFileBytes(result.marker);
        EXPECT_EQ(Lower(c.targetRecord), Lower(std::string(record.begin(), record.end())));
        if (c.answer == IDYES)
        {
            EXPECT_EQ(WaitForRecordedUrls(urls, 1, 10000), std::vector<std::string>({DOWNLOAD_PAGE}));
        }
        // Nor does a launch leave anything beside the launcher.
        EXPECT_TRUE(FolderContent() == before);
    }
    if (!display)
        GTEST_SKIP() << "no DISPLAY: the interactive launches were left out";
}
