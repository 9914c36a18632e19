#pragma once
// Runs a managed target: turns the required framework into a CLR generation, finds an installed
// runtime through mscoree.dll (the v4 hosting interfaces first, the v2 exports otherwise) and
// hands its ICorRuntimeHost to RunClr_LoadAndRun.

#include "base/Version.h"
#include "clrhost/ClrInterfaces.h"

#include <windows.h>
#include <wrl/client.h>

#include <string>
#include <vector>

// The outcome of one discovery attempt. Status S_OK: Host is set. S_FALSE: this generation of
// interfaces is not offered, try the next. A failing code: reported already, the launch ends with it.
struct RuntimeSelection
{
    HRESULT Status = S_FALSE;
    Version4 RuntimeVersion;
    Microsoft::WRL::ComPtr<ICorRuntimeHost> Host;
};

// One installed runtime of the v4 enumeration.
struct RuntimeCandidate
{
    Microsoft::WRL::ComPtr<ICLRRuntimeInfo> Info;
    Version4 Version;
};

HRESULT RunClr();
// Starts the runtime, runs the target in it and stops the runtime on every way out.
HRESULT RunClr_LoadAndRun(const FrameworkVersion& requiredFramework, const RuntimeSelection& selection);
HRESULT RunClr_LoadAndRun_Invoke(const Microsoft::WRL::ComPtr<_AppDomain>& domain);

RuntimeSelection DiscoverRuntimeV4(HMODULE mscoree, const Version4& requiredClr, const FrameworkVersion& requiredFramework);
RuntimeSelection DiscoverRuntimeV2(HMODULE mscoree, const Version4& requiredClr, const FrameworkVersion& requiredFramework);

// Stops a started runtime once, when it goes out of scope, and releases its host afterwards.
class CRuntimeStop
{
public:
    CRuntimeStop() noexcept = default;
    CRuntimeStop(const CRuntimeStop&) = delete;
    CRuntimeStop& operator=(const CRuntimeStop&) = delete;
    ~CRuntimeStop();
    void Arm(Microsoft::WRL::ComPtr<ICorRuntimeHost> host) noexcept;

private:
    Microsoft::WRL::ComPtr<ICorRuntimeHost> m_host;
};

// Starts the selected runtime and arms `stop` with it; a failure is reported and nothing is armed.
HRESULT StartRuntime(const RuntimeSelection& selection, CRuntimeStop& stop);

// --- Pure steps, for the tests -------------------------------------------------------------------

// The required framework from NetfxClientProfile's presence and NetfxRequiredVersion's value:
// one leading "v" or "V" skipped, 4.6.1.0 when every component is 0.
FrameworkVersion RunClr_RequiredFramework(bool clientProfile, const std::wstring& requiredVersion);
// 2.0.0.0 for frameworks 2 and 3, 4.0.0.0 for 4 and above.
Version4 RunClr_RequiredClr(const FrameworkVersion& requiredFramework);
// A runtime's version text ("v4.0.30319") as a version (4.0.30319.0).
Version4 ParseRuntimeVersion(const std::wstring& text);
// Whether a loadable (or possibly loadable) candidate of this version may be chosen.
bool RuntimeCandidateQualifies(const Version4& candidate, const Version4& requiredClr, bool forceClr2);
