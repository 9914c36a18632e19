#pragma once
// What the test runtime pretends to be, read from the JSON file that QUOR_TESTCLR_SCENARIO names.
// Every field is optional; the file's form is described in README.md beside this header.

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testclr
{

// A call that fails on purpose: the `nth` matching call (or every one when nth is 0) returns hr
// and, when a description is given, sets the thread's error information. An hr that is a success
// code makes the call succeed without giving its object.
struct FailRule
{
    std::string call;                  // "ICorRuntimeHost::Start", "_Assembly::GetType_3", ...
    std::optional<std::wstring> target; // the object's name must equal this (case-insensitive)
    std::optional<std::wstring> arg;    // the call's first text argument must equal this
    int nth = 0;
    int seen = 0;
    HRESULT hr = E_FAIL;
    std::optional<std::wstring> description;
    std::wstring source;
};

// One call of the helper that the managed core's transition makes.
struct HelperCall
{
    std::wstring domain = L"Entryway"; // "Entryway", "default", or "none" (an object without _AppDomain)
    std::optional<std::wstring> assemblyName, assemblyFile, className, methodName;
};

// One content-expansion report the managed core's transition posts to the splash handle it got.
struct ProgressPost
{
    uint32_t afterMs = 0;  // slept before posting
    uint32_t position = 0; // wParam of WM_SET_EXPAND_PROGRESS_POS
};

struct MethodResult
{
    enum class Kind { Value, Throw, Transition, LoadFrom, ReflectionOnlyLoad };
    Kind kind = Kind::Value;
    VARTYPE vt = VT_EMPTY;   // for Value: VT_EMPTY, VT_I4, VT_UI4, VT_UI8, VT_BSTR
    uint64_t value = 0;
    std::wstring text;
    HRESULT hr = S_OK;       // for Throw
    std::wstring description, source;
    std::vector<HelperCall> calls; // for Transition
    std::vector<ProgressPost> progress; // for Transition: posted before the helper calls
    bool resultFromHelper = true;  // for Transition: the last helper result as the core maps it
};

struct MethodEntry
{
    std::wstring name;
    bool isStatic = true;
    bool isPublic = true;
    int parameters = 0;
    // The full names of the parameter types, one per parameter: what a lookup with parameter
    // types matches, exactly. A scenario's method without "parameterTypes" takes UInt64 ones.
    std::vector<std::wstring> parameterTypes;
    MethodResult result;
};

struct TypeEntry
{
    std::wstring fullName; // namespace and name
    std::vector<MethodEntry> methods;
};

struct AssemblyEntry
{
    std::wstring fullName;               // what Load_2 matches and get_FullName gives
    std::optional<std::wstring> file;    // what Assembly.LoadFrom matches
    bool fromBytes = false;              // what Load_3 gives
    std::vector<TypeEntry> types;
};

enum class Loadable { Yes, No, NotImplemented };

struct RuntimeEntry
{
    std::wstring version; // as GetVersionString gives it, "v4.0.30319"
    Loadable loadable = Loadable::Yes;
};

struct Scenario
{
    bool read = false;
    std::vector<std::string> exports = {"CLRCreateInstance", "GetCORVersion", "CorBindToRuntime"};
    std::vector<RuntimeEntry> runtimes;
    std::wstring corVersion = L"v2.0.50727";
    std::wstring framework = L"4.6.1"; // the level whose mscorlib and System types exist
    bool fullProfile = true;
    int startDelayMs = 0; // ICorRuntimeHost::Start takes this long, as a real runtime's start can
    std::wstring loadFromResult = L"DISPATCH"; // what Assembly.LoadFrom gives back: DISPATCH, UNKNOWN or I4
    std::vector<AssemblyEntry> assemblies;
    std::vector<FailRule> failures;
};

// The scenario of this process, read once; an unreadable file is logged and gives the defaults.
Scenario& CurrentScenario();

} // namespace testclr
