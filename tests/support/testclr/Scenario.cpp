#include "tests/support/testclr/Scenario.h"

#include "tests/support/testclr/CallLog.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

using nlohmann::json;

namespace testclr
{

namespace
{

std::wstring Text(const json& value)
{
    return Wide(value.get<std::string>());
}

std::optional<std::wstring> OptionalText(const json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return Text(*found);
}

// Numbers may be written as JSON numbers or as "0x..." texts, so HRESULTs read as they are known.
uint64_t Number(const json& value)
{
    if (value.is_string())
        return std::strtoull(value.get<std::string>().c_str(), nullptr, 0);
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    return static_cast<uint64_t>(value.get<int64_t>());
}

VARTYPE VariantType(const std::string& name)
{
    if (name == "I4")
        return VT_I4;
    if (name == "UI4")
        return VT_UI4;
    if (name == "UI8")
        return VT_UI8;
    if (name == "BSTR")
        return VT_BSTR;
    return VT_EMPTY;
}

HelperCall ReadHelperCall(const json& call)
{
    HelperCall helper;
    helper.domain = Wide(call.value("domain", std::string("Entryway")));
    helper.assemblyName = OptionalText(call, "assemblyName");
    helper.assemblyFile = OptionalText(call, "assemblyFile");
    helper.className = OptionalText(call, "className");
    helper.methodName = OptionalText(call, "methodName");
    return helper;
}

MethodResult ReadResult(const json& method)
{
    MethodResult result;
    if (auto thrown = method.find("throw"); thrown != method.end())
    {
        result.kind = MethodResult::Kind::Throw;
        result.hr = static_cast<HRESULT>(Number(thrown->at("hr")));
        result.description = Wide(thrown->value("description", std::string()));
        result.source = Wide(thrown->value("source", std::string("TargetApp")));
    }
    else if (auto transition = method.find("transition"); transition != method.end())
    {
        result.kind = MethodResult::Kind::Transition;
        for (const json& call : transition->value("calls", json::array()))
            result.calls.push_back(ReadHelperCall(call));
        for (const json& post : transition->value("progress", json::array()))
            result.progress.push_back(ProgressPost{static_cast<uint32_t>(Number(post.value("afterMs", json(0)))),
                                                   static_cast<uint32_t>(Number(post.at("position")))});
        if (auto returned = transition->find("result"); returned != transition->end() && !returned->is_string())
        {
            result.resultFromHelper = false;
            result.vt = VariantType(returned->value("vt", std::string("UI4")));
            result.value = Number(returned->value("value", json(0)));
        }
    }
    else if (auto returned = method.find("result"); returned != method.end())
    {
        result.vt = VariantType(returned->value("vt", std::string("EMPTY")));
        if (result.vt == VT_BSTR)
            result.text = Wide(returned->value("value", std::string()));
        else
            result.value = Number(returned->value("value", json(0)));
    }
    return result;
}

TypeEntry ReadType(const json& type)
{
    TypeEntry entry;
    entry.fullName = Text(type.at("name"));
    for (const json& method : type.value("methods", json::array()))
    {
        MethodEntry m;
        m.name = Text(method.at("name"));
        m.isStatic = method.value("static", true);
        m.isPublic = method.value("public", true);
        m.parameters = method.value("parameters", 0);
        if (method.contains("parameterTypes"))
        {
            for (const json& parameterType : method.at("parameterTypes"))
                m.parameterTypes.push_back(Text(parameterType));
            m.parameters = static_cast<int>(m.parameterTypes.size());
        }
        else
            m.parameterTypes.assign(static_cast<size_t>(m.parameters), L"System.UInt64");
        m.result = ReadResult(method);
        entry.methods.push_back(std::move(m));
    }
    return entry;
}

FailRule ReadFailure(const json& rule)
{
    FailRule fail;
    fail.call = rule.at("call").get<std::string>();
    fail.target = OptionalText(rule, "target");
    fail.arg = OptionalText(rule, "arg");
    fail.nth = rule.value("nth", 0);
    fail.hr = static_cast<HRESULT>(Number(rule.value("hr", json("0x80004005"))));
    fail.description = OptionalText(rule, "description");
    fail.source = Wide(rule.value("source", std::string("TestClr")));
    return fail;
}

std::array<int, 3> Level(const std::wstring& text)
{
    std::array<int, 3> parts = {0, 0, 0};
    std::wistringstream in(text);
    for (int& part : parts)
    {
        in >> part;
        if (in.peek() != L'.')
            break;
        in.get();
    }
    return parts;
}

MethodEntry StaticMethod(const wchar_t* name, std::vector<std::wstring> parameterTypes, MethodResult::Kind kind)
{
    MethodEntry method;
    method.name = name;
    method.parameters = static_cast<int>(parameterTypes.size());
    method.parameterTypes = std::move(parameterTypes);
    method.result.kind = kind;
    return method;
}

// The assemblies of the framework that the scenario names: the types and members the launcher's
// feature probe and file loading reach, each present from the version that brought it.
void AddFramework(Scenario& scenario)
{
    const std::array<int, 3> level = Level(scenario.framework);
    auto atLeast = [&](int major, int minor, int build) { return level >= std::array<int, 3>{major, minor, build}; };
    const bool clr4 = atLeast(4, 0, 0);
    const std::wstring keys = L", Culture=neutral, PublicKeyToken=b77a5c561934e089";

    AssemblyEntry mscorlib;
    mscorlib.fullName = std::wstring(L"mscorlib, Version=") + (clr4 ? L"4.0.0.0" : L"2.0.0.0") + keys;
    TypeEntry assembly{L"System.Reflection.Assembly", {}};
    assembly.methods.push_back(StaticMethod(L"LoadFrom", {L"System.String"}, MethodResult::Kind::LoadFrom));
    assembly.methods.push_back(StaticMethod(L"ReflectionOnlyLoad", {L"System.String"}, MethodResult::Kind::ReflectionOnlyLoad));
    mscorlib.types.push_back(assembly);
    mscorlib.types.push_back({L"System.String", {}});
    mscorlib.types.push_back({L"System.String[]", {}});
    TypeEntry array{L"System.Array", {}};
    if (atLeast(4, 6, 0))
        array.methods.push_back(StaticMethod(L"Empty", {}, MethodResult::Kind::Value));
    mscorlib.types.push_back(array);
    mscorlib.types.push_back({L"System.Runtime.InteropServices.SafeHandle", {}});
    if (clr4)
        mscorlib.types.push_back({L"System.Tuple", {}});
    if (atLeast(4, 5, 0))
        mscorlib.types.push_back({L"System.Reflection.ReflectionContext", {}});
    if (atLeast(4, 5, 1))
        mscorlib.types.push_back({L"System.Runtime.GCLargeObjectHeapCompactionMode", {}});
    scenario.assemblies.push_back(mscorlib);

    if (clr4)
    {
        AssemblyEntry system{L"System, Version=4.0.0.0" + keys, std::nullopt, false, {}};
        if (atLeast(4, 6, 1))
            system.types.push_back({L"System.Security.Authentication.ExtendedProtection.TokenBinding", {}});
        scenario.assemblies.push_back(system);
    }
    // A CLR 4 runtime unifies the older references to its own assemblies; a CLR 2 one has these.
    if (atLeast(3, 5, 0))
        scenario.assemblies.push_back({L"System.Core, Version=3.5.0.0" + keys, std::nullopt, false, {}});
    const std::wstring build = L"Microsoft.Build.Framework, Version=";
    const std::wstring buildKeys = L", Culture=neutral, PublicKeyToken=b03f5f7f11d50a3a";
    if (atLeast(3, 5, 0) && scenario.fullProfile)
        scenario.assemblies.push_back({build + L"3.5.0.0" + buildKeys, std::nullopt, false, {}});
    if (clr4 && scenario.fullProfile)
        scenario.assemblies.push_back({build + L"4.0.0.0" + buildKeys, std::nullopt, false, {}});
}

std::string ReadFileText(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    ::CloseHandle(file);
    return text;
}

void Read(Scenario& scenario, const json& root)
{
    if (auto exports = root.find("exports"); exports != root.end())
        scenario.exports = exports->get<std::vector<std::string>>();
    for (const json& runtime : root.value("runtimes", json::array()))
    {
        RuntimeEntry entry;
        entry.version = Text(runtime.at("version"));
        const json loadable = runtime.value("loadable", json(true));
        entry.loadable = loadable.is_string() ? Loadable::NotImplemented : loadable.get<bool>() ? Loadable::Yes : Loadable::No;
        scenario.runtimes.push_back(entry);
    }
    if (auto version = OptionalText(root, "corVersion"))
        scenario.corVersion = *version;
    if (auto framework = OptionalText(root, "framework"))
        scenario.framework = *framework;
    scenario.fullProfile = root.value("fullProfile", true);
    scenario.startDelayMs = root.value("startDelayMs", 0);
    if (auto result = OptionalText(root, "loadFromResult"))
        scenario.loadFromResult = *result;
    for (const json& assembly : root.value("assemblies", json::array()))
    {
        AssemblyEntry entry;
        entry.fullName = Text(assembly.at("name"));
        entry.file = OptionalText(assembly, "file");
        entry.fromBytes = assembly.value("bytes", false);
        for (const json& type : assembly.value("types", json::array()))
            entry.types.push_back(ReadType(type));
        scenario.assemblies.push_back(std::move(entry));
    }
    json rules = root.value("fail", json::array());
    if (rules.is_object())
        rules = json::array({rules});
    for (const json& rule : rules)
        scenario.failures.push_back(ReadFailure(rule));
}

} // namespace

Scenario& CurrentScenario()
{
    static Scenario scenario;
    if (scenario.read)
        return scenario;
    scenario.read = true;
    std::wstring path = EnvironmentValue(L"QUOR_TESTCLR_SCENARIO");
    json root = json::parse(ReadFileText(path), nullptr, false);
    if (root.is_discarded() || !root.is_object())
    {
        Log("scenario unreadable: " + Utf8(path));
        root = json::object();
    }
    try
    {
        Read(scenario, root);
    }
    catch (const std::exception& e)
    {
        Log(std::string("scenario malformed: ") + e.what());
    }
    AddFramework(scenario);
    return scenario;
}

} // namespace testclr
