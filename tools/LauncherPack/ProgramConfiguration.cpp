#include "tools/LauncherPack/ProgramConfiguration.h"

#include "base/CommandLine.h"
#include "tools/LauncherPack/AssemblyMetadata.h"

#include <windows.h>

#include <algorithm>

namespace
{

constexpr wchar_t REQUIRED_VERSION_KEY[] = L"-Launcher::NetfxRequiredVersion:";
constexpr wchar_t CLIENT_PROFILE_KEY[] = L"-Launcher::NetfxClientProfile";

std::wstring DecodeConfiguration(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    if (bytes.size() - start > 0x7FFFFFFF || bytes.size() == start)
        return std::wstring();
    const char* text = reinterpret_cast<const char*>(bytes.data() + start);
    int length = static_cast<int>(bytes.size() - start);
    int wide = ::MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    std::wstring result(static_cast<size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text, length, result.data(), wide);
    return result;
}

std::wstring WithoutComments(const std::wstring& text)
{
    std::wstring result;
    size_t at = 0;
    for (;;)
    {
        size_t open = text.find(L"<!--", at);
        result += text.substr(at, open == std::wstring::npos ? std::wstring::npos : open - at);
        if (open == std::wstring::npos)
            return result;
        size_t close = text.find(L"-->", open + 4);
        if (close == std::wstring::npos)
            return result;
        at = close + 3;
    }
}

std::wstring Trimmed(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// The value of attribute `name` in an element's text (after its name, before its ">"), or none.
bool AttributeValue(const std::wstring& element, const std::wstring& name, std::wstring& value)
{
    for (size_t at = 0; (at = element.find(name, at)) != std::wstring::npos; at += name.size())
    {
        if (at == 0 || !iswspace(element[at - 1]))
            continue;
        size_t next = element.find_first_not_of(L" \t\r\n", at + name.size());
        if (next == std::wstring::npos || element[next] != L'=')
            continue;
        size_t quote = element.find_first_not_of(L" \t\r\n", next + 1);
        if (quote == std::wstring::npos || (element[quote] != L'"' && element[quote] != L'\''))
            continue;
        size_t end = element.find(element[quote], quote + 1);
        if (end == std::wstring::npos)
            return false;
        value = element.substr(quote + 1, end - quote - 1);
        return true;
    }
    return false;
}

// ".NETFramework,Version=v4.5[,Profile=Client]": the version from 2.0 on, with three parts at least.
bool ParseSku(const std::wstring& sku, ConfiguredFramework& framework)
{
    std::vector<std::wstring> parts;
    for (size_t at = 0;;)
    {
        size_t comma = sku.find(L',', at);
        parts.push_back(Trimmed(sku.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at)));
        if (comma == std::wstring::npos)
            break;
        at = comma + 1;
    }
    if (!EqualsIgnoreCase(parts[0], L".NETFramework"))
        return false;
    ConfiguredFramework found;
    for (size_t i = 1; i < parts.size(); ++i)
    {
        size_t equals = parts[i].find(L'=');
        std::wstring key = Trimmed(parts[i].substr(0, equals));
        std::wstring value = equals == std::wstring::npos ? std::wstring() : Trimmed(parts[i].substr(equals + 1));
        if (EqualsIgnoreCase(key, L"Version"))
        {
            if (!value.empty() && (value[0] == L'v' || value[0] == L'V'))
                value.erase(0, 1);
            found.Version = value;
        }
        else if (EqualsIgnoreCase(key, L"Profile"))
        {
            found.ClientProfile = EqualsIgnoreCase(value, L"Client");
        }
    }
    // Digits and single dots, two to four parts, the first from 2 on.
    size_t dots = static_cast<size_t>(std::count(found.Version.begin(), found.Version.end(), L'.'));
    if (found.Version.empty() || dots < 1 || dots > 3 || found.Version.front() == L'.' || found.Version.back() == L'.' ||
        found.Version.find(L"..") != std::wstring::npos ||
        found.Version.find_first_not_of(L"0123456789.") != std::wstring::npos)
        return false;
    const std::wstring major = found.Version.substr(0, found.Version.find(L'.'));
    if (major.size() > 4 || std::stoul(major) < 2)
        return false;
    if (dots == 1)
        found.Version += L".0";
    framework = found;
    return true;
}

} // namespace

bool ReadConfiguredFramework(const std::vector<uint8_t>& configuration, ConfiguredFramework& framework)
{
    const std::wstring text = WithoutComments(DecodeConfiguration(configuration));
    const std::wstring element = L"<supportedRuntime";
    for (size_t at = 0; (at = text.find(element, at)) != std::wstring::npos;)
    {
        at += element.size();
        if (at >= text.size() || !(iswspace(text[at]) || text[at] == L'/' || text[at] == L'>'))
            continue;
        size_t end = text.find(L'>', at);
        std::wstring attributes = L" " + text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
        std::wstring sku;
        if (AttributeValue(attributes, L"sku", sku) && ParseSku(sku, framework))
            return true;
    }
    return false;
}

bool ApplyConfiguredFramework(const AssemblyMetadata& metadata, const std::vector<uint8_t>& configuration,
                              std::vector<std::wstring>& arguments)
{
    ConfiguredFramework framework;
    if (metadata.HasTargetFramework || !ReadConfiguredFramework(configuration, framework))
        return false;
    const std::wstring key = REQUIRED_VERSION_KEY;
    auto required = std::find_if(arguments.begin(), arguments.end(),
                                 [&](const std::wstring& argument) { return argument.compare(0, key.size(), key) == 0; });
    if (required == arguments.end())
        return false;
    *required = key + framework.Version;
    if (framework.ClientProfile && std::find(arguments.begin(), arguments.end(), CLIENT_PROFILE_KEY) == arguments.end())
        arguments.insert(required + 1, CLIENT_PROFILE_KEY);
    return true;
}
