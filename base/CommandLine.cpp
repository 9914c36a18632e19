#include "base/CommandLine.h"

#include "base/Messages.h"
#include "base/Resources.h"
#include "resources/ResourceIds.h"

#include <windows.h>

#include <cstdlib>

namespace
{

constexpr wchar_t LAUNCHER_NAMESPACE[] = L"Launcher";

// What was wrong with the stuffed command line, kept until the launch knows whether it may show it.
std::wstring g_commandLineMessage;

// The arguments as the C runtime split them for the wide-character entry, program path skipped.
std::vector<std::wstring> GetProcessArguments()
{
    std::vector<std::wstring> arguments;
    // The runtime fills __wargv for a wide-character entry point; without it there is nothing to
    // split and the list stays empty.
    if (__wargv == nullptr)
        return arguments;
    for (int i = 1; i < __argc; ++i)
        arguments.emplace_back(__wargv[i] != nullptr ? __wargv[i] : L"");
    return arguments;
}

wchar_t AsciiUpper(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

} // namespace

bool EqualsIgnoreCase(std::wstring_view text, const wchar_t* literal)
{
    // Unit by unit, folding a-z alone: a linguistic comparison would pass over soft hyphens, joiners
    // and direction marks, so that text which is not the key would act as the key.
    size_t i = 0;
    for (; i < text.size(); ++i)
    {
        wchar_t a = text[i];
        wchar_t b = literal[i];
        if (b == L'\0')
            return false;
        if (a != b && AsciiUpper(a) != AsciiUpper(b))
            return false;
    }
    return literal[i] == L'\0';
}

namespace
{

// Splits at the first colon and looks for a second one directly behind it. "-Launcher::Name:Value"
// gives all three parts, "-x:y" gives Name "x" and Value "y", and "-x" gives only a Name. Original
// is left empty for ParseCommandKey to fill.
CommandKey ParseCommandKey_Parts(std::wstring_view argument)
{
    // An argument without a leading dash or slash is no key: it becomes a Value with empty
    // Namespace and Name, so it can never match a launcher key.
    if (argument.empty() || (argument[0] != L'-' && argument[0] != L'/'))
        return {L"", L"", std::wstring(argument)};

    std::wstring_view body = argument.substr(1);
    size_t colon = body.find(L':');
    if (colon == body.npos)
        return {L"", std::wstring(body), L""};

    // Only a pair at the first colon marks a namespace: "-a:b::c" has the Name "a" and the Value
    // "b::c".
    if (colon + 1 < body.size() && body[colon + 1] == L':')
    {
        std::wstring_view rest = body.substr(colon + 2);
        size_t next = rest.find(L':');
        if (next == rest.npos)
            return {std::wstring(body.substr(0, colon)), std::wstring(rest), L""};
        // The value starts after the first colon behind the name and may hold more of them:
        // "-Launcher::Dir:C:\x" gives the Value "C:\x".
        return {std::wstring(body.substr(0, colon)), std::wstring(rest.substr(0, next)), std::wstring(rest.substr(next + 1))};
    }
    return {L"", std::wstring(body.substr(0, colon)), std::wstring(body.substr(colon + 1))};
}

bool IsLauncherKey(const CommandKey& key)
{
    return EqualsIgnoreCase(key.Namespace, LAUNCHER_NAMESPACE);
}

} // namespace

CommandKey ParseCommandKey(std::wstring_view argument)
{
    CommandKey key = ParseCommandKey_Parts(argument);
    key.Original = std::wstring(argument);
    return key;
}

void FillCommandLineArgs(CommandLine& list, const std::vector<std::wstring>& arguments)
{
    list.reserve(list.size() + arguments.size());
    for (const std::wstring& argument : arguments)
        list.push_back(ParseCommandKey(argument));
}

bool ContainsKey(const CommandLine& list, const wchar_t* name)
{
    for (const CommandKey& key : list)
    {
        if (IsLauncherKey(key) && EqualsIgnoreCase(key.Name, name))
            return true;
    }
    return false;
}

std::wstring FindValue(const CommandLine& list, const wchar_t* name)
{
    // The first match wins when a key is repeated. A key given without a value and a missing key
    // both yield an empty string; ContainsKey tells them apart.
    for (const CommandKey& key : list)
    {
        if (IsLauncherKey(key) && EqualsIgnoreCase(key.Name, name))
            return key.Value;
    }
    return {};
}

std::vector<std::wstring> ProductArguments(const CommandLine& list)
{
    std::vector<std::wstring> arguments;
    for (const CommandKey& key : list)
    {
        if (!IsLauncherKey(key))
            arguments.push_back(key.Original);
    }
    return arguments;
}

StuffedCommandLineFault SplitStuffedCommandLine(const std::vector<uint8_t>& bytes, std::vector<std::wstring>& arguments)
{
    arguments.clear();
    // Each argument costs far more than its units: past the limit the resource is not looked at.
    if (bytes.size() / 2 > STUFFED_COMMAND_LINE_LIMIT)
        return StuffedCommandLineFault::TooLong;
    if (bytes.size() % 2 != 0)
        return StuffedCommandLineFault::OddSize;
    size_t units = bytes.size() / 2;
    // Units are stored low byte first, so the bytes 41 00 make 0x0041.
    auto unitAt = [&](size_t i) { return static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    // The test for zero units comes first because units - 1 would wrap around for an empty
    // resource.
    if (units == 0 || unitAt(units - 1) != L'\0')
        return StuffedCommandLineFault::NotTerminated;

    // Each NUL ends one argument, so their number is the exact size to reserve: "a", NUL, "b", NUL
    // makes two.
    size_t count = 0;
    for (size_t i = 0; i < units; ++i)
        count += unitAt(i) == L'\0' ? 1 : 0;
    arguments.reserve(count);

    std::wstring current;
    // Two NULs in a row produce an empty argument. The last unit is known to be a NUL, so nothing
    // is left in current when the loop ends.
    for (size_t i = 0; i < units; ++i)
    {
        wchar_t unit = unitAt(i);
        if (unit == L'\0')
            arguments.push_back(std::move(current)), current.clear();
        else
            current += unit;
    }
    return StuffedCommandLineFault::None;
}

const CommandLine& GetCommandLineKeys()
{
    // The initializer must use only the overloads that take a list: those without one call
    // GetCommandLineKeys again while this static is still being initialized.
    static const CommandLine keys = [] {
        CommandLine list;
        FillCommandLineArgs(list, GetProcessArguments());
        // Only the process command line can turn the stuffed one off.
        if (!ContainsKey(list, L"NoStuffedCmdline"))
            FillCommandLineArgs(list, GetArgsFromStuffedCommandLine());
        return list;
    }();
    return keys;
}

bool ContainsKey(const wchar_t* name)
{
    return ContainsKey(GetCommandLineKeys(), name);
}

std::wstring FindValue(const wchar_t* name)
{
    return FindValue(GetCommandLineKeys(), name);
}

std::vector<std::wstring> ProductArguments()
{
    return ProductArguments(GetCommandLineKeys());
}

std::vector<std::wstring> GetArgsFromStuffedCommandLine()
{
    std::vector<uint8_t> bytes;
    // A resource that does not load counts as no stuffed arguments, and no message is recorded
    // here.
    if (!LoadRcDataResource(IDR_STUFFED_COMMAND_LINE, bytes, true))
        return {};

    std::vector<std::wstring> arguments;
    switch (SplitStuffedCommandLine(bytes, arguments))
    {
    case StuffedCommandLineFault::OddSize:
        g_commandLineMessage =
            L"Cannot read the stuffed command line. The resource size is expected to hold a whole number of UTF16 chars.";
        return {};
    case StuffedCommandLineFault::NotTerminated:
        g_commandLineMessage = L"Cannot read the stuffed command line. The resource is expected to be zero-char-terminated.";
        return {};
    case StuffedCommandLineFault::TooLong:
        g_commandLineMessage = L"Cannot read the stuffed command line. The resource is longer than the limit of " +
                               std::to_wstring(STUFFED_COMMAND_LINE_LIMIT) + L" UTF16 chars.";
        return {};
    case StuffedCommandLineFault::None:
        break;
    }
    return arguments;
}

void ShowCommandLineMessages()
{
    if (g_commandLineMessage.empty())
        return;
    ShowError(g_commandLineMessage, MESSAGE_CAPTION_SUFFIX);
    g_commandLineMessage.clear();
}
