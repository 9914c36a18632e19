#pragma once
// Managed launches of the real launchers: on the test runtime (an mscoree.dll of the tests' own,
// the prefix registry's native choice, driven by a scenario written here) or on Wine's own
// mscoree.dll. A launch gives its exit code, its redirected output and the runtime's call log.

#include "tests/e2e/launcher/LauncherRun.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace e2e
{

using nlohmann::json;

constexpr DWORD EXIT_E_NOINTERFACE = 0x80004002;
constexpr DWORD EXIT_E_POINTER = 0x80004003;
constexpr DWORD EXIT_E_UNEXPECTED = 0x8000FFFF;
constexpr DWORD EXIT_MISSING_METHOD = 0x80131513;
constexpr DWORD EXIT_TYPE_LOAD = 0x80131522;
constexpr DWORD EXIT_FILE_NOT_FOUND = 0x80070002;

enum class Runtime
{
    Test,    // the test runtime, with the scenario
    Wine,    // Wine's own mscoree.dll
    Disabled // mscoree=d: no mscoree.dll can be loaded
};

struct ManagedLaunch
{
    json scenario = json::object();
    std::vector<std::wstring> arguments;
    std::wstring launcher = LauncherPath();
    Runtime runtime = Runtime::Test;
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment;
    DWORD timeoutMs = 30000;
};

struct CallLog
{
    std::vector<std::string> lines;
    // Lines that start with `prefix`.
    size_t Count(const std::string& prefix) const;
    // The index of the first line that contains `text`, or -1.
    long Find(const std::string& text, size_t from = 0) const;
    bool Has(const std::string& text) const { return Find(text) >= 0; }
    std::string Text() const; // for failure messages
};

struct ManagedResult : LaunchResult
{
    CallLog log;
};

ManagedResult RunManaged(const ManagedLaunch& launch);
// All launches at once, a few at a time; the results in the same order.
std::vector<ManagedResult> RunManagedAll(const std::vector<ManagedLaunch>& launches);
// Starts one for a test that drives its windows; Finish collects the log as well.
struct RunningManaged
{
    RunningLaunch running;
    std::wstring logPath;
    ManagedResult Finish(DWORD timeoutMs = 30000);
};
RunningManaged StartManaged(const ManagedLaunch& launch);

// --- Scenario pieces --------------------------------------------------------------------------

inline const std::wstring TOOL = L"Tool, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
inline const std::wstring CORE = L"QuorLauncherIL, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
inline const std::wstring V4 = L"v4.0.30319";
inline const std::wstring V2 = L"v2.0.50727";

json Installed(const std::wstring& version, json loadable = true);
// A static method's description: its name, parameter count and result or exception.
json Method(const std::wstring& name, int parameters, json result);
json ResultI4(int32_t value);
json ResultUI4(uint32_t value);
json ResultUI8(uint64_t value);
json ResultBstr(const std::wstring& value);
json ResultEmpty();
json Throws(DWORD hr, const std::wstring& description, const std::wstring& source = L"Tool");
// The target assembly "Tool" with class Tool.Program and these methods; by name, or also by file.
json ToolAssembly(const json& methods, const std::wstring& file = L"");
// The managed core the launcher loads from its bytes, whose transition makes these helper calls
// and returns the last one's result as the real core maps it (or `result` when given).
json ManagedCore(const json& calls, const json& result = nullptr);
json HelperCall(const std::wstring& domain, const json& name, const json& file, const json& type, const json& method);
json Fail(const std::string& call, DWORD hr, const std::wstring& description = L"", const json& target = nullptr,
          const json& arg = nullptr, int nth = 0);
// A scenario with one loadable CLR 4 (and optionally CLR 2), the Tool target and the managed core.
json StandardScenario(const json& toolMethods, const json& coreCalls = json::array());

std::wstring Utf16(const std::string& text);
std::string Utf8(const std::wstring& text);

// Arguments of a non-interactive launch of Tool.Program.Run by name, without splash, and more.
std::vector<std::wstring> ToolArguments(const std::vector<std::wstring>& more = {}, const std::wstring& method = L"Run");

// A fatal start report with the failure's description after the text.
std::wstring Fatal(const std::wstring& text, const std::wstring& description = L"");
// The fatal report of a caught failure: the line, an empty line and the description.
std::wstring FatalCaught(const std::wstring& description);
// The requirement question as a non-interactive launch writes it out, for a required version in its
// short form and the running CLR; the prefix's registry names 4.8.3761.0 as the highest framework.
std::wstring RequirementQuestion(const std::wstring& reason, const std::wstring& required, const std::wstring& runtime = L"4.0.30319.0");
// The download offer as a non-interactive launch writes it out, for the default requirement (4.6.1, CLR 4)
// and the highest CLR found (none: empty).
std::wstring DownloadOffer(const std::wstring& maxClr);

// The checks every launch on the test runtime must pass: it ended by itself, the runtime was
// stopped exactly once after a start and after every other call to it, nothing it does not offer
// was called, and every object it gave out was released.
void ExpectCleanRuntimeUse(const ManagedResult& result, bool started);

// One launch of a table: what it is given, and what it must end with.
struct Row
{
    std::string name;
    json scenario;
    std::vector<std::wstring> arguments;
    DWORD exitCode = 0;
    std::vector<std::wstring> errors; // the "Error: " lines of the output in order; none: no output at all
    bool started = true;              // the runtime was started (and so must be stopped once)
    std::vector<std::string> logHas;  // texts the runtime's log must show, in this order
    std::wstring launcher = LauncherPath();
    bool loadsRuntime = true;         // false: the launch ends before mscoree.dll is loaded
    Runtime runtime = Runtime::Test;
};
// Runs the rows side by side and checks each.
void ExpectRows(const std::vector<Row>& rows);
void ExpectRow(const Row& row, const ManagedResult& result);

// FNV-1a of a file, as the test runtime logs it for the bytes it was given.
std::string FileFnv(const std::wstring& path);

} // namespace e2e
