// The late-bound calls of the native fallback: every level of a failure named in its message,
// "$failed$" for a name that can't be read, the argument count rules and the result rule.

#include "tests/e2e/clrhost/ClrLaunch.h"

using namespace e2e;

namespace
{

// Starts the launcher with a target method that is missing, fails, throws or has an unusual
// signature, and compares the message, exit code and logged calls. Target scripts what the
// simulated runtime offers, Native and NativeWith build the command line, and ExpectRows runs the
// resulting rows. The last test sends the same method shapes and arguments through the native
// fallback and through the managed core, and expects the same lookups and invocations from both.
const std::wstring Q1 = L"\u201C", Q2 = L"\u201D";
const std::wstring TOOL_DESCRIBED = Q1 + TOOL + Q2;
// The descriptions nest from the inside out: RUN contains PROGRAM, which contains TOOL_DESCRIBED.
// A change to the wording of one level thus reaches each message built on it.
const std::wstring PROGRAM = Q1 + L"Program" + Q2 + L" from assembly " + TOOL_DESCRIBED;
const std::wstring RUN = Q1 + L"Run" + Q2 + L" in class " + PROGRAM;
const std::wstring MSCORLIB = L"mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
const std::wstring THROWN = L"Exception has been thrown by the target of an invocation.";
constexpr DWORD TARGET_INVOCATION = 0x80131604;

// The Tool target with these methods, run natively (framework 4.0 required) in the default domain.
json Target(const json& methods, json failures = json::array())
{
    json scenario = StandardScenario(methods);
    // LoadFrom finds an assembly by this path; the AssemblyFile rows must use exactly the same
    // one, and C:\app\missing.dll is the counterexample.
    scenario["assemblies"][0]["file"] = "C:\\app\\tool.dll";
    // Callers may pass one Fail(...) object or an array of them. A single object is wrapped, since
    // "fail" holds a list; the default empty array injects nothing.
    scenario["fail"] = failures.is_object() ? json::array({failures}) : failures;
    return scenario;
}

std::vector<std::wstring> Native(const std::wstring& method = L"Run", std::vector<std::wstring> more = {})
{
    // This requirement is what sends the launch down the native road. ToolArguments without it
    // goes through the managed core, as the second half of the EntryShapes test relies on.
    more.push_back(L"-Launcher::NetfxRequiredVersion:4.0");
    return ToolArguments(more, method);
}

std::vector<std::wstring> NativeWith(const std::wstring& key, const std::wstring& value)
{
    std::vector<std::wstring> arguments = {L"-Launcher::NonInteractive", L"-Launcher::NoSplash", L"-Launcher::Mode:InvokeMethod",
                                           L"-Launcher::NetfxRequiredVersion:4.0"};
    // The key under test is left out of the defaults and appended at the end with its own value,
    // so it occurs once on the command line.
    if (key != L"AssemblyName")
        arguments.push_back(L"-Launcher::AssemblyName:" + TOOL);
    if (key != L"ClassName")
        arguments.push_back(L"-Launcher::ClassName:Tool.Program");
    if (key != L"MethodName")
        arguments.push_back(L"-Launcher::MethodName:Run");
    // An assembly file replaces the assembly name. Four fixed arguments come first, so the name
    // added above sits at index 4; the index has to change along with that list.
    if (key == L"AssemblyFile")
        arguments.erase(arguments.begin() + 4);
    arguments.push_back(L"-Launcher::" + key + L":" + value);
    return arguments;
}

// The result is an array with a single entry, which is why the tests change its properties through
// [0]. One parameter is the default because the fallback has one argument to pass.
json RunReturning(const json& result, int parameters = 1)
{
    return json::array({Method(L"Run", parameters, result)});
}

json RunThrowing()
{
    return RunReturning(Throws(TARGET_INVOCATION, THROWN));
}

} // namespace

TEST(ReflectionTexts, EveryLevelIsNamed)
{
    json instanceRun = RunReturning(ResultI4(5));
    // The lookup asks for public static methods only, so an instance method of the right name must
    // give the same message as a missing one. The non-public variant below checks the other half
    // of that rule.
    instanceRun[0]["static"] = false;
    json privateRun = RunReturning(ResultI4(5));
    privateRun[0]["public"] = false;
    json notAnObject = Target(RunReturning(ResultI4(5)));
    // A plain integer can't be turned into an assembly. Its variant type VT_I4 is 3, the number
    // that the expected message quotes as the unexpected return type.
    notAnObject["loadFromResult"] = "I4";
    json byUnknown = Target(RunReturning(ResultI4(5)));
    // The counterpart: a result typed as IUnknown is no error in itself. The launcher can still
    // obtain the _Assembly interface from it, and the launch ends with 5.
    byUnknown["loadFromResult"] = "UNKNOWN";
    const std::wstring missingText = L"Could not load file or assembly 'Missing, Version=1.0.0.0' or one of its dependencies. "
                                     L"The system cannot find the file specified.";
    // The launcher puts its own description first and appends the text of the failed call, so a
    // lookup that merely finds nothing leaves the message ending in ". ". When a name can't be
    // read while the message is being built, "$failed$" takes the place of the rest of the
    // description. If the name itself fails, the opening quote is already written and stays
    // unclosed; if the parent can't be obtained, the text breaks off after "in class" or "from
    // assembly". The exit code remains that of the original failure, not the EXIT_E_FAIL of the
    // name call.
    const std::vector<Row> rows = {
        {"assembly by name not found", Target(RunReturning(ResultI4(5))), NativeWith(L"AssemblyName", L"Missing, Version=1.0.0.0"),
         EXIT_FILE_NOT_FOUND, {FatalCaught(L"Could not load the assembly " + Q1 + L"Missing, Version=1.0.0.0" + Q2 + L". " + missingText)}},
        {"assembly file not found", Target(RunReturning(ResultI4(5))), NativeWith(L"AssemblyFile", L"C:\\app\\missing.dll"),
         EXIT_FILE_NOT_FOUND,
         {FatalCaught(L"Failed to load an assembly from the file " + Q1 + L"C:\\app\\missing.dll" + Q2 + L". Failed to invoke " + Q1 +
                      L"LoadFrom" + Q2 + L" in class " + Q1 + L"Assembly" + Q2 + L" from assembly " + Q1 + MSCORLIB + Q2 +
                      L". Could not load file or assembly 'C:\\app\\missing.dll' or one of its dependencies. The system cannot find the file specified.")}},
        {"LoadFrom gives no object", notAnObject, NativeWith(L"AssemblyFile", L"C:\\app\\tool.dll"), EXIT_E_NOINTERFACE,
         {FatalCaught(L"Failed to load an assembly from the file " + Q1 + L"C:\\app\\tool.dll" + Q2 +
                      L". Failed to obtain an _Assembly interface. Unexpected return type 3.")}},
        {"LoadFrom gives an unknown object", byUnknown, NativeWith(L"AssemblyFile", L"C:\\app\\tool.dll"), 5, {}},
        {"class not found", Target(RunReturning(ResultI4(5))), NativeWith(L"ClassName", L"Tool.Missing"), EXIT_TYPE_LOAD,
         {FatalCaught(L"Could not load the type " + Q1 + L"Tool.Missing" + Q2 + L" from the assembly " + TOOL_DESCRIBED +
                      L". Could not load type 'Tool.Missing' from assembly '" + TOOL + L"'.")}},
        {"method not found", Target(RunReturning(ResultI4(5))), Native(L"Missing"), EXIT_MISSING_METHOD,
         {FatalCaught(L"Could not get method " + Q1 + L"Missing" + Q2 + L" in class " + PROGRAM + L". ")}},
        {"an instance method is not found", Target(instanceRun), Native(), EXIT_MISSING_METHOD,
         {FatalCaught(L"Could not get method " + Q1 + L"Run" + Q2 + L" in class " + PROGRAM + L". ")}},
        {"a non-public method is not found", Target(privateRun), Native(), EXIT_MISSING_METHOD,
         {FatalCaught(L"Could not get method " + Q1 + L"Run" + Q2 + L" in class " + PROGRAM + L". ")}},
        {"method lookup failed", Target(RunReturning(ResultI4(5)), Fail("_Type::GetMethod_2", 0x80131500, L"Lookup broke.", "Tool.Program")),
         Native(), 0x80131500, {FatalCaught(L"Could not get method " + Q1 + L"Run" + Q2 + L" in class " + PROGRAM + L". Lookup broke.")}},
        {"parameters not countable", Target(RunReturning(ResultI4(5)), Fail("_MethodInfo::GetParameters", 0x80131500, L"No parameters.", "Run")),
         Native(), 0x80131500, {FatalCaught(L"Could not get the number of formal parameters on method " + RUN + L". No parameters.")}},
        {"the target throws", Target(RunThrowing()), Native(), TARGET_INVOCATION, {FatalCaught(L"Failed to invoke " + RUN + L". " + THROWN)}},
        {"assembly name unreadable", Target(RunReturning(ResultI4(5)), Fail("_Assembly::get_FullName", EXIT_E_FAIL, L"", "Tool")),
         NativeWith(L"ClassName", L"Tool.Missing"), EXIT_TYPE_LOAD,
         {FatalCaught(L"Could not load the type " + Q1 + L"Tool.Missing" + Q2 + L" from the assembly " + Q1 +
                      L"$failed$. Could not load type 'Tool.Missing' from assembly '" + TOOL + L"'.")}},
        {"class name unreadable", Target(RunReturning(ResultI4(5)), Fail("_Type::get_name", EXIT_E_FAIL, L"", "Tool.Program")),
         Native(L"Missing"), EXIT_MISSING_METHOD,
         {FatalCaught(L"Could not get method " + Q1 + L"Missing" + Q2 + L" in class " + Q1 + L"$failed$. ")}},
        {"class assembly unreadable", Target(RunReturning(ResultI4(5)), Fail("_Type::get_Assembly", EXIT_E_FAIL, L"", "Tool.Program")),
         Native(L"Missing"), EXIT_MISSING_METHOD,
         {FatalCaught(L"Could not get method " + Q1 + L"Missing" + Q2 + L" in class " + Q1 + L"Program" + Q2 + L" from assembly $failed$. ")}},
        {"method name unreadable", Target(RunThrowing(), Fail("_MethodInfo::get_name", EXIT_E_FAIL, L"", "Run")), Native(), TARGET_INVOCATION,
         {FatalCaught(L"Failed to invoke " + Q1 + L"$failed$. " + THROWN)}},
        {"method class unreadable", Target(RunThrowing(), Fail("_MethodInfo::get_ReflectedType", EXIT_E_FAIL, L"", "Run")), Native(),
         TARGET_INVOCATION, {FatalCaught(L"Failed to invoke " + Q1 + L"Run" + Q2 + L" in class $failed$. " + THROWN)}},
    };
    ExpectRows(rows);
}

TEST(ReflectionArguments, CountsAndResults)
{
    // One argument is on offer, the splash handle as a UInt64. A method with two parameters is
    // refused before the call, one with none is called with an empty list. Of the results, 32-bit
    // integers become the exit code bit for bit, so -2 gives 0xFFFFFFFE, and 0x80004005 is passed
    // on without an error message although it looks like a failure code. Other types give 0: the
    // 64-bit value has 5 in its low half and the text reads "5", so truncating or parsing them
    // would show up as exit code 5.
    const std::vector<Row> rows = {
        {"too few parameters", Target(RunReturning(ResultI4(5), 2)), Native(), EXIT_E_INVALIDARG,
         {FatalCaught(L"Too few actual parameters passed to method " + RUN + L".\n2 expected, 1 passed.")}},
        {"surplus arguments dropped", Target(RunReturning(ResultI4(5), 0)), Native(), 5, {}, true,
         {"_MethodInfo::GetParameters [Run] 0", "_MethodInfo::Invoke_3 [Run] target=EMPTY args=[] in DefaultDomain"}},
        {"one UInt64 parameter gets the splash handle, 0 without one", Target(RunReturning(ResultI4(5))), Native(), 5, {}, true,
         {"_MethodInfo::Invoke_3 [Run] target=EMPTY args=[UI8:0x0000000000000000] in DefaultDomain"}},
        {"unsigned result bit for bit", Target(RunReturning(ResultUI4(0x80004005))), Native(), 0x80004005, {}},
        {"unsigned result above 0x7FFFFFFF", Target(RunReturning(ResultUI4(0xFFFFFFFE))), Native(), 0xFFFFFFFE, {}},
        {"negative result", Target(RunReturning(ResultI4(-2))), Native(), 0xFFFFFFFE, {}},
        {"zero", Target(RunReturning(ResultI4(0))), Native(), 0, {}},
        {"64-bit result gives 0", Target(RunReturning(ResultUI8(0x0000000700000005ull))), Native(), 0, {}},
        {"text result gives 0", Target(RunReturning(ResultBstr(L"5"))), Native(), 0, {}},
        {"no result gives 0", Target(RunReturning(ResultEmpty())), Native(), 0, {}},
    };
    ExpectRows(rows);
}

// Without NoSplash the target gets the splash window while it is a window, 0 otherwise: never a
// handle that is no window. (While the splash shows no window yet, 0 is what arrives.)
TEST(ReflectionSplash, TheTargetGetsALiveSplashWindowOrNone)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: the splash window cannot be shown";
    std::vector<std::wstring> arguments = Native();
    arguments.erase(arguments.begin(), arguments.begin() + 2); // -Launcher::NonInteractive -Launcher::NoSplash
    // Run keeps its one parameter here; with none the handle would be dropped and the log could
    // not show it.
    json scenario = Target(RunReturning(ResultI4(5)));
    scenario["startDelayMs"] = 1500; // a runtime that takes a while to start, as the splash comes up
    ManagedResult result = RunManaged({scenario, arguments});
    EXPECT_EXIT_CODE(5, result.outcome);
    ExpectCleanRuntimeUse(result, true);
    // The search text stops before the value, so a real handle and 0 both match. Find returns the
    // index of the line, negative if there is none, and the index is used to read that line below.
    long call = result.log.Find("_MethodInfo::Invoke_3 [Run] target=EMPTY args=[UI8:");
    ASSERT_GE(call, 0) << result.log.Text();
    EXPECT_EQ(result.log.lines[call].find("not-a-window"), std::string::npos) << result.log.lines[call];
}

namespace
{

// The method is taken by value, so the caller's object stays as it was. The list should have as
// many entries as the parameter count given to Method, as for Pair with two of each.
json WithTypes(json method, const std::vector<std::string>& types)
{
    method["parameterTypes"] = types;
    return method;
}

// Entry shapes of Tool.Program: a (string[]) one, one beside a () overload listed first, the
// shapes of before, and one whose first parameter is string[] but which takes two.
json EntryShapes()
{
    // The integer results all differ, so the exit code tells which method ran. For Both, 2 means
    // the string[] overload and 1 the one without parameters, which is listed first to catch a
    // lookup that takes the first match by name.
    return json::array({WithTypes(Method(L"Args", 1, ResultI4(7)), {"System.String[]"}),
                        Method(L"Both", 0, ResultI4(1)), WithTypes(Method(L"Both", 1, ResultI4(2)), {"System.String[]"}),
                        WithTypes(Method(L"Void", 1, ResultEmpty()), {"System.String[]"}),
                        Method(L"Handle", 1, ResultI4(3)), Method(L"Bare", 0, ResultI4(4)),
                        WithTypes(Method(L"Pair", 2, ResultI4(5)), {"System.String[]", "System.UInt64"}),
                        WithTypes(Method(L"Objects", 1, ResultI4(6)), {"System.Object"})});
}

// Launcher keys in any spelling among the product's own arguments: blanks, an empty one, -x:y, --z,
// a single colon after "Launcher", quotes and backslashes.
const std::vector<std::wstring> MIXED = {L"first arg", L"-Launcher::NoSplash", L"", L"-x:y", L"/LAUNCHER::nonInteractive", L"--z",
                                         L"-Launcher:Mode:X", L"say \"hi\"", L"C:\\dir\\"};
// Seven of the nine entries remain, in their order: the two with a double colon after "Launcher"
// are removed whatever their case or prefix, while "-Launcher:Mode:X" stays. The empty argument
// keeps its place. Quotes and backslashes are escaped once by the log and once more for this
// literal.
const std::string MIXED_SEEN = "BSTR[]:lower=0[\"first arg\",\"\",\"-x:y\",\"--z\",\"-Launcher:Mode:X\",\"say \\\"hi\\\"\",\"C:\\\\dir\\\\\"]";

} // namespace

TEST(EntryShapes, StringArrayEntriesGetTheProductsArgumentsOnBothRoads)
{
    // What one method is expected to do on both roads. The errors apply to the native fallback
    // alone; the exit code and the log lines are checked on either.
    struct Shape
    {
        const wchar_t* method;
        DWORD exitCode;
        std::vector<std::wstring> errors;
        std::vector<std::string> logHas;
    };
    const std::wstring pair = Q1 + L"Pair" + Q2 + L" in class " + PROGRAM;
    // The first lookup asks for a single string[] parameter with flags=65560, which is 65536 + 16
    // + 8 in BindingFlags: exact binding, public, static. Exactness keeps Objects out, although
    // its object parameter could take a string array. Only after "none" is the method looked up by
    // name with flags=24, and it then gets the splash handle under the usual count rule: Handle
    // and Objects receive a UI8, Bare nothing, and Pair fails with 2 expected, 1 passed.
    const Shape shapes[] = {
        {L"Args", 7, {}, {"_Type::GetMethod [Tool.Program] \"Args\" flags=65560 types=[System.String[]] found",
                          "_MethodInfo::Invoke_3 [Args] target=EMPTY args=[" + MIXED_SEEN + "]"}},
        {L"Both", 2, {}, {"\"Both\" flags=65560 types=[System.String[]] found", "_MethodInfo::Invoke_3 [Both] target=EMPTY args=[" + MIXED_SEEN + "]"}},
        {L"Void", 0, {}, {"_MethodInfo::Invoke_3 [Void] target=EMPTY args=[" + MIXED_SEEN + "]"}},
        {L"Handle", 3, {}, {"\"Handle\" flags=65560 types=[System.String[]] none", "_Type::GetMethod_2 [Tool.Program] \"Handle\" flags=24 found",
                            "_MethodInfo::Invoke_3 [Handle] target=EMPTY args=[UI8:0x0000000000000000]"}},
        {L"Bare", 4, {}, {"\"Bare\" flags=65560 types=[System.String[]] none", "_MethodInfo::Invoke_3 [Bare] target=EMPTY args=[]"}},
        {L"Objects", 6, {}, {"\"Objects\" flags=65560 types=[System.String[]] none", "_MethodInfo::Invoke_3 [Objects] target=EMPTY args=[UI8:"}},
        {L"Pair", EXIT_E_INVALIDARG, {FatalCaught(L"Too few actual parameters passed to method " + pair + L".\n2 expected, 1 passed.")},
         {"\"Pair\" flags=65560 types=[System.String[]] none"}},
    };
    std::vector<Row> rows;
    for (const Shape& shape : shapes)
    {
        // The native fallback reports a failure itself; through the managed core the (stand-in) core returns the helper's code.
        rows.push_back({"native fallback, " + Utf8(shape.method), Target(EntryShapes()), Native(shape.method, MIXED), shape.exitCode,
                        shape.errors, true, shape.logHas});
        // The core's side is scripted: it makes one helper call for the same class and method, so
        // the lookup and the invocation happen in the helper instead of the fallback.
        json core = StandardScenario(EntryShapes(), json::array({HelperCall(L"Entryway", Utf8(TOOL), nullptr, "Tool.Program", Utf8(shape.method))}));
        // This line proves that the launch really took the managed road. The shape's own log lines
        // follow it, so both roads are held to identical lookups and argument lists.
        std::vector<std::string> coreLog = {"core: domain Entryway made"};
        coreLog.insert(coreLog.end(), shape.logHas.begin(), shape.logHas.end());
        // No message is expected from the launcher here, even for Pair; its failure shows in the
        // exit code only.
        rows.push_back({"managed core, " + Utf8(shape.method), core, ToolArguments(MIXED, shape.method), shape.exitCode, {}, true, coreLog});
    }
    ExpectRows(rows);
}
