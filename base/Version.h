#pragma once
// Four-part versions of runtimes, frameworks and the product, with the written forms messages use.

#include <cstdint>
#include <string>
#include <string_view>

struct Version4
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t build = 0;
    int32_t revision = 0;
};

struct FrameworkVersion : Version4
{
    bool clientProfile = false;
};

// Decimal components separated by "."; an empty component ends the parse, later text is ignored.
Version4 ParseVersion(std::wstring_view text);

bool IsGreater(const Version4& a, const Version4& b);
bool IsEqual(const Version4& a, const Version4& b);
inline bool IsAtLeast(const Version4& a, const Version4& b) { return !IsGreater(b, a); }

// The first n components joined by "."; n of 0 or less gives an empty text.
std::wstring FormatVersion(const Version4& version, int n);

std::wstring FormatFrameworkVersion(const FrameworkVersion& version, bool showClientProfile);
std::wstring FormatFrameworkVersionShort(const FrameworkVersion& version);
