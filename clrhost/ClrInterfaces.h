#pragma once
// The CLR hosting interfaces of mscoree.dll and the reflection interfaces of mscorlib, declared in
// their published method order: mingw-w64 has neither metahost.h nor the mscorlib type library.
// Every table entry up to the last one the launcher calls holds its place, so the slot of each
// member is its position here (three IUnknown entries first). Members the launcher never calls
// keep their published names with simplified parameter types; only their place matters.
//
// These declarations have external linkage on purpose: declared in an anonymous namespace, GCC
// took them for interfaces nothing could implement and turned calls into jumps to bogus addresses.

#include <windows.h>
#include <oaidl.h>
#include <objidl.h>
#include <unknwn.h>

// --- Hosting interfaces (mscoree.dll) ---------------------------------------------------------

struct ICLRMetaHost;
struct ICLRRuntimeInfo;
struct ICorRuntimeHost;
struct IAppDomainSetup;
struct _AppDomain;
struct _Assembly;
struct _Type;
struct _MethodInfo;

// ICLRMetaHost {D332DB9E-B9B3-4125-8207-A14884F53216}
struct ICLRMetaHost : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetRuntime(LPCWSTR pwzVersion, REFIID riid, LPVOID* ppRuntime) = 0;            // 3
    virtual HRESULT STDMETHODCALLTYPE GetVersionFromFile(LPCWSTR pwzFilePath, LPWSTR pwzBuffer, DWORD* pcchBuffer) = 0; // 4
    virtual HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(IEnumUnknown** ppEnumerator) = 0;                    // 5
    virtual HRESULT STDMETHODCALLTYPE EnumerateLoadedRuntimes(HANDLE hndProcess, IEnumUnknown** ppEnumerator) = 0;    // 6
    virtual HRESULT STDMETHODCALLTYPE RequestRuntimeLoadedNotification(void* pCallbackFunction) = 0;                  // 7
    virtual HRESULT STDMETHODCALLTYPE QueryLegacyV2RuntimeBinding(REFIID riid, LPVOID* ppUnk) = 0;                    // 8
    virtual HRESULT STDMETHODCALLTYPE ExitProcess(INT32 iExitCode) = 0;                                              // 9
};

// ICLRRuntimeInfo {BD39D1D2-BA2F-486A-89B0-B4B0CB466891}
struct ICLRRuntimeInfo : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetVersionString(LPWSTR pwzBuffer, DWORD* pcchBuffer) = 0;                      // 3
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeDirectory(LPWSTR pwzBuffer, DWORD* pcchBuffer) = 0;                   // 4
    virtual HRESULT STDMETHODCALLTYPE IsLoaded(HANDLE hndProcess, BOOL* pbLoaded) = 0;                                // 5
    virtual HRESULT STDMETHODCALLTYPE LoadErrorString(UINT iResourceID, LPWSTR pwzBuffer, DWORD* pcchBuffer, LONG iLocaleID) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE LoadLibrary(LPCWSTR pwzDllName, HMODULE* phndModule) = 0;                       // 7
    virtual HRESULT STDMETHODCALLTYPE GetProcAddress(LPCSTR pszProcName, LPVOID* ppProc) = 0;                         // 8
    virtual HRESULT STDMETHODCALLTYPE GetInterface(REFCLSID rclsid, REFIID riid, LPVOID* ppUnk) = 0;                  // 9
    virtual HRESULT STDMETHODCALLTYPE IsLoadable(BOOL* pbLoadable) = 0;                                               // 10
    virtual HRESULT STDMETHODCALLTYPE SetDefaultStartupFlags(DWORD dwStartupFlags, LPCWSTR pwzHostConfigFile) = 0;    // 11
    virtual HRESULT STDMETHODCALLTYPE GetDefaultStartupFlags(DWORD* pdwStartupFlags, LPWSTR pwzHostConfigFile, DWORD* pcchHostConfigFile) = 0; // 12
    virtual HRESULT STDMETHODCALLTYPE BindAsLegacyV2Runtime() = 0;                                                    // 13
    virtual HRESULT STDMETHODCALLTYPE IsStarted(BOOL* pbStarted, DWORD* pdwStartupFlags) = 0;                         // 14
};

// ICorRuntimeHost {CB2F6722-AB3A-11D2-9C40-00C04FA30A3E}
struct ICorRuntimeHost : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateLogicalThreadState() = 0;                                                 // 3
    virtual HRESULT STDMETHODCALLTYPE DeleteLogicalThreadState() = 0;                                                 // 4
    virtual HRESULT STDMETHODCALLTYPE SwitchInLogicalThreadState(DWORD* pFiberCookie) = 0;                            // 5
    virtual HRESULT STDMETHODCALLTYPE SwitchOutLogicalThreadState(DWORD** pFiberCookie) = 0;                          // 6
    virtual HRESULT STDMETHODCALLTYPE LocksHeldByLogicalThread(DWORD* pCount) = 0;                                    // 7
    virtual HRESULT STDMETHODCALLTYPE MapFile(HANDLE hFile, HMODULE* hMapAddress) = 0;                                // 8
    virtual HRESULT STDMETHODCALLTYPE GetConfiguration(IUnknown** pConfiguration) = 0;                                // 9
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;                                                                    // 10
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                                                     // 11
    virtual HRESULT STDMETHODCALLTYPE CreateDomain(LPCWSTR pwzFriendlyName, IUnknown* pIdentityArray, IUnknown** pAppDomain) = 0; // 12
    virtual HRESULT STDMETHODCALLTYPE GetDefaultDomain(IUnknown** pAppDomain) = 0;                                    // 13
    virtual HRESULT STDMETHODCALLTYPE EnumDomains(void** hEnum) = 0;                                                  // 14
    virtual HRESULT STDMETHODCALLTYPE NextDomain(void* hEnum, IUnknown** pAppDomain) = 0;                             // 15
    virtual HRESULT STDMETHODCALLTYPE CloseEnum(void* hEnum) = 0;                                                     // 16
    virtual HRESULT STDMETHODCALLTYPE CreateDomainEx(LPCWSTR pwzFriendlyName, IUnknown* pSetup, IUnknown* pEvidence, IUnknown** pAppDomain) = 0; // 17
    virtual HRESULT STDMETHODCALLTYPE CreateDomainSetup(IUnknown** pAppDomainSetup) = 0;                              // 18
    virtual HRESULT STDMETHODCALLTYPE CreateEvidence(IUnknown** pEvidence) = 0;                                       // 19
    virtual HRESULT STDMETHODCALLTYPE UnloadDomain(IUnknown* pAppDomain) = 0;                                         // 20
    virtual HRESULT STDMETHODCALLTYPE CurrentDomain(IUnknown** pAppDomain) = 0;                                       // 21
};

// --- Reflection interfaces (mscorlib) -----------------------------------------------------------
// Each of them repeats the four IDispatch entries (slots 3 to 6) before its own members.

// IAppDomainSetup {27FFF232-A7A8-40DD-8D4A-734AD59FCD41}, an IUnknown interface without them.
struct IAppDomainSetup : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE get_ApplicationBase(BSTR* pRetVal) = 0;        // 3
    virtual HRESULT STDMETHODCALLTYPE put_ApplicationBase(BSTR pRetVal) = 0;         // 4
    virtual HRESULT STDMETHODCALLTYPE get_ApplicationName(BSTR* pRetVal) = 0;        // 5
    virtual HRESULT STDMETHODCALLTYPE put_ApplicationName(BSTR pRetVal) = 0;         // 6
    virtual HRESULT STDMETHODCALLTYPE get_CachePath(BSTR* pRetVal) = 0;              // 7
    virtual HRESULT STDMETHODCALLTYPE put_CachePath(BSTR pRetVal) = 0;               // 8
    virtual HRESULT STDMETHODCALLTYPE get_ConfigurationFile(BSTR* pRetVal) = 0;      // 9
    virtual HRESULT STDMETHODCALLTYPE put_ConfigurationFile(BSTR pRetVal) = 0;       // 10
    virtual HRESULT STDMETHODCALLTYPE get_DynamicBase(BSTR* pRetVal) = 0;            // 11
    virtual HRESULT STDMETHODCALLTYPE put_DynamicBase(BSTR pRetVal) = 0;             // 12
    virtual HRESULT STDMETHODCALLTYPE get_LicenseFile(BSTR* pRetVal) = 0;            // 13
    virtual HRESULT STDMETHODCALLTYPE put_LicenseFile(BSTR pRetVal) = 0;             // 14
    virtual HRESULT STDMETHODCALLTYPE get_PrivateBinPath(BSTR* pRetVal) = 0;         // 15
    virtual HRESULT STDMETHODCALLTYPE put_PrivateBinPath(BSTR pRetVal) = 0;          // 16
    virtual HRESULT STDMETHODCALLTYPE get_PrivateBinPathProbe(BSTR* pRetVal) = 0;    // 17
    virtual HRESULT STDMETHODCALLTYPE put_PrivateBinPathProbe(BSTR pRetVal) = 0;     // 18
    virtual HRESULT STDMETHODCALLTYPE get_ShadowCopyDirectories(BSTR* pRetVal) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE put_ShadowCopyDirectories(BSTR pRetVal) = 0;   // 20
    virtual HRESULT STDMETHODCALLTYPE get_ShadowCopyFiles(BSTR* pRetVal) = 0;        // 21
    virtual HRESULT STDMETHODCALLTYPE put_ShadowCopyFiles(BSTR pRetVal) = 0;         // 22
};

// System.Reflection.BindingFlags, a 32-bit enumeration in the type library.
using BindingFlags = LONG;

// _AppDomain {05F696DC-2B29-3663-AD8B-C4389CF2A713}
struct _AppDomain : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pcTInfo) = 0;                                            // 3
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, void* ppTInfo) = 0;                          // 4
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, void* rgszNames, UINT cNames, LCID lcid, void* rgDispId) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, SHORT wFlags, void* pDispParams, void* pVarResult, void* pExcepInfo, void* puArgErr) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE get_ToString(BSTR* pRetVal) = 0;                                                // 7
    virtual HRESULT STDMETHODCALLTYPE Equals(VARIANT other, VARIANT_BOOL* pRetVal) = 0;                                // 8
    virtual HRESULT STDMETHODCALLTYPE GetHashCode(LONG* pRetVal) = 0;                                                 // 9
    virtual HRESULT STDMETHODCALLTYPE GetType(_Type** pRetVal) = 0;                                                   // 10
    virtual HRESULT STDMETHODCALLTYPE InitializeLifetimeService(VARIANT* pRetVal) = 0;                                // 11
    virtual HRESULT STDMETHODCALLTYPE GetLifetimeService(VARIANT* pRetVal) = 0;                                       // 12
    virtual HRESULT STDMETHODCALLTYPE get_Evidence(IUnknown** pRetVal) = 0;                                           // 13
    virtual HRESULT STDMETHODCALLTYPE add_DomainUnload(IUnknown* value) = 0;                                          // 14
    virtual HRESULT STDMETHODCALLTYPE remove_DomainUnload(IUnknown* value) = 0;                                       // 15
    virtual HRESULT STDMETHODCALLTYPE add_AssemblyLoad(IUnknown* value) = 0;                                          // 16
    virtual HRESULT STDMETHODCALLTYPE remove_AssemblyLoad(IUnknown* value) = 0;                                       // 17
    virtual HRESULT STDMETHODCALLTYPE add_ProcessExit(IUnknown* value) = 0;                                           // 18
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessExit(IUnknown* value) = 0;                                        // 19
    virtual HRESULT STDMETHODCALLTYPE add_TypeResolve(IUnknown* value) = 0;                                           // 20
    virtual HRESULT STDMETHODCALLTYPE remove_TypeResolve(IUnknown* value) = 0;                                        // 21
    virtual HRESULT STDMETHODCALLTYPE add_ResourceResolve(IUnknown* value) = 0;                                       // 22
    virtual HRESULT STDMETHODCALLTYPE remove_ResourceResolve(IUnknown* value) = 0;                                    // 23
    virtual HRESULT STDMETHODCALLTYPE add_AssemblyResolve(IUnknown* value) = 0;                                       // 24
    virtual HRESULT STDMETHODCALLTYPE remove_AssemblyResolve(IUnknown* value) = 0;                                    // 25
    virtual HRESULT STDMETHODCALLTYPE add_UnhandledException(IUnknown* value) = 0;                                    // 26
    virtual HRESULT STDMETHODCALLTYPE remove_UnhandledException(IUnknown* value) = 0;                                 // 27
    virtual HRESULT STDMETHODCALLTYPE DefineDynamicAssembly(IUnknown* name, LONG access, IUnknown** pRetVal) = 0;     // 28
    virtual HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_2(IUnknown* name, LONG access, BSTR dir, IUnknown** pRetVal) = 0; // 29
    virtual HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_3(IUnknown* name, LONG access, IUnknown* evidence, IUnknown** pRetVal) = 0; // 30
    virtual HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_4(IUnknown* name, LONG access, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, IUnknown** pRetVal) = 0; // 31
    virtual HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_5(IUnknown* name, LONG access, BSTR dir, IUnknown* evidence, IUnknown** pRetVal) = 0; // 32
    virtual HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_6(IUnknown* name, LONG access, BSTR dir, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, IUnknown** pRetVal) = 0; // 33
    virtual HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_7(IUnknown* name, LONG access, IUnknown* evidence, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, IUnknown** pRetVal) = 0; // 34
    virtual HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_8(IUnknown* name, LONG access, BSTR dir, IUnknown* evidence, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, IUnknown** pRetVal) = 0; // 35
    virtual HRESULT STDMETHODCALLTYPE DefineDynamicAssembly_9(IUnknown* name, LONG access, BSTR dir, IUnknown* evidence, IUnknown* requiredPermissions, IUnknown* optionalPermissions, IUnknown* refusedPermissions, VARIANT_BOOL isSynchronized, IUnknown** pRetVal) = 0; // 36
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(BSTR assemblyName, BSTR typeName, IUnknown** pRetVal) = 0;       // 37
    virtual HRESULT STDMETHODCALLTYPE CreateInstanceFrom(BSTR assemblyFile, BSTR typeName, IUnknown** pRetVal) = 0;   // 38
    virtual HRESULT STDMETHODCALLTYPE CreateInstance_2(BSTR assemblyName, BSTR typeName, SAFEARRAY* activationAttributes, IUnknown** pRetVal) = 0; // 39
    virtual HRESULT STDMETHODCALLTYPE CreateInstanceFrom_2(BSTR assemblyFile, BSTR typeName, SAFEARRAY* activationAttributes, IUnknown** pRetVal) = 0; // 40
    virtual HRESULT STDMETHODCALLTYPE CreateInstance_3(BSTR assemblyName, BSTR typeName, VARIANT_BOOL ignoreCase, BindingFlags bindingAttr, IUnknown* binder, SAFEARRAY* args, IUnknown* culture, SAFEARRAY* activationAttributes, IUnknown* securityAttributes, IUnknown** pRetVal) = 0; // 41
    virtual HRESULT STDMETHODCALLTYPE CreateInstanceFrom_3(BSTR assemblyFile, BSTR typeName, VARIANT_BOOL ignoreCase, BindingFlags bindingAttr, IUnknown* binder, SAFEARRAY* args, IUnknown* culture, SAFEARRAY* activationAttributes, IUnknown* securityAttributes, IUnknown** pRetVal) = 0; // 42
    virtual HRESULT STDMETHODCALLTYPE Load(IUnknown* assemblyRef, _Assembly** pRetVal) = 0;                           // 43
    virtual HRESULT STDMETHODCALLTYPE Load_2(BSTR assemblyString, _Assembly** pRetVal) = 0;                           // 44
    virtual HRESULT STDMETHODCALLTYPE Load_3(SAFEARRAY* rawAssembly, _Assembly** pRetVal) = 0;                        // 45
    virtual HRESULT STDMETHODCALLTYPE Load_4(SAFEARRAY* rawAssembly, SAFEARRAY* rawSymbolStore, _Assembly** pRetVal) = 0; // 46
    virtual HRESULT STDMETHODCALLTYPE Load_5(SAFEARRAY* rawAssembly, SAFEARRAY* rawSymbolStore, IUnknown* evidence, _Assembly** pRetVal) = 0; // 47
    virtual HRESULT STDMETHODCALLTYPE Load_6(IUnknown* assemblyRef, IUnknown* evidence, _Assembly** pRetVal) = 0;     // 48
    virtual HRESULT STDMETHODCALLTYPE Load_7(BSTR assemblyString, IUnknown* evidence, _Assembly** pRetVal) = 0;       // 49
    virtual HRESULT STDMETHODCALLTYPE ExecuteAssembly(BSTR assemblyFile, IUnknown* evidence, LONG* pRetVal) = 0;      // 50
    virtual HRESULT STDMETHODCALLTYPE ExecuteAssembly_2(BSTR assemblyFile, LONG* pRetVal) = 0;                        // 51
    virtual HRESULT STDMETHODCALLTYPE ExecuteAssembly_3(BSTR assemblyFile, IUnknown* evidence, SAFEARRAY* args, LONG* pRetVal) = 0; // 52
};

// _Assembly {17156360-2F1A-384A-BC52-FDE93C215C5B}
struct _Assembly : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pcTInfo) = 0;                                            // 3
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, void* ppTInfo) = 0;                          // 4
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, void* rgszNames, UINT cNames, LCID lcid, void* rgDispId) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, SHORT wFlags, void* pDispParams, void* pVarResult, void* pExcepInfo, void* puArgErr) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE get_ToString(BSTR* pRetVal) = 0;                                                // 7
    virtual HRESULT STDMETHODCALLTYPE Equals(VARIANT other, VARIANT_BOOL* pRetVal) = 0;                                // 8
    virtual HRESULT STDMETHODCALLTYPE GetHashCode(LONG* pRetVal) = 0;                                                 // 9
    virtual HRESULT STDMETHODCALLTYPE GetType(_Type** pRetVal) = 0;                                                   // 10
    virtual HRESULT STDMETHODCALLTYPE get_CodeBase(BSTR* pRetVal) = 0;                                                // 11
    virtual HRESULT STDMETHODCALLTYPE get_EscapedCodeBase(BSTR* pRetVal) = 0;                                         // 12
    virtual HRESULT STDMETHODCALLTYPE GetName(IUnknown** pRetVal) = 0;                                                // 13
    virtual HRESULT STDMETHODCALLTYPE GetName_2(VARIANT_BOOL copiedName, IUnknown** pRetVal) = 0;                     // 14
    virtual HRESULT STDMETHODCALLTYPE get_FullName(BSTR* pRetVal) = 0;                                                // 15
    virtual HRESULT STDMETHODCALLTYPE get_EntryPoint(_MethodInfo** pRetVal) = 0;                                      // 16
    virtual HRESULT STDMETHODCALLTYPE GetType_2(BSTR name, _Type** pRetVal) = 0;                                      // 17
    virtual HRESULT STDMETHODCALLTYPE GetType_3(BSTR name, VARIANT_BOOL throwOnError, _Type** pRetVal) = 0;           // 18
    virtual HRESULT STDMETHODCALLTYPE GetExportedTypes(SAFEARRAY** pRetVal) = 0;                                      // 19
    virtual HRESULT STDMETHODCALLTYPE GetTypes(SAFEARRAY** pRetVal) = 0;                                              // 20
    virtual HRESULT STDMETHODCALLTYPE GetManifestResourceStream(_Type* type, BSTR name, IUnknown** pRetVal) = 0;      // 21
    virtual HRESULT STDMETHODCALLTYPE GetManifestResourceStream_2(BSTR name, IUnknown** pRetVal) = 0;                 // 22
    virtual HRESULT STDMETHODCALLTYPE GetFile(BSTR name, IUnknown** pRetVal) = 0;                                     // 23
    virtual HRESULT STDMETHODCALLTYPE GetFiles(SAFEARRAY** pRetVal) = 0;                                              // 24
    virtual HRESULT STDMETHODCALLTYPE GetFiles_2(VARIANT_BOOL getResourceModules, SAFEARRAY** pRetVal) = 0;           // 25
    virtual HRESULT STDMETHODCALLTYPE GetManifestResourceNames(SAFEARRAY** pRetVal) = 0;                              // 26
    virtual HRESULT STDMETHODCALLTYPE GetManifestResourceInfo(BSTR resourceName, IUnknown** pRetVal) = 0;             // 27
    virtual HRESULT STDMETHODCALLTYPE get_Location(BSTR* pRetVal) = 0;                                                // 28
};

// _Type {BCA8B44D-AAD6-3A86-8AB7-03349F4F2DA2}
struct _Type : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pcTInfo) = 0;                                            // 3
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, void* ppTInfo) = 0;                          // 4
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, void* rgszNames, UINT cNames, LCID lcid, void* rgDispId) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, SHORT wFlags, void* pDispParams, void* pVarResult, void* pExcepInfo, void* puArgErr) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE get_ToString(BSTR* pRetVal) = 0;                                                // 7
    virtual HRESULT STDMETHODCALLTYPE Equals(VARIANT other, VARIANT_BOOL* pRetVal) = 0;                                // 8
    virtual HRESULT STDMETHODCALLTYPE GetHashCode(LONG* pRetVal) = 0;                                                 // 9
    virtual HRESULT STDMETHODCALLTYPE GetType(_Type** pRetVal) = 0;                                                   // 10
    virtual HRESULT STDMETHODCALLTYPE get_MemberType(LONG* pRetVal) = 0;                                              // 11
    virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* pRetVal) = 0;                                                    // 12
    virtual HRESULT STDMETHODCALLTYPE get_DeclaringType(_Type** pRetVal) = 0;                                         // 13
    virtual HRESULT STDMETHODCALLTYPE get_ReflectedType(_Type** pRetVal) = 0;                                         // 14
    virtual HRESULT STDMETHODCALLTYPE GetCustomAttributes(_Type* attributeType, VARIANT_BOOL inherit, SAFEARRAY** pRetVal) = 0; // 15
    virtual HRESULT STDMETHODCALLTYPE GetCustomAttributes_2(VARIANT_BOOL inherit, SAFEARRAY** pRetVal) = 0;            // 16
    virtual HRESULT STDMETHODCALLTYPE IsDefined(_Type* attributeType, VARIANT_BOOL inherit, VARIANT_BOOL* pRetVal) = 0; // 17
    virtual HRESULT STDMETHODCALLTYPE get_Guid(GUID* pRetVal) = 0;                                                    // 18
    virtual HRESULT STDMETHODCALLTYPE get_Module(IUnknown** pRetVal) = 0;                                             // 19
    virtual HRESULT STDMETHODCALLTYPE get_Assembly(_Assembly** pRetVal) = 0;                                          // 20
    virtual HRESULT STDMETHODCALLTYPE get_TypeHandle(void* pRetVal) = 0;                                              // 21
    virtual HRESULT STDMETHODCALLTYPE get_FullName(BSTR* pRetVal) = 0;                                                // 22
    virtual HRESULT STDMETHODCALLTYPE get_Namespace(BSTR* pRetVal) = 0;                                               // 23
    virtual HRESULT STDMETHODCALLTYPE get_AssemblyQualifiedName(BSTR* pRetVal) = 0;                                   // 24
    virtual HRESULT STDMETHODCALLTYPE GetArrayRank(LONG* pRetVal) = 0;                                                // 25
    virtual HRESULT STDMETHODCALLTYPE get_BaseType(_Type** pRetVal) = 0;                                              // 26
    virtual HRESULT STDMETHODCALLTYPE GetConstructors(BindingFlags bindingAttr, SAFEARRAY** pRetVal) = 0;             // 27
    virtual HRESULT STDMETHODCALLTYPE GetInterface(BSTR name, VARIANT_BOOL ignoreCase, _Type** pRetVal) = 0;          // 28
    virtual HRESULT STDMETHODCALLTYPE GetInterfaces(SAFEARRAY** pRetVal) = 0;                                         // 29
    virtual HRESULT STDMETHODCALLTYPE FindInterfaces(IUnknown* filter, VARIANT filterCriteria, SAFEARRAY** pRetVal) = 0; // 30
    virtual HRESULT STDMETHODCALLTYPE GetEvent(BSTR name, BindingFlags bindingAttr, IUnknown** pRetVal) = 0;          // 31
    virtual HRESULT STDMETHODCALLTYPE GetEvents(SAFEARRAY** pRetVal) = 0;                                             // 32
    virtual HRESULT STDMETHODCALLTYPE GetEvents_2(BindingFlags bindingAttr, SAFEARRAY** pRetVal) = 0;                 // 33
    virtual HRESULT STDMETHODCALLTYPE GetNestedTypes(BindingFlags bindingAttr, SAFEARRAY** pRetVal) = 0;              // 34
    virtual HRESULT STDMETHODCALLTYPE GetNestedType(BSTR name, BindingFlags bindingAttr, _Type** pRetVal) = 0;        // 35
    virtual HRESULT STDMETHODCALLTYPE GetMember(BSTR name, LONG type, BindingFlags bindingAttr, SAFEARRAY** pRetVal) = 0; // 36
    virtual HRESULT STDMETHODCALLTYPE GetDefaultMembers(SAFEARRAY** pRetVal) = 0;                                     // 37
    virtual HRESULT STDMETHODCALLTYPE FindMembers(LONG memberType, BindingFlags bindingAttr, IUnknown* filter, VARIANT filterCriteria, SAFEARRAY** pRetVal) = 0; // 38
    virtual HRESULT STDMETHODCALLTYPE GetElementType(_Type** pRetVal) = 0;                                            // 39
    virtual HRESULT STDMETHODCALLTYPE IsSubclassOf(_Type* c, VARIANT_BOOL* pRetVal) = 0;                              // 40
    virtual HRESULT STDMETHODCALLTYPE IsInstanceOfType(VARIANT o, VARIANT_BOOL* pRetVal) = 0;                         // 41
    virtual HRESULT STDMETHODCALLTYPE IsAssignableFrom(_Type* c, VARIANT_BOOL* pRetVal) = 0;                          // 42
    virtual HRESULT STDMETHODCALLTYPE GetInterfaceMap(_Type* interfaceType, void* pRetVal) = 0;                       // 43
    virtual HRESULT STDMETHODCALLTYPE GetMethod(BSTR name, BindingFlags bindingAttr, IUnknown* binder, SAFEARRAY* types, SAFEARRAY* modifiers, _MethodInfo** pRetVal) = 0; // 44
    virtual HRESULT STDMETHODCALLTYPE GetMethod_2(BSTR name, BindingFlags bindingAttr, _MethodInfo** pRetVal) = 0;    // 45
};

// _MethodInfo {FFCC1B5D-ECB8-38DD-9B01-3DC8ABC2AA5F}
struct _MethodInfo : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pcTInfo) = 0;                                            // 3
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, void* ppTInfo) = 0;                          // 4
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, void* rgszNames, UINT cNames, LCID lcid, void* rgDispId) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, SHORT wFlags, void* pDispParams, void* pVarResult, void* pExcepInfo, void* puArgErr) = 0; // 6
    virtual HRESULT STDMETHODCALLTYPE get_ToString(BSTR* pRetVal) = 0;                                                // 7
    virtual HRESULT STDMETHODCALLTYPE Equals(VARIANT other, VARIANT_BOOL* pRetVal) = 0;                                // 8
    virtual HRESULT STDMETHODCALLTYPE GetHashCode(LONG* pRetVal) = 0;                                                 // 9
    virtual HRESULT STDMETHODCALLTYPE GetType(_Type** pRetVal) = 0;                                                   // 10
    virtual HRESULT STDMETHODCALLTYPE get_MemberType(LONG* pRetVal) = 0;                                              // 11
    virtual HRESULT STDMETHODCALLTYPE get_name(BSTR* pRetVal) = 0;                                                    // 12
    virtual HRESULT STDMETHODCALLTYPE get_DeclaringType(_Type** pRetVal) = 0;                                         // 13
    virtual HRESULT STDMETHODCALLTYPE get_ReflectedType(_Type** pRetVal) = 0;                                         // 14
    virtual HRESULT STDMETHODCALLTYPE GetCustomAttributes(_Type* attributeType, VARIANT_BOOL inherit, SAFEARRAY** pRetVal) = 0; // 15
    virtual HRESULT STDMETHODCALLTYPE GetCustomAttributes_2(VARIANT_BOOL inherit, SAFEARRAY** pRetVal) = 0;            // 16
    virtual HRESULT STDMETHODCALLTYPE IsDefined(_Type* attributeType, VARIANT_BOOL inherit, VARIANT_BOOL* pRetVal) = 0; // 17
    virtual HRESULT STDMETHODCALLTYPE GetParameters(SAFEARRAY** pRetVal) = 0;                                         // 18
    virtual HRESULT STDMETHODCALLTYPE GetMethodImplementationFlags(LONG* pRetVal) = 0;                                // 19
    virtual HRESULT STDMETHODCALLTYPE get_MethodHandle(void* pRetVal) = 0;                                            // 20
    virtual HRESULT STDMETHODCALLTYPE get_Attributes(LONG* pRetVal) = 0;                                              // 21
    virtual HRESULT STDMETHODCALLTYPE get_CallingConvention(LONG* pRetVal) = 0;                                       // 22
    virtual HRESULT STDMETHODCALLTYPE Invoke_2(VARIANT obj, BindingFlags invokeAttr, IUnknown* binder, SAFEARRAY* parameters, IUnknown* culture, VARIANT* pRetVal) = 0; // 23
    virtual HRESULT STDMETHODCALLTYPE get_IsPublic(VARIANT_BOOL* pRetVal) = 0;                                        // 24
    virtual HRESULT STDMETHODCALLTYPE get_IsPrivate(VARIANT_BOOL* pRetVal) = 0;                                       // 25
    virtual HRESULT STDMETHODCALLTYPE get_IsFamily(VARIANT_BOOL* pRetVal) = 0;                                        // 26
    virtual HRESULT STDMETHODCALLTYPE get_IsAssembly(VARIANT_BOOL* pRetVal) = 0;                                      // 27
    virtual HRESULT STDMETHODCALLTYPE get_IsFamilyAndAssembly(VARIANT_BOOL* pRetVal) = 0;                             // 28
    virtual HRESULT STDMETHODCALLTYPE get_IsFamilyOrAssembly(VARIANT_BOOL* pRetVal) = 0;                              // 29
    virtual HRESULT STDMETHODCALLTYPE get_IsStatic(VARIANT_BOOL* pRetVal) = 0;                                        // 30
    virtual HRESULT STDMETHODCALLTYPE get_IsFinal(VARIANT_BOOL* pRetVal) = 0;                                         // 31
    virtual HRESULT STDMETHODCALLTYPE get_IsVirtual(VARIANT_BOOL* pRetVal) = 0;                                       // 32
    virtual HRESULT STDMETHODCALLTYPE get_IsHideBySig(VARIANT_BOOL* pRetVal) = 0;                                     // 33
    virtual HRESULT STDMETHODCALLTYPE get_IsAbstract(VARIANT_BOOL* pRetVal) = 0;                                      // 34
    virtual HRESULT STDMETHODCALLTYPE get_IsSpecialName(VARIANT_BOOL* pRetVal) = 0;                                   // 35
    virtual HRESULT STDMETHODCALLTYPE get_IsConstructor(VARIANT_BOOL* pRetVal) = 0;                                   // 36
    virtual HRESULT STDMETHODCALLTYPE Invoke_3(VARIANT obj, SAFEARRAY* parameters, VARIANT* pRetVal) = 0;             // 37
};

// --- Interface identities -----------------------------------------------------------------------
// Each GUID is written once: __uuidof (used by ComPtr::As) and the IID_ constants read the same one.

__CRT_UUID_DECL(ICLRMetaHost, 0xD332DB9E, 0xB9B3, 0x4125, 0x82, 0x07, 0xA1, 0x48, 0x84, 0xF5, 0x32, 0x16)
__CRT_UUID_DECL(ICLRRuntimeInfo, 0xBD39D1D2, 0xBA2F, 0x486A, 0x89, 0xB0, 0xB4, 0xB0, 0xCB, 0x46, 0x68, 0x91)
__CRT_UUID_DECL(ICorRuntimeHost, 0xCB2F6722, 0xAB3A, 0x11D2, 0x9C, 0x40, 0x00, 0xC0, 0x4F, 0xA3, 0x0A, 0x3E)
__CRT_UUID_DECL(IAppDomainSetup, 0x27FFF232, 0xA7A8, 0x40DD, 0x8D, 0x4A, 0x73, 0x4A, 0xD5, 0x9F, 0xCD, 0x41)
__CRT_UUID_DECL(_AppDomain, 0x05F696DC, 0x2B29, 0x3663, 0xAD, 0x8B, 0xC4, 0x38, 0x9C, 0xF2, 0xA7, 0x13)
__CRT_UUID_DECL(_Assembly, 0x17156360, 0x2F1A, 0x384A, 0xBC, 0x52, 0xFD, 0xE9, 0x3C, 0x21, 0x5C, 0x5B)
__CRT_UUID_DECL(_Type, 0xBCA8B44D, 0xAAD6, 0x3A86, 0x8A, 0xB7, 0x03, 0x34, 0x9F, 0x4F, 0x2D, 0xA2)
__CRT_UUID_DECL(_MethodInfo, 0xFFCC1B5D, 0xECB8, 0x38DD, 0x9B, 0x01, 0x3D, 0xC8, 0xAB, 0xC2, 0xAA, 0x5F)

inline constexpr IID IID_ICLRMetaHost = __uuidof(ICLRMetaHost);
inline constexpr IID IID_ICLRRuntimeInfo = __uuidof(ICLRRuntimeInfo);
inline constexpr IID IID_ICorRuntimeHost = __uuidof(ICorRuntimeHost);
inline constexpr IID IID_IAppDomainSetup = __uuidof(IAppDomainSetup);
inline constexpr IID IID__AppDomain = __uuidof(_AppDomain);
inline constexpr IID IID__Assembly = __uuidof(_Assembly);
inline constexpr IID IID__Type = __uuidof(_Type);
inline constexpr IID IID__MethodInfo = __uuidof(_MethodInfo);

// The coclasses: the meta host of CLRCreateInstance and the runtime host of GetInterface and
// CorBindToRuntime.
inline constexpr CLSID CLSID_CLRMetaHost = {0x9280188D, 0x0E8E, 0x4867, {0xB3, 0x0C, 0x7F, 0xA8, 0x38, 0x84, 0xE8, 0xDE}};
inline constexpr CLSID CLSID_CorRuntimeHost = {0xCB2F6723, 0xAB3A, 0x11D2, {0x9C, 0x40, 0x00, 0xC0, 0x4F, 0xA3, 0x0A, 0x3E}};

// --- Exports of mscoree.dll ---------------------------------------------------------------------

using CLRCreateInstanceFn = HRESULT(STDAPICALLTYPE*)(REFCLSID clsid, REFIID riid, LPVOID* ppInterface);
using GetCORVersionFn = HRESULT(STDAPICALLTYPE*)(LPWSTR pbBuffer, DWORD cchBuffer, DWORD* dwLength);
using CorBindToRuntimeFn = HRESULT(STDAPICALLTYPE*)(LPCWSTR pwszVersion, LPCWSTR pwszBuildFlavor, REFCLSID rclsid, REFIID riid, LPVOID* ppv);
