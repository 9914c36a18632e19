#include "clrhost/AppDomains.h"

#include "base/CommandLine.h"
#include "base/Environment.h"
#include "base/Messages.h"
#include "base/Resources.h"
#include "clrhost/AutomationOwners.h"
#include "clrhost/Reflection.h"
#include "clrhost/Transition.h"
#include "resources/ResourceIds.h"

using Microsoft::WRL::ComPtr;

namespace
{

constexpr wchar_t ENTRYWAY_DOMAIN_NAME[] = L"Entryway";


// An interface of `object`: E_NOINTERFACE leaves none (the step that needs it then fails), any
// other failure is raised.
template <typename T>
ComPtr<T> QueryOrNone(IUnknown* object)
{
    ComPtr<T> result;
    if (object == nullptr)
        return result;
    HRESULT hr = object->QueryInterface(__uuidof(T), reinterpret_cast<void**>(result.GetAddressOf()));
    if (FAILED(hr) && hr != E_NOINTERFACE)
        throw CComFailure(hr);
    return result;
}

} // namespace

HRESULT RunClr_LoadAndRun_GetDefaultDomain(ICorRuntimeHost* host, ComPtr<_AppDomain>& defaultDomain)
{
    ComPtr<IUnknown> unknown;
    HRESULT hr = host->GetDefaultDomain(&unknown);
    if (FAILED(hr))
        return CannotRunTheProduct(hr, ObjectErrorInfo(host), L"Could not get the default application domain.");
    defaultDomain = QueryOrNone<_AppDomain>(unknown.Get());
    return S_OK;
}

bool RunClr_LoadAndRun_HasManagedCore()
{
    return static_cast<bool>(FindRcDataResource(::GetModuleHandleW(nullptr), IDR_MANAGED_CORE));
}

namespace
{

void RunClr_LoadAndRun_SetProperty(IAppDomainSetup* setup, HRESULT (STDMETHODCALLTYPE IAppDomainSetup::*put)(BSTR),
                                   const std::wstring& value)
{
    if (setup == nullptr)
        throw CComFailure(E_NOINTERFACE);
    CBstr text(value);
    HRESULT hr = (setup->*put)(text.Get());
    if (FAILED(hr))
        throw MakeCallFailure(hr, setup, IID_IAppDomainSetup);
}

} // namespace

HRESULT RunClr_LoadAndRun_CreateEntryway(ICorRuntimeHost* host, const ComPtr<_AppDomain>& defaultDomain,
                                         const std::wstring& baseFolder, const std::wstring& configurationFile,
                                         ComPtr<_AppDomain>& domain)
{
    ComPtr<IUnknown> setupObject;
    HRESULT hr = host->CreateDomainSetup(&setupObject);
    if (FAILED(hr) || !setupObject)
        return CannotRunTheProduct(FailureOrNoPointer(hr), ObjectErrorInfo(host), L"Could not create the appdomain setup object.");

    ComPtr<IAppDomainSetup> setup = QueryOrNone<IAppDomainSetup>(setupObject.Get());
    RunClr_LoadAndRun_SetProperty(setup.Get(), &IAppDomainSetup::put_ApplicationBase, baseFolder);
    RunClr_LoadAndRun_SetProperty(setup.Get(), &IAppDomainSetup::put_ApplicationName, Environment().ProductName);
    if (!configurationFile.empty())
        RunClr_LoadAndRun_SetProperty(setup.Get(), &IAppDomainSetup::put_ConfigurationFile, configurationFile);

    ComPtr<IUnknown> evidence;
    hr = defaultDomain ? defaultDomain->get_Evidence(&evidence) : E_POINTER;
    if (FAILED(hr))
        return CannotRunTheProduct(hr, ObjectErrorInfo(defaultDomain.Get()), L"Could not get the evidence from the default appdomain.");

    ComPtr<IUnknown> created;
    hr = host->CreateDomainEx(ENTRYWAY_DOMAIN_NAME, setupObject.Get(), evidence.Get(), &created);
    if (FAILED(hr) || !created)
        return CannotRunTheProduct(FailureOrNoPointer(hr), ObjectErrorInfo(host), L"Could not create the primary appdomain.");
    domain = QueryOrNone<_AppDomain>(created.Get());
    return S_OK;
}

bool RunClr_LoadAndRun_MayUseManagedCore(const Version4& runtimeVersion, const FrameworkVersion& requiredFramework)
{
    return runtimeVersion.major >= 4 && IsAtLeast(requiredFramework, Version4{4, 5, 0, 0});
}

std::wstring RunClr_LoadAndRun_BaseFolder(const std::wstring& expandedFolder, const std::wstring& appDomainBaseDir,
                                          const std::wstring& assemblyFile)
{
    std::wstring baseFolder = expandedFolder;
    if (!appDomainBaseDir.empty())
        baseFolder = appDomainBaseDir;
    if (baseFolder.empty() && !assemblyFile.empty())
    {
        size_t separator = assemblyFile.find_last_of(L"\\/");
        if (separator != std::wstring::npos)
            baseFolder = assemblyFile.substr(0, separator);
    }
    return baseFolder;
}

std::wstring RunClr_LoadAndRun_ProgramFile(const std::wstring& baseFolder, const std::wstring& assemblyName,
                                           const std::wstring& assemblyFile, bool (*fileExists)(const std::wstring&))
{
    if (!assemblyName.empty())
    {
        if (baseFolder.empty())
            return std::wstring();
        std::wstring simpleName = assemblyName.substr(0, assemblyName.find(L','));
        size_t first = simpleName.find_first_not_of(L" \t");
        size_t last = simpleName.find_last_not_of(L" \t");
        if (first == std::wstring::npos)
            return std::wstring();
        simpleName = simpleName.substr(first, last - first + 1);
        const std::wstring folder = baseFolder.back() == L'\\' || baseFolder.back() == L'/' ? baseFolder : baseFolder + L"\\";
        for (const wchar_t* extension : {L".dll", L".exe"})
        {
            if (fileExists(folder + simpleName + extension))
                return folder + simpleName + extension;
        }
        return std::wstring();
    }
    return assemblyFile;
}

std::wstring RunClr_LoadAndRun_ConfigurationFile(const std::wstring& programFile)
{
    if (programFile.empty())
        return std::wstring();
    // Absolute, as the runtime names a directly started program's: a relative one would be read
    // against the domain's base folder.
    DWORD length = ::GetFullPathNameW(programFile.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return std::wstring();
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(programFile.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return std::wstring();
    full.resize(length);
    return full + L".config";
}

HRESULT InvokeMethodInDomain(const ComPtr<_AppDomain>& domain, const std::wstring& assemblyName, const std::wstring& assemblyFile,
                             const std::wstring& className, const std::wstring& methodName)
{
    try
    {
        AssemblySource assembly = !assemblyName.empty() ? AssemblySource{AssemblySource::Kind::DisplayName, assemblyName}
                                                        : AssemblySource{AssemblySource::Kind::File, assemblyFile};
        const std::vector<std::wstring> productArguments = ProductArguments();
        return LoadAndInvokeStaticMethod(domain, assembly, className, methodName, &SplashWindowArgumentList, &productArguments);
    }
    catch (const CComFailure& failure)
    {
        return CannotRunTheProduct(failure);
    }
}
