#include "content/ContentNames.h"

#include "base/Messages.h"

#include <utf8.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <cwctype>
#include <vector>

namespace
{

constexpr std::wstring_view MARKER_OPENING = L".(PCFAction";
constexpr std::wstring_view EMPTY_MARKER = L".(PCFAction).";
constexpr size_t EMPTY_MARKER_REMOVED_LENGTH = 12;
constexpr std::wstring_view MARKER_CLOSING = L").";

// Indexed by flag value; the empty entries never match a token.
constexpr std::array<std::wstring_view, 5> FLAG_NAMES = {L"", L"SaveFile", L"ExpandNuget", L"", L"Gallery"};

// Where `pattern` first begins in `text` at or after `from`, or npos. Every start parses every
// entry name: compared here, character by character, not by a library call for each candidate.
size_t FindText(std::wstring_view text, std::wstring_view pattern, size_t from)
{
    for (size_t i = from; i < text.size() && text.size() - i >= pattern.size(); ++i)
    {
        size_t matched = 0;
        while (matched < pattern.size() && text[i + matched] == pattern[matched])
            ++matched;
        if (matched == pattern.size())
            return i;
    }
    return std::wstring_view::npos;
}

bool IsFlagSeparator(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return 0;
}

bool EqualsIgnoringAsciiCase(const std::wstring& text, const wchar_t* word)
{
    size_t i = 0;
    for (; i < text.size() && word[i] != L'\0'; ++i)
    {
        if (std::towlower(text[i]) != std::towlower(word[i]))
            return false;
    }
    return i == text.size() && word[i] == L'\0';
}

// Names that Windows opens as devices in every folder, with or without an extension.
bool IsDeviceName(std::wstring_view component)
{
    std::wstring_view base = component.substr(0, static_cast<size_t>(std::find(component.begin(), component.end(), L'.') - component.begin()));
    while (!base.empty() && base.back() == L' ')
        base.remove_suffix(1);
    // Every device name has 3, 4, 6 or 7 characters: the others need no closer look.
    if (base.size() != 3 && base.size() != 4 && base.size() != 6 && base.size() != 7)
        return false;
    // Upper-cased in place: every start asks about every component.
    wchar_t buffer[7];
    for (size_t i = 0; i < base.size(); ++i)
        buffer[i] = base[i] >= L'a' && base[i] <= L'z' ? static_cast<wchar_t>(base[i] - L'a' + L'A') : base[i];
    std::wstring_view upper(buffer, base.size());
    static const wchar_t* const DEVICES[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* device : DEVICES)
    {
        if (upper == device)
            return true;
    }
    if (upper.size() == 4 && (upper.substr(0, 3) == L"COM" || upper.substr(0, 3) == L"LPT"))
    {
        wchar_t digit = upper[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

bool IsSafeComponent(std::wstring_view component)
{
    if (component.empty())
        return false;
    // Windows drops trailing dots and blanks, so "..." or "a." would name something else.
    if (component.back() == L'.' || component.back() == L' ')
        return false;
    for (wchar_t c : component)
    {
        if (c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' || c == L'*')
            return false;
    }
    return !IsDeviceName(component);
}

} // namespace

uint32_t ParseEncodedFileNameInPlace(std::wstring& name, size_t nameStart, std::wstring& unknownFlag)
{
    // Every start parses every entry name: cut in place, in the string that holds it.
    unknownFlag.clear();
    for (size_t i = nameStart; i < name.size(); ++i)
    {
        if (name[i] == L'/')
            name[i] = L'\\';
    }
    size_t start = FindText(name, MARKER_OPENING, nameStart);
    if (start == std::wstring::npos)
        return 0;
    // An empty marker begins with the opening, so it can only lie at or after it.
    size_t empty = FindText(name, EMPTY_MARKER, start);
    if (empty != std::wstring::npos)
    {
        name.erase(empty, EMPTY_MARKER_REMOVED_LENGTH);
        return 0;
    }
    size_t close = FindText(name, MARKER_CLOSING, start);
    if (close == std::wstring::npos)
        return 0;

    uint32_t flags = 0;
    size_t listEnd = close;
    size_t position = start + MARKER_OPENING.size();
    while (position < listEnd)
    {
        while (position < listEnd && IsFlagSeparator(name[position]))
            ++position;
        size_t tokenEnd = position;
        while (tokenEnd < listEnd && !IsFlagSeparator(name[tokenEnd]))
            ++tokenEnd;
        if (tokenEnd == position)
            break;
        std::wstring_view token = std::wstring_view(name).substr(position, tokenEnd - position);
        bool known = false;
        for (size_t index = FLAG_NAMES.size(); index-- > 0;)
        {
            if (token == FLAG_NAMES[index])
            {
                flags |= static_cast<uint32_t>(index);
                known = true;
                break;
            }
        }
        if (!known)
        {
            unknownFlag.assign(token);
            return 0;
        }
        position = tokenEnd;
    }
    name.erase(start, close + 1 - start);
    return flags;
}

NameAndFlags ParseEncodedFileName(std::wstring_view encoded, std::wstring& unknownFlag)
{
    NameAndFlags result{std::wstring(encoded), 0};
    result.ExpansionFlags = ParseEncodedFileNameInPlace(result.Name, 0, unknownFlag);
    return result;
}

void ShowUnknownFlag(const std::wstring& name, const std::wstring& unknownFlag)
{
    ShowError(L"Cannot parse the PCFAction encoded file name \u201C" + name + L"\u201D. Unknown flag value \u201C" + unknownFlag +
                  L"\u201D.",
              MESSAGE_CAPTION_SUFFIX);
}

NameAndFlags ParseEncodedFileName(std::wstring_view encoded)
{
    std::wstring unknownFlag;
    NameAndFlags result = ParseEncodedFileName(encoded, unknownFlag);
    if (!unknownFlag.empty())
        ShowUnknownFlag(result.Name, unknownFlag);
    return result;
}

std::wstring UnescapeNugetEntryName(const std::wstring& entryName)
{
    std::string bytes;
    bytes.reserve(entryName.size());
    for (size_t i = 0; i < entryName.size(); ++i)
    {
        if (entryName[i] == L'%')
        {
            if (i + 2 >= entryName.size())
                break;
            bytes.push_back(static_cast<char>((HexValue(entryName[i + 1]) << 4) | HexValue(entryName[i + 2])));
            i += 2;
        }
        else if (entryName[i] < 0x80)
        {
            bytes.push_back(static_cast<char>(entryName[i]));
        }
        else
        {
            // The name's own characters as the UTF-8 bytes they are, so escaped and plain bytes decode as one.
            size_t end = i;
            while (end < entryName.size() && entryName[end] >= 0x80)
                ++end;
            std::u16string run(entryName.begin() + static_cast<ptrdiff_t>(i), entryName.begin() + static_cast<ptrdiff_t>(end));
            utf8::utf16to8(run.begin(), run.end(), std::back_inserter(bytes));
            i = end - 1;
        }
    }
    bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    std::u16string decoded = utf8::utf8to16(bytes);
    return std::wstring(decoded.begin(), decoded.end());
}

std::wstring MapNugetEntryPath(const std::wstring& entryName)
{
    std::wstring unescaped = UnescapeNugetEntryName(entryName);
    std::vector<std::wstring> components;
    size_t begin = 0;
    while (begin < unescaped.size())
    {
        size_t slash = unescaped.find(L'/', begin);
        if (slash == std::wstring::npos)
        {
            components.push_back(unescaped.substr(begin));
            break;
        }
        components.push_back(unescaped.substr(begin, slash - begin));
        begin = slash + 1;
    }
    size_t first = 0;
    if (!components.empty() && components[0].empty())
        first = 1;
    if (first >= components.size())
        return {};
    size_t later = first + 1;
    if (EqualsIgnoringAsciiCase(components[first], L"lib"))
    {
        if (components.size() - later >= 2)
            ++later;
    }
    else if (!EqualsIgnoringAsciiCase(components[first], L"DotFiles"))
    {
        return {};
    }
    if (later >= components.size() || components.back() == L"_._")
        return {};
    std::wstring path;
    for (size_t i = later; i < components.size(); ++i)
    {
        if (components[i].empty())
            continue;
        if (!path.empty())
            path += L'\\';
        path += components[i];
    }
    return path;
}

bool IsSafeRelativePath(std::wstring_view relative)
{
    if (relative.empty())
        return false;
    size_t begin = 0;
    for (;;)
    {
        size_t separator = begin;
        while (separator < relative.size() && relative[separator] != L'\\' && relative[separator] != L'/')
            ++separator;
        if (separator == relative.size())
            separator = std::wstring::npos;
        std::wstring_view component = relative.substr(begin, separator == std::wstring::npos ? std::wstring::npos : separator - begin);
        if (!IsSafeComponent(component))
            return false;
        if (separator == std::wstring::npos)
            return true;
        begin = separator + 1;
    }
}

uint32_t MakeEntryTargetPath(const std::wstring& cacheFolder, std::wstring_view entryName, std::wstring& targetPath,
                             std::wstring& unknownFlag)
{
    // The name is parsed in place there: every start makes every path, with no string of its own.
    targetPath.assign(cacheFolder).append(1, L'\\').append(entryName);
    return ParseEncodedFileNameInPlace(targetPath, cacheFolder.size() + 1, unknownFlag);
}
