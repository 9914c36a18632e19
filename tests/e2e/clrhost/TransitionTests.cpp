// The hand-over to the managed core and the helper it calls back, through a real function pointer
// of the helper's signature: arguments and the 8-byte result intact, the stack balanced after the
// stdcall call on i386, the helper called several times, and the core's own failures.

#include "tests/e2e/clrhost/ClrLaunch.h"

using namespace e2e;

namespace
{

const std::wstring Q1 = L"\u201C", Q2 = L"\u201D";
const std::wstring ENTRY = Q1 + L"LauncherEntryPoint" + Q2 + L" from assembly " + Q1 + CORE + Q2;

// The stack check of the helper's call sees a callee of the wrong convention on i386.
#ifdef QUOR_LAUNCHER_64
const std::string CDECL_LEAVES = "core: a cdecl callee would leave 0 bytes";
#else
const std::string CDECL_LEAVES = "core: a cdecl callee would leave 20 bytes";
#endif

json Tool()
{
    json other = Method(L"Other", 1, ResultUI4(0x80004005));
    json text = Method(L"Text", 1, ResultBstr(L"a text"));
    return json::array({Method(L"Run", 1, ResultI4(5)), other, text, Method(L"NoArguments", 0, ResultI4(9))});
}

json Calls(const json& calls, const json& result = nullptr)
{
    json scenario = StandardScenario(Tool(), calls);
    scenario["assemblies"][0]["file"] = "C:\\app\\tool.dll";
    if (!result.is_null())
        scenario["assemblies"][1]["types"][0]["methods"][0]["transition"]["result"] = result;
    return scenario;
}

json Call(const std::wstring& method, const json& name = Utf8(TOOL), const json& file = nullptr, const std::wstring& domain = L"Entryway",
          const json& type = "Tool.Program")
{
    return HelperCall(domain, name, file, type, Utf8(method));
}

std::string Returned(DWORD hr, int isEndUser)
{
    char text[96];
    std::snprintf(text, sizeof(text), "core: helper returned hr=0x%08lX isEndUser=%d stack balanced", static_cast<unsigned long>(hr), isEndUser);
    return text;
}

json CoreEntry(const json& method)
{
    json scenario = StandardScenario(Tool());
    scenario["assemblies"][1]["types"][0]["methods"] = json::array({method});
    return scenario;
}

} // namespace

TEST(TransitionHelper, ArgumentsAndResultsArriveIntact)
{
    const std::string tool = Utf8(TOOL);
    const std::vector<Row> rows = {
        {"one call: the target's result", Calls(json::array({Call(L"Run")})), ToolArguments(), 5, {}, true,
         {CDECL_LEAVES, "core: helper call in Entryway \"" + tool + "\" null \"Tool.Program\" \"Run\"", "_AppDomain::Load_2 [Entryway] \"" + tool + "\"",
          "_Assembly::GetType_3 [Tool] \"Tool.Program\" throwOnError=1", "_Type::GetMethod_2 [Tool.Program] \"Run\" flags=24 found",
          "_MethodInfo::Invoke_3 [Run] target=EMPTY args=[UI8:0x0000000000000000] in Entryway result=I4:5", Returned(5, 1),
          "_MethodInfo::Invoke_3 [NativeToManagedTransition] target=EMPTY args=[UI8:0x0000000000000000,UI8:0x"}},
        {"several calls in one launch", Calls(json::array({Call(L"Run"), Call(L"Text"), Call(L"Other"), Call(L"NoArguments")})),
         ToolArguments(), 9, {}, true, {Returned(5, 1), Returned(0, 1), Returned(0x80004005, 1), "args=[] in Entryway", Returned(9, 1)}},
        {"an unsigned result bit for bit, without a native message", Calls(json::array({Call(L"Other")})), ToolArguments(), 0x80004005,
         {}, true, {Returned(0x80004005, 1)}},
        {"name and file: only the name is used", Calls(json::array({Call(L"Run", tool, "C:\\app\\tool.dll")})), ToolArguments(), 5, {},
         true, {"_AppDomain::Load_2 [Entryway] \"" + tool + "\"", Returned(5, 1)}},
        {"file only: LoadFrom in that domain", Calls(json::array({Call(L"Run", nullptr, "C:\\app\\tool.dll")})), ToolArguments(), 5, {},
         true, {"_MethodInfo::Invoke_3 [LoadFrom] target=EMPTY args=[BSTR:\"C:\\\\app\\\\tool.dll\"] in Entryway", Returned(5, 1)}},
        {"the default domain", Calls(json::array({Call(L"Run", tool, nullptr, L"default")})), ToolArguments(), 5, {}, true,
         {"_AppDomain::Load_2 [DefaultDomain] \"" + tool + "\"", Returned(5, 1)}},
        {"neither name nor file", Calls(json::array({Call(L"Run", nullptr, nullptr)})), ToolArguments(), EXIT_E_INVALIDARG, {}, true,
         {Returned(EXIT_E_INVALIDARG, 0), "core: helper error none"}},
        {"a class that does not exist", Calls(json::array({Call(L"Run", tool, nullptr, L"Entryway", "Tool.Missing")})), ToolArguments(),
         EXIT_TYPE_LOAD, {}, true,
         {Returned(EXIT_TYPE_LOAD, 0),
          "core: helper error \"Could not load the type “Tool.Missing” from the assembly “" + tool +
              "”. Could not load type 'Tool.Missing' from assembly '" + tool + "'.\" source \"mscorlib\""}},
        {"a method that does not exist", Calls(json::array({Call(L"Missing")})), ToolArguments(), EXIT_MISSING_METHOD, {}, true,
         {Returned(EXIT_MISSING_METHOD, 0), "core: helper error \"Could not get method “Missing” in class “Program” from assembly “" + tool + "”. \""}},
        {"a null class name is an empty name", Calls(json::array({Call(L"Run", tool, nullptr, L"Entryway", nullptr)})), ToolArguments(),
         EXIT_TYPE_LOAD, {}, true, {"_Assembly::GetType_3 [Tool] \"\" throwOnError=1 -> 0x80131522", Returned(EXIT_TYPE_LOAD, 0)}},
        {"a domain without _AppDomain", Calls(json::array({Call(L"Run", tool, nullptr, L"none")})), ToolArguments(), 0, {}, true,
         {"isEndUser=0 stack balanced"}},
        {"the core's own code", Calls(json::array(), ResultUI4(0x80004005)), ToolArguments(), 0x80004005, {}, true,
         {"result=UI4:0x80004005"}},
        {"the core returns 0", Calls(json::array(), ResultUI4(0)), ToolArguments(), 0, {}, true},
    };
    std::vector<Row> table = rows;
    // Whatever code the helper gives without a domain, the core's mapping makes it the exit code.
    const size_t noDomain = 10;
    table[noDomain].exitCode = 0xFFFFFFFF;
    std::vector<ManagedLaunch> launches;
    for (const Row& row : table)
        launches.push_back({row.scenario, row.arguments, row.launcher});
    std::vector<ManagedResult> results = RunManagedAll(launches);
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (i == noDomain)
        {
            SCOPED_TRACE(table[i].name);
            EXPECT_TRUE(static_cast<int32_t>(results[i].outcome.exitCode) < 0) << Hex(results[i].outcome.exitCode);
            ExpectCleanRuntimeUse(results[i], true);
            EXPECT_TRUE(results[i].log.Has("isEndUser=0 stack balanced")) << results[i].log.Text();
            continue;
        }
        ExpectRow(table[i], results[i]);
    }
}

TEST(TransitionCore, ItsFailuresAreReported)
{
    json throwing = Method(L"NativeToManagedTransition", 2, Throws(0x80131604, L"The core threw.", L"QuorLauncherIL"));
    json missingClass = StandardScenario(Tool());
    missingClass["assemblies"][1]["types"][0]["name"] = "Quorvex.Launcher.Msil.Other";
    json noCore = StandardScenario(Tool());
    noCore["fail"] = json::array({Fail("_AppDomain::Load_3", 0x8007000B, L"Bad image.")});
    const std::vector<Row> rows = {
        {"the entry throws", CoreEntry(throwing), ToolArguments(), 0x80131604,
         {FatalCaught(L"Failed to invoke " + Q1 + L"NativeToManagedTransition" + Q2 + L" in class " + ENTRY + L". The core threw.")}},
        {"no entry class", missingClass, ToolArguments(), EXIT_TYPE_LOAD,
         {FatalCaught(L"Could not load the type " + Q1 + L"Quorvex.Launcher.Msil.LauncherEntryPoint" + Q2 + L" from the assembly " + Q1 +
                      CORE + Q2 + L". Could not load type 'Quorvex.Launcher.Msil.LauncherEntryPoint' from assembly '" + CORE + L"'.")}},
        {"no entry method", CoreEntry(Method(L"Other", 2, ResultUI4(0))), ToolArguments(), EXIT_MISSING_METHOD,
         {FatalCaught(L"Could not get method " + Q1 + L"NativeToManagedTransition" + Q2 + L" in class " + ENTRY + L". ")}},
        {"the core does not load", noCore, ToolArguments(), 0x8007000B,
         {FatalCaught(L"Could not load the assembly from resource #777. Bad image.")}},
        {"the entry returns a 64-bit value: 0", CoreEntry(Method(L"NativeToManagedTransition", 2, ResultUI8(7))), ToolArguments(), 0, {}},
    };
    ExpectRows(rows);
}

// The core's first argument and the helper's argument: the splash window while it is one, else 0.
TEST(TransitionSplash, CoreAndHelperGetALiveSplashWindowOrNone)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: the splash window cannot be shown";
    std::vector<std::wstring> arguments = ToolArguments();
    arguments.erase(arguments.begin(), arguments.begin() + 2); // -Launcher::NonInteractive -Launcher::NoSplash
    json scenario = Calls(json::array({Call(L"Run")}));
    scenario["startDelayMs"] = 1500;
    ManagedResult result = RunManaged({scenario, arguments});
    EXPECT_EXIT_CODE(5, result.outcome);
    ExpectCleanRuntimeUse(result, true);
    for (const char* method : {"_MethodInfo::Invoke_3 [NativeToManagedTransition] target=EMPTY args=[UI8:", "_MethodInfo::Invoke_3 [Run] target=EMPTY args=[UI8:"})
    {
        long call = result.log.Find(method);
        ASSERT_GE(call, 0) << result.log.Text();
        EXPECT_EQ(result.log.lines[call].find("not-a-window"), std::string::npos) << result.log.lines[call];
    }
}
