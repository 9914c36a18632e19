#include "clrhost/RunClr.h"

#include "base/CommandLine.h"
#include "base/Messages.h"
#include "base/StartupTiming.h"
#include "base/SystemLibrary.h"
#include "clrhost/AppDomains.h"
#include "clrhost/FeatureProbe.h"
#include "clrhost/Reflection.h"
#include "clrhost/Transition.h"
#include "content/ContentCache.h"
#include "netfx/FrameworkRequirements.h"
#include "netfx/InstalledFramework.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace
{

// The one Mode value RunClr_LoadAndRun_Invoke accepts, compared without regard to case.
constexpr wchar_t INVOKE_METHOD_MODE[] = L"InvokeMethod";

constexpr wchar_t V4_PROBLEMS[] = L"There were problems loading the Common Language Runtime through v4 interfaces.";
constexpr wchar_t V2_PROBLEMS[] = L"There were problems loading the Common Language Runtime through v2 interfaces.";
// Counted in characters, as GetVersionString expects, not in bytes.
constexpr DWORD RUNTIME_VERSION_BUFFER_CHARS = 4096;
constexpr DWORD COR_VERSION_BUFFER_CHARS = 256;
// Stands for "no runtime found" when neither generation of interfaces was offered.
constexpr Version4 NO_VERSION{};

// Host stays null, so RunClr decides by the code alone: a failing one ends the launch, S_FALSE
// lets it go on.
RuntimeSelection Failed(HRESULT status)
{
    RuntimeSelection selection;
    selection.Status = status;
    return selection;
}

// S_FALSE is a success code, so RunClr's FAILED test lets it pass and the next interfaces are
// tried.
RuntimeSelection NotOffered()
{
    return Failed(S_FALSE);
}

bool RunClr_FileExists(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}



// Null when the module lacks the export, which each caller tests. Nothing checks the signature:
// `Export` must match the real function, calling convention included.
template <typename Export>
Export FindExport(HMODULE module, const char* name)
{
    return reinterpret_cast<Export>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The runtime's version string, read into a buffer of 4096 characters.
Version4 DiscoverRuntimeV4_VersionOf(ICLRRuntimeInfo* info)
{
    std::wstring buffer(RUNTIME_VERSION_BUFFER_CHARS, L'\0');
    // Goes in as the buffer's capacity and comes back as the length of the text.
    DWORD size = RUNTIME_VERSION_BUFFER_CHARS;
    HRESULT hr = info->GetVersionString(buffer.data(), &size);
    if (FAILED(hr))
        throw MakeCallFailure(hr, info, IID_ICLRRuntimeInfo);
    buffer[RUNTIME_VERSION_BUFFER_CHARS - 1] = L'\0';
    // c_str() makes the text end at its first null; the string itself would carry its unused nulls
    // into the parser.
    return ParseRuntimeVersion(buffer.c_str());
}

// Throws instead of skipping a bad element, so one unreadable runtime ends the whole v4 discovery:
// the failure passes through the enumeration up to DiscoverRuntimeV4, which reports it.
RuntimeCandidate DiscoverRuntimeV4_MakeCandidate(IUnknown* element)
{
    RuntimeCandidate candidate;
    if (element == nullptr)
        throw CComFailure(E_POINTER);
    HRESULT hr = element->QueryInterface(IID_ICLRRuntimeInfo, reinterpret_cast<void**>(candidate.Info.GetAddressOf()));
    // A success code without a pointer counts as a failure too.
    if (FAILED(hr) || !candidate.Info)
        throw CComFailure(FailureOrNoPointer(hr));
    candidate.Version = DiscoverRuntimeV4_VersionOf(candidate.Info.Get());
    return candidate;
}

// Appends every installed runtime; a broken-off enumeration is reported and its code returned.
HRESULT DiscoverRuntimeV4_Enumerate(IEnumUnknown* enumerator, std::vector<RuntimeCandidate>& candidates)
{
    // Fetches one element per round; `element` lives inside the loop, so its reference is released
    // before the next is asked for.
    for (;;)
    {
        ComPtr<IUnknown> element;
        ULONG fetched = 0;
        HRESULT hr = enumerator->Next(1, &element, &fetched);
        if (FAILED(hr))
        {
            // Runtimes read before the break are dropped, so no choice is made from half a list.
            candidates.clear();
            return CannotRunTheProduct(hr, ObjectErrorInfo(enumerator),
                                       std::wstring(V4_PROBLEMS) +
                                           L"\nThe enumeration of availabe runtimes in the MsCorEE CLR Meta Host could not be completed.");
        }
        // S_FALSE from Next is the normal end of the enumeration, not an error.
        if (hr != S_OK || fetched == 0)
            return S_OK;
        candidates.push_back(DiscoverRuntimeV4_MakeCandidate(element.Get()));
    }
}

// IsLoadable's answer. Wine's mscoree answers E_NOTIMPL for every runtime, including one that
// does load: that is "unknown", and GetInterface decides.
enum class Loadability
{
    No,
    Yes,
    Unknown
};

// The flag is tested before the code, and it starts as FALSE so that a call that writes nothing
// does not read as loadable. With the flag FALSE, E_NOTIMPL gives Unknown, while S_OK or any other
// code gives No.
Loadability DiscoverRuntimeV4_Loadability(ICLRRuntimeInfo* info)
{
    BOOL loadable = FALSE;
    HRESULT hr = info->IsLoadable(&loadable);
    if (loadable)
        return Loadability::Yes;
    return hr == E_NOTIMPL ? Loadability::Unknown : Loadability::No;
}

// Reports nothing itself, because the caller decides whether a refusal is an error or just a
// reason to walk on. After a failure `host` is null.
HRESULT DiscoverRuntimeV4_GetHost(ICLRRuntimeInfo* info, ComPtr<ICorRuntimeHost>& host)
{
    HRESULT hr = info->GetInterface(CLSID_CorRuntimeHost, IID_ICorRuntimeHost, reinterpret_cast<void**>(host.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr) && host)
        return S_OK;
    host.Reset();
    return FailureOrNoPointer(hr);
}

RuntimeSelection DiscoverRuntimeV4_Steps(CLRCreateInstanceFn createInstance, const Version4& requiredClr,
                                         const FrameworkVersion& requiredFramework)
{
    ComPtr<ICLRMetaHost> metaHost;
    HRESULT hr = createInstance(CLSID_CLRMetaHost, IID_ICLRMetaHost, reinterpret_cast<void**>(metaHost.GetAddressOf()));
    // The export exists but has no meta host behind it, so the v2 interfaces get their turn. Any
    // other failure is reported and ends the launch.
    if (hr == E_NOTIMPL)
        return NotOffered();
    if (FAILED(hr) || !metaHost)
        return Failed(CannotRunTheProduct(FailureOrNoPointer(hr), nullptr,
                                          std::wstring(V4_PROBLEMS) + L"\nMsCorEE failed to provide an instance of the CLR Meta Host."));

    ComPtr<IEnumUnknown> enumerator;
    hr = metaHost->EnumerateInstalledRuntimes(&enumerator);
    if (FAILED(hr) || !enumerator)
        return Failed(CannotRunTheProduct(FailureOrNoPointer(hr), ObjectErrorInfo(metaHost.Get()),
                                          std::wstring(V4_PROBLEMS) +
                                              L"\nThe MsCorEE CLR Meta Host failed to enumerate the available runtimes."));

    std::vector<RuntimeCandidate> candidates;
    hr = DiscoverRuntimeV4_Enumerate(enumerator.Get(), candidates);
    if (FAILED(hr))
        return Failed(hr);
    // An empty list is an error here, not a reason to try the v2 exports: the failing status ends
    // the launch.
    if (candidates.empty())
    {
        CannotRunTheProduct(E_FAIL, nullptr, std::wstring(V4_PROBLEMS) + L"\nThe MsCorEE CLR Meta Host has no available runtimes.");
        return Failed(E_UNEXPECTED);
    }

    // The swapped arguments sort in ascending order. Equal versions keep their enumeration order,
    // so the backward walk meets the last enumerated of them first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const RuntimeCandidate& a, const RuntimeCandidate& b) { return IsGreater(b.Version, a.Version); });
    // Copied before the list is cleared. It is the highest installed version, loadable or not, and
    // serves only the download offer.
    const Version4 highest = candidates.back().Version;
    const bool forceClr2 = ContainsKey(L"DebugForceClr2");

    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
    {
        Loadability loadability = DiscoverRuntimeV4_Loadability(it->Info.Get());
        if (loadability == Loadability::No || !RuntimeCandidateQualifies(it->Version, requiredClr, forceClr2))
            continue;

        // Made anew for each candidate, so nothing of one that gave no host carries over to the
        // next.
        RuntimeSelection selection;
        selection.RuntimeVersion = it->Version;
        // The failed attempt may leave error information on the thread; it is cleared so that a
        // later report can't pick it up.
        if (loadability == Loadability::Unknown)
        {
            // Only a host that is actually given proves such a runtime; without one it counts as not
            // loadable, silently, and the walk goes on.
            if (SUCCEEDED(DiscoverRuntimeV4_GetHost(it->Info.Get(), selection.Host)))
            {
                selection.Status = S_OK;
                return selection;
            }
            ::SetErrorInfo(0, nullptr);
            continue;
        }

        // Holds its own reference, because clearing the list releases the others and invalidates
        // `it`. From here on the loop must not continue, and both ways out return.
        ComPtr<ICLRRuntimeInfo> chosen = it->Info;
        candidates.clear();
        hr = DiscoverRuntimeV4_GetHost(chosen.Get(), selection.Host);
        // A runtime that called itself loadable but gives no host ends the launch; lower versions
        // are not tried in its place.
        if (FAILED(hr))
            return Failed(CannotRunTheProduct(hr, ObjectErrorInfo(chosen.Get()),
                                              std::wstring(V4_PROBLEMS) + L"\nThe v." + FormatVersion(selection.RuntimeVersion, 4) +
                                                  L" runtime failed to provide the ICorRuntimeHost interface."));
        selection.Status = S_OK;
        return selection;
    }

    // Nothing qualified. The user is offered a download, and the failing status keeps RunClr from
    // trying the v2 exports.
    candidates.clear();
    OfferFrameworkDownload(highest, FrameworkVersion{}, requiredClr, requiredFramework);
    return Failed(E_FAIL);
}

// GetCORVersion names a single runtime, so there is no list to walk: that version is high enough
// or the launch ends with a download offer.
RuntimeSelection DiscoverRuntimeV2_Steps(HMODULE mscoree, GetCORVersionFn getCorVersion, const Version4& requiredClr,
                                         const FrameworkVersion& requiredFramework)
{
    wchar_t buffer[COR_VERSION_BUFFER_CHARS] = {};
    DWORD length = 0;
    HRESULT hr = getCorVersion(buffer, COR_VERSION_BUFFER_CHARS, &length);
    if (FAILED(hr))
        return Failed(CannotRunTheProduct(hr, nullptr, std::wstring(V2_PROBLEMS) + L"\nMsCorEE failed to return the version of the installed CLR."));
    // Makes sure the array ends in a null before it is read as a C string, even if the call filled
    // it.
    buffer[COR_VERSION_BUFFER_CHARS - 1] = L'\0';
    const std::wstring versionText = buffer;
    const Version4 version = ParseRuntimeVersion(versionText);

    if (IsGreater(requiredClr, version))
    {
        OfferFrameworkDownload(version, FrameworkVersion{}, requiredClr, requiredFramework);
        return Failed(E_FAIL);
    }

    // Looked up only after the version check, so a runtime that is too old gets the download offer
    // rather than a message about a missing export.
    auto bindToRuntime = FindExport<CorBindToRuntimeFn>(mscoree, "CorBindToRuntime");
    if (bindToRuntime == nullptr)
    {
        CannotRunTheProduct(E_NOINTERFACE, nullptr, std::wstring(V2_PROBLEMS) + L"\nMsCorEE is missing the CorBindToRuntime exported function.");
        return Failed(E_NOINTERFACE);
    }

    // The version exactly as GetCORVersion wrote it, with its "v"; no build flavour.
    ComPtr<IUnknown> bound;
    hr = bindToRuntime(versionText.c_str(), nullptr, CLSID_CorRuntimeHost, IID_ICorRuntimeHost, reinterpret_cast<void**>(bound.GetAddressOf()));
    RuntimeSelection selection;
    // E_NOINTERFACE only leaves Host null and falls through to the report below; any other query
    // failure is thrown to DiscoverRuntimeV2.
    if (SUCCEEDED(hr) && bound)
    {
        HRESULT query = bound.As(&selection.Host);
        if (FAILED(query) && query != E_NOINTERFACE)
            throw CComFailure(query);
    }
    if (SUCCEEDED(hr) && selection.Host)
    {
        selection.Status = S_OK;
        selection.RuntimeVersion = version;
        return selection;
    }
    return Failed(CannotRunTheProduct(FailureOrNoPointer(hr), nullptr,
                                      std::wstring(V2_PROBLEMS) + L"\nThe selected runtime failed to provide the ICorRuntimeHost interface."));
}

} // namespace

// Works on a view of `text` and drops at most one letter: "V2.0" is parsed as "2.0".
Version4 ParseRuntimeVersion(const std::wstring& text)
{
    std::wstring_view rest(text);
    if (!rest.empty() && (rest[0] == L'v' || rest[0] == L'V'))
        rest.remove_prefix(1);
    return ParseVersion(rest);
}

FrameworkVersion RunClr_RequiredFramework(bool clientProfile, const std::wstring& requiredVersion)
{
    FrameworkVersion required;
    // The cast assigns only the version part of the FrameworkVersion.
    if (!requiredVersion.empty())
        static_cast<Version4&>(required) = ParseRuntimeVersion(requiredVersion);
    // Catches a missing value, which leaves the default zeros, as well as one that parses to all
    // zeros.
    if (IsEqual(required, Version4{}))
        static_cast<Version4&>(required) = Version4{4, 6, 1, 0};
    required.clientProfile = clientProfile;
    return required;
}

Version4 RunClr_RequiredClr(const FrameworkVersion& requiredFramework)
{
    return requiredFramework.major < 4 ? Version4{2, 0, 0, 0} : Version4{4, 0, 0, 0};
}

bool RuntimeCandidateQualifies(const Version4& candidate, const Version4& requiredClr, bool forceClr2)
{
    if (forceClr2)
        return candidate.major == 2 && candidate.minor == 0;
    return IsAtLeast(candidate, requiredClr);
}

// An mscoree.dll without CLRCreateInstance predates the v4 interfaces; that is no error and yields
// S_FALSE. A CComFailure from the steps is reported here and becomes the status.
RuntimeSelection DiscoverRuntimeV4(HMODULE mscoree, const Version4& requiredClr, const FrameworkVersion& requiredFramework)
{
    auto createInstance = FindExport<CLRCreateInstanceFn>(mscoree, "CLRCreateInstance");
    if (createInstance == nullptr)
        return NotOffered();
    try
    {
        return DiscoverRuntimeV4_Steps(createInstance, requiredClr, requiredFramework);
    }
    catch (const CComFailure& failure)
    {
        return Failed(CannotRunTheProduct(failure.Hr(), failure.ErrorInfo(), V4_PROBLEMS));
    }
}

// Without GetCORVersion the answer is again S_FALSE, and RunClr then makes the download offer
// itself.
RuntimeSelection DiscoverRuntimeV2(HMODULE mscoree, const Version4& requiredClr, const FrameworkVersion& requiredFramework)
{
    auto getCorVersion = FindExport<GetCORVersionFn>(mscoree, "GetCORVersion");
    if (getCorVersion == nullptr)
        return NotOffered();
    try
    {
        return DiscoverRuntimeV2_Steps(mscoree, getCorVersion, requiredClr, requiredFramework);
    }
    catch (const CComFailure& failure)
    {
        return Failed(CannotRunTheProduct(failure.Hr(), failure.ErrorInfo(), V2_PROBLEMS));
    }
}

// Does nothing unless armed. Stop's result is dropped, since a destructor has no one to return it
// to.
CRuntimeStop::~CRuntimeStop()
{
    if (m_host)
        m_host->Stop();
}

// Call it only after Start has succeeded, or the destructor would stop a runtime that was never
// started.
void CRuntimeStop::Arm(ComPtr<ICorRuntimeHost> host) noexcept
{
    m_host = std::move(host);
}

// Needs a selection whose Host is set; RunClr passes on no other.
HRESULT StartRuntime(const RuntimeSelection& selection, CRuntimeStop& stop)
{
    HRESULT hr = selection.Host->Start();
    if (FAILED(hr))
        return CannotRunTheProduct(hr, ObjectErrorInfo(selection.Host.Get()),
                                   L"The CLR " + FormatVersion(selection.RuntimeVersion, 4) + L" could not be started.");
    stop.Arm(selection.Host);
    return S_OK;
}

HRESULT RunClr_LoadAndRun(const FrameworkVersion& requiredFramework, const RuntimeSelection& selection)
{
    // Declared first, so the domain references below are released before the runtime stops.
    CRuntimeStop stop;
    HRESULT hr = StartRuntime(selection, stop);
    if (FAILED(hr))
        return hr;
    ICorRuntimeHost* host = selection.Host.Get();
    MarkStartupStep("runtime started");

    ComPtr<_AppDomain> defaultDomain;
    hr = RunClr_LoadAndRun_GetDefaultDomain(host, defaultDomain);
    if (FAILED(hr))
        return hr;
    MarkStartupStep("default domain");

    if (RunClr_LoadAndRun_MayUseManagedCore(selection.RuntimeVersion, requiredFramework))
    {
        if (IsGreater(requiredFramework, GetInstalledReleaseVersion()))
        {
            hr = WarnFrameworkRequirement(requiredFramework, selection.RuntimeVersion,
                                          L".NET Framework " + FormatFrameworkVersionShort(requiredFramework) + L" is not installed.");
            if (hr == E_ABORT)
                return hr;
        }
        if (RunClr_LoadAndRun_HasManagedCore())
        {
            MarkStartupStep("release checked, core found");
            return CallNativeToManagedTransition(defaultDomain);
        }
        ShowError(L"This native launcher executable has not been assembled correctly and cannot perform the native-to-managed "
                  L"transition because the managed core resource has not been assembled with the launcher. Would fall back to "
                  L"running natively, but this would not support all of the features.",
                  MESSAGE_CAPTION_SUFFIX);
    }

    // The expansion happens even when AppDomainBaseDir then names another folder.
    std::wstring expandedFolder = ExpandIfNeeded();
    std::wstring baseFolder = RunClr_LoadAndRun_BaseFolder(expandedFolder, FindValue(L"AppDomainBaseDir"), FindValue(L"AssemblyFile"));

    ComPtr<_AppDomain> domain = defaultDomain;
    if (!baseFolder.empty())
    {
        const std::wstring programFile =
            RunClr_LoadAndRun_ProgramFile(baseFolder, FindValue(L"AssemblyName"), FindValue(L"AssemblyFile"), &RunClr_FileExists);
        hr = RunClr_LoadAndRun_CreateEntryway(host, defaultDomain, baseFolder, RunClr_LoadAndRun_ConfigurationFile(programFile), domain);
        if (FAILED(hr))
            return hr;
    }

    MarkStartupStep("content expanded, domain made");
    hr = ProbeFrameworkFeatures(domain.Get(), requiredFramework, selection.RuntimeVersion);
    if (FAILED(hr))
        return hr;
    MarkStartupStep("features probed");

    try
    {
        return RunClr_LoadAndRun_Invoke(domain);
    }
    catch (const CComFailure& failure)
    {
        return CannotRunTheProduct(failure);
    }
}

// Any Mode other than InvokeMethod is answered with E_INVALIDARG before a target is looked up.
HRESULT RunClr_LoadAndRun_Invoke(const ComPtr<_AppDomain>& domain)
{
    if (!EqualsIgnoreCase(FindValue(L"Mode"), INVOKE_METHOD_MODE))
        return E_INVALIDARG;
    return InvokeMethodInDomain(domain, FindValue(L"AssemblyName"), FindValue(L"AssemblyFile"), FindValue(L"ClassName"),
                                FindValue(L"MethodName"));
}

// Its result is the outcome of the whole launch. The error mode is set first and holds for the
// process: Windows then shows no critical-error boxes of its own, for instance while libraries
// load.
HRESULT RunClr()
{
    ::SetErrorMode(SEM_FAILCRITICALERRORS);

    const FrameworkVersion requiredFramework =
        RunClr_RequiredFramework(ContainsKey(L"NetfxClientProfile"), FindValue(L"NetfxRequiredVersion"));
    if (requiredFramework.major < 2)
    {
        CannotRunTheProduct(S_OK, nullptr, L".NET Framework versions below 2.0 are not supported.");
        return E_FAIL;
    }
    // Only a warning: version 5.0, say, goes on with CLR 4.0.0.0.
    if (requiredFramework.major > 4)
        ShowError(L"The application does not know which CLR version to use for .NET Framework versions higher than 4.x. CLR 4 or higher will be used.",
                  MESSAGE_CAPTION_SUFFIX);
    const Version4 requiredClr = RunClr_RequiredClr(requiredFramework);

    // From the system folder only; it stays loaded for the life of the process.
    HMODULE mscoree = LoadSystemLibrary(L"mscoree.dll");
    // The message carries the Win32 error, while the launch itself ends with E_NOINTERFACE.
    if (mscoree == nullptr)
    {
        CannotRunTheProduct(HresultFromWin32(::GetLastError()), nullptr,
                            L"Could not start CLR. Probably .NET Framework is not installed on this computer.\n\nFailed to load mscoree.dll.");
        return E_NOINTERFACE;
    }

    MarkStartupStep("mscoree loaded");
    RuntimeSelection selection = DiscoverRuntimeV4(mscoree, requiredClr, requiredFramework);
    MarkStartupStep("runtime chosen");
    // Already reported by the discovery, so no second message is shown.
    if (!selection.Host && FAILED(selection.Status))
        return selection.Status;
    if (!selection.Host)
    {
        selection = DiscoverRuntimeV2(mscoree, requiredClr, requiredFramework);
        if (!selection.Host && FAILED(selection.Status))
            return selection.Status;
    }
    // Both discoveries answered S_FALSE and reported nothing, so the user hears of it here.
    if (!selection.Host)
    {
        OfferFrameworkDownload(NO_VERSION, FrameworkVersion{}, requiredClr, requiredFramework);
        return E_FAIL;
    }
    return RunClr_LoadAndRun(requiredFramework, selection);
}
