#pragma once
// The launcher's keys: -Launcher::Name:Value and -Launcher::Name, from the process arguments
// followed by the stuffed command line that a product links into the executable.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CommandKey
{
    std::wstring Namespace;
    std::wstring Name;
    std::wstring Value;
    // The argument as it was given: a product's own arguments are passed on in this form, never
    // rebuilt from the three parts (-x:y and /x:y parse alike).
    std::wstring Original;
};

using CommandLine = std::vector<CommandKey>;

// Why a stuffed command line resource was refused.
enum class StuffedCommandLineFault
{
    None,
    OddSize,
    NotTerminated,
    TooLong,
};

// The most UTF-16 units a stuffed command line may hold, NULs included: that of a Windows command line.
inline constexpr size_t STUFFED_COMMAND_LINE_LIMIT = 32767;

// Ordinal, ignoring the case of ASCII letters only: how every key name and keyword value is matched.
bool EqualsIgnoreCase(std::wstring_view text, const wchar_t* literal);

CommandKey ParseCommandKey(std::wstring_view argument);
void FillCommandLineArgs(CommandLine& list, const std::vector<std::wstring>& arguments);

bool ContainsKey(const CommandLine& list, const wchar_t* name);
std::wstring FindValue(const CommandLine& list, const wchar_t* name);
// Every argument that is not a key of the namespace "Launcher", in list order, as it was given:
// what an entry point of the shape Main(string[]) receives.
std::vector<std::wstring> ProductArguments(const CommandLine& list);

// Splits the resource's bytes into its NUL-terminated arguments, or names why it cannot.
StuffedCommandLineFault SplitStuffedCommandLine(const std::vector<uint8_t>& bytes, std::vector<std::wstring>& arguments);

// The process-wide list, built on first use.
const CommandLine& GetCommandLineKeys();
bool ContainsKey(const wchar_t* name);
std::wstring FindValue(const wchar_t* name);
std::vector<std::wstring> ProductArguments();

// The stuffed arguments; empty when there are none or the resource is malformed, which is then
// reported by ShowCommandLineMessages.
std::vector<std::wstring> GetArgsFromStuffedCommandLine();

// Shows what was wrong with the stuffed command line, once. Called when NonInteractive is known, so a
// launch asked to show no windows gets the message on standard output instead of a box that waits.
void ShowCommandLineMessages();
