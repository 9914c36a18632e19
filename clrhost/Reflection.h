#pragma once
// Late-bound reflection inside a running CLR through mscorlib's COM interfaces: loading
// assemblies into a domain, finding types and static methods, and invoking them with VARIANT
// arguments. A failing call raises CComFailure (base/Messages.h); each level puts its own
// sentence in front of the description, so a message names every level involved. A failure of
// an array operation itself raises CArrayFailure and passes through unprefixed.

#include "base/Messages.h"
#include "clrhost/AutomationOwners.h"
#include "clrhost/ClrInterfaces.h"

#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr BindingFlags BINDING_FLAGS_PUBLIC_STATIC = 24;        // Static 8 + Public 16
inline constexpr BindingFlags BINDING_FLAGS_ANY_METHOD = 60;           // Instance 4 + Static 8 + Public 16 + NonPublic 32
// Public static, parameter types matched exactly (ExactBinding 0x10000): without it the runtime's
// binder would take Main(object) or Main(object[]) for a lookup of Main(string[]).
inline constexpr BindingFlags BINDING_FLAGS_PUBLIC_STATIC_EXACT = 0x10000 | BINDING_FLAGS_PUBLIC_STATIC;
inline constexpr wchar_t STRING_ARRAY_TYPE_NAME[] = L"System.String[]";
inline constexpr wchar_t MSCORLIB_NAME[] = L"mscorlib, Version=2.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
// The runtime's own HRESULT for a missing method (COR_E_MISSINGMETHOD): the code of a method
// lookup that found nothing without a failure of its own.
inline constexpr HRESULT MISSING_METHOD_HRESULT = static_cast<HRESULT>(0x80131513);

// Loading; each returns an owned reference or raises.
Microsoft::WRL::ComPtr<_Assembly> GetMscorlib(const Microsoft::WRL::ComPtr<_AppDomain>& domain);
Microsoft::WRL::ComPtr<_Assembly> LoadAssembly(const Microsoft::WRL::ComPtr<_AppDomain>& domain, const std::wstring& displayName);
Microsoft::WRL::ComPtr<_Assembly> LoadAssemblyFromFile(const Microsoft::WRL::ComPtr<_AppDomain>& domain, const std::wstring& path);
// The managed core, from the bytes of resource IDR_MANAGED_CORE.
Microsoft::WRL::ComPtr<_Assembly> LoadAssemblyFromResource(const Microsoft::WRL::ComPtr<_AppDomain>& domain);

// Lookup. `parameterTypes` null: any public static method of that name (GetMethod_2); otherwise
// the overload with exactly these parameter types (GetMethod).
Microsoft::WRL::ComPtr<_Type> GetType(const Microsoft::WRL::ComPtr<_Assembly>& assembly, const std::wstring& className);
Microsoft::WRL::ComPtr<_MethodInfo> FindMethod(const Microsoft::WRL::ComPtr<_Type>& type, const std::wstring& methodName,
                                               BindingFlags flags,
                                               const std::vector<Microsoft::WRL::ComPtr<_Type>>* parameterTypes);
Microsoft::WRL::ComPtr<_MethodInfo> GetStaticMethod(const Microsoft::WRL::ComPtr<_Type>& type, const std::wstring& methodName,
                                                    const std::vector<Microsoft::WRL::ComPtr<_Type>>* parameterTypes = nullptr);

// Tests: a failure gives false (an array failure in CanReflectionOnlyLoad's set-up still raises).
bool HasType(const Microsoft::WRL::ComPtr<_Assembly>& assembly, const std::wstring& className);
bool HasMethod(const Microsoft::WRL::ComPtr<_Assembly>& assembly, const std::wstring& className, const std::wstring& methodName);
// Shows a failure of its set-up (mscorlib, Assembly.ReflectionOnlyLoad) before answering false.
bool CanReflectionOnlyLoad(const Microsoft::WRL::ComPtr<_AppDomain>& domain, const std::wstring& displayName);

// Calls a static method with the first formal-count arguments of the list (surplus ones are
// dropped, too few raise E_INVALIDARG); the result is owned by the caller.
CVariant InvokeStaticMethod(const Microsoft::WRL::ComPtr<_MethodInfo>& method, const CSafeArray& arguments);
// VT_I4 and VT_UI4 bit for bit; every other result gives 0.
HRESULT ResultCode(const VARIANT& result);

// Where the assembly of a late-bound call comes from.
struct AssemblySource
{
    enum class Kind
    {
        DisplayName,         // LoadAssembly of `text`
        File,                // LoadAssemblyFromFile of `text`
        ManagedCoreResource, // LoadAssemblyFromResource; `text` unused
    };
    Kind kind = Kind::DisplayName;
    std::wstring text;
};

// Makes a call's argument list; called once the method is found, just before the call.
using ArgumentListMaker = CSafeArray (*)();

// The public static method of that name whose only parameter is System.String[] (of the domain's
// mscorlib), or none. A lookup that fails counts as none; loading mscorlib or its String[] type raises.
Microsoft::WRL::ComPtr<_MethodInfo> FindStringArrayEntry(const Microsoft::WRL::ComPtr<_AppDomain>& domain,
                                                         const Microsoft::WRL::ComPtr<_Type>& type, const std::wstring& methodName);

// The assembly's own entry point when it is the method `methodName` of `type` (the same name in the
// same class, whatever its shape or visibility); none otherwise, or when the assembly has none.
Microsoft::WRL::ComPtr<_MethodInfo> FindOwnEntryPoint(const Microsoft::WRL::ComPtr<_Assembly>& assembly,
                                                      const Microsoft::WRL::ComPtr<_Type>& type, const std::wstring& methodName);

// Runs the assembly as the domain's program (_AppDomain::ExecuteAssembly): the runtime calls its
// entry point `entry` with the arguments and makes the assembly the domain's entry assembly. Its
// result (0 for a void entry point) is the code; a failure carries the invocation's sentence.
HRESULT ExecuteEntryAssembly(const Microsoft::WRL::ComPtr<_AppDomain>& domain, const std::wstring& location,
                             const Microsoft::WRL::ComPtr<_MethodInfo>& entry, const std::vector<std::wstring>& productArguments);

// Loads the assembly into the domain, gets the class and its public static method, and calls it:
// ResultCode of its result. With `productArguments`, a method that is the assembly's own entry point
// is run by executing the assembly with them; otherwise an entry of the shape Main(string[]) is
// looked for first and, when there is one, called with them; otherwise the method of that name is
// called with the list `makeArguments` makes. Raises what those steps raise, with their sentences.
HRESULT LoadAndInvokeStaticMethod(const Microsoft::WRL::ComPtr<_AppDomain>& domain, const AssemblySource& assembly,
                                  const std::wstring& className, const std::wstring& methodName, ArgumentListMaker makeArguments,
                                  const std::vector<std::wstring>* productArguments = nullptr);

// Texts for messages; a name that can't be read ends the text with "$failed$".
std::wstring DescribeAssembly(const Microsoft::WRL::ComPtr<_Assembly>& assembly);
std::wstring DescribeType(const Microsoft::WRL::ComPtr<_Type>& type);
std::wstring DescribeMethod(const Microsoft::WRL::ComPtr<_MethodInfo>& method);

// The failure of a call on `object` through interface `iid`: the HRESULT with the error
// information the object offers for that interface (ISupportErrorInfo), or none.
CComFailure MakeCallFailure(HRESULT hr, IUnknown* object, REFIID iid);

// The error information an object holds itself, queried as IErrorInfo; none (E_NOINTERFACE) leaves a
// report to the thread's current error information. Any other failure of the query is raised.
Microsoft::WRL::ComPtr<IErrorInfo> ObjectErrorInfo(IUnknown* object);

// A call's failure code, or E_POINTER for a call that succeeded without giving its object.
inline HRESULT FailureOrNoPointer(HRESULT hr)
{
    return FAILED(hr) ? hr : E_POINTER;
}
