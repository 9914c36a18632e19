// The real launchers on a real CLR: the test product (a .NET Framework 4.5 library in realclr\product
// with a dependency beside it) run through the managed core and through the native fallback, the
// framework registry in both states, and the download offer once the runtime is gone.

#include "tests/e2e/launcher/Dialogs.h"
#include "tests/e2e/launcher/LauncherRun.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace e2e;
using namespace quortest;

namespace
{

const std::wstring NDP = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";
const std::wstring FULL = NDP + L"\\v4\\Full";
const std::wstring WINE_MONO = L"Software\\Wine\\Mono";

std::wstring ProductPath()
{
    return ThisProgramFolder() + L"realclr\\product\\TestProduct.dll";
}

const std::wstring PRODUCT_ASSEMBLY = L"\u201CTestProduct, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null\u201D";

// Each road's arguments before the method name: the managed core is taken for the default
// requirement (4.6.1), the native fallback for a required 4.0.
enum class Road
{
    ManagedCore,
    NativeFallback,
    WithoutCore // the launcher variant without the managed core resource, default requirement
};

const char* RoadName(Road road)
{
    switch (road)
    {
    case Road::ManagedCore: return "managed core";
    case Road::NativeFallback: return "native fallback";
    case Road::WithoutCore: return "launcher without the managed core";
    }
    return "?";
}

Launch ProductLaunch(Road road, const std::wstring& method, bool interactive = false, const std::wstring& className = L"Product.Entry",
                     const std::wstring& assemblyFile = ProductPath())
{
    Launch launch;
    if (road == Road::WithoutCore)
        launch.launcher = LauncherPath(L"QuorTestNoManagedCore.exe");
    if (!interactive)
        launch.arguments.push_back(L"-Launcher::NonInteractive");
    launch.arguments.insert(launch.arguments.end(), {L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyFile:" + assemblyFile,
                                                     L"-Launcher::ClassName:" + className, L"-Launcher::MethodName:" + method});
    if (road == Road::NativeFallback)
        launch.arguments.push_back(L"-Launcher::NetfxRequiredVersion:4.0");
    launch.timeoutMs = 60000;
    return launch;
}

const std::wstring NO_CORE_MESSAGE =
    L"This native launcher executable has not been assembled correctly and cannot perform the native-to-managed transition "
    L"because the managed core resource has not been assembled with the launcher. Would fall back to running natively, but "
    L"this would not support all of the features.";

// What the launch writes when it succeeds: nothing, or the one message of the launcher without the core.
std::vector<uint8_t> SuccessOutput(Road road)
{
    return road == Road::WithoutCore ? RedirectedErrors({NO_CORE_MESSAGE}) : std::vector<uint8_t>();
}

// Writes or removes a key's values in both registry views.
void SetFrameworkKeys(bool present)
{
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
    {
        if (!present)
        {
            HKEY parent = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\NET Framework Setup", 0, KEY_ALL_ACCESS | view, &parent) == ERROR_SUCCESS)
            {
                RegDeleteTreeW(parent, L"NDP");
                RegCloseKey(parent);
            }
            continue;
        }
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, FULL.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr), ERROR_SUCCESS);
        DWORD install = 1, release = 528040;
        const wchar_t version[] = L"4.8.03761";
        RegSetValueExW(key, L"Install", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&install), sizeof install);
        RegSetValueExW(key, L"Release", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&release), sizeof release);
        RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
        RegCloseKey(key);
    }
}

// The runtime's place for Wine's mscoree; removing it leaves the prefix without a runtime.
std::optional<std::wstring> ReadRuntimePath()
{
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, WINE_MONO.c_str(), L"RuntimePath", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

void WriteRuntimePath(const std::optional<std::wstring>& path)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, WINE_MONO.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    if (path)
        RegSetValueExW(key, L"RuntimePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path->c_str()),
                       static_cast<DWORD>((path->size() + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, L"RuntimePath");
    RegCloseKey(key);
}

// Every test starts with the v4 keys a runtime installer writes; a test may take them away.
class RealClrLaunch : public ::testing::Test
{
protected:
    void SetUp() override { SetFrameworkKeys(true); }
    void TearDown() override { SetFrameworkKeys(true); }
};

struct ResultCase
{
    const wchar_t* method;
    DWORD exitCode;
};

TEST_F(RealClrLaunch, TargetResultsBecomeTheExitCodeOnEveryRoad)
{
    const ResultCase cases[] = {
        {L"Answer", 42},
        {L"Big", 0x80000001},       // a UInt32 above 0x7FFFFFFF, bit for bit
        {L"Nothing", 0},            // no result
        {L"Text", 0},               // a string is no code
        {L"RuntimeMajor", 4},       // discovery chose the v4.0.30319 runtime
        {L"InEntryway", 1},         // the target ran in the "Entryway" domain of its own folder
        {L"Splash", 2},             // no splash in a non-interactive launch: the UInt64 handle is 0
        {L"UsesDependency", 7},     // the dependency was found beside the product
    };
    for (Road road : {Road::ManagedCore, Road::NativeFallback, Road::WithoutCore})
        for (const ResultCase& c : cases)
        {
            SCOPED_TRACE(std::string(RoadName(road)) + ", " + Narrow(c.method));
            LaunchResult result = RunLauncher(ProductLaunch(road, c.method));
            ASSERT_TRUE(result.outcome.started);
            EXPECT_FALSE(result.outcome.timedOut);
            EXPECT_EXIT_CODE(c.exitCode, result.outcome);
            EXPECT_OUTPUT_EQ(SuccessOutput(road), result.output);
        }
}

// What an entry Main(string[]) records of its arguments (TestProduct.cs): the count, then each
// between brackets.
std::string Recorded(const std::vector<std::string>& arguments)
{
    std::string text = "count " + std::to_string(arguments.size()) + "\n";
    for (const std::string& argument : arguments)
        text += "[" + argument + "]\n";
    return text;
}

// Entry points of the standard shape on the real runtime: the exit code of int and void, the ()
// overload passed over, and the arguments exactly as given, without the launcher's keys in any
// spelling, the process's before the stuffed command line's.
TEST_F(RealClrLaunch, EntryPointsOfTheStandardShapeGetTheProductsArguments)
{
    const std::vector<std::wstring> mixed = {L"first arg", L"-Launcher::NoSplash", L"", L"-x:y", L"/LAUNCHER::nonInteractive", L"--z",
                                             L"say \"hi\"", L"C:\\dir\\", L"caf\u00E9"};
    const std::vector<std::string> seen = {"first arg", "", "-x:y", "--z", "say \"hi\"", "C:\\dir\\", "caf\xC3\xA9"};
    std::vector<std::string> seenWithStuffed = seen;
    seenWithStuffed.insert(seenWithStuffed.end(), {"stuffed one", "--stuffed:x"});
    struct Case
    {
        const wchar_t* className;
        bool stuffed;
        DWORD exitCode;
        std::optional<std::string> record; // none: the target writes none
    };
    const Case cases[] = {
        {L"Product.IntMain", false, 40 + 7, Recorded(seen)},
        {L"Product.VoidMain", false, 0, Recorded(seen)},
        {L"Product.BothMains", false, 2, Recorded(seen)},
        {L"Product.ObjectMain", false, 3, std::nullopt},
        {L"Product.IntMain", true, 40 + 9, Recorded(seenWithStuffed)},
    };
    const std::wstring recordPath = ThisProgramFolder() + L"realclr\\product-arguments.txt";
    for (Road road : {Road::ManagedCore, Road::NativeFallback, Road::WithoutCore})
        for (const Case& c : cases)
        {
            if (c.stuffed && road == Road::WithoutCore)
                continue;
            SCOPED_TRACE(std::string(RoadName(road)) + ", " + Narrow(c.className) + (c.stuffed ? ", stuffed" : ""));
            Launch launch = ProductLaunch(road, L"Main", false, c.className);
            if (c.stuffed)
                launch.launcher = LauncherPath(L"QuorTestRealClrStuffed.exe");
            launch.arguments.insert(launch.arguments.begin() + 2, mixed.begin(), mixed.end());
            launch.environment.push_back({L"QUOR_PRODUCT_ARGUMENTS", recordPath});
            ::DeleteFileW(recordPath.c_str());
            LaunchResult result = RunLauncher(launch);
            ASSERT_TRUE(result.outcome.started);
            EXPECT_FALSE(result.outcome.timedOut);
            EXPECT_EXIT_CODE(c.exitCode, result.outcome);
            EXPECT_OUTPUT_EQ(SuccessOutput(road), result.output);
            std::vector<uint8_t> bytes = ReadFileBytes(recordPath);
            std::string record(bytes.begin(), bytes.end());
            if (c.record)
                EXPECT_EQ(record, *c.record);
            else
                EXPECT_FALSE(FileExists(recordPath)) << record;
        }
    ::DeleteFileW(recordPath.c_str());
}

// Arguments that look like launcher keys but for a character a linguistic comparison passes over
// (soft hyphen, zero-width non-joiner and joiner, word joiner, byte-order mark, combining grapheme
// joiner, variation selector 16, left-to-right mark, right-to-left override, U+FFFE, U+FFFF) are no
// keys on any road: given before the real ones they pick no mode and no class, and one whose
// namespace is not exactly "Launcher" stays in the product's list.
TEST_F(RealClrLaunch, AnArgumentThatIsNotExactlyAKeyIsNotActedOn)
{
    const wchar_t codePoints[] = {0x00AD, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x034F, 0xFE0F, 0x200E, 0x202E, 0xFFFE, 0xFFFF};
    std::vector<std::wstring> disguised;
    std::vector<std::string> seen;
    for (wchar_t c : codePoints)
    {
        const std::wstring cp(1, c);
        disguised.push_back(L"-Laun" + cp + L"cher::Mode:Bogus");
        seen.push_back(Narrow(disguised.back()));
        disguised.push_back(L"-Launcher::Mo" + cp + L"de:Bogus");
        disguised.push_back(L"/Launcher::Class" + cp + L"Name:Nowhere");
    }
    const std::wstring recordPath = ThisProgramFolder() + L"realclr\\product-arguments.txt";
    for (Road road : {Road::ManagedCore, Road::NativeFallback})
    {
        SCOPED_TRACE(RoadName(road));
        Launch launch = ProductLaunch(road, L"Main", false, L"Product.IntMain");
        launch.arguments.insert(launch.arguments.begin() + 1, disguised.begin(), disguised.end());
        launch.environment.push_back({L"QUOR_PRODUCT_ARGUMENTS", recordPath});
        ::DeleteFileW(recordPath.c_str());
        LaunchResult result = RunLauncher(launch);
        ASSERT_TRUE(result.outcome.started);
        EXPECT_EXIT_CODE(static_cast<DWORD>(40 + seen.size()), result.outcome);
        EXPECT_OUTPUT_EQ(SuccessOutput(road), result.output);
        std::vector<uint8_t> bytes = ReadFileBytes(recordPath);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Recorded(seen));
    }
    ::DeleteFileW(recordPath.c_str());
}

// The program's standard output is the program's alone. Started through a launcher with many
// arguments (past a hundred handles the runtime once wrote a line of its own there) or with the
// runtime's log turned on, it holds exactly what a direct start of the program writes, which is
// the program's own text, on every road.
TEST_F(RealClrLaunch, TheProductsOutputHoldsWhatADirectStartWrites)
{
    using Environment = std::vector<std::pair<std::wstring, std::optional<std::wstring>>>;
    struct Case
    {
        const char* what;
        size_t count;
        Environment environment;
    };
    const Case cases[] = {
        {"96 arguments", 96, {}},
        {"97 arguments", 97, {}},
        {"300 arguments", 300, {}},
        {"the runtime's log on", 2, {{L"MONO_LOG_LEVEL", L"debug"}, {L"MONO_LOG_MASK", L"asm,dll,cfg"}}},
    };
    const std::wstring program = ThisProgramFolder() + L"realclr\\ArgumentsEcho.exe";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> arguments;
        std::string text = "count " + std::to_string(c.count) + "\n";
        for (size_t i = 0; i < c.count; ++i)
        {
            arguments.push_back(L"argument " + std::to_wstring(i));
            text += "[argument " + std::to_string(i) + "]\n";
        }
        Launch direct;
        direct.launcher = program;
        direct.arguments = arguments;
        direct.environment = c.environment;
        direct.timeoutMs = 60000;
        LaunchResult directResult = RunLauncher(direct);
        ASSERT_TRUE(directResult.outcome.started);
        EXPECT_EXIT_CODE(static_cast<DWORD>(c.count), directResult.outcome);
        EXPECT_EQ(std::string(directResult.output.begin(), directResult.output.end()), text) << "a direct start";
        for (Road road : {Road::ManagedCore, Road::NativeFallback, Road::WithoutCore})
        {
            SCOPED_TRACE(RoadName(road));
            Launch launch = ProductLaunch(road, L"Main", false, L"Product.ArgumentsEcho", program);
            launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
            launch.environment = c.environment;
            LaunchResult result = RunLauncher(launch);
            ASSERT_TRUE(result.outcome.started);
            EXPECT_FALSE(result.outcome.timedOut);
            EXPECT_EXIT_CODE(static_cast<DWORD>(c.count), result.outcome);
            std::vector<uint8_t> expected = SuccessOutput(road);
            expected.insert(expected.end(), directResult.output.begin(), directResult.output.end());
            EXPECT_OUTPUT_EQ(expected, result.output);
        }
    }
}

// The product inside the launcher's content pack: expanded into the content cache (by the native
// side on the fallback, by the managed core when asked to, inflating through MonoPosixHelper),
// loaded by name from there as the "Entryway" domain's base folder, reading its data file beside it.
TEST_F(RealClrLaunch, ProductRunsFromTheContentCache)
{
    struct Case
    {
        const char* road;
        std::vector<std::wstring> extra;
    };
    const Case roads[] = {{"native fallback", {L"-Launcher::NetfxRequiredVersion:4.0"}},
                          {"managed core", {L"-Launcher::ExpandProductContent"}}};
    const ResultCase cases[] = {{L"ReadsContent", 23}, {L"UsesDependency", 7}, {L"InEntryway", 1}};
    for (const Case& road : roads)
        for (const ResultCase& c : cases)
        {
            SCOPED_TRACE(std::string(road.road) + ", " + Narrow(c.method));
            Launch launch;
            launch.launcher = LauncherPath(L"QuorTestRealClrContent.exe");
            launch.arguments = WithArguments({L"-Launcher::NonInteractive", L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyName:TestProduct",
                                              L"-Launcher::ClassName:Product.Entry", std::wstring(L"-Launcher::MethodName:") + c.method},
                                             road.extra);
            launch.timeoutMs = 60000;
            LaunchResult result = RunLauncher(launch);
            ASSERT_TRUE(result.outcome.started);
            EXPECT_EXIT_CODE(c.exitCode, result.outcome);
            EXPECT_TRUE(result.output.empty()) << DescribeUtf16(result.output);
        }
}

TEST_F(RealClrLaunch, FailuresCarryTheRuntimesDescriptions)
{
    const std::wstring couldNotStart = PRODUCT + L" could not start.";
    struct Case
    {
        Road road;
        const wchar_t* className;
        const wchar_t* method;
        DWORD exitCode;
        std::wstring report;
    };
    const std::wstring invoke = L"Failed to invoke \u201CThrows\u201D in class \u201CEntry\u201D from assembly " + PRODUCT_ASSEMBLY +
                                L". Exception has been thrown by the target of an invocation.";
    const Case cases[] = {
        // The managed core writes its reports with its own line ends and the code after them.
        {Road::ManagedCore, L"Product.Entry", L"Throws", 0x80131604, couldNotStart + L"\r\n\r\n" + invoke + L" (80131604h)"},
        {Road::NativeFallback, L"Product.Entry", L"Throws", 0x80131604, couldNotStart + L"\n\n" + invoke},
        {Road::NativeFallback, L"Product.Missing", L"Answer", 0x80131522,
         couldNotStart + L"\n\nCould not load the type \u201CProduct.Missing\u201D from the assembly " + PRODUCT_ASSEMBLY +
             L". Could not load type 'Product.Missing' from assembly 'TestProduct, Version=0.0.0.0, Culture=neutral, "
             L"PublicKeyToken=null'."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(RoadName(c.road)) + ", " + Narrow(c.className) + "." + Narrow(c.method));
        LaunchResult result = RunLauncher(ProductLaunch(c.road, c.method, false, c.className));
        ASSERT_TRUE(result.outcome.started);
        EXPECT_EXIT_CODE(c.exitCode, result.outcome);
        EXPECT_OUTPUT_EQ(RedirectedErrors({c.report}), result.output);
    }

    // A method the class does not have: the lookup's own sentence, with nothing from the runtime after it.
    LaunchResult missing = RunLauncher(ProductLaunch(Road::NativeFallback, L"Missing"));
    EXPECT_TRUE(missing.outcome.exitCode & 0x80000000) << Hex(missing.outcome.exitCode);
    EXPECT_OUTPUT_EQ(RedirectedErrors({couldNotStart + L"\n\nCould not get method \u201CMissing\u201D in class \u201CEntry\u201D from assembly " +
                                       PRODUCT_ASSEMBLY + L". "}),
                     missing.output);
}

// The requirement question of a launch without the framework keys, and the download offer; a
// non-interactive launch writes them out as it answers No.
const std::wstring REQUIREMENT_QUESTION =
    PRODUCT + L" might not run properly.\n\n.NET Framework 4.6.1 is not installed.\n\nStavrikTestRunner requires .NET Framework 4.6.1 or "
              L"higher which seems not to be installed on your computer.\nHighest installed .NET Framework version: None.\nRunning "
              L"CLR version: 4.0.30319.0.\n\nIf you hit Yes, the application will attempt to start in the current environment. If "
              L"it fails, please proceed with installing a newer .NET Framework version.";

const std::wstring DOWNLOAD_OFFER =
    L"To run " + PRODUCT + L", you must have the .NET Framework installed on your computer.\n\nMaximum CLR version found: 4.0.30319.0.\n"
    L"Minimum .NET Framework version required: 4.6.1.0.\nMinimum CLR version required: 4.0.0.0.\n\nWould you like to open the "
    L"Microsoft website with a free download of the .NET Framework?";

// An interactive launch on the real runtime shows the managed core's failure in a message box, with the
// text a non-interactive launch writes out: the core takes interactivity from the window station, as
// the native side does, not from the runtime's user-interactive flag, which Mono always answers false.
TEST_F(RealClrLaunch, AnInteractiveManagedCoreFailureIsAMessageBox)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    struct Case
    {
        const char* name;
        std::wstring assemblyFile;
        const wchar_t* method;
        DWORD exitCode;
    };
    const Case cases[] = {
        {"missing product assembly", ThisProgramFolder() + L"realclr\\NoSuchProduct.dll", L"Answer", 0},
        {"throwing target", ProductPath(), L"Throws", 0x80131604},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Launch quiet = ProductLaunch(Road::ManagedCore, c.method);
        Launch shown = ProductLaunch(Road::ManagedCore, c.method, true);
        for (Launch* launch : {&quiet, &shown})
            for (std::wstring& argument : launch->arguments)
                if (argument.rfind(L"-Launcher::AssemblyFile:", 0) == 0)
                    argument = L"-Launcher::AssemblyFile:" + c.assemblyFile;
        LaunchResult written = RunLauncher(quiet);
        ASSERT_TRUE(written.outcome.started);
        EXPECT_TRUE(written.outcome.exitCode & 0x80000000) << Hex(written.outcome.exitCode);
        if (c.exitCode != 0)
        {
            EXPECT_EXIT_CODE(c.exitCode, written.outcome);
        }

        RunningLaunch launch = StartLauncher(shown);
        ASSERT_TRUE(launch.child.Started());
        HWND dialog = WaitForDialog(launch.child.Id(), 30000, launch.child.Handle());
        ASSERT_NE(dialog, nullptr) << "no message box appeared; the launch wrote: " << DescribeUtf16(written.output);
        DialogContent content = ReadDialog(dialog);
        EXPECT_EQ(Narrow(PRODUCT + L" \u2014 Loading"), Narrow(content.caption));
        EXPECT_EQ(0u, content.text.rfind(PRODUCT + L" could not start.\r\n\r\n", 0)) << Narrow(content.text);
        EXPECT_OUTPUT_EQ(RedirectedErrors({content.text}), written.output);
        ASSERT_TRUE(PressButton(dialog, IDOK));
        LaunchResult result = launch.Finish(60000);
        EXPECT_EXIT_CODE(written.outcome.exitCode, result.outcome);
        EXPECT_TRUE(result.output.empty()) << DescribeUtf16(result.output);
    }
}

TEST_F(RealClrLaunch, WithoutTheFrameworkKeysANonInteractiveLaunchEndsBeforeTheCore)
{
    SetFrameworkKeys(false);
    LaunchResult managed = RunLauncher(ProductLaunch(Road::ManagedCore, L"Answer"));
    EXPECT_EXIT_CODE(EXIT_E_ABORT, managed.outcome);
    EXPECT_OUTPUT_EQ(RedirectedErrors({REQUIREMENT_QUESTION}), managed.output);
    // A required 4.0 takes the native fallback, which makes no release check.
    LaunchResult native = RunLauncher(ProductLaunch(Road::NativeFallback, L"Answer"));
    EXPECT_EXIT_CODE(42, native.outcome);
}

// The launcher without the managed core on Mono's mscorlib. For 4.5 and later the installed release
// is checked first (a shortfall is a question, answered No here, before the core is looked for);
// then the feature probe of the native fallback, whose types prove 4.6.1 and the release the rest.
TEST_F(RealClrLaunch, ReleaseCheckAndFeatureProbeOnTheRealMscorlib)
{
    struct Case
    {
        bool keys;
        const wchar_t* required;
        DWORD exitCode;
    };
    const Case cases[] = {
        {true, L"4.5", 42}, {true, L"4.7.2", 42}, {true, L"4.8", 42}, {true, L"4.8.1", EXIT_E_ABORT},
        {false, L"4.0", 42}, {false, L"4.6.1", EXIT_E_ABORT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.keys ? "with" : "without") + " the v4 keys, required " + Narrow(c.required));
        SetFrameworkKeys(c.keys);
        Launch launch = ProductLaunch(Road::WithoutCore, L"Answer");
        launch.arguments.push_back(std::wstring(L"-Launcher::NetfxRequiredVersion:") + c.required);
        LaunchResult result = RunLauncher(launch);
        EXPECT_EXIT_CODE(c.exitCode, result.outcome);
        bool coreLookedFor = c.exitCode == 42 && std::wstring(c.required) != L"4.0";
        std::vector<uint8_t> expected = coreLookedFor ? SuccessOutput(Road::WithoutCore) : std::vector<uint8_t>();
        // The question answered No is written out.
        if (c.exitCode == EXIT_E_ABORT)
            expected = RedirectedErrors({PRODUCT + L" might not run properly.\n\n.NET Framework " + c.required +
                                         L" is not installed.\n\nStavrikTestRunner requires .NET Framework " + c.required +
                                         L" or higher which seems not to be installed on your computer.\nHighest installed .NET "
                                         L"Framework version: " + (c.keys ? L"4.8.3761.0" : L"None") + L".\nRunning CLR version: "
                                         L"4.0.30319.0.\n\nIf you hit Yes, the application will attempt to start in the current "
                                         L"environment. If it fails, please proceed with installing a newer .NET Framework version."});
        EXPECT_OUTPUT_EQ(expected, result.output);
    }
}

// The metadata version string of an assembly file: the runtime version it was built for.
std::string MetadataVersion(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(cannot open the file)";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    size_t root = bytes.find("BSJB");
    if (root == std::string::npos || root + 16 > bytes.size())
        return "(no metadata)";
    uint32_t length = 0;
    memcpy(&length, bytes.data() + root + 12, sizeof length);
    return std::string(bytes.c_str() + root + 16, strnlen(bytes.c_str() + root + 16, length));
}

// A product built for CLR 2. Wine's mscoree offers a v2.0.50727 runtime beside v4.0.30319, but both
// are this Mono with its 4.5 class libraries: a required 2.0 or 3.5 takes the native fallback and the
// highest runtime, DebugForceClr2 the v2.0.50727 one with the CLR 2 feature probe; the product runs
// either way, on runtime 4 with its mscorlib reference bound to 4.0.
TEST_F(RealClrLaunch, AProductBuiltForClr2RunsOnTheRuntimeOfferedForIt)
{
    const std::wstring product = ThisProgramFolder() + L"realclr\\product20\\Clr2Product.dll";
    ASSERT_EQ("v2.0.50727", MetadataVersion(product)) << "the fixture is not built for CLR 2";
    struct Case
    {
        const wchar_t* required;
        bool forceClr2;
        const wchar_t* method;
        DWORD exitCode;
    };
    const Case cases[] = {
        {L"2.0", false, L"Answer", 35},      {L"3.5", false, L"Answer", 35},     {L"3.5", true, L"Answer", 35},
        {L"2.0", true, L"Answer", 35},       {L"3.5", true, L"InEntryway", 1},   {L"3.5", false, L"InEntryway", 1},
        {L"3.5", true, L"RuntimeMajor", 4},  {L"3.5", true, L"CorlibMajor", 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("required " + Narrow(c.required) + (c.forceClr2 ? ", DebugForceClr2, " : ", ") + Narrow(c.method));
        Launch launch;
        launch.arguments = {L"-Launcher::NonInteractive", L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyFile:" + product,
                            L"-Launcher::ClassName:Product20.Entry", std::wstring(L"-Launcher::MethodName:") + c.method,
                            std::wstring(L"-Launcher::NetfxRequiredVersion:") + c.required};
        launch.timeoutMs = 60000;
        if (c.forceClr2)
            launch.arguments.push_back(L"-Launcher::DebugForceClr2");
        LaunchResult result = RunLauncher(launch);
        ASSERT_TRUE(result.outcome.started);
        EXPECT_EXIT_CODE(c.exitCode, result.outcome);
        EXPECT_OUTPUT_EQ(std::vector<uint8_t>(), result.output);
    }
}

TEST_F(RealClrLaunch, WithoutTheFrameworkKeysTheQuestionDecides)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    SetFrameworkKeys(false);
    struct Case
    {
        int button;
        DWORD exitCode;
    };
    for (const Case& c : {Case{IDYES, 42}, Case{IDNO, EXIT_E_ABORT}})
    {
        SCOPED_TRACE(c.button == IDYES ? "Yes" : "No");
        RunningLaunch launch = StartLauncher(ProductLaunch(Road::ManagedCore, L"Answer", true));
        ASSERT_TRUE(launch.child.Started());
        HWND dialog = WaitForDialog(launch.child.Id(), 30000, launch.child.Handle());
        ASSERT_NE(dialog, nullptr) << "no question appeared";
        ExpectDialog(dialog, PRODUCT + DASH + L".NET Framework Requirements", REQUIREMENT_QUESTION, {IDYES, IDNO});
        ASSERT_TRUE(PressButton(dialog, c.button));
        LaunchResult result = launch.Finish(60000);
        EXPECT_EXIT_CODE(c.exitCode, result.outcome);
    }
}

TEST_F(RealClrLaunch, WithTheRuntimeRemovedTheDownloadIsOffered)
{
    std::optional<std::wstring> runtimePath = ReadRuntimePath();
    ASSERT_TRUE(runtimePath) << "the prefix does not name the runtime";
    WriteRuntimePath(std::nullopt);
    LaunchResult quiet = RunLauncher(ProductLaunch(Road::ManagedCore, L"Answer"));
    EXPECT_EXIT_CODE(EXIT_E_FAIL, quiet.outcome);
    EXPECT_OUTPUT_EQ(RedirectedErrors({DOWNLOAD_OFFER}), quiet.output);
    if (HaveDisplay())
    {
        RunningLaunch launch = StartLauncher(ProductLaunch(Road::ManagedCore, L"Answer", true));
        HWND dialog = WaitForDialog(launch.child.Id(), 30000, launch.child.Handle());
        EXPECT_NE(dialog, nullptr) << "no download offer appeared";
        if (dialog != nullptr)
        {
            ExpectDialog(dialog, PRODUCT + DASH + L".NET Runtime Requirements", DOWNLOAD_OFFER, {IDYES, IDNO});
            PressButton(dialog, IDNO);
        }
        EXPECT_EXIT_CODE(EXIT_E_FAIL, launch.Finish(60000).outcome);
    }
    WriteRuntimePath(runtimePath);
    LaunchResult back = RunLauncher(ProductLaunch(Road::ManagedCore, L"Answer"));
    EXPECT_EXIT_CODE(42, back.outcome);
}

} // namespace
