/*
 * Works out whether the launch may show windows and which product it belongs to, and stores both
 * in one static CEnvironment. InitEnvironment settles IsInteractive before any message can be
 * shown, because ShowError reads it to choose between a box and standard output. The product
 * identity comes last, from resources, with fallback names for empty texts.
 */
#include "base/Environment.h"

#include "base/CommandLine.h"
#include "base/Resources.h"
#include "resources/ResourceIds.h"

#include <windows.h>

bool IsWindowsVersionAtLeast(unsigned major, unsigned minor)
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    ULONGLONG condition = 0;
    // With both fields under VER_GREATER_EQUAL, the minor version decides only when the major
    // versions are equal: 10.0 satisfies a request for 6.1.
    condition = ::VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = ::VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    return ::VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, condition) != FALSE;
}

namespace
{

bool IsWindowStationVisible()
{
    // This handle is borrowed from the process and must not be closed.
    HWINSTA station = ::GetProcessWindowStation();
    if (station == nullptr)
        return false;
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), &needed))
        return false;
    // A station without WSF_VISIBLE, such as that of an ordinary service, has no display on which
    // a user could answer a box.
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

} // namespace

CEnvironment& Environment()
{
    static CEnvironment environment;
    return environment;
}

void InitEnvironment()
{
    CEnvironment& environment = Environment();
    environment.IsInteractive = IsWindowsVersionAtLeast(5, 1) ? IsWindowStationVisible() : true;

    // Building the key list here records any fault of the stuffed command line, which
    // ShowCommandLineMessages reports once NonInteractive has had its say. The key can only turn
    // interactivity off, never on.
    GetCommandLineKeys();
    if (ContainsKey(L"NonInteractive"))
        environment.IsInteractive = false;
    environment.IsNoSplash = ContainsKey(L"NoSplash");
    ShowCommandLineMessages();

    InitProductIdentity();
}

void InitProductIdentity()
{
    // All three reads happen before anything is stored, so their messages carry the bare caption.
    std::wstring versionText = ReadResourceText(IDR_PRODUCT_VERSION_4);
    std::wstring productName = ReadResourceText(IDR_PRODUCT_NAME);
    std::wstring companyName = ReadResourceText(IDR_COMPANY_NAME);

    CEnvironment& environment = Environment();
    environment.ProductVersion = ParseVersion(versionText);
    environment.ProductName = productName.empty() ? L"Launcher" : productName;
    environment.CompanyName = companyName.empty() ? L"Quorvex" : companyName;
    environment.CompanyAndProductName = environment.CompanyName + L" " + environment.ProductName;
}
