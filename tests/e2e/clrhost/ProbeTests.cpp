// The feature probe of the native fallback against the framework levels the test runtime offers,
// the full-profile probe, and the requirement question under a display. The prefix has .NET
// Framework 4.8 in its registry (release 528040, version 4.8.03761).

#include "tests/e2e/clrhost/ClrLaunch.h"
#include "tests/e2e/launcher/Dialogs.h"

using namespace e2e;

namespace
{

// Runs the launcher against simulated framework installations and checks whether a required
// version counts as present. Level describes the machine and Requiring the command line; a Row
// joins both with the exit code, messages and log lines that ExpectRows compares. The exit code
// tells the outcome: 5 is the return value of the target method, so the launch went through, while
// EXIT_E_ABORT means that the requirement question was answered No. The rows run
// non-interactively; AnswerFullProfileQuestion brings up the same question as a real dialog and
// presses one of its buttons.
const std::wstring NOT_ASSEMBLED =
    L"This native launcher executable has not been assembled correctly and cannot perform the native-to-managed transition "
    L"because the managed core resource has not been assembled with the launcher. Would fall back to running natively, but "
    L"this would not support all of the features.";
const std::wstring SYSTEM_4 = L"System, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// The standard scenario is built first and then overwritten key by key, which leaves one runtime
// and one framework level. The two are independent: a 3.5 row has to pass V2 itself, as in
// Level(L"3.5", V2), because the level does not select the runtime.
json Level(const std::wstring& framework, const std::wstring& runtime = V4, bool fullProfile = true)
{
    json scenario = StandardScenario(json::array({Method(L"Run", 1, ResultI4(5))}));
    scenario["runtimes"] = json::array({Installed(runtime)});
    scenario["framework"] = Utf8(framework);
    scenario["fullProfile"] = fullProfile;
    return scenario;
}

std::vector<std::wstring> Requiring(const std::wstring& version, bool clientProfile = false)
{
    std::vector<std::wstring> more = {L"-Launcher::NetfxRequiredVersion:" + version};
    // Without this switch the full profile is required as well. With only the 4.0 client profile
    // installed, a requirement of 4.0 ends in EXIT_E_ABORT without the switch and in 5 with it.
    if (clientProfile)
        more.push_back(L"-Launcher::NetfxClientProfile");
    return ToolArguments(more);
}

// Requirements of 4.5 and later probe only where the managed core can't take over.
Row Native(const std::string& name, const json& scenario, const std::wstring& version, DWORD code, std::vector<std::string> log = {})
{
    // The launcher started here carries no managed core, so this message is expected even where
    // the launch succeeds: "4.5 proves 4.5" ends with 5 and still reports it.
    std::vector<std::wstring> errors = {NOT_ASSEMBLED};
    // A question answered No without a window is written out after the fallback's message.
    if (code == EXIT_E_ABORT)
        errors.push_back(RequirementQuestion(L".NET Framework " + version + L" features are not detected.", version));
    Row row{name, scenario, Requiring(version), code, errors, true, log, LauncherPath(L"QuorTestNoManagedCore.exe")};
    return row;
}

const std::wstring FULL_PROFILE_MISSING = L".NET Framework Full Profile features are not detected.";

} // namespace

TEST(ProbeLevels, DetectedAgainstRequired)
{
    json system4Fails = Level(L"4.6.1");
    // The failure is tied to this one assembly name, which the probe loads to look for the 4.6.1
    // type, so the launch gets as far as the probe before it breaks.
    system4Fails["fail"] = json::array({Fail("_AppDomain::Load_2", 0x80070002, L"System is missing.", nullptr, Utf8(SYSTEM_4))});
    // A level is recognised by a type or method that it has and lower levels lack; a lookup
    // failing with 0x80131522 just means "not this level". In "4.5 proves 4.5" the type looked up
    // for 4.5.1 is missing, yet the launch ends with 5, while requiring 4.5.1 there leads to the
    // question. For 4.6 the sign is System.Array.Empty: flags=60 is 4 + 8 + 16 + 32 in
    // BindingFlags, that is instance, static, public and non-public. A System assembly that can't
    // be loaded ends the launch with its own code.
    const std::vector<Row> rows = {
        {"CLR 4, 4.0 installed, 4.0 required: full profile found", Level(L"4.0"), Requiring(L"4.0"), 5, {}, true,
         {"\"System.Tuple\" throwOnError=1 -> 0x00000000", "\"System.Reflection.ReflectionContext\" throwOnError=1 -> 0x80131522",
          "\"Microsoft.Build.Framework, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b03f5f7f11d50a3a\"", "in DefaultDomain result=I4:5"}},
        {"CLR 4, 4.0 client profile only, 4.0 required", Level(L"4.0", V4, false), Requiring(L"4.0"), EXIT_E_ABORT,
         {RequirementQuestion(FULL_PROFILE_MISSING, L"4.0.0 Full Profile")}, true,
         {"_MethodInfo::Invoke_3 [ReflectionOnlyLoad]"}},
        {"CLR 4, 4.0 client profile required: no probe", Level(L"4.0", V4, false), Requiring(L"4.0", true), 5, {}, true},
        {"CLR 4, 4.0 installed, 4.0.1 required", Level(L"4.0"), Requiring(L"4.0.1"), EXIT_E_ABORT,
         {RequirementQuestion(L".NET Framework 4.0.1 Full Profile features are not detected.", L"4.0.1 Full Profile")}, true},
        Native("4.5 proves 4.5", Level(L"4.5"), L"4.5", 5, {"\"System.Runtime.GCLargeObjectHeapCompactionMode\" throwOnError=1 -> 0x80131522"}),
        Native("4.5 does not prove 4.5.1", Level(L"4.5"), L"4.5.1", EXIT_E_ABORT),
        Native("4.5.1 proves 4.5.1", Level(L"4.5.1"), L"4.5.1", 5, {"_Type::GetMethod_2 [System.Array] \"Empty\" flags=60 none"}),
        Native("4.5.1 does not prove 4.5.2", Level(L"4.5.1"), L"4.5.2", EXIT_E_ABORT),
        Native("4.6 proves 4.6", Level(L"4.6"), L"4.6", 5, {"_Type::GetMethod_2 [System.Array] \"Empty\" flags=60 found"}),
        Native("4.6 does not prove 4.6.1", Level(L"4.6"), L"4.6.1", EXIT_E_ABORT,
               {"_AppDomain::Load_2 [DefaultDomain] \"" + Utf8(SYSTEM_4) + "\" -> 0x00000000",
                "\"System.Security.Authentication.ExtendedProtection.TokenBinding\" throwOnError=1 -> 0x80131522"}),
        Native("4.6.1 with release 4.8 proves 4.8", Level(L"4.6.1"), L"4.8", 5),
        // The release check comes first: the question is asked before the managed core is looked for.
        {"release 4.8, 4.8.1 required", Level(L"4.6.1"), Requiring(L"4.8.1"), EXIT_E_ABORT,
         {RequirementQuestion(L".NET Framework 4.8.1 is not installed.", L"4.8.1")}, true, {},
         LauncherPath(L"QuorTestNoManagedCore.exe")},
        {"System 4.0 not loadable: the probe ends the launch", system4Fails, Requiring(L"4.6.1"), 0x80070002,
         {NOT_ASSEMBLED, FatalCaught(L"Could not load the assembly \u201C" + SYSTEM_4 + L"\u201D. System is missing.")}, true, {},
         LauncherPath(L"QuorTestNoManagedCore.exe")},
        {"CLR 2, 3.5 installed, 3.5 required", Level(L"3.5", V2), Requiring(L"3.5"), 5, {}, true,
         {"\"System.Runtime.InteropServices.SafeHandle\" throwOnError=1 -> 0x00000000",
          "_AppDomain::Load_2 [DefaultDomain] \"System.Core, Version=3.5.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089\" -> 0x00000000",
          "\"Microsoft.Build.Framework, Version=3.5.0.0, Culture=neutral, PublicKeyToken=b03f5f7f11d50a3a\""}},
        {"CLR 2 without System.Core, 3.5 required", Level(L"2.0", V2), Requiring(L"3.5"), EXIT_E_ABORT,
         {RequirementQuestion(L".NET Framework 3.5.0 Full Profile features are not detected.", L"3.5.0 Full Profile", L"2.0.50727.0")}, true},
        {"CLR 2, 3.5 client profile only, 3.5 required", Level(L"3.5", V2, false), Requiring(L"3.5"), EXIT_E_ABORT,
         {RequirementQuestion(FULL_PROFILE_MISSING, L"3.5.0 Full Profile", L"2.0.50727.0")}, true},
        {"CLR 2, 3.5 client profile only, client profile required", Level(L"3.5", V2, false), Requiring(L"3.5", true), 5, {}, true},
    };
    ExpectRows(rows);
}

namespace
{

// The question of a launch that misses the full profile, answered with `button`.
void AnswerFullProfileQuestion(int button, DWORD expectedCode)
{
    // GTEST_SKIP and the ASSERT macros below return from this function only, which therefore has
    // to be void. The two tests do nothing after the call, so a skip ends them as well.
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: message boxes cannot be shown";
    ManagedLaunch launch;
    launch.scenario = Level(L"4.0", V4, false);
    // Spelled out because ToolArguments includes NonInteractive, under which the question would be
    // answered without a window.
    launch.arguments = {L"-Launcher::NoSplash", L"-Launcher::Mode:InvokeMethod", L"-Launcher::AssemblyName:" + TOOL,
                        L"-Launcher::ClassName:Tool.Program", L"-Launcher::MethodName:Run", L"-Launcher::NetfxRequiredVersion:4.0"};
    RunningManaged running = StartManaged(launch);
    ASSERT_TRUE(running.running.child.Started());
    HWND dialog = quortest::WaitForDialog(running.running.child.Id(), DIALOG_TIMEOUT_MS, running.running.child.Handle());
    ASSERT_NE(dialog, nullptr) << "no requirement question appeared";
    // Versions are shown as numbers, not as the registry text: 4.8.03761 loses its leading zero
    // and gains a fourth part, giving 4.8.3761.0.
    ExpectDialog(dialog, PRODUCT + DASH + L".NET Framework Requirements",
                 PRODUCT + L" might not run properly.\n\n.NET Framework Full Profile features are not detected.\n\n"
                           L"StavrikTestRunner requires .NET Framework 4.0.0 Full Profile or higher which seems not to be installed on your computer.\n"
                           L"Highest installed .NET Framework version: 4.8.3761.0.\nRunning CLR version: 4.0.30319.0.\n\n"
                           L"If you hit Yes, the application will attempt to start in the current environment. If it fails, please proceed "
                           L"with installing a newer .NET Framework version.",
                 {IDYES, IDNO});
    // An EXPECT, so that Finish is still reached when the press fails.
    EXPECT_TRUE(quortest::PressButton(dialog, button));
    ManagedResult result = running.Finish();
    EXPECT_EXIT_CODE(expectedCode, result.outcome);
    // The runtime has been in use after a No too, since the full-profile probe invokes
    // ReflectionOnlyLoad in it before the question is asked.
    ExpectCleanRuntimeUse(result, true);
    // The method name matters here: the probe leaves an Invoke_3 line of its own, so only the one
    // for Run tells whether the target was reached.
    EXPECT_EQ(result.log.Has("_MethodInfo::Invoke_3 [Run]"), button == IDYES) << result.log.Text();
}

} // namespace

TEST(ProbeQuestion, YesGoesOn)
{
    AnswerFullProfileQuestion(IDYES, 5);
}

TEST(ProbeQuestion, NoEndsTheLaunch)
{
    AnswerFullProfileQuestion(IDNO, EXIT_E_ABORT);
}
