/*
 * Parses, compares and formats four-part versions. Parsing cuts the text at the dots and converts
 * the pieces; comparison and formatting walk the same components by index, from 0 for major to 3
 * for revision. The equality test rests on the greater-than test, and the framework forms add a
 * profile suffix within a certain version range.
 */
#include "base/Version.h"

#include <climits>

namespace
{

// The C library's decimal text-to-integer conversion, saturating at the 32-bit range.
int32_t ToInt32Saturating(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';

    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    {
        value = value * 10 + (text[i] - L'0');
        // Clamping after each digit keeps the 64-bit value from overflowing on long input. The
        // limit is one above INT32_MAX so that -2147483648 comes out exact, while 2147483648 is
        // cut to 2147483647 below.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t& Component(Version4& version, int index)
{
    switch (index)
    {
    case 0: return version.major;
    case 1: return version.minor;
    case 2: return version.build;
    default: return version.revision;
    }
}

int32_t Component(const Version4& version, int index)
{
    return Component(const_cast<Version4&>(version), index);
}

bool IsNone(const Version4& version)
{
    return version.major == 0 && version.minor == 0 && version.build == 0 && version.revision == 0;
}

std::wstring ProfileSuffix(const FrameworkVersion& version, bool showClientProfile)
{
    // From 3.5 up to but not including 4.5: 4.0.30319 is in the range, 4.5.0 is not.
    bool profiled = IsAtLeast(version, Version4{3, 5, 0, 0}) && IsGreater(Version4{4, 5, 0, 0}, version);
    if (!profiled)
        return {};
    if (!version.clientProfile)
        return L" Full Profile";
    return showClientProfile ? L" Client Profile" : L"";
}

} // namespace

Version4 ParseVersion(std::wstring_view text)
{
    Version4 version;
    int index = 0;
    size_t start = 0;
    while (index < 4)
    {
        size_t dot = text.find(L'.', start);
        // After a final dot, as in "4.", start equals the text's size; substr allows that and
        // gives an empty piece, which ends the parse with 4.0.0.0.
        std::wstring_view component = text.substr(start, dot == std::wstring_view::npos ? text.npos : dot - start);
        if (component.empty())
            break;
        Component(version, index++) = ToInt32Saturating(component);
        if (dot == std::wstring_view::npos)
            break;
        start = dot + 1;
    }
    return version;
}

bool IsGreater(const Version4& a, const Version4& b)
{
    for (int i = 0; i < 4; ++i)
    {
        // The first differing component decides, compared as numbers: 4.10 is greater than 4.9.
        if (Component(a, i) != Component(b, i))
            return Component(a, i) > Component(b, i);
    }
    return false;
}

bool IsEqual(const Version4& a, const Version4& b)
{
    return !IsGreater(a, b) && !IsGreater(b, a);
}

std::wstring FormatVersion(const Version4& version, int n)
{
    std::wstring text;
    for (int i = 0; i < n && i < 4; ++i)
    {
        if (i > 0)
            text += L'.';
        text += std::to_wstring(Component(version, i));
    }
    return text;
}

std::wstring FormatFrameworkVersion(const FrameworkVersion& version, bool showClientProfile)
{
    if (IsNone(version))
        return L"None";
    return FormatVersion(version, 4) + ProfileSuffix(version, showClientProfile);
}

std::wstring FormatFrameworkVersionShort(const FrameworkVersion& version)
{
    if (IsNone(version))
        return L"None";
    // A zero revision is left out: 4.0.30319.0 is written as 4.0.30319, while 3.5.30729.1 keeps
    // all four parts.
    return FormatVersion(version, version.revision != 0 ? 4 : 3) + ProfileSuffix(version, true);
}
