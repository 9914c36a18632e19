#include "netfx/InstalledFramework.h"

#include "base/Owners.h"

#include <iterator>
#include <string>

namespace
{

constexpr wchar_t FRAMEWORK_4_FULL_KEY[] = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";
constexpr DWORD MAX_SETUP_KEYS = 4096;
constexpr DWORD KEY_NAME_CAPACITY = 260;
constexpr DWORD VERSION_VALUE_CAPACITY_BYTES = 260;

struct ReleaseRow
{
    uint32_t minimumRelease;
    Version4 version;
};

// The published minimum release of each framework version, newest first.
constexpr ReleaseRow RELEASE_TABLE[] = {
    {533320, {4, 8, 1, 0}},
    {528040, {4, 8, 0, 0}},
    {461808, {4, 7, 2, 0}},
    {461308, {4, 7, 1, 0}},
    {460798, {4, 7, 0, 0}},
    {394802, {4, 6, 2, 0}},
    {394254, {4, 6, 1, 0}},
    {393295, {4, 6, 0, 0}},
    {379893, {4, 5, 2, 0}},
    {378675, {4, 5, 1, 0}},
    {378389, {4, 5, 0, 0}},
};

bool IsNone(const Version4& version)
{
    return version.major == 0 && version.minor == 0 && version.build == 0 && version.revision == 0;
}

// The process's own registry view: no KEY_WOW64_* flag, so the 32-bit build reads WOW6432Node.
UniqueRegKey OpenForReading(HKEY parent, const wchar_t* path)
{
    UniqueRegKey key;
    if (::RegOpenKeyExW(parent, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        key.reset();
    return key;
}

// A 4-byte value; false when it cannot be read.
// A value of another type than the framework's installer writes counts as absent.
bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    value = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof(value);
    return ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS && type == REG_DWORD &&
           size == sizeof(value);
}

bool IsInstallSet(HKEY key)
{
    DWORD install = 0;
    return ReadDword(key, L"Install", install) && install != 0;
}

// The "Version" string of the key, at most 260 bytes; empty when it cannot be read.
std::wstring ReadVersionText(HKEY key)
{
    wchar_t buffer[VERSION_VALUE_CAPACITY_BYTES / sizeof(wchar_t) + 1] = {};
    DWORD size = VERSION_VALUE_CAPACITY_BYTES;
    DWORD type = REG_NONE;
    if (::RegQueryValueExW(key, L"Version", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    buffer[size / sizeof(wchar_t)] = L'\0';
    return buffer;
}

// The key's full version replaces the candidate when it agrees with every component the key
// name gave: v4 with 4.7.03062 becomes 4.7.3062.0, v3.5 with 4.5.1 stays 3.5.0.0.
Version4 RefineFromVersionValue(HKEY key, const Version4& candidate)
{
    std::wstring text = ReadVersionText(key);
    if (text.empty())
        return candidate;
    Version4 parsed = ParseVersion(text);
    if (IsNone(parsed))
        return candidate;
    const int32_t named[] = {candidate.major, candidate.minor, candidate.build, candidate.revision};
    const int32_t full[] = {parsed.major, parsed.minor, parsed.build, parsed.revision};
    for (size_t i = 0; i < std::size(named); ++i)
    {
        if (named[i] != 0 && named[i] != full[i])
            return candidate;
    }
    return parsed;
}

// "v3.5" or "V3.5" gives 3.5.0.0; any other name 0.0.0.0.
Version4 VersionFromKeyName(const std::wstring& name)
{
    if (name.size() < 2 || (name[0] != L'v' && name[0] != L'V'))
        return {};
    return ParseVersion(std::wstring_view(name).substr(1));
}

struct SetupKeyVersion
{
    FrameworkVersion version;
    bool confirmed = false;
};

// One version key: installed at key level, or as the full profile through its "Full" subkey.
SetupKeyVersion ReadSetupKey(HKEY versionKey, const Version4& named)
{
    SetupKeyVersion result;
    Version4 version = named;
    bool full = false;
    if (IsInstallSet(versionKey))
    {
        result.confirmed = true;
        version = RefineFromVersionValue(versionKey, named);
    }
    else if (UniqueRegKey fullKey = OpenForReading(versionKey, L"Full"); fullKey && IsInstallSet(fullKey.get()))
    {
        result.confirmed = true;
        full = true;
        version = RefineFromVersionValue(fullKey.get(), named);
    }
    static_cast<Version4&>(result.version) = version;
    result.version.clientProfile = !full;
    return result;
}

} // namespace

FrameworkVersion FindHighestInstalledFramework(bool includeUnconfirmed)
{
    return FindHighestInstalledFrameworkUnder(HKEY_LOCAL_MACHINE, FRAMEWORK_SETUP_KEY, includeUnconfirmed);
}

FrameworkVersion FindHighestInstalledFrameworkUnder(HKEY root, const wchar_t* path, bool includeUnconfirmed)
{
    FrameworkVersion best;
    UniqueRegKey setup = OpenForReading(root, path);
    if (!setup)
        return best;

    for (DWORD index = 0; index < MAX_SETUP_KEYS; ++index)
    {
        wchar_t name[KEY_NAME_CAPACITY];
        DWORD nameLength = KEY_NAME_CAPACITY;
        LSTATUS status = ::RegEnumKeyExW(setup.get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || nameLength == 0)
            continue;

        std::wstring keyName(name, nameLength);
        Version4 named = VersionFromKeyName(keyName);
        if (IsNone(named))
            continue;
        UniqueRegKey versionKey = OpenForReading(setup.get(), keyName.c_str());
        if (!versionKey)
            continue;

        SetupKeyVersion candidate = ReadSetupKey(versionKey.get(), named);
        if ((candidate.confirmed || includeUnconfirmed) && IsGreater(candidate.version, best))
            best = candidate.version;
    }
    return best;
}

Version4 GetInstalledReleaseVersion()
{
    return GetInstalledReleaseVersionUnder(HKEY_LOCAL_MACHINE, FRAMEWORK_4_FULL_KEY);
}

Version4 GetInstalledReleaseVersionUnder(HKEY root, const wchar_t* path)
{
    UniqueRegKey full = OpenForReading(root, path);
    DWORD release = 0;
    if (!full || !ReadDword(full.get(), L"Release", release))
        return {};
    return ReleaseToVersion(release);
}

Version4 ReleaseToVersion(uint32_t release)
{
    for (const ReleaseRow& row : RELEASE_TABLE)
    {
        if (release >= row.minimumRelease)
            return row.version;
    }
    return {};
}
