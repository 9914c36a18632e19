#include "tools/LauncherPack/PackNames.h"

#include "content/ContentNames.h"

#include <cwctype>

namespace
{

constexpr wchar_t MARKER_OPENING[] = L".(PCFAction";

const std::pair<uint32_t, const wchar_t*> FLAG_TABLE[] = {{SaveFile, L"SaveFile"}, {ExpandNuget, L"ExpandNuget"}, {Gallery, L"Gallery"}};

std::wstring Trimmed(const std::wstring& text)
{
    size_t begin = text.find_first_not_of(L" \t");
    if (begin == std::wstring::npos)
        return {};
    size_t end = text.find_last_not_of(L" \t");
    return text.substr(begin, end - begin + 1);
}

bool SameLetter(wchar_t a, wchar_t b)
{
    return a == b || std::towupper(a) == std::towupper(b);
}

bool MatchesFrom(const std::wstring& pattern, size_t p, const std::wstring& path, size_t s)
{
    while (p < pattern.size())
    {
        wchar_t c = pattern[p];
        if (c == L'*')
        {
            bool crossesFolders = p + 1 < pattern.size() && pattern[p + 1] == L'*';
            size_t rest = p + (crossesFolders ? 2 : 1);
            // "**/" also matches no folder at all: "a/**/b" matches "a/b".
            if (crossesFolders && rest < pattern.size() && pattern[rest] == L'/' && MatchesFrom(pattern, rest + 1, path, s))
                return true;
            for (size_t end = s;; ++end)
            {
                if (MatchesFrom(pattern, rest, path, end))
                    return true;
                if (end == path.size() || (!crossesFolders && path[end] == L'/'))
                    return false;
            }
        }
        if (s == path.size())
            return false;
        if (c == L'?' ? path[s] == L'/' : !SameLetter(c, path[s]))
            return false;
        ++p;
        ++s;
    }
    return s == path.size();
}

bool EndsWithIgnoringCase(const std::wstring& text, const std::wstring& ending)
{
    if (text.size() < ending.size())
        return false;
    for (size_t i = 0; i < ending.size(); ++i)
    {
        if (!SameLetter(text[text.size() - ending.size() + i], ending[i]))
            return false;
    }
    return true;
}

} // namespace

bool ParseFlagRule(const std::wstring& text, FlagRule& rule, std::wstring& error)
{
    size_t equals = text.rfind(L'=');
    if (equals == std::wstring::npos || Trimmed(text.substr(0, equals)).empty())
    {
        error = L"The flag rule \u201C" + text + L"\u201D is not of the form PATTERN=Flag,Flag.";
        return false;
    }
    rule.Pattern = Trimmed(text.substr(0, equals));
    for (wchar_t& c : rule.Pattern)
    {
        if (c == L'\\')
            c = L'/';
    }
    rule.Flags = 0;
    std::wstring list = text.substr(equals + 1);
    size_t begin = 0;
    while (begin <= list.size())
    {
        size_t comma = list.find(L',', begin);
        std::wstring name = Trimmed(list.substr(begin, comma == std::wstring::npos ? std::wstring::npos : comma - begin));
        if (!name.empty())
        {
            bool known = false;
            for (const auto& flag : FLAG_TABLE)
            {
                if (name == flag.second)
                {
                    rule.Flags |= flag.first;
                    known = true;
                }
            }
            if (!known)
            {
                error = L"The flag rule \u201C" + text + L"\u201D names the unknown flag \u201C" + name +
                        L"\u201D: the flags are SaveFile, ExpandNuget and Gallery, spelled with this case.";
                return false;
            }
        }
        if (comma == std::wstring::npos)
            break;
        begin = comma + 1;
    }
    return true;
}

bool MatchesPattern(const std::wstring& pattern, const std::wstring& path)
{
    return MatchesFrom(pattern, 0, path, 0);
}

uint32_t FlagsForPath(const std::wstring& relative, const std::vector<FlagRule>& rules)
{
    uint32_t flags = EndsWithIgnoringCase(relative, L".nupkg") ? ExpandNuget : SaveFile;
    for (const FlagRule& rule : rules)
    {
        if (MatchesPattern(rule.Pattern, relative))
            flags = rule.Flags;
    }
    return flags;
}

std::wstring FlagListText(uint32_t flags)
{
    std::wstring text;
    for (const auto& flag : FLAG_TABLE)
    {
        if (flags & flag.first)
            text += (text.empty() ? L"" : L" ") + std::wstring(flag.second);
    }
    return text;
}

std::wstring EncodeFileName(const std::wstring& relative, uint32_t flags, std::wstring& error)
{
    if (relative.find(MARKER_OPENING) != std::wstring::npos)
    {
        error = L"The file \u201C" + relative + L"\u201D has \u201C.(PCFAction\u201D in its name, which the launcher would read as a marker.";
        return {};
    }
    // A name without a marker has no flags.
    if (flags == 0)
        return relative;
    // The last "." of the path is the file name's last one when it has any, else a folder's.
    size_t dot = relative.rfind(L'.');
    if (dot == std::wstring::npos)
    {
        error = L"The file \u201C" + relative +
                L"\u201D can't carry expansion flags: an encoded name keeps its marker in front of a \u201C.\u201D, and this path has none.";
        return {};
    }
    std::wstring list = FlagListText(flags);
    std::wstring encoded = relative.substr(0, dot) + MARKER_OPENING + (list.empty() ? L"" : L" " + list) + L")" + relative.substr(dot);

    // The launcher's own parse must give the file back exactly.
    std::wstring expected = relative;
    for (wchar_t& c : expected)
    {
        if (c == L'/')
            c = L'\\';
    }
    std::wstring unknownFlag;
    NameAndFlags decoded = ParseEncodedFileName(encoded, unknownFlag);
    if (!unknownFlag.empty() || decoded.Name != expected || decoded.ExpansionFlags != flags)
    {
        error = L"The file \u201C" + relative + L"\u201D has no encoded name that the launcher reads back as the same name.";
        return {};
    }
    return encoded;
}
