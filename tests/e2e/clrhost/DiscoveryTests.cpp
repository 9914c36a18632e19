// Finding and starting a runtime: every failure of discovery and start with its report and code,
// and which installed runtime a launch chooses.

#include "tests/e2e/clrhost/ClrLaunch.h"
#include "tests/e2e/launcher/Dialogs.h"

using namespace e2e;

namespace
{

const std::wstring V4_PROBLEMS = L"There were problems loading the Common Language Runtime through v4 interfaces.";
const std::wstring V2_PROBLEMS = L"There were problems loading the Common Language Runtime through v2 interfaces.";
const std::wstring RUNTIME_SAYS = L"The runtime says why.";
constexpr DWORD SHIM_FAILURE = 0x80131700;

json ToolRun()
{
    return json::array({Method(L"Run", 1, ResultI4(5))});
}

json CoreRunsTool()
{
    return json::array({HelperCall(L"Entryway", Utf8(TOOL), nullptr, "Tool.Program", "Run")});
}

// A launch that works on the managed road: Tool.Program.Run gives 5.
json Working(const json& runtimes)
{
    json scenario = StandardScenario(ToolRun(), CoreRunsTool());
    scenario["runtimes"] = runtimes;
    return scenario;
}

// A braced list of one rule reaches here as the rule itself.
json With(json scenario, const json& failures)
{
    scenario["fail"] = failures.is_object() ? json::array({failures}) : failures;
    return scenario;
}

json OnlyExports(json scenario, const json& exports)
{
    scenario["exports"] = exports;
    return scenario;
}

std::vector<std::wstring> Requiring(const std::wstring& version, std::vector<std::wstring> more = {})
{
    more.insert(more.begin(), L"-Launcher::NetfxRequiredVersion:" + version);
    return ToolArguments(more);
}

} // namespace

TEST(DiscoveryFailures, EachEndsWithItsReportAndCode)
{
    const json all = json::array({Installed(V2), Installed(V4)});
    const json working = Working(all);
    const json v2Only = OnlyExports(working, json::array({"GetCORVersion", "CorBindToRuntime"}));
    json v2Newer = v2Only;
    v2Newer["corVersion"] = "v4.0.30319";
    const std::vector<Row> rows = {
        {"required 1.1", working, Requiring(L"1.1"), EXIT_E_FAIL, {Fatal(L".NET Framework versions below 2.0 are not supported.")}, false, {}, LauncherPath(), false},
        {"required 0.5", working, Requiring(L"0.5"), EXIT_E_FAIL, {Fatal(L".NET Framework versions below 2.0 are not supported.")}, false, {}, LauncherPath(), false},
        // The question of the release check follows, answered No without a window.
        {"required 5.0: the message, then CLR 4", working, Requiring(L"5.0"), EXIT_E_ABORT,
         {L"The application does not know which CLR version to use for .NET Framework versions higher than 4.x. CLR 4 or higher will be used.",
          RequirementQuestion(L".NET Framework 5.0.0 is not installed.", L"5.0.0")},
         true, {"ICorRuntimeHost::Start [v4.0.30319]"}},
        {"required 4.8: CLR 4 without a message", working, Requiring(L"4.8"), 5, {}, true, {"ICorRuntimeHost::Start [v4.0.30319]"}},
        {"meta host refused", With(working, {Fail("CLRCreateInstance", SHIM_FAILURE, RUNTIME_SAYS)}), ToolArguments(), SHIM_FAILURE,
         {Fatal(V4_PROBLEMS + L"\nMsCorEE failed to provide an instance of the CLR Meta Host.", RUNTIME_SAYS)}, false},
        {"meta host missing", With(working, {Fail("CLRCreateInstance", 0)}), ToolArguments(), EXIT_E_POINTER,
         {Fatal(V4_PROBLEMS + L"\nMsCorEE failed to provide an instance of the CLR Meta Host.")}, false},
        {"enumeration refused", With(working, {Fail("ICLRMetaHost::EnumerateInstalledRuntimes", EXIT_E_UNEXPECTED, RUNTIME_SAYS)}),
         ToolArguments(), EXIT_E_UNEXPECTED,
         {Fatal(V4_PROBLEMS + L"\nThe MsCorEE CLR Meta Host failed to enumerate the available runtimes.", RUNTIME_SAYS)}, false},
        {"no enumerator", With(working, {Fail("ICLRMetaHost::EnumerateInstalledRuntimes", 0)}), ToolArguments(), EXIT_E_POINTER,
         {Fatal(V4_PROBLEMS + L"\nThe MsCorEE CLR Meta Host failed to enumerate the available runtimes.")}, false},
        {"enumeration broken off", With(working, {Fail("IEnumUnknown::Next", 0x80070015, RUNTIME_SAYS, nullptr, nullptr, 2)}),
         ToolArguments(), 0x80070015,
         {Fatal(V4_PROBLEMS + L"\nThe enumeration of availabe runtimes in the MsCorEE CLR Meta Host could not be completed.", RUNTIME_SAYS)}, false},
        {"no runtime installed", Working(json::array()), ToolArguments(), EXIT_E_UNEXPECTED,
         {Fatal(V4_PROBLEMS + L"\nThe MsCorEE CLR Meta Host has no available runtimes.")}, false},
        {"no suitable runtime", Working(json::array({Installed(V2)})), ToolArguments(), EXIT_E_FAIL, {DownloadOffer(L"2.0.50727.0")}, false,
         {"ICLRRuntimeInfo::IsLoadable [v2.0.50727] true"}},
        {"runtime without a host", With(working, {Fail("ICLRRuntimeInfo::GetInterface", SHIM_FAILURE, RUNTIME_SAYS, Utf8(V4))}),
         ToolArguments(), SHIM_FAILURE,
         {Fatal(V4_PROBLEMS + L"\nThe v.4.0.30319.0 runtime failed to provide the ICorRuntimeHost interface.", RUNTIME_SAYS)}, false},
        {"runtime gives no host", With(working, {Fail("ICLRRuntimeInfo::GetInterface", 0, L"", Utf8(V4))}), ToolArguments(), EXIT_E_POINTER,
         {Fatal(V4_PROBLEMS + L"\nThe v.4.0.30319.0 runtime failed to provide the ICorRuntimeHost interface.")}, false},
        {"version unreadable", With(working, {Fail("ICLRRuntimeInfo::GetVersionString", 0x8007007A, RUNTIME_SAYS, Utf8(V4))}),
         ToolArguments(), 0x8007007A, {Fatal(V4_PROBLEMS, RUNTIME_SAYS)}, false},
        {"v2: no version", With(v2Only, {Fail("GetCORVersion", SHIM_FAILURE, RUNTIME_SAYS)}), ToolArguments(), SHIM_FAILURE,
         {Fatal(V2_PROBLEMS + L"\nMsCorEE failed to return the version of the installed CLR.", RUNTIME_SAYS)}, false},
        {"v2: no CorBindToRuntime", OnlyExports(v2Newer, json::array({"GetCORVersion"})), ToolArguments(), EXIT_E_NOINTERFACE,
         {Fatal(V2_PROBLEMS + L"\nMsCorEE is missing the CorBindToRuntime exported function.")}, false},
        {"v2: bind refused", With(v2Newer, {Fail("CorBindToRuntime", SHIM_FAILURE, RUNTIME_SAYS)}), ToolArguments(), SHIM_FAILURE,
         {Fatal(V2_PROBLEMS + L"\nThe selected runtime failed to provide the ICorRuntimeHost interface.", RUNTIME_SAYS)}, false},
        {"v2: bind gives no host", With(v2Newer, {Fail("CorBindToRuntime", 0)}), ToolArguments(), EXIT_E_POINTER,
         {Fatal(V2_PROBLEMS + L"\nThe selected runtime failed to provide the ICorRuntimeHost interface.")}, false},
        {"v2: the host refuses its interface", With(v2Newer, {Fail("ICorRuntimeHost::QueryInterface", 0x8001010E, RUNTIME_SAYS)}),
         ToolArguments(), 0x8001010E, {Fatal(V2_PROBLEMS, RUNTIME_SAYS)}, false},
        {"v2: the host lacks its interface", With(v2Newer, {Fail("ICorRuntimeHost::QueryInterface", EXIT_E_NOINTERFACE)}), ToolArguments(),
         EXIT_E_POINTER, {Fatal(V2_PROBLEMS + L"\nThe selected runtime failed to provide the ICorRuntimeHost interface.")}, false},
        {"v2: older than required", v2Only, ToolArguments(), EXIT_E_FAIL, {DownloadOffer(L"2.0.50727.0")}, false, {"GetCORVersion"}},
        {"neither generation offered", OnlyExports(working, json::array()), ToolArguments(), EXIT_E_FAIL, {DownloadOffer(L"")}, false},
        {"start failed", With(working, {Fail("ICorRuntimeHost::Start", 0x80131022, RUNTIME_SAYS)}), ToolArguments(), 0x80131022,
         {Fatal(L"The CLR 4.0.30319.0 could not be started.", RUNTIME_SAYS)}, false, {"ICorRuntimeHost::Start [v4.0.30319] -> 0x80131022"}},
    };
    ExpectRows(rows);
}

TEST(DiscoveryChoices, TakesTheRuntimeTheRulesName)
{
    const json v4Unloadable = Installed(L"v4.9.1", false);
    json v2Only = OnlyExports(Working(json::array()), json::array({"GetCORVersion", "CorBindToRuntime"}));
    v2Only["framework"] = "3.5";
    json clr2 = Working(json::array({Installed(V4), Installed(V2), Installed(L"v1.1.4322")}));
    clr2["framework"] = "3.5";
    json unknownButWorking = Working(json::array({Installed(V4, "notimpl")}));
    json unknownAndBroken = With(Working(json::array({Installed(V4, "notimpl")})),
                                 {Fail("ICLRRuntimeInfo::GetInterface", SHIM_FAILURE, RUNTIME_SAYS, Utf8(V4))});
    json unknownThenClr2 = With(Working(json::array({Installed(V2), Installed(V4, "notimpl")})),
                                {Fail("ICLRRuntimeInfo::GetInterface", SHIM_FAILURE, RUNTIME_SAYS, Utf8(V4))});
    unknownThenClr2["framework"] = "3.5";
    const std::vector<Row> rows = {
        {"highest loadable, listed in any order", Working(json::array({Installed(V4), Installed(V2), v4Unloadable})), ToolArguments(),
         5, {}, true,
         {"ICLRRuntimeInfo::GetVersionString [v4.9.1] size=4096", "ICLRRuntimeInfo::IsLoadable [v4.9.1] false",
          "ICLRRuntimeInfo::GetInterface [v4.0.30319]", "ICorRuntimeHost::Start [v4.0.30319]", "_MethodInfo::Invoke_3 [Run]"}},
        {"3.5 takes CLR 4 over CLR 2", Working(json::array({Installed(V2), Installed(V4)})), Requiring(L"v3.5"), 5, {}, true,
         {"ICLRRuntimeInfo::GetInterface [v4.0.30319]", "ICorRuntimeHost::Start [v4.0.30319]"}},
        {"V3.5 likewise", Working(json::array({Installed(V4), Installed(V2)})), Requiring(L"V3.5"), 5, {}, true,
         {"ICorRuntimeHost::Start [v4.0.30319]"}},
        // CLR 2 proves 3.5 at most: the requirement question follows, answered No without a window.
        {"DebugForceClr2 takes 2.0 for 4.7", clr2, Requiring(L"4.7", {L"-Launcher::DebugForceClr2"}), EXIT_E_ABORT,
         {RequirementQuestion(L".NET Framework 4.7.0 features are not detected.", L"4.7.0", L"2.0.50727.0")}, true,
         {"ICLRRuntimeInfo::GetInterface [v2.0.50727]", "ICorRuntimeHost::Start [v2.0.50727]"}},
        {"DebugForceClr2 without CLR 2", Working(json::array({Installed(V4)})), ToolArguments({L"-Launcher::DebugForceClr2"}),
         EXIT_E_FAIL, {DownloadOffer(L"4.0.30319.0")}, false},
        {"no loadable runtime", Working(json::array({Installed(V4, false), v4Unloadable})), ToolArguments(), EXIT_E_FAIL,
         {DownloadOffer(L"4.9.1.0")}, false},
        {"v2 only", v2Only, Requiring(L"3.5"), 5, {}, true,
         {"GetCORVersion", "CorBindToRuntime \"v2.0.50727\" flavor=null -> 0x00000000", "ICorRuntimeHost::Start [v2.0.50727]"}},
        {"meta host not implemented: v2 without a message", With(clr2, {Fail("CLRCreateInstance", EXIT_E_NOTIMPL)}), Requiring(L"3.5"),
         5, {}, true, {"CLRCreateInstance", "GetCORVersion", "CorBindToRuntime \"v2.0.50727\""}},
        {"IsLoadable not implemented, the host works", unknownButWorking, ToolArguments(), 5, {}, true,
         {"ICLRRuntimeInfo::IsLoadable [v4.0.30319] false -> 0x80004001", "ICLRRuntimeInfo::GetInterface [v4.0.30319] CLSID_CorRuntimeHost -> 0x00000000"}},
        {"IsLoadable not implemented, no host: the offer", unknownAndBroken, ToolArguments(), EXIT_E_FAIL, {DownloadOffer(L"4.0.30319.0")}, false,
         {"ICLRRuntimeInfo::GetInterface [v4.0.30319] CLSID_CorRuntimeHost -> 0x80131700"}},
        {"IsLoadable not implemented, no host: the walk goes on", unknownThenClr2, Requiring(L"3.5"), 5, {}, true,
         {"ICLRRuntimeInfo::GetInterface [v4.0.30319] CLSID_CorRuntimeHost -> 0x80131700",
          "ICLRRuntimeInfo::GetInterface [v2.0.50727] CLSID_CorRuntimeHost -> 0x00000000"}},
    };
    ExpectRows(rows);
}

// The offer names the highest runtime found, loadable or not, and what was required.
TEST(DiscoveryOffer, NamesTheHighestRuntimeFound)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    ManagedLaunch launch;
    launch.scenario = Working(json::array({Installed(V4, false), Installed(L"v4.9.1", false), Installed(V2)}));
    launch.arguments = {L"-Launcher::NoSplash", L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyName:" + TOOL,
                        L"-Launcher::ClassName:Tool.Program", L"-Launcher::MethodName:Run", L"-Launcher::NetfxRequiredVersion:4.7.2"};
    RunningManaged running = StartManaged(launch);
    ASSERT_TRUE(running.running.child.Started());
    HWND dialog = quortest::WaitForDialog(running.running.child.Id(), DIALOG_TIMEOUT_MS, running.running.child.Handle());
    ASSERT_NE(dialog, nullptr) << "no download offer appeared";
    ExpectDialog(dialog, PRODUCT + DASH + L".NET Runtime Requirements",
                 L"To run " + PRODUCT + L", you must have the .NET Framework installed on your computer.\n\n"
                 L"Maximum CLR version found: 4.9.1.0.\nMinimum .NET Framework version required: 4.7.2.0.\n"
                 L"Minimum CLR version required: 4.0.0.0.\n\n"
                 L"Would you like to open the Microsoft website with a free download of the .NET Framework?",
                 {IDYES, IDNO});
    EXPECT_TRUE(quortest::PressButton(dialog, IDNO));
    ManagedResult result = running.Finish();
    EXPECT_EXIT_CODE(EXIT_E_FAIL, result.outcome);
    ExpectCleanRuntimeUse(result, false);
}
