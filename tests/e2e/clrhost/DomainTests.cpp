// The two ways of a started runtime: the managed core in the default domain, or the native
// fallback with its content, base folder, "Entryway" domain and probe; and their failures.

#include "tests/e2e/clrhost/ClrLaunch.h"

#include <shellapi.h>

using namespace e2e;
using namespace quortest;

namespace
{

const std::wstring RUNTIME_SAYS = L"The runtime says why.";
const std::wstring NOT_ASSEMBLED =
    L"This native launcher executable has not been assembled correctly and cannot perform the native-to-managed transition "
    L"because the managed core resource has not been assembled with the launcher. Would fall back to running natively, but "
    L"this would not support all of the features.";

json ToolRun(const std::wstring& file = L"")
{
    json scenario = StandardScenario(json::array({Method(L"Run", 1, ResultI4(5))}),
                                     json::array({HelperCall(L"Entryway", Utf8(TOOL), nullptr, "Tool.Program", "Run")}));
    if (!file.empty())
        scenario["assemblies"][0]["file"] = Utf8(file);
    return scenario;
}

json With(json scenario, const json& failures)
{
    scenario["fail"] = failures.is_object() ? json::array({failures}) : failures;
    return scenario;
}

std::vector<std::wstring> ByFile(const std::wstring& file, std::vector<std::wstring> more = {})
{
    std::vector<std::wstring> arguments = {L"-Launcher::NonInteractive", L"-Launcher::NoSplash", L"-Launcher::Mode:InvokeMethod",
                                           L"-Launcher::AssemblyFile:" + file, L"-Launcher::ClassName:Tool.Program",
                                           L"-Launcher::MethodName:Run"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

const std::vector<std::wstring> FALLBACK = {L"-Launcher::NetfxRequiredVersion:4.0"};

// The log writes a backslash in a text as two.
std::string Logged(const std::wstring& text)
{
    std::string logged;
    for (char c : Utf8(text))
        logged += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return logged;
}

std::string EntrywayMade(const std::wstring& base, const std::wstring& name = L"StavrikTestRunner")
{
    return "ICorRuntimeHost::CreateDomainEx [v4.0.30319] \"Entryway\" base=\"" + Logged(base) + "\" name=\"" + Utf8(name) +
           "\" evidence=\"evidence of DefaultDomain\" -> 0x00000000";
}

} // namespace

TEST(DomainWays, ManagedCoreOrNativeFallback)
{
    json clr2 = ToolRun();
    clr2["runtimes"] = json::array({Installed(V2)});
    clr2["framework"] = "3.5";
    const std::string core = "_AppDomain::Load_3 [DefaultDomain] vt=17 " + FileFnv(QUOR_MANAGED_CORE_PATH) + " -> 0x00000000";
    const std::vector<Row> rows = {
        {"CLR 4 and 4.6.1: the managed core, loaded from its bytes", ToolRun(), ToolArguments(), 5, {}, true,
         {core, "_Assembly::GetType_3 [QuorLauncherIL] \"Quorvex.Launcher.Msil.LauncherEntryPoint\"",
          "_Type::GetMethod_2 [Quorvex.Launcher.Msil.LauncherEntryPoint] \"NativeToManagedTransition\" flags=24 found",
          "core: domain Entryway made", "_AppDomain::Load_2 [Entryway] \"" + Utf8(TOOL) + "\"", "in Entryway result=I4:5"}},
        {"4.0 required: the native fallback in the default domain", ToolRun(), ToolArguments(FALLBACK), 5, {}, true,
         {"_AppDomain::Load_2 [DefaultDomain] \"" + Utf8(TOOL) + "\"", "_MethodInfo::Invoke_3 [Run] target=EMPTY args=[UI8:0x0000000000000000] in DefaultDomain result=I4:5"}},
        {"3.5 required: the native fallback", ToolRun(), ToolArguments({L"-Launcher::NetfxRequiredVersion:3.5"}), 5, {}, true,
         {"in DefaultDomain result=I4:5"}},
        {"CLR 2: the native fallback", clr2, ToolArguments({L"-Launcher::NetfxRequiredVersion:3.5"}), 5, {}, true,
         {"ICorRuntimeHost::Start [v2.0.50727]", "in DefaultDomain result=I4:5"}},
        {"no managed core resource: the message, then the fallback", ToolRun(), ToolArguments(), 5, {NOT_ASSEMBLED}, true,
         {"in DefaultDomain result=I4:5"}, LauncherPath(L"QuorTestNoManagedCore.exe")},
        {"AppDomainBaseDir is the base folder", ToolRun(), ToolArguments({L"-Launcher::NetfxRequiredVersion:4.0", L"-Launcher::AppDomainBaseDir:C:\\base dir"}),
         5, {}, true, {EntrywayMade(L"C:\\base dir"), "_AppDomain::Load_2 [Entryway] \"" + Utf8(TOOL) + "\"", "in Entryway result=I4:5"}},
        // The program's own configuration file beside it, named whether or not it exists.
        {"the folder of AssemblyFile", ToolRun(L"C:\\app\\bin\\tool.dll"), ByFile(L"C:\\app\\bin\\tool.dll", FALLBACK), 5, {}, true,
         {"IAppDomainSetup::put_ConfigurationFile \"C:\\\\app\\\\bin\\\\tool.dll.config\"", EntrywayMade(L"C:\\app\\bin"), "_AppDomain::Load_2 [Entryway] \"mscorlib, Version=2.0.0.0", "\"System.Reflection.Assembly\"",
          "\"System.String\"", "_Type::GetMethod [System.Reflection.Assembly] \"LoadFrom\" flags=24 types=[System.String] found",
          "_MethodInfo::Invoke_3 [LoadFrom] target=EMPTY args=[BSTR:\"C:\\\\app\\\\bin\\\\tool.dll\"] in Entryway", "in Entryway result=I4:5"}},
        {"a forward slash ends the folder too", ToolRun(L"C:/app/tool.dll"), ByFile(L"C:/app/tool.dll", FALLBACK), 5, {}, true,
         {EntrywayMade(L"C:/app"), "in Entryway result=I4:5"}},
        {"a bare file name: the default domain", ToolRun(L"tool.dll"), ByFile(L"tool.dll", FALLBACK), 5, {}, true,
         {"_MethodInfo::Invoke_3 [LoadFrom] target=EMPTY args=[BSTR:\"tool.dll\"] in DefaultDomain", "in DefaultDomain result=I4:5"}},
        {"release older than required: the question, answered No", ToolRun(), ToolArguments({L"-Launcher::NetfxRequiredVersion:4.8.1"}),
         EXIT_E_ABORT, {RequirementQuestion(L".NET Framework 4.8.1 is not installed.", L"4.8.1")}, true, {"ICorRuntimeHost::GetDefaultDomain"}},
    };
    ExpectRows(rows);
}

TEST(DomainWays, ManagedCoreLeavesDomainsAndContentToTheCore)
{
    ManagedResult result = RunManaged({ToolRun(), ToolArguments({L"-Launcher::AppDomainBaseDir:C:\\base"})});
    EXPECT_EXIT_CODE(5, result.outcome);
    ExpectCleanRuntimeUse(result, true);
    EXPECT_EQ(result.log.Find("CreateDomain"), -1) << result.log.Text();
    EXPECT_EQ(result.log.Find("_AppDomain::get_Evidence"), -1) << result.log.Text();
    EXPECT_EQ(result.log.Count("_AppDomain::Load_3"), 1u) << result.log.Text();
}

TEST(DomainFailures, EachEndsWithItsReportAndCode)
{
    const std::vector<std::wstring> withBase = ToolArguments({L"-Launcher::NetfxRequiredVersion:4.0", L"-Launcher::AppDomainBaseDir:C:\\base"});
    const std::vector<Row> rows = {
        {"default domain refused", With(ToolRun(), {Fail("ICorRuntimeHost::GetDefaultDomain", 0x80131022, RUNTIME_SAYS)}), ToolArguments(),
         0x80131022, {Fatal(L"Could not get the default application domain.", RUNTIME_SAYS)}, true},
        {"setup object refused", With(ToolRun(), {Fail("ICorRuntimeHost::CreateDomainSetup", 0x8007000E, RUNTIME_SAYS)}), withBase,
         0x8007000E, {Fatal(L"Could not create the appdomain setup object.", RUNTIME_SAYS)}, true},
        {"evidence refused", With(ToolRun(), {Fail("_AppDomain::get_Evidence", 0x80131500, RUNTIME_SAYS)}), withBase, 0x80131500,
         {Fatal(L"Could not get the evidence from the default appdomain.", RUNTIME_SAYS)}, true},
        {"domain refused", With(ToolRun(), {Fail("ICorRuntimeHost::CreateDomainEx", 0x80131500, RUNTIME_SAYS)}), withBase, 0x80131500,
         {Fatal(L"Could not create the primary appdomain.", RUNTIME_SAYS)}, true},
        {"base folder refused: no message", With(ToolRun(), {Fail("IAppDomainSetup::put_ApplicationBase", 0x80070057, RUNTIME_SAYS)}),
         withBase, EXIT_E_FAIL, {}, true},
        {"product name refused: no message", With(ToolRun(), {Fail("IAppDomainSetup::put_ApplicationName", 0x80070057, RUNTIME_SAYS)}),
         withBase, EXIT_E_FAIL, {}, true},
        {"a thrown target still stops the runtime",
         With(ToolRun(), json::array()), ToolArguments(FALLBACK), 0x80131604, {}, true},
    };
    std::vector<Row> table = rows;
    // The target throws: the fatal report of the caught failure, and the runtime is stopped all the same.
    table.back().scenario["assemblies"][0] = ToolAssembly(json::array({Method(L"Run", 1, Throws(0x80131604, L"Exception has been thrown by the target of an invocation."))}));
    table.back().errors = {FatalCaught(L"Failed to invoke \u201CRun\u201D in class \u201CProgram\u201D from assembly \u201C" + TOOL +
                                       L"\u201D. Exception has been thrown by the target of an invocation.")};
    ExpectRows(table);
}

namespace
{

std::wstring ContentFolder()
{
    wchar_t temp[MAX_PATH];
    DWORD length = ::GetTempPathW(MAX_PATH, temp);
    std::wstring path(temp, length);
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path + L"Quorvex\\ContentProbe\\v2.0.0.0\\ProductContentCache";
}

struct FileState
{
    bool exists = false;
    FILETIME written = {};
    bool operator==(const FileState& other) const
    {
        return exists == other.exists && ::CompareFileTime(&written, &other.written) == 0;
    }
};

FileState StateOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    FileState state;
    state.exists = ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
    state.written = data.ftLastWriteTime;
    return state;
}

void DeleteFolder(const std::wstring& folder)
{
    std::wstring from = folder + L'\0';
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&operation);
}

} // namespace

TEST(DomainContent, FallbackExpandsThePackOnceAndBasesTheDomainThere)
{
    const std::wstring folder = ContentFolder();
    const std::wstring launcher = LauncherPath(L"QuorTestContentPack.exe");
    DeleteFolder(folder);
    ASSERT_FALSE(StateOf(folder).exists) << Narrow(folder);

    // The managed core does its own expansion: the native side writes nothing.
    ManagedLaunch managed{ToolRun(), ToolArguments(), launcher};
    ManagedResult first = RunManaged(managed);
    EXPECT_EXIT_CODE(5, first.outcome);
    ExpectCleanRuntimeUse(first, true);
    EXPECT_FALSE(StateOf(folder).exists) << "the managed road expanded content natively";

    ManagedLaunch fallback{ToolRun(), ToolArguments(FALLBACK), launcher};
    ManagedResult expanded = RunManaged(fallback);
    EXPECT_EXIT_CODE(5, expanded.outcome);
    EXPECT_TRUE(expanded.output.empty()) << DescribeUtf16(expanded.output);
    ExpectCleanRuntimeUse(expanded, true);
    EXPECT_TRUE(expanded.log.Has(EntrywayMade(folder, L"ContentProbe"))) << expanded.log.Text();
    EXPECT_TRUE(expanded.log.Has("in Entryway result=I4:5")) << expanded.log.Text();
    const std::wstring readme = folder + L"\\readme.txt";
    const std::wstring tool = folder + L"\\bin\\Tool.dll";
    EXPECT_EQ(ReadFileBytes(readme), std::vector<uint8_t>({'r', 'e', 'a', 'd', ' ', 'm', 'e', '\r', '\n'}));
    EXPECT_TRUE(FileExists(tool));

    const FileState readmeBefore = StateOf(readme), toolBefore = StateOf(tool);
    ::Sleep(50);
    ManagedResult again = RunManaged(fallback);
    EXPECT_EXIT_CODE(5, again.outcome);
    ExpectCleanRuntimeUse(again, true);
    EXPECT_TRUE(again.log.Has(EntrywayMade(folder, L"ContentProbe"))) << again.log.Text();
    EXPECT_TRUE(StateOf(readme) == readmeBefore) << "the second launch wrote readme.txt again";
    EXPECT_TRUE(StateOf(tool) == toolBefore) << "the second launch wrote bin\\Tool.dll again";
}
