#include "clrhost/ClrInterfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// Under the Itanium C++ ABI that mingw-w64 follows, a pointer to a virtual member holds one plus
// the byte offset of its entry in the table of functions: the slot is read from it without any
// object. A non-virtual member gives -1.
template <typename Class, typename Member>
long SlotOf(Member Class::*member)
{
    struct Representation
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    static_assert(sizeof(member) == sizeof(Representation), "member pointers are two words");
    Representation r;
    std::memcpy(&r, &member, sizeof r);
    if ((r.pointer & 1) == 0 || r.adjustment != 0)
        return -1;
    return static_cast<long>((r.pointer - 1) / sizeof(void*));
}

struct SlotCase
{
    const char* name;
    long slot;
    long expected;
};

#define SLOT(iface, member, expected) SlotCase{#iface "::" #member, SlotOf(&iface::member), expected}

void ExpectSlots(const SlotCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(cases[i].slot, cases[i].expected) << cases[i].name << " sits in slot " << cases[i].slot;
}

// Every declared member at the place the mscorlib type library and the hosting interfaces publish
// it, so that a member lost or added in the middle shows at once.
TEST(ClrInterfaces, EveryDeclaredMemberHoldsItsPlace)
{
    const SlotCase cases[] = {
        SlotCase{"IUnknown::QueryInterface", SlotOf(static_cast<HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**)>(&IUnknown::QueryInterface)), 0},
        SLOT(IUnknown, AddRef, 1),
        SLOT(IUnknown, Release, 2),
        SLOT(ICLRMetaHost, GetRuntime, 3),
        SLOT(ICLRMetaHost, GetVersionFromFile, 4),
        SLOT(ICLRMetaHost, EnumerateInstalledRuntimes, 5),
        SLOT(ICLRMetaHost, EnumerateLoadedRuntimes, 6),
        SLOT(ICLRMetaHost, RequestRuntimeLoadedNotification, 7),
        SLOT(ICLRMetaHost, QueryLegacyV2RuntimeBinding, 8),
        SLOT(ICLRMetaHost, ExitProcess, 9),
        SLOT(ICLRRuntimeInfo, GetVersionString, 3),
        SLOT(ICLRRuntimeInfo, GetRuntimeDirectory, 4),
        SLOT(ICLRRuntimeInfo, IsLoaded, 5),
        SLOT(ICLRRuntimeInfo, LoadErrorString, 6),
        SLOT(ICLRRuntimeInfo, LoadLibrary, 7),
        SLOT(ICLRRuntimeInfo, GetProcAddress, 8),
        SLOT(ICLRRuntimeInfo, GetInterface, 9),
        SLOT(ICLRRuntimeInfo, IsLoadable, 10),
        SLOT(ICLRRuntimeInfo, SetDefaultStartupFlags, 11),
        SLOT(ICLRRuntimeInfo, GetDefaultStartupFlags, 12),
        SLOT(ICLRRuntimeInfo, BindAsLegacyV2Runtime, 13),
        SLOT(ICLRRuntimeInfo, IsStarted, 14),
        SLOT(ICorRuntimeHost, CreateLogicalThreadState, 3),
        SLOT(ICorRuntimeHost, DeleteLogicalThreadState, 4),
        SLOT(ICorRuntimeHost, SwitchInLogicalThreadState, 5),
        SLOT(ICorRuntimeHost, SwitchOutLogicalThreadState, 6),
        SLOT(ICorRuntimeHost, LocksHeldByLogicalThread, 7),
        SLOT(ICorRuntimeHost, MapFile, 8),
        SLOT(ICorRuntimeHost, GetConfiguration, 9),
        SLOT(ICorRuntimeHost, Start, 10),
        SLOT(ICorRuntimeHost, Stop, 11),
        SLOT(ICorRuntimeHost, CreateDomain, 12),
        SLOT(ICorRuntimeHost, GetDefaultDomain, 13),
        SLOT(ICorRuntimeHost, EnumDomains, 14),
        SLOT(ICorRuntimeHost, NextDomain, 15),
        SLOT(ICorRuntimeHost, CloseEnum, 16),
        SLOT(ICorRuntimeHost, CreateDomainEx, 17),
        SLOT(ICorRuntimeHost, CreateDomainSetup, 18),
        SLOT(ICorRuntimeHost, CreateEvidence, 19),
        SLOT(ICorRuntimeHost, UnloadDomain, 20),
        SLOT(ICorRuntimeHost, CurrentDomain, 21),
        SLOT(IAppDomainSetup, get_ApplicationBase, 3),
        SLOT(IAppDomainSetup, put_ApplicationBase, 4),
        SLOT(IAppDomainSetup, get_ApplicationName, 5),
        SLOT(IAppDomainSetup, put_ApplicationName, 6),
        SLOT(IAppDomainSetup, get_CachePath, 7),
        SLOT(IAppDomainSetup, put_CachePath, 8),
        SLOT(IAppDomainSetup, get_ConfigurationFile, 9),
        SLOT(IAppDomainSetup, put_ConfigurationFile, 10),
        SLOT(IAppDomainSetup, get_DynamicBase, 11),
        SLOT(IAppDomainSetup, put_DynamicBase, 12),
        SLOT(IAppDomainSetup, get_LicenseFile, 13),
        SLOT(IAppDomainSetup, put_LicenseFile, 14),
        SLOT(IAppDomainSetup, get_PrivateBinPath, 15),
        SLOT(IAppDomainSetup, put_PrivateBinPath, 16),
        SLOT(IAppDomainSetup, get_PrivateBinPathProbe, 17),
        SLOT(IAppDomainSetup, put_PrivateBinPathProbe, 18),
        SLOT(IAppDomainSetup, get_ShadowCopyDirectories, 19),
        SLOT(IAppDomainSetup, put_ShadowCopyDirectories, 20),
        SLOT(IAppDomainSetup, get_ShadowCopyFiles, 21),
        SLOT(IAppDomainSetup, put_ShadowCopyFiles, 22),
        SLOT(_AppDomain, GetTypeInfoCount, 3),
        SLOT(_AppDomain, GetTypeInfo, 4),
        SLOT(_AppDomain, GetIDsOfNames, 5),
        SLOT(_AppDomain, Invoke, 6),
        SLOT(_AppDomain, get_ToString, 7),
        SLOT(_AppDomain, Equals, 8),
        SLOT(_AppDomain, GetHashCode, 9),
        SLOT(_AppDomain, GetType, 10),
        SLOT(_AppDomain, InitializeLifetimeService, 11),
        SLOT(_AppDomain, GetLifetimeService, 12),
        SLOT(_AppDomain, get_Evidence, 13),
        SLOT(_AppDomain, add_DomainUnload, 14),
        SLOT(_AppDomain, remove_DomainUnload, 15),
        SLOT(_AppDomain, add_AssemblyLoad, 16),
        SLOT(_AppDomain, remove_AssemblyLoad, 17),
        SLOT(_AppDomain, add_ProcessExit, 18),
        SLOT(_AppDomain, remove_ProcessExit, 19),
        SLOT(_AppDomain, add_TypeResolve, 20),
        SLOT(_AppDomain, remove_TypeResolve, 21),
        SLOT(_AppDomain, add_ResourceResolve, 22),
        SLOT(_AppDomain, remove_ResourceResolve, 23),
        SLOT(_AppDomain, add_AssemblyResolve, 24),
        SLOT(_AppDomain, remove_AssemblyResolve, 25),
        SLOT(_AppDomain, add_UnhandledException, 26),
        SLOT(_AppDomain, remove_UnhandledException, 27),
        SLOT(_AppDomain, DefineDynamicAssembly, 28),
        SLOT(_AppDomain, DefineDynamicAssembly_2, 29),
        SLOT(_AppDomain, DefineDynamicAssembly_3, 30),
        SLOT(_AppDomain, DefineDynamicAssembly_4, 31),
        SLOT(_AppDomain, DefineDynamicAssembly_5, 32),
        SLOT(_AppDomain, DefineDynamicAssembly_6, 33),
        SLOT(_AppDomain, DefineDynamicAssembly_7, 34),
        SLOT(_AppDomain, DefineDynamicAssembly_8, 35),
        SLOT(_AppDomain, DefineDynamicAssembly_9, 36),
        SLOT(_AppDomain, CreateInstance, 37),
        SLOT(_AppDomain, CreateInstanceFrom, 38),
        SLOT(_AppDomain, CreateInstance_2, 39),
        SLOT(_AppDomain, CreateInstanceFrom_2, 40),
        SLOT(_AppDomain, CreateInstance_3, 41),
        SLOT(_AppDomain, CreateInstanceFrom_3, 42),
        SLOT(_AppDomain, Load, 43),
        SLOT(_AppDomain, Load_2, 44),
        SLOT(_AppDomain, Load_3, 45),
        SLOT(_Assembly, GetTypeInfoCount, 3),
        SLOT(_Assembly, GetTypeInfo, 4),
        SLOT(_Assembly, GetIDsOfNames, 5),
        SLOT(_Assembly, Invoke, 6),
        SLOT(_Assembly, get_ToString, 7),
        SLOT(_Assembly, Equals, 8),
        SLOT(_Assembly, GetHashCode, 9),
        SLOT(_Assembly, GetType, 10),
        SLOT(_Assembly, get_CodeBase, 11),
        SLOT(_Assembly, get_EscapedCodeBase, 12),
        SLOT(_Assembly, GetName, 13),
        SLOT(_Assembly, GetName_2, 14),
        SLOT(_Assembly, get_FullName, 15),
        SLOT(_Assembly, get_EntryPoint, 16),
        SLOT(_Assembly, GetType_2, 17),
        SLOT(_Assembly, GetType_3, 18),
        SLOT(_Type, GetTypeInfoCount, 3),
        SLOT(_Type, GetTypeInfo, 4),
        SLOT(_Type, GetIDsOfNames, 5),
        SLOT(_Type, Invoke, 6),
        SLOT(_Type, get_ToString, 7),
        SLOT(_Type, Equals, 8),
        SLOT(_Type, GetHashCode, 9),
        SLOT(_Type, GetType, 10),
        SLOT(_Type, get_MemberType, 11),
        SLOT(_Type, get_name, 12),
        SLOT(_Type, get_DeclaringType, 13),
        SLOT(_Type, get_ReflectedType, 14),
        SLOT(_Type, GetCustomAttributes, 15),
        SLOT(_Type, GetCustomAttributes_2, 16),
        SLOT(_Type, IsDefined, 17),
        SLOT(_Type, get_Guid, 18),
        SLOT(_Type, get_Module, 19),
        SLOT(_Type, get_Assembly, 20),
        SLOT(_Type, get_TypeHandle, 21),
        SLOT(_Type, get_FullName, 22),
        SLOT(_Type, get_Namespace, 23),
        SLOT(_Type, get_AssemblyQualifiedName, 24),
        SLOT(_Type, GetArrayRank, 25),
        SLOT(_Type, get_BaseType, 26),
        SLOT(_Type, GetConstructors, 27),
        SLOT(_Type, GetInterface, 28),
        SLOT(_Type, GetInterfaces, 29),
        SLOT(_Type, FindInterfaces, 30),
        SLOT(_Type, GetEvent, 31),
        SLOT(_Type, GetEvents, 32),
        SLOT(_Type, GetEvents_2, 33),
        SLOT(_Type, GetNestedTypes, 34),
        SLOT(_Type, GetNestedType, 35),
        SLOT(_Type, GetMember, 36),
        SLOT(_Type, GetDefaultMembers, 37),
        SLOT(_Type, FindMembers, 38),
        SLOT(_Type, GetElementType, 39),
        SLOT(_Type, IsSubclassOf, 40),
        SLOT(_Type, IsInstanceOfType, 41),
        SLOT(_Type, IsAssignableFrom, 42),
        SLOT(_Type, GetInterfaceMap, 43),
        SLOT(_Type, GetMethod, 44),
        SLOT(_Type, GetMethod_2, 45),
        SLOT(_MethodInfo, GetTypeInfoCount, 3),
        SLOT(_MethodInfo, GetTypeInfo, 4),
        SLOT(_MethodInfo, GetIDsOfNames, 5),
        SLOT(_MethodInfo, Invoke, 6),
        SLOT(_MethodInfo, get_ToString, 7),
        SLOT(_MethodInfo, Equals, 8),
        SLOT(_MethodInfo, GetHashCode, 9),
        SLOT(_MethodInfo, GetType, 10),
        SLOT(_MethodInfo, get_MemberType, 11),
        SLOT(_MethodInfo, get_name, 12),
        SLOT(_MethodInfo, get_DeclaringType, 13),
        SLOT(_MethodInfo, get_ReflectedType, 14),
        SLOT(_MethodInfo, GetCustomAttributes, 15),
        SLOT(_MethodInfo, GetCustomAttributes_2, 16),
        SLOT(_MethodInfo, IsDefined, 17),
        SLOT(_MethodInfo, GetParameters, 18),
        SLOT(_MethodInfo, GetMethodImplementationFlags, 19),
        SLOT(_MethodInfo, get_MethodHandle, 20),
        SLOT(_MethodInfo, get_Attributes, 21),
        SLOT(_MethodInfo, get_CallingConvention, 22),
        SLOT(_MethodInfo, Invoke_2, 23),
        SLOT(_MethodInfo, get_IsPublic, 24),
        SLOT(_MethodInfo, get_IsPrivate, 25),
        SLOT(_MethodInfo, get_IsFamily, 26),
        SLOT(_MethodInfo, get_IsAssembly, 27),
        SLOT(_MethodInfo, get_IsFamilyAndAssembly, 28),
        SLOT(_MethodInfo, get_IsFamilyOrAssembly, 29),
        SLOT(_MethodInfo, get_IsStatic, 30),
        SLOT(_MethodInfo, get_IsFinal, 31),
        SLOT(_MethodInfo, get_IsVirtual, 32),
        SLOT(_MethodInfo, get_IsHideBySig, 33),
        SLOT(_MethodInfo, get_IsAbstract, 34),
        SLOT(_MethodInfo, get_IsSpecialName, 35),
        SLOT(_MethodInfo, get_IsConstructor, 36),
        SLOT(_MethodInfo, Invoke_3, 37),
    };
    ExpectSlots(cases, std::size(cases));
}

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = {};
    ::StringFromGUID2(guid, text, 40);
    return text;
}

TEST(ClrInterfaces, IdentitiesAreThePublishedOnes)
{
    struct Case
    {
        const char* name;
        GUID guid;
        const wchar_t* expected;
    } cases[] = {
        {"CLSID_CLRMetaHost", CLSID_CLRMetaHost, L"{9280188D-0E8E-4867-B30C-7FA83884E8DE}"},
        {"IID_ICLRMetaHost", IID_ICLRMetaHost, L"{D332DB9E-B9B3-4125-8207-A14884F53216}"},
        {"IID_ICLRRuntimeInfo", IID_ICLRRuntimeInfo, L"{BD39D1D2-BA2F-486A-89B0-B4B0CB466891}"},
        {"CLSID_CorRuntimeHost", CLSID_CorRuntimeHost, L"{CB2F6723-AB3A-11D2-9C40-00C04FA30A3E}"},
        {"IID_ICorRuntimeHost", IID_ICorRuntimeHost, L"{CB2F6722-AB3A-11D2-9C40-00C04FA30A3E}"},
        {"IID_IAppDomainSetup", IID_IAppDomainSetup, L"{27FFF232-A7A8-40DD-8D4A-734AD59FCD41}"},
        {"IID__AppDomain", IID__AppDomain, L"{05F696DC-2B29-3663-AD8B-C4389CF2A713}"},
        {"IID__Assembly", IID__Assembly, L"{17156360-2F1A-384A-BC52-FDE93C215C5B}"},
        {"IID__Type", IID__Type, L"{BCA8B44D-AAD6-3A86-8AB7-03349F4F2DA2}"},
        {"IID__MethodInfo", IID__MethodInfo, L"{FFCC1B5D-ECB8-38DD-9B01-3DC8ABC2AA5F}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuidText(c.guid), c.expected) << c.name;
    EXPECT_EQ(GuidText(__uuidof(_AppDomain)), L"{05F696DC-2B29-3663-AD8B-C4389CF2A713}") << "__uuidof(_AppDomain)";
}

} // namespace
