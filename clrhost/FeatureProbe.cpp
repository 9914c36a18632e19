// The feature probe: types, a method and assemblies that first came with a framework version tell
// which framework the running runtime really has.

#include "clrhost/FeatureProbe.h"

#include "clrhost/Reflection.h"
#include "netfx/FrameworkRequirements.h"
#include "netfx/InstalledFramework.h"

using Microsoft::WRL::ComPtr;

namespace
{

constexpr wchar_t SYSTEM_CORE_3_5[] = L"System.Core, Version=3.5.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
constexpr wchar_t SYSTEM_4_0[] = L"System, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
constexpr Version4 FRAMEWORK_3_5 = {3, 5, 0, 0};
constexpr Version4 FRAMEWORK_4_0 = {4, 0, 0, 0};
constexpr Version4 FRAMEWORK_4_5 = {4, 5, 0, 0};
constexpr Version4 FRAMEWORK_4_6_1 = {4, 6, 1, 0};

// CLR 2: SafeHandle proves 2.0; System.Core 3.5 loading into the domain proves 3.5 on its own.
Version4 DetectFrameworkFeatures_Clr2(const ComPtr<_AppDomain>& domain, const ComPtr<_Assembly>& mscorlib)
{
    Version4 detected;
    if (HasType(mscorlib, L"System.Runtime.InteropServices.SafeHandle"))
        detected = {2, 0, 0, 0};
    try
    {
        LoadAssembly(domain, SYSTEM_CORE_3_5);
        detected = FRAMEWORK_3_5;
    }
    catch (const CComFailure&)
    {
        // System.Core 3.5 is missing: what the row above proved stands.
    }
    return detected;
}

// CLR 4: each probe runs only when the one before it passed; the first that fails decides. A
// failure to load System 4.0 is not a missing feature and is raised to the caller.
Version4 DetectFrameworkFeatures_Clr4(const ComPtr<_AppDomain>& domain, const ComPtr<_Assembly>& mscorlib)
{
    if (!HasType(mscorlib, L"System.Tuple"))
        return {};
    if (!HasType(mscorlib, L"System.Reflection.ReflectionContext"))
        return FRAMEWORK_4_0;
    if (!HasType(mscorlib, L"System.Runtime.GCLargeObjectHeapCompactionMode"))
        return FRAMEWORK_4_5;
    if (!HasMethod(mscorlib, L"System.Array", L"Empty"))
        return {4, 5, 1, 0};
    ComPtr<_Assembly> system = LoadAssembly(domain, SYSTEM_4_0);
    if (!HasType(system, L"System.Security.Authentication.ExtendedProtection.TokenBinding"))
        return {4, 6, 0, 0};
    // Nothing newer is probed: the installed release tells 4.6.2 and later apart.
    Version4 release = GetInstalledReleaseVersion();
    return IsGreater(release, FRAMEWORK_4_6_1) ? release : FRAMEWORK_4_6_1;
}

std::wstring FullProfileProbeName(const Version4& detected)
{
    return std::wstring(L"Microsoft.Build.Framework, Version=") + (IsAtLeast(detected, FRAMEWORK_4_0) ? L"4.0.0.0" : L"3.5.0.0") +
           L", Culture=neutral, PublicKeyToken=b03f5f7f11d50a3a";
}

// Only major and minor count: a client requirement the runtime's own version covers.
bool IsMetWithoutProbing(const FrameworkVersion& required, const Version4& runtime)
{
    bool notGreater = required.major < runtime.major || (required.major == runtime.major && required.minor <= runtime.minor);
    return notGreater && required.clientProfile;
}

} // namespace

Version4 DetectFrameworkFeatures(_AppDomain* domain, _Assembly* mscorlib, int32_t clrGeneration)
{
    ComPtr<_AppDomain> domainRef(domain);
    ComPtr<_Assembly> mscorlibRef(mscorlib);
    switch (clrGeneration)
    {
    case 2: return DetectFrameworkFeatures_Clr2(domainRef, mscorlibRef);
    case 4: return DetectFrameworkFeatures_Clr4(domainRef, mscorlibRef);
    default: return {};
    }
}

HRESULT ProbeFrameworkFeatures(_AppDomain* domain, const FrameworkVersion& required, const Version4& runtime)
{
    if (IsMetWithoutProbing(required, runtime))
        return S_OK;
    try
    {
        ComPtr<_AppDomain> domainRef(domain);
        ComPtr<_Assembly> mscorlib = GetMscorlib(domainRef);
        Version4 detected = DetectFrameworkFeatures(domain, mscorlib.Get(), runtime.major);
        if (IsGreater(required, detected))
            return WarnFrameworkRequirement(required, runtime, ComposeFeaturesNotDetectedReason(required));
        if (!required.clientProfile && IsAtLeast(detected, FRAMEWORK_3_5) && IsGreater(FRAMEWORK_4_5, detected) &&
            !CanReflectionOnlyLoad(domainRef, FullProfileProbeName(detected)))
            return WarnFrameworkRequirement(required, runtime, L".NET Framework Full Profile features are not detected.");
        return S_OK;
    }
    catch (const CComFailure& failure)
    {
        return CannotRunTheProduct(failure);
    }
}
