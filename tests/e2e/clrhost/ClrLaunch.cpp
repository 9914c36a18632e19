#include "tests/e2e/clrhost/ClrLaunch.h"

#include "tests/support/testclr/Fnv.h"

#include <cstdio>
#include <sstream>

using namespace quortest;

namespace e2e
{

namespace
{

constexpr size_t LAUNCHES_AT_ONCE = 6;

void WriteText(const std::wstring& path, const std::string& text)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << Narrow(path);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

CallLog ReadLog(const std::wstring& path)
{
    CallLog log;
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);)
        log.lines.push_back(line);
    return log;
}

} // namespace

size_t CallLog::Count(const std::string& prefix) const
{
    size_t count = 0;
    for (const std::string& line : lines)
        count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

long CallLog::Find(const std::string& text, size_t from) const
{
    for (size_t i = from; i < lines.size(); ++i)
    {
        if (lines[i].find(text) != std::string::npos)
            return static_cast<long>(i);
    }
    return -1;
}

std::string CallLog::Text() const
{
    std::string text = "\n--- runtime log ---\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text + "---";
}

RunningManaged StartManaged(const ManagedLaunch& launch)
{
    RunningManaged managed;
    std::wstring folder = MakeWorkFolder(L"runtime");
    std::wstring scenario = folder + L"scenario.json";
    managed.logPath = folder + L"calls.log";
    WriteText(scenario, launch.scenario.dump(2));

    // Wine takes WINEDLLOVERRIDES from the Unix side, not from a Windows environment block: the
    // prefix's registry chooses instead, mscoree native for every program and, for two copies of
    // the launcher, Wine's builtin one and none at all.
    Launch plain;
    plain.launcher = launch.launcher;
    if (launch.runtime != Runtime::Test && launch.launcher == LauncherPath())
        plain.launcher = LauncherPath(launch.runtime == Runtime::Wine ? QUOR_LAUNCHER_WINE_MSCOREE : QUOR_LAUNCHER_NO_MSCOREE);
    plain.arguments = launch.arguments;
    plain.timeoutMs = launch.timeoutMs;
    plain.environment = {{L"QUOR_TESTCLR_SCENARIO", scenario}, {L"QUOR_TESTCLR_LOG", managed.logPath}};
    plain.environment.insert(plain.environment.end(), launch.environment.begin(), launch.environment.end());
    managed.running = StartLauncher(plain);
    return managed;
}

ManagedResult RunningManaged::Finish(DWORD timeoutMs)
{
    ManagedResult result;
    static_cast<LaunchResult&>(result) = running.Finish(timeoutMs);
    result.log = ReadLog(logPath);
    return result;
}

ManagedResult RunManaged(const ManagedLaunch& launch)
{
    return StartManaged(launch).Finish(launch.timeoutMs);
}

std::vector<ManagedResult> RunManagedAll(const std::vector<ManagedLaunch>& launches)
{
    std::vector<ManagedResult> results;
    for (size_t first = 0; first < launches.size(); first += LAUNCHES_AT_ONCE)
    {
        std::vector<RunningManaged> running;
        for (size_t i = first; i < launches.size() && i < first + LAUNCHES_AT_ONCE; ++i)
            running.push_back(StartManaged(launches[i]));
        for (size_t i = 0; i < running.size(); ++i)
            results.push_back(running[i].Finish(launches[first + i].timeoutMs));
    }
    return results;
}

std::wstring Utf16(const std::string& text)
{
    if (text.empty())
        return {};
    int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size > 0 ? size : 0, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Utf8(const std::wstring& text)
{
    return Narrow(text);
}

json Installed(const std::wstring& version, json loadable)
{
    return {{"version", Utf8(version)}, {"loadable", loadable}};
}

json Method(const std::wstring& name, int parameters, json result)
{
    json method = {{"name", Utf8(name)}, {"parameters", parameters}};
    if (result.contains("throw"))
        method["throw"] = result["throw"];
    else
        method["result"] = result;
    return method;
}

json ResultI4(int32_t value)
{
    return {{"vt", "I4"}, {"value", value}};
}

json ResultUI4(uint32_t value)
{
    return {{"vt", "UI4"}, {"value", value}};
}

json ResultUI8(uint64_t value)
{
    return {{"vt", "UI8"}, {"value", value}};
}

json ResultBstr(const std::wstring& value)
{
    return {{"vt", "BSTR"}, {"value", Utf8(value)}};
}

json ResultEmpty()
{
    return {{"vt", "EMPTY"}};
}

json Throws(DWORD hr, const std::wstring& description, const std::wstring& source)
{
    return {{"throw", {{"hr", hr}, {"description", Utf8(description)}, {"source", Utf8(source)}}}};
}

json ToolAssembly(const json& methods, const std::wstring& file)
{
    json assembly = {{"name", Utf8(TOOL)}, {"types", json::array({{{"name", "Tool.Program"}, {"methods", methods}}})}};
    if (!file.empty())
        assembly["file"] = Utf8(file);
    return assembly;
}

json ManagedCore(const json& calls, const json& result)
{
    json transition = {{"calls", calls}};
    if (!result.is_null())
        transition["result"] = result;
    json entry = {{"name", "NativeToManagedTransition"}, {"parameters", 2}, {"transition", transition}};
    return {{"name", Utf8(CORE)},
            {"bytes", true},
            {"types", json::array({{{"name", "Quorvex.Launcher.Msil.LauncherEntryPoint"}, {"methods", json::array({entry})}}})}};
}

json HelperCall(const std::wstring& domain, const json& name, const json& file, const json& type, const json& method)
{
    return {{"domain", Utf8(domain)}, {"assemblyName", name}, {"assemblyFile", file}, {"className", type}, {"methodName", method}};
}

json Fail(const std::string& call, DWORD hr, const std::wstring& description, const json& target, const json& arg, int nth)
{
    json rule = {{"call", call}, {"hr", hr}};
    if (!description.empty())
        rule["description"] = Utf8(description);
    if (!target.is_null())
        rule["target"] = target;
    if (!arg.is_null())
        rule["arg"] = arg;
    if (nth != 0)
        rule["nth"] = nth;
    return rule;
}

json StandardScenario(const json& toolMethods, const json& coreCalls)
{
    return {{"runtimes", json::array({Installed(V2), Installed(V4)})},
            {"assemblies", json::array({ToolAssembly(toolMethods), ManagedCore(coreCalls)})}};
}

std::vector<std::wstring> ToolArguments(const std::vector<std::wstring>& more, const std::wstring& method)
{
    std::vector<std::wstring> arguments = {L"-Launcher::NonInteractive", L"-Launcher::NoSplash", L"-Launcher::Mode:InvokeMethod",
                                           L"-Launcher::AssemblyName:" + TOOL, L"-Launcher::ClassName:Tool.Program",
                                           L"-Launcher::MethodName:" + method};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

std::wstring Fatal(const std::wstring& text, const std::wstring& description)
{
    return PRODUCT + L" could not start.\n\n" + text + L" " + description;
}

std::wstring FatalCaught(const std::wstring& description)
{
    return PRODUCT + L" could not start.\n\n" + description;
}

std::wstring RequirementQuestion(const std::wstring& reason, const std::wstring& required, const std::wstring& runtime)
{
    return PRODUCT + L" might not run properly.\n\n" + reason + L"\n\nStavrikTestRunner requires .NET Framework " + required +
           L" or higher which seems not to be installed on your computer.\nHighest installed .NET Framework version: 4.8.3761.0.\n"
           L"Running CLR version: " + runtime + L".\n\nIf you hit Yes, the application will attempt to start in the current environment. "
           L"If it fails, please proceed with installing a newer .NET Framework version.";
}

std::wstring DownloadOffer(const std::wstring& maxClr)
{
    return L"To run " + PRODUCT + L", you must have the .NET Framework installed on your computer.\n\n" +
           (maxClr.empty() ? L"" : L"Maximum CLR version found: " + maxClr + L".\n") +
           L"Minimum .NET Framework version required: 4.6.1.0.\nMinimum CLR version required: 4.0.0.0.\n\n"
           L"Would you like to open the Microsoft website with a free download of the .NET Framework?";
}

void ExpectCleanRuntimeUse(const ManagedResult& result, bool started)
{
    const CallLog& log = result.log;
    EXPECT_TRUE(result.outcome.started);
    EXPECT_FALSE(result.outcome.timedOut);
    ASSERT_FALSE(log.lines.empty()) << "the test runtime was never loaded";
    EXPECT_EQ(log.lines.front().rfind("mscoree loaded (test runtime)", 0), 0u) << log.Text();
    EXPECT_EQ(log.Find("unexpected call"), -1) << log.Text();
    size_t starts = 0;
    long lastStart = -1;
    for (size_t i = 0; i < log.lines.size(); ++i)
    {
        if (log.lines[i].rfind("ICorRuntimeHost::Start", 0) == 0 && log.lines[i].find("-> 0x00000000") != std::string::npos)
            ++starts, lastStart = static_cast<long>(i);
    }
    EXPECT_EQ(starts, started ? 1u : 0u) << log.Text();
    EXPECT_EQ(log.Count("ICorRuntimeHost::Stop"), started ? 1u : 0u) << log.Text();
    if (started)
    {
        // Nothing of the runtime is used after its stop: only the module's unloading follows.
        long stop = log.Find("ICorRuntimeHost::Stop");
        EXPECT_GT(stop, lastStart) << log.Text();
        EXPECT_EQ(stop + 2 + (log.Has("objects never released") ? 1 : 0), static_cast<long>(log.lines.size())) << log.Text();
    }
    EXPECT_EQ(log.lines.back(), "mscoree unloaded, live objects: 0") << log.Text();
}

void ExpectRow(const Row& row, const ManagedResult& result)
{
    SCOPED_TRACE(row.name);
    EXPECT_EXIT_CODE(row.exitCode, result.outcome);
    std::vector<uint8_t> expected = row.errors.empty() ? std::vector<uint8_t>() : RedirectedErrors(row.errors);
    EXPECT_OUTPUT_EQ(expected, result.output);
    if (row.loadsRuntime)
        ExpectCleanRuntimeUse(result, row.started);
    else
        EXPECT_TRUE(result.log.lines.empty()) << result.log.Text();
    long at = 0;
    for (const std::string& text : row.logHas)
    {
        long found = result.log.Find(text, static_cast<size_t>(at));
        EXPECT_GE(found, 0) << "the log does not show, in order: " << text << result.log.Text();
        at = found >= 0 ? found + 1 : at;
    }
}

void ExpectRows(const std::vector<Row>& rows)
{
    std::vector<ManagedLaunch> launches;
    for (const Row& row : rows)
    {
        ManagedLaunch launch;
        launch.scenario = row.scenario;
        launch.arguments = row.arguments;
        launch.launcher = row.launcher;
        launch.runtime = row.runtime;
        launches.push_back(launch);
    }
    std::vector<ManagedResult> results = RunManagedAll(launches);
    for (size_t i = 0; i < rows.size(); ++i)
        ExpectRow(rows[i], results[i]);
}

std::string FileFnv(const std::wstring& path)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    char text[32];
    std::snprintf(text, sizeof(text), "0x%016llX", static_cast<unsigned long long>(testclr::Fnv1a64(bytes.data(), bytes.size())));
    return "size=" + std::to_string(bytes.size()) + " fnv=" + text;
}

} // namespace e2e
