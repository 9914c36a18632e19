#include "tools/LauncherPack/PackNames.h"

#include "content/ContentNames.h"

#include <algorithm>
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

// The pattern read as a machine of positions: every position the path so far can have reached is
// kept at once, so a match costs the path's length times the pattern's, never a retry per "*".
// A "*" stays at its position on any character but "/", "**" on any character; both may be passed
// over without a character. "**/" as a whole may be passed over only where it is entered, before
// "**" took a character: "a/**/b" matches "a/b", "**/b" does not match "ab".
bool MatchesPositions(const std::wstring& pattern, const std::wstring& path)
{
    enum : uint8_t
    {
        NotReached,
        Stayed, // reached by a "*" or "**" that took the character
        Entered,
    };
    auto isDouble = [&](size_t p) { return p + 1 < pattern.size() && pattern[p] == L'*' && pattern[p + 1] == L'*'; };
    auto reach = [](std::vector<uint8_t>& reached, size_t p, uint8_t how) { reached[p] = std::max(reached[p], how); };
    // Passing over stars only moves forward: one pass in order reaches every position.
    auto passOver = [&](std::vector<uint8_t>& reached) {
        for (size_t p = 0; p < pattern.size(); ++p)
        {
            if (reached[p] == NotReached || pattern[p] != L'*')
                continue;
            size_t rest = p + (isDouble(p) ? 2 : 1);
            reach(reached, rest, Entered);
            if (isDouble(p) && reached[p] == Entered && rest < pattern.size() && pattern[rest] == L'/')
                reach(reached, rest + 1, Entered);
        }
    };
    std::vector<uint8_t> reached(pattern.size() + 1, NotReached), next(pattern.size() + 1, NotReached);
    reached[0] = Entered;
    passOver(reached);
    for (wchar_t c : path)
    {
        std::fill(next.begin(), next.end(), NotReached);
        bool any = false;
        // Positions are reached only at the start of a token, never at the second "*" of "**".
        for (size_t p = 0; p < pattern.size(); p += isDouble(p) ? 2 : 1)
        {
            if (reached[p] == NotReached)
                continue;
            wchar_t token = pattern[p];
            if (token == L'*')
            {
                if (isDouble(p) || c != L'/')
                    reach(next, p, Stayed), any = true;
            }
            else if (token == L'?' ? c != L'/' : SameLetter(token, c))
            {
                reach(next, p + 1, Entered), any = true;
            }
        }
        if (!any)
            return false;
        passOver(next);
        reached.swap(next);
    }
    return reached[pattern.size()] != NotReached;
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
    return MatchesPositions(pattern, path);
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
