#include "netfx/FrameworkRequirements.h"

#include "base/Environment.h"
#include "base/Messages.h"
#include "base/SystemLibrary.h"
#include "netfx/InstalledFramework.h"

std::wstring ComposeFeaturesNotDetectedReason(const FrameworkVersion& required)
{
    return L".NET Framework " + FormatFrameworkVersionShort(required) + L" features are not detected.";
}

std::wstring ComposeFrameworkRequirementText(const std::wstring& companyAndProductName, const std::wstring& productName,
                                             const std::wstring& reason, const FrameworkVersion& required,
                                             const FrameworkVersion& highestInstalled, const Version4& runtime)
{
    std::wstring text = companyAndProductName + L" might not run properly.";
    text += L"\n\n" + reason + L"\n\n";
    text += productName + L" requires .NET Framework " + FormatFrameworkVersionShort(required) +
            L" or higher which seems not to be installed on your computer.";
    text += L"\nHighest installed .NET Framework version: " + FormatFrameworkVersion(highestInstalled, true) + L".";
    text += L"\nRunning CLR version: " + FormatVersion(runtime, 4) + L".";
    text += L"\n\nIf you hit Yes, the application will attempt to start in the current environment. If it fails, please "
            L"proceed with installing a newer .NET Framework version.";
    return text;
}

std::wstring ComposeFrameworkDownloadText(const std::wstring& companyAndProductName, const Version4& maxClr,
                                          const FrameworkVersion& maxFramework, const Version4& requiredClr,
                                          const FrameworkVersion& requiredFramework)
{
    const Version4 none;
    std::wstring text = L"To run " + companyAndProductName + L", you must have the .NET Framework installed on your computer.\n\n";
    if (!IsEqual(maxFramework, none))
        text += L"Maximum .NET Framework version found: " + FormatFrameworkVersion(maxFramework, true) + L".\n";
    if (!IsEqual(maxClr, none))
        text += L"Maximum CLR version found: " + FormatVersion(maxClr, 4) + L".\n";
    text += L"Minimum .NET Framework version required: " + FormatFrameworkVersion(requiredFramework, false) + L".\n";
    text += L"Minimum CLR version required: " + FormatVersion(requiredClr, 4) + L".\n\n";
    text += L"Would you like to open the Microsoft website with a free download of the .NET Framework?";
    return text;
}

HRESULT WarnFrameworkRequirement(const FrameworkVersion& required, const Version4& runtime, const std::wstring& reason)
{
    const CEnvironment& environment = Environment();
    FrameworkVersion highest = FindHighestInstalledFramework(required.clientProfile);
    std::wstring text =
        ComposeFrameworkRequirementText(environment.CompanyAndProductName, environment.ProductName, reason, required, highest, runtime);
    return AskYesNoQuestion(text, FRAMEWORK_REQUIREMENTS_CAPTION_SUFFIX) ? S_FALSE : E_ABORT;
}

HRESULT OfferFrameworkDownload(const Version4& maxClr, const FrameworkVersion& maxFramework, const Version4& requiredClr,
                               const FrameworkVersion& requiredFramework)
{
    std::wstring text =
        ComposeFrameworkDownloadText(Environment().CompanyAndProductName, maxClr, maxFramework, requiredClr, requiredFramework);
    // Whether the page opened changes nothing: the launch ends here either way.
    if (AskYesNoQuestion(text, RUNTIME_REQUIREMENTS_CAPTION_SUFFIX))
        OpenWithShell(FRAMEWORK_DOWNLOAD_PAGE);
    return E_ABORT;
}
