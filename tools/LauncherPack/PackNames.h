#pragma once
// The names of a pack being made: which expansion flags a file gets, and its encoded entry name,
// the exact inverse of the launcher's ParseEncodedFileName.

#include <cstdint>
#include <string>
#include <vector>

// PATTERN=Flag,Flag: files whose relative path matches get exactly these flags.
struct FlagRule
{
    std::wstring Pattern;
    uint32_t Flags = 0;
};

// "Gallery/*=SaveFile,Gallery"; an empty list ("docs/*=") packs the files without flags. False
// with `error` set when the text is no rule.
bool ParseFlagRule(const std::wstring& text, FlagRule& rule, std::wstring& error);

// Relative paths use "/". "*" and "?" stay inside one path component, "**" crosses components;
// letters match ignoring case, as Windows names do.
bool MatchesPattern(const std::wstring& pattern, const std::wstring& path);

// SaveFile for every file, ExpandNuget instead for *.nupkg, then the rules in order: the last
// rule that matches decides.
uint32_t FlagsForPath(const std::wstring& relative, const std::vector<FlagRule>& rules);

// The flag names joined by blanks, in table order: "SaveFile ExpandNuget".
std::wstring FlagListText(uint32_t flags);

// The entry name that the launcher decodes back to `relative` (with "\" for "/") and `flags`.
// Without flags the name stays as it is. The marker goes in front of the last "." of the file name, or of a folder name when the file
// name has none. Empty with `error` set when no such name exists.
std::wstring EncodeFileName(const std::wstring& relative, uint32_t flags, std::wstring& error);
