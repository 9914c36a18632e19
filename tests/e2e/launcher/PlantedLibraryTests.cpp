// DLLs planted beside the launcher under the names of system DLLs it takes from the system
// folder: the hosting, DPI, imaging and shell libraries. A copy of the native target stands in for each
// and, when any process loads it, appends its path to a file.

#include "tests/e2e/launcher/Dialogs.h"
#include "tests/e2e/launcher/LauncherRun.h"

#include <set>

using namespace e2e;
using namespace quortest;

namespace
{

const wchar_t* const PLANTED[] = {L"mscoree.dll", L"shcore.dll", L"windowscodecs.dll", L"gdiplus.dll", L"shell32.dll"};

class PlantedLibraries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = MakeWorkFolder(L"planted");
        launcher = folder + QUOR_LAUNCHER_FILE;
        loadedRecord = folder + L"loaded.txt";
        ASSERT_TRUE(::CopyFileW(LauncherPath().c_str(), launcher.c_str(), FALSE));
        for (const wchar_t* name : PLANTED)
            ASSERT_TRUE(::CopyFileW(NativeTargetPath().c_str(), (folder + name).c_str(), FALSE));
    }

    // Wine prefers its own builtin DLLs; native first makes it take a planted one wherever the
    // search finds it, as Windows would.
    Launch PlantedLaunch(std::vector<std::wstring> arguments) const
    {
        Launch launch{launcher, std::move(arguments)};
        launch.environment = {{L"WINEDLLOVERRIDES", L"mscoree,shcore,windowscodecs,gdiplus,shell32=n,b;winemenubuilder.exe=d"},
                              {L"QUOR_NATIVE_TARGET_LOADED", loadedRecord}};
        return launch;
    }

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

TEST_F(PlantedLibraries, ABareNativeTargetNameFindsThePlantedCopy)
{
    // The control: a native target named bare is searched for the standard way, beside the launcher first.
    LaunchResult result = RunLauncher(PlantedLaunch(NativeTargetArguments(L"shcore.dll", L"RecordRun")));
    EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
    EXPECT_TRUE(result.TargetRan());
    EXPECT_NE(Loaded().find("shcore.dll"), std::string::npos) << "loaded: " << Loaded();
}

TEST_F(PlantedLibraries, LaunchesDoNotLoadThem)
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> arguments;
    };
    const Case cases[] = {
        {"managed target",
         {L"-Launcher::NonInteractive", L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyFile:" + folder + L"App.dll",
          L"-Launcher::ClassName:App.Program", L"-Launcher::MethodName:Main"}},
        {"native target", NativeTargetArguments(NativeTargetPath(), L"RecordRun")},
        {"validation failure", {L"-Launcher::NonInteractive"}},
    };
    const std::set<std::wstring> before = FolderContent();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LaunchResult result = RunLauncher(PlantedLaunch(c.arguments));
        EXPECT_FALSE(result.outcome.timedOut);
        EXPECT_EQ("", Loaded());
        // Nor does a launch leave anything beside the launcher.
        EXPECT_TRUE(FolderContent() == before);
    }
}

TEST_F(PlantedLibraries, InteractiveNativeLaunchDoesNotLoadThem)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: the splash cannot be shown";
    // An interactive launch shows the splash, which takes the DPI and imaging libraries.
    std::vector<std::wstring> arguments = NativeTargetArguments(NativeTargetPath(), L"RecordRun");
    arguments.erase(arguments.begin());
    RunningLaunch launch = StartLauncher(PlantedLaunch(arguments));
    HWND dialog = WaitForDialog(launch.child.Id(), 3000, launch.child.Handle());
    EXPECT_EQ(dialog, nullptr) << "unexpected message box: " << Narrow(ReadDialog(dialog).text);
    if (dialog != nullptr)
        PressButton(dialog, IDOK);
    LaunchResult result = launch.Finish();
    EXPECT_EXIT_CODE(EXIT_S_OK, result.outcome);
    EXPECT_TRUE(result.TargetRan());
    EXPECT_EQ("", Loaded());
}
