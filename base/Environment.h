#pragma once
// The process-wide launch environment: written once during start-up, read-only afterwards.

#include "base/Version.h"

#include <string>

struct CEnvironment
{
    Version4 ProductVersion;
    std::wstring ProductName;
    std::wstring CompanyName;
    std::wstring CompanyAndProductName;
    bool IsInteractive = false;
    bool IsNoSplash = false;
};

CEnvironment& Environment();

// VerifyVersionInfoW on the major and minor version, both at least the given ones.
bool IsWindowsVersionAtLeast(unsigned major, unsigned minor);

void InitEnvironment();
void InitProductIdentity();
