// Failure injection: for each hosting and reflection call of the managed road and of the native
// fallback, a launch in which just that call fails. Each ends with its message and code; none
// crashes, hangs, or leaves the runtime running or an object unreleased.

#include "tests/e2e/clrhost/ClrLaunch.h"

using namespace e2e;

namespace
{

// Makes one runtime call at a time fail in an otherwise working launch and checks how the failure
// comes out. An Injection names the call and the expected outcome, and Injected turns it into a
// row on top of the common scenario from Road. The two tests differ in the arguments they add,
// which choose between the managed core and the native fallback. The entries follow the course of
// a launch, from finding a runtime to stopping it, so the expected message also shows how far the
// launch had come.
constexpr DWORD INJECTED = 0x80131FF1;
const std::wstring SAYS = L"Injected failure.";
const std::wstring Q1 = L"\u201C", Q2 = L"\u201D";
// Heads the messages for failures up to obtaining the runtime host. From ICorRuntimeHost::Start
// on, the messages stand without it.
const std::wstring V4P = L"There were problems loading the Common Language Runtime through v4 interfaces.";
// Once the type is loaded, messages use its short name as here. A failure to load it is reported
// with the full name, because only the requested string is known then.
const std::wstring ENTRY = Q1 + L"LauncherEntryPoint" + Q2 + L" from assembly " + Q1 + CORE + Q2;
const std::wstring TRANSITION = Q1 + L"NativeToManagedTransition" + Q2 + L" in class " + ENTRY;
const std::wstring PROGRAM = Q1 + L"Program" + Q2 + L" from assembly " + Q1 + TOOL + Q2;
const std::wstring RUN = Q1 + L"Run" + Q2 + L" in class " + PROGRAM;

// Serves both roads: Run returns 5, which is the exit code when a failure is tolerated, and the
// helper call is what the managed core makes to reach Run.
json Road()
{
    return StandardScenario(json::array({Method(L"Run", 1, ResultI4(5))}),
                            json::array({HelperCall(L"Entryway", Utf8(TOOL), nullptr, "Tool.Program", "Run")}));
}

// Target and arg narrow the failure to one object and one argument; null leaves that side open.
// They are needed where a call occurs more than once in a launch: _Type::GetMethod_2 fails either
// for the launcher's entry class or for Tool.Program, with different reports. Set started to false
// when the failure comes before the runtime is running.
struct Injection
{
    std::string call;
    json target;
    json arg;
    DWORD code;
    std::vector<std::wstring> errors;
    bool started = true;
    std::string helperError; // the managed road: the helper's description as the core received it
};

Row Injected(const Injection& injection, const std::vector<std::wstring>& arguments)
{
    json scenario = Road();
    scenario["fail"] = json::array({Fail(injection.call, INJECTED, SAYS, injection.target, injection.arg)});
    std::vector<std::string> log;
    if (!injection.helperError.empty())
        log.push_back("core: helper error \"" + injection.helperError + "\"");
    // The null checks must come before get<std::string>(), which throws on a JSON null. A row is
    // then named like "_Assembly::GetType_3 [mscorlib] System.Tuple".
    std::string name = injection.call + (injection.target.is_null() ? "" : " [" + injection.target.get<std::string>() + "]") +
                       (injection.arg.is_null() ? "" : " " + injection.arg.get<std::string>());
    return {name, scenario, arguments, injection.code, injection.errors, injection.started, log};
}

} // namespace

TEST(SweepManagedRoad, EachCallFailingAlone)
{
    const std::string tool = Utf8(TOOL);
    // The reporting changes hands along the way. Up to the invocation of NativeToManagedTransition
    // the launcher shows the message itself; after that the helper passes its description to the
    // core, so no launcher message is expected and the text is looked for in the log, while the
    // exit code is still the injected one. Two entries don't end with that code: a runtime whose
    // IsLoadable fails counts as unusable and leads to the download offer, and a failing Stop
    // comes too late to change the 5 of Run.
    const std::vector<Injection> injections = {
        {"CLRCreateInstance", nullptr, nullptr, INJECTED, {Fatal(V4P + L"\nMsCorEE failed to provide an instance of the CLR Meta Host.", SAYS)}, false},
        {"ICLRMetaHost::EnumerateInstalledRuntimes", nullptr, nullptr, INJECTED,
         {Fatal(V4P + L"\nThe MsCorEE CLR Meta Host failed to enumerate the available runtimes.", SAYS)}, false},
        {"IEnumUnknown::Next", nullptr, nullptr, INJECTED,
         {Fatal(V4P + L"\nThe enumeration of availabe runtimes in the MsCorEE CLR Meta Host could not be completed.", SAYS)}, false},
        {"ICLRRuntimeInfo::GetVersionString", Utf8(V4), nullptr, INJECTED, {Fatal(V4P, SAYS)}, false},
        {"ICLRRuntimeInfo::IsLoadable", Utf8(V4), nullptr, EXIT_E_FAIL, {DownloadOffer(L"4.0.30319.0")}, false},
        {"ICLRRuntimeInfo::GetInterface", Utf8(V4), nullptr, INJECTED,
         {Fatal(V4P + L"\nThe v.4.0.30319.0 runtime failed to provide the ICorRuntimeHost interface.", SAYS)}, false},
        {"ICorRuntimeHost::Start", nullptr, nullptr, INJECTED, {Fatal(L"The CLR 4.0.30319.0 could not be started.", SAYS)}, false},
        {"ICorRuntimeHost::GetDefaultDomain", nullptr, nullptr, INJECTED, {Fatal(L"Could not get the default application domain.", SAYS)}},
        {"_AppDomain::Load_3", nullptr, nullptr, INJECTED, {FatalCaught(L"Could not load the assembly from resource #777. " + SAYS)}},
        {"_Assembly::GetType_3", "QuorLauncherIL", nullptr, INJECTED,
         {FatalCaught(L"Could not load the type " + Q1 + L"Quorvex.Launcher.Msil.LauncherEntryPoint" + Q2 + L" from the assembly " + Q1 +
                      CORE + Q2 + L". " + SAYS)}},
        {"_Type::GetMethod_2", "Quorvex.Launcher.Msil.LauncherEntryPoint", nullptr, INJECTED,
         {FatalCaught(L"Could not get method " + Q1 + L"NativeToManagedTransition" + Q2 + L" in class " + ENTRY + L". " + SAYS)}},
        {"_MethodInfo::GetParameters", "NativeToManagedTransition", nullptr, INJECTED,
         {FatalCaught(L"Could not get the number of formal parameters on method " + TRANSITION + L". " + SAYS)}},
        {"_MethodInfo::Invoke_3", "NativeToManagedTransition", nullptr, INJECTED, {FatalCaught(L"Failed to invoke " + TRANSITION + L". " + SAYS)}},
        {"_AppDomain::Load_2", "Entryway", tool, INJECTED, {}, true, "Could not load the assembly “" + tool + "”. Injected failure."},
        {"_Assembly::GetType_3", "Tool", nullptr, INJECTED, {}, true,
         "Could not load the type “Tool.Program” from the assembly “" + tool + "”. Injected failure."},
        {"_Type::GetMethod_2", "Tool.Program", nullptr, INJECTED, {}, true,
         "Could not get method “Run” in class “Program” from assembly “" + tool + "”. Injected failure."},
        {"_MethodInfo::GetParameters", "Run", nullptr, INJECTED, {}, true,
         "Could not get the number of formal parameters on method “Run” in class “Program” from assembly “" + tool + "”. Injected failure."},
        {"_MethodInfo::Invoke_3", "Run", nullptr, INJECTED, {}, true,
         "Failed to invoke “Run” in class “Program” from assembly “" + tool + "”. Injected failure."},
        {"ICorRuntimeHost::Stop", nullptr, nullptr, 5, {}},
    };
    std::vector<Row> rows;
    for (const Injection& injection : injections)
        rows.push_back(Injected(injection, ToolArguments()));
    ExpectRows(rows);
}

TEST(SweepNativeFallback, EachCallFailingAlone)
{
    const std::string tool = Utf8(TOOL);
    const std::string mscorlib = "mscorlib, Version=2.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
    // What a failure means depends on what the call was for. System.Tuple is the sign of 4.0, so
    // failing to get it leads to the requirement question and EXIT_E_ABORT instead of the injected
    // code. The lookup on System.Array only tells whether 4.6 is there; 4.0 is required, so the
    // launch goes on to 5. The two put_ calls end with EXIT_E_FAIL and no message, while the other
    // steps of making the domain report the injected code.
    const std::vector<Injection> injections = {
        {"ICorRuntimeHost::CreateDomainSetup", nullptr, nullptr, INJECTED, {Fatal(L"Could not create the appdomain setup object.", SAYS)}},
        {"IAppDomainSetup::put_ApplicationBase", nullptr, nullptr, EXIT_E_FAIL, {}},
        {"IAppDomainSetup::put_ApplicationName", nullptr, nullptr, EXIT_E_FAIL, {}},
        {"_AppDomain::get_Evidence", "DefaultDomain", nullptr, INJECTED, {Fatal(L"Could not get the evidence from the default appdomain.", SAYS)}},
        {"ICorRuntimeHost::CreateDomainEx", nullptr, nullptr, INJECTED, {Fatal(L"Could not create the primary appdomain.", SAYS)}},
        {"_AppDomain::Load_2", "Entryway", mscorlib, INJECTED,
         {FatalCaught(L"Could not load the assembly " + Q1 + Utf16(mscorlib) + Q2 + L". " + SAYS)}},
        {"_Assembly::GetType_3", "mscorlib", "System.Tuple", EXIT_E_ABORT,
         {RequirementQuestion(L".NET Framework 4.0.0 Full Profile features are not detected.", L"4.0.0 Full Profile")}},
        {"_Type::GetMethod_2", "System.Array", nullptr, 5, {}},
        {"_AppDomain::Load_2", "Entryway", tool, INJECTED, {FatalCaught(L"Could not load the assembly " + Q1 + TOOL + Q2 + L". " + SAYS)}},
        {"_Assembly::GetType_3", "Tool", nullptr, INJECTED,
         {FatalCaught(L"Could not load the type " + Q1 + L"Tool.Program" + Q2 + L" from the assembly " + Q1 + TOOL + Q2 + L". " + SAYS)}},
        {"_Type::GetMethod_2", "Tool.Program", nullptr, INJECTED,
         {FatalCaught(L"Could not get method " + Q1 + L"Run" + Q2 + L" in class " + PROGRAM + L". " + SAYS)}},
        {"_MethodInfo::GetParameters", "Run", nullptr, INJECTED,
         {FatalCaught(L"Could not get the number of formal parameters on method " + RUN + L". " + SAYS)}},
        {"_MethodInfo::Invoke_3", "Run", nullptr, INJECTED, {FatalCaught(L"Failed to invoke " + RUN + L". " + SAYS)}},
        {"ICorRuntimeHost::Stop", nullptr, nullptr, 5, {}},
    };
    std::vector<Row> rows;
    // Both arguments are needed. The required version selects the native fallback, and the base
    // directory makes it create a domain of its own, Entryway, instead of using the default one.
    // Without the directory the domain setup calls would not occur and their entries would have
    // nothing to fail.
    for (const Injection& injection : injections)
        rows.push_back(Injected(injection, ToolArguments({L"-Launcher::NetfxRequiredVersion:4.0", L"-Launcher::AppDomainBaseDir:C:\\base"})));
    ExpectRows(rows);
}
