#pragma once
// Test doubles of the hosting and reflection interfaces: every member answers E_NOTIMPL unless a
// test overrides it. Reference counting is real; QueryInterface answers IUnknown, the interface
// itself and, when the test says so, ISupportErrorInfo for that interface.
// Written from clrhost/ClrInterfaces.h, one body per member, in the same order.

#include "clrhost/ClrInterfaces.h"

#include <wrl/client.h>

#include <atomic>

// A new object's own reference, taken over as is (mingw-w64's ComPtr::Attach adds one more).
template <typename T>
Microsoft::WRL::ComPtr<T> Adopt(T* created)
{
    Microsoft::WRL::ComPtr<T> owner;
    *owner.GetAddressOf() = created;
    return owner;
}

// How many test doubles are alive: a test that has dropped its objects expects 0, so a reference
// the code under test took and never released shows.
inline std::atomic<long> g_liveFakes{0};

template <typename Interface>
class CFakeObject : public Interface, public ISupportErrorInfo
{
public:
    CFakeObject() { ++g_liveFakes; }
    virtual ~CFakeObject() { --g_liveFakes; }

    bool SupportsErrorInfo = true;
    std::atomic<long> References{1};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface)))
            *object = static_cast<Interface*>(this);
        else if (IsEqualIID(riid, IID_ISupportErrorInfo) && SupportsErrorInfo)
            *object = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++References); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        long left = --References;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, __uuidof(Interface)) ? S_OK : S_FALSE;
    }
};


class CFakeICLRMetaHost : public CFakeObject<ICLRMetaHost>
{
public:
    HRESULT STDMETHODCALLTYPE GetRuntime(LPCWSTR pwzVersion, REFIID riid, LPVOID* ppRuntime) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVersionFromFile(LPCWSTR pwzFilePath, LPWSTR pwzBuffer, DWORD* pcchBuffer) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(IEnumUnknown** ppEnumerator) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateLoadedRuntimes(HANDLE hndProcess, IEnumUnknown** ppEnumerator) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestRuntimeLoadedNotification(void* pCallbackFunction) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryLegacyV2RuntimeBinding(REFIID riid, LPVOID* ppUnk) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExitProcess(INT32 iExitCode) override { return E_NOTIMPL; }
};

class CFakeICLRRuntimeInfo : public CFakeObject<ICLRRuntimeInfo>
{
public:
    HRESULT STDMETHODCALLTYPE GetVersionString(LPWSTR pwzBuffer, DWORD* pcchBuffer) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeDirectory(LPWSTR pwzBuffer, DWORD* pcchBuffer) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsLoaded(HANDLE hndProcess, BOOL* pbLoaded) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadErrorString(UINT iResourceID, LPWSTR pwzBuffer, DWORD* pcchBuffer, LONG iLocaleID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LoadLibrary(LPCWSTR pwzDllName, HMODULE* phndModule) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcAddress(LPCSTR pszProcName, LPVOID* ppProc) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInterface(REFCLSID rclsid, REFIID riid, LPVOID* ppUnk) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsLoadable(BOOL* pbLoadable) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultStartupFlags(DWORD dwStartupFlags, LPCWSTR pwzHostConfigFile) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDefaultStartupFlags(DWORD* pdwStartupFlags, LPWSTR pwzHostConfigFile, DWORD* pcchHostConfigFile) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindAsLegacyV2Runtime() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsStarted(BOOL* pbStarted, DWORD* pdwStartupFlags) override { return E_NOTIMPL; }
};

class CFakeICorRuntimeHost : public CFakeObject<ICorRuntimeHost>
{
public:
    HRESULT STDMETHODCALLTYPE CreateLogicalThreadState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteLogicalThreadState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SwitchInLogicalThreadState(DWORD* pFiberCookie) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SwitchOutLogicalThreadState(DWORD** pFiberCookie) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LocksHeldByLogicalThread(DWORD* pCount) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MapFile(HANDLE hFile, HMODULE* hMapAddress) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConfiguration(IUnknown** pConfiguration) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Start() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateDomain(LPCWSTR pwzFriendlyName, IUnknown* pIdentityArray, IUnknown** pAppDomain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDefaultDomain(IUnknown** pAppDomain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDomains(void** hEnum) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextDomain(void* hEnum, IUnknown** pAppDomain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CloseEnum(void* hEnum) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateDomainEx(LPCWSTR pwzFriendlyName, IUnknown* pSetup, IUnknown* pEvidence, IUnknown** pAppDomain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateDomainSetup(IUnknown** pAppDomainSetup) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateEvidence(IUnknown** pEvidence) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnloadDomain(IUnknown* pAppDomain) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CurrentDomain(IUnknown** pAppDomain) override { return E_NOTIMPL; }
};

class CFakeIAppDomainSetup : public CFakeObject<IAppDomainSetup>
{
public:
    HRESULT STDMETHODCALLTYPE get_ApplicationBase(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ApplicationBase(BSTR pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ApplicationName(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ApplicationName(BSTR pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CachePath(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_CachePath(BSTR pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ConfigurationFile(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ConfigurationFile(BSTR pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DynamicBase(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DynamicBase(BSTR pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LicenseFile(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_LicenseFile(BSTR pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_PrivateBinPath(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_PrivateBinPath(BSTR pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_PrivateBinPathProbe(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_PrivateBinPathProbe(BSTR pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ShadowCopyDirectories(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ShadowCopyDirectories(BSTR pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ShadowCopyFiles(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ShadowCopyFiles(BSTR pRetVal) override { return E_NOTIMPL; }
};

class CFake_AppDomain : public CFakeObject<_AppDomain>
{
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pcTInfo) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, void* ppTInfo) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, void* rgszNames, UINT cNames, LCID lcid, void* rgDispId) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, SHORT wFlags, void* pDispParams, void* pVarResult, void* pExcepInfo, void* puArgErr) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToString(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Equals(VARIANT other, VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHashCode(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitializeLifetimeService(VARIANT* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetLifetimeService(VARIANT* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Evidence(IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_DomainUnload(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_DomainUnload(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_AssemblyLoad(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_AssemblyLoad(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ProcessExit(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ProcessExit(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_TypeResolve(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_TypeResolve(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ResourceResolve(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ResourceResolve(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_AssemblyResolve(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_AssemblyResolve(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_UnhandledException(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_UnhandledException(IUnknown* value) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DefineDynamicAssembly(IUnknown* name, LONG access, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_2(IUnknown* name, LONG access, BSTR dir, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_3(IUnknown* name, LONG access, IUnknown* evidence, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_4(IUnknown* name, LONG access, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_5(IUnknown* name, LONG access, BSTR dir, IUnknown* evidence, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_6(IUnknown* name, LONG access, BSTR dir, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_7(IUnknown* name, LONG access, IUnknown* evidence, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_8(IUnknown* name, LONG access, BSTR dir, IUnknown* evidence, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_9(IUnknown* name, LONG access, BSTR dir, IUnknown* evidence, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, VARIANT_BOOL isSynchronized, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstance(BSTR assemblyName, BSTR typeName, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstanceFrom(BSTR assemblyFile, BSTR typeName, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstance_2(BSTR assemblyName, BSTR typeName, SAFEARRAY* activationAttributes, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstanceFrom_2(BSTR assemblyFile, BSTR typeName, SAFEARRAY* activationAttributes, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstance_3(BSTR assemblyName, BSTR typeName, VARIANT_BOOL ignoreCase, BindingFlags bindingAttr, IUnknown* binder, SAFEARRAY* args, IUnknown* culture, SAFEARRAY* activationAttributes, IUnknown* securityAttributes, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateInstanceFrom_3(BSTR assemblyFile, BSTR typeName, VARIANT_BOOL ignoreCase, BindingFlags bindingAttr, IUnknown* binder, SAFEARRAY* args, IUnknown* culture, SAFEARRAY* activationAttributes, IUnknown* securityAttributes, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Load(IUnknown* assemblyRef, _Assembly** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Load_2(BSTR assemblyString, _Assembly** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Load_3(SAFEARRAY* rawAssembly, _Assembly** pRetVal) override { return E_NOTIMPL; }
};

class CFake_Assembly : public CFakeObject<_Assembly>
{
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pcTInfo) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, void* ppTInfo) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, void* rgszNames, UINT cNames, LCID lcid, void* rgDispId) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, SHORT wFlags, void* pDispParams, void* pVarResult, void* pExcepInfo, void* puArgErr) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToString(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Equals(VARIANT other, VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHashCode(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CodeBase(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_EscapedCodeBase(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetName(IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetName_2(VARIANT_BOOL copiedName, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_EntryPoint(_MethodInfo** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetType_2(BSTR name, _Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetType_3(BSTR name, VARIANT_BOOL throwOnError, _Type** pRetVal) override { return E_NOTIMPL; }
};

class CFake_Type : public CFakeObject<_Type>
{
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pcTInfo) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, void* ppTInfo) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, void* rgszNames, UINT cNames, LCID lcid, void* rgDispId) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, SHORT wFlags, void* pDispParams, void* pVarResult, void* pExcepInfo, void* puArgErr) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToString(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Equals(VARIANT other, VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHashCode(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MemberType(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_name(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DeclaringType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReflectedType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCustomAttributes(_Type* attributeType, VARIANT_BOOL inherit, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCustomAttributes_2(VARIANT_BOOL inherit, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDefined(_Type* attributeType, VARIANT_BOOL inherit, VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Guid(GUID* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Module(IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Assembly(_Assembly** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TypeHandle(void* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Namespace(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AssemblyQualifiedName(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetArrayRank(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BaseType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConstructors(BindingFlags bindingAttr, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInterface(BSTR name, VARIANT_BOOL ignoreCase, _Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInterfaces(SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindInterfaces(IUnknown* filter, VARIANT filterCriteria, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEvent(BSTR name, BindingFlags bindingAttr, IUnknown** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEvents(SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEvents_2(BindingFlags bindingAttr, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNestedTypes(BindingFlags bindingAttr, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNestedType(BSTR name, BindingFlags bindingAttr, _Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMember(BSTR name, LONG type, BindingFlags bindingAttr, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDefaultMembers(SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindMembers(LONG memberType, BindingFlags bindingAttr, IUnknown* filter, VARIANT filterCriteria, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetElementType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsSubclassOf(_Type* c, VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsInstanceOfType(VARIANT o, VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsAssignableFrom(_Type* c, VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInterfaceMap(_Type* interfaceType, void* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethod(BSTR name, BindingFlags bindingAttr, IUnknown* binder, SAFEARRAY* types, SAFEARRAY* modifiers, _MethodInfo** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethod_2(BSTR name, BindingFlags bindingAttr, _MethodInfo** pRetVal) override { return E_NOTIMPL; }
};

class CFake_MethodInfo : public CFakeObject<_MethodInfo>
{
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pcTInfo) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, void* ppTInfo) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, void* rgszNames, UINT cNames, LCID lcid, void* rgDispId) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, SHORT wFlags, void* pDispParams, void* pVarResult, void* pExcepInfo, void* puArgErr) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToString(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Equals(VARIANT other, VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHashCode(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MemberType(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_name(BSTR* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DeclaringType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReflectedType(_Type** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCustomAttributes(_Type* attributeType, VARIANT_BOOL inherit, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCustomAttributes_2(VARIANT_BOOL inherit, SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDefined(_Type* attributeType, VARIANT_BOOL inherit, VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParameters(SAFEARRAY** pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodImplementationFlags(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MethodHandle(void* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CallingConvention(LONG* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke_2(VARIANT obj, BindingFlags invokeAttr, IUnknown* binder, SAFEARRAY* parameters, IUnknown* culture, VARIANT* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsPublic(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsPrivate(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsFamily(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsAssembly(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsFamilyAndAssembly(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsFamilyOrAssembly(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsStatic(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsFinal(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsVirtual(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsHideBySig(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsAbstract(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsSpecialName(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsConstructor(VARIANT_BOOL* pRetVal) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke_3(VARIANT obj, SAFEARRAY* parameters, VARIANT* pRetVal) override { return E_NOTIMPL; }
};
