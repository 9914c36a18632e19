#pragma once
// The installed .NET Framework as the registry of this process's own view tells it: the highest
// version of the framework setup keys, and the release number of framework 4.

#include "base/Version.h"

#include <windows.h>

#include <cstdint>

inline constexpr wchar_t FRAMEWORK_SETUP_KEY[] = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";

// The highest version among the setup keys under HKLM\SOFTWARE\Microsoft\NET Framework Setup\NDP,
// with clientProfile set unless its "Full" subkey confirmed it; 0.0.0.0 when none. Keys that
// confirm no installation (no nonzero "Install") take part only with includeUnconfirmed.
FrameworkVersion FindHighestInstalledFramework(bool includeUnconfirmed);

// The same scan of the setup keys under root\path (path names the NDP key itself).
FrameworkVersion FindHighestInstalledFrameworkUnder(HKEY root, const wchar_t* path, bool includeUnconfirmed);

// The framework 4 release from NDP\v4\Full "Release"; 0.0.0.0 when the key or value is missing.
Version4 GetInstalledReleaseVersion();

// The same lookup of the "Release" value of root\path (path names the v4\Full key itself).
Version4 GetInstalledReleaseVersionUnder(HKEY root, const wchar_t* path);

// The framework version whose published minimum release the number reaches; 0.0.0.0 below 4.5.
Version4 ReleaseToVersion(uint32_t release);
