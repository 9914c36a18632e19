#pragma once
// The two dialogs of the framework requirements: the question whether to start anyway, and the
// offer of the download page.

#include "base/Version.h"

#include <windows.h>

#include <cstdint>
#include <string>

// The page offering the offline installer of .NET Framework 4.7.2, opened from the download offer.
inline constexpr wchar_t FRAMEWORK_DOWNLOAD_PAGE[] =
    L"https://support.microsoft.com/help/4054530/microsoft-net-framework-4-7-2-offline-installer-for-windows";

inline constexpr wchar_t FRAMEWORK_REQUIREMENTS_CAPTION_SUFFIX[] = L".NET Framework Requirements";
inline constexpr wchar_t RUNTIME_REQUIREMENTS_CAPTION_SUFFIX[] = L".NET Runtime Requirements";


// The requirement question: S_FALSE when the user answers Yes, E_ABORT otherwise.
HRESULT WarnFrameworkRequirement(const FrameworkVersion& required, const Version4& runtime, const std::wstring& reason);

// The offer to open the download page; always E_ABORT.
HRESULT OfferFrameworkDownload(const Version4& maxClr, const FrameworkVersion& maxFramework, const Version4& requiredClr,
                               const FrameworkVersion& requiredFramework);

// The text of the requirement question, from the identity, the reason and the versions it names.
std::wstring ComposeFrameworkRequirementText(const std::wstring& companyAndProductName, const std::wstring& productName,
                                             const std::wstring& reason, const FrameworkVersion& required,
                                             const FrameworkVersion& highestInstalled, const Version4& runtime);

// The text of the download offer.
std::wstring ComposeFrameworkDownloadText(const std::wstring& companyAndProductName, const Version4& maxClr,
                                          const FrameworkVersion& maxFramework, const Version4& requiredClr,
                                          const FrameworkVersion& requiredFramework);

// The reason of a missing feature level: ".NET Framework 4.8.0 features are not detected."
std::wstring ComposeFeaturesNotDetectedReason(const FrameworkVersion& required);
