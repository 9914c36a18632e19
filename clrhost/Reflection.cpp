#include "clrhost/Reflection.h"

#include "base/Resources.h"
#include "base/StartupTiming.h"
#include "resources/ResourceIds.h"

using Microsoft::WRL::ComPtr;

namespace
{

constexpr wchar_t SEPARATOR[] = L" ";
constexpr wchar_t FAILED_NAME[] = L"$failed$";
constexpr wchar_t OPEN_QUOTE[] = L"\u201C";
constexpr wchar_t CLOSE_QUOTE[] = L"\u201D";
// GetType_3's throwOnError, passed as the 1 that mscorlib reads as true.
constexpr VARIANT_BOOL THROW_ON_ERROR = 1;

std::wstring Quoted(const std::wstring& name)
{
    return OPEN_QUOTE + name + CLOSE_QUOTE;
}

// Raises the failure of a call through `iid` unless it succeeded.
void CheckCall(HRESULT hr, IUnknown* object, REFIID iid)
{
    // FAILED looks at the sign bit alone, so a success code such as S_FALSE passes. That is why
    // callers that expect an object follow this with CheckResult.
    if (FAILED(hr))
        throw MakeCallFailure(hr, object, iid);
}

// A call that succeeded without giving the object it exists for leaves nothing to go on with.
template <typename T>
void CheckResult(const ComPtr<T>& result)
{
    if (!result)
        throw CComFailure(E_POINTER);
}

// An interface the caller did not have (a query answered E_NOINTERFACE) fails the step it is used in.
void CheckInput(IUnknown* object)
{
    // Callers run this inside their try block, so a null input gets the same leading sentence as a
    // failed call.
    if (object == nullptr)
        throw CComFailure(E_POINTER);
}

// The static method `methodName` (String) of System.Reflection.Assembly in the domain's mscorlib.
ComPtr<_MethodInfo> GetAssemblyStringMethod(const ComPtr<_AppDomain>& domain, const wchar_t* methodName)
{
    // Both types come from this one mscorlib, so the String type used for matching is the one the
    // methods of Assembly are declared with.
    ComPtr<_Assembly> mscorlib = GetMscorlib(domain);
    MarkStartupStep("mscorlib loaded");
    ComPtr<_Type> assemblyType = GetType(mscorlib, L"System.Reflection.Assembly");
    ComPtr<_Type> stringType = GetType(mscorlib, L"System.String");
    MarkStartupStep("Assembly and String types found");
    // The one-element list picks the overload that takes a single String. LoadFrom and
    // ReflectionOnlyLoad are both overloaded, so a lookup by name alone would be ambiguous and
    // fail.
    std::vector<ComPtr<_Type>> parameterTypes{stringType};
    return GetStaticMethod(assemblyType, methodName, &parameterTypes);
}

// Turns the VARIANT a reflection call returned into an _Assembly. QueryInterface adds a reference
// of its own, so the returned pointer stays valid after `result` is gone.
ComPtr<_Assembly> LoadAssemblyFromFile_AssemblyOf(const CVariant& result)
{
    VARTYPE type = result.Type();
    if (type != VT_UNKNOWN && type != VT_DISPATCH)
        throw MakeFailure(E_NOINTERFACE,
                          L"Failed to obtain an _Assembly interface. Unexpected return type " + std::to_wstring(type) + L".");
    // The type tag decides which union member may be read. The pointer is only borrowed from
    // `result` here.
    IUnknown* object = type == VT_UNKNOWN ? result.Get().punkVal : result.Get().pdispVal;
    ComPtr<_Assembly> assembly;
    // A VARIANT can carry an interface type and still hold a null pointer. That case is given
    // E_NOINTERFACE and ends in the same throw as a refused query.
    HRESULT hr = object != nullptr ? object->QueryInterface(IID__Assembly, reinterpret_cast<void**>(assembly.GetAddressOf()))
                                   : E_NOINTERFACE;
    // Without an _Assembly there is nothing to return: the load counts as failed.
    if (FAILED(hr) || !assembly)
        throw CComFailure(FAILED(hr) ? hr : E_NOINTERFACE);
    return assembly;
}

} // namespace

// Call this directly after the failed call. The object is first asked whether it reports errors
// for `iid`; without that check, error information left on the thread by some unrelated call could
// be attached to this failure.
CComFailure MakeCallFailure(HRESULT hr, IUnknown* object, REFIID iid)
{
    ComPtr<IErrorInfo> errorInfo;
    ComPtr<ISupportErrorInfo> support;
    if (object != nullptr &&
        SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.GetAddressOf()))) && support &&
        support->InterfaceSupportsErrorInfo(iid) == S_OK)
    {
        ComPtr<IErrorInfo> threadErrorInfo;
        // GetErrorInfo answers S_FALSE, also a success code, when the thread has none, hence the
        // comparison with S_OK. Fetching also clears the thread's error information, so it can be
        // taken only once.
        if (::GetErrorInfo(0, &threadErrorInfo) == S_OK)
            errorInfo = std::move(threadErrorInfo);
    }
    return CComFailure(hr, std::move(errorInfo));
}

ComPtr<IErrorInfo> ObjectErrorInfo(IUnknown* object)
{
    ComPtr<IErrorInfo> errorInfo;
    if (object == nullptr)
        return errorInfo;
    HRESULT hr = object->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(errorInfo.GetAddressOf()));
    if (FAILED(hr) && hr != E_NOINTERFACE)
        throw CComFailure(hr);
    return errorInfo;
}

ComPtr<_Assembly> GetMscorlib(const ComPtr<_AppDomain>& domain)
{
    return LoadAssembly(domain, MSCORLIB_NAME);
}

ComPtr<_Assembly> LoadAssembly(const ComPtr<_AppDomain>& domain, const std::wstring& displayName)
{
    try
    {
        CheckInput(domain.Get());
        CBstr name(displayName);
        ComPtr<_Assembly> assembly;
        // The HRESULT is checked before the pointer, so a real failure keeps its own code and only
        // a success without an object becomes E_POINTER.
        CheckCall(domain->Load_2(name.Get(), &assembly), domain.Get(), IID__AppDomain);
        CheckResult(assembly);
        return assembly;
    }
    catch (const CComFailure& failure)
    {
        throw PrefixFailure(failure, L"Could not load the assembly " + Quoted(displayName) + L".", SEPARATOR);
    }
}

ComPtr<_Assembly> LoadAssemblyFromFile(const ComPtr<_AppDomain>& domain, const std::wstring& path)
{
    try
    {
        // The Load overloads of _AppDomain take a name or bytes, not a path, so the path goes
        // through the static Assembly.LoadFrom.
        ComPtr<_MethodInfo> loadFrom = GetAssemblyStringMethod(domain, L"LoadFrom");
        // The temporary CVariant lives until the end of this statement, so its string stays valid
        // while the list is made and during the call.
        CVariant result = InvokeStaticMethod(loadFrom, MakeArgumentList({CVariant::FromString(path).Get()}));
        return LoadAssemblyFromFile_AssemblyOf(result);
    }
    catch (const CComFailure& failure)
    {
        // Sentences stack from the outside in. If mscorlib can't be loaded, the text reads: Failed
        // to load an assembly from the file “path”. Could not load the assembly “mscorlib, ...”.
        // Then comes the description of the failure itself.
        throw PrefixFailure(failure, L"Failed to load an assembly from the file " + Quoted(path) + L".", SEPARATOR);
    }
}

ComPtr<_Assembly> LoadAssemblyFromResource(const ComPtr<_AppDomain>& domain)
{
    const std::wstring resourceNumber = std::to_wstring(IDR_MANAGED_CORE);
    std::vector<uint8_t> bytes;
    // This stands before the try block, so a missing resource is reported with this sentence alone
    // and not with the one about loading the assembly.
    if (!LoadRcDataResource(IDR_MANAGED_CORE, bytes, true))
        throw MakeFailure(E_FAIL, L"Could not load the resource #" + resourceNumber + L".");
    try
    {
        CSafeArray rawAssembly = CSafeArray::CreateEmpty(VT_UI1);
        // A SAFEARRAY of VT_UI1 is the COM form of a managed byte[], which is what Load_3 takes.
        rawAssembly.AppendBytes(bytes.data(), bytes.size());
        CheckInput(domain.Get());
        ComPtr<_Assembly> assembly;
        CheckCall(domain->Load_3(rawAssembly.Get(), &assembly), domain.Get(), IID__AppDomain);
        CheckResult(assembly);
        return assembly;
    }
    catch (const CComFailure& failure)
    {
        throw PrefixFailure(failure, L"Could not load the assembly from resource #" + resourceNumber + L".", SEPARATOR);
    }
}

ComPtr<_Type> GetType(const ComPtr<_Assembly>& assembly, const std::wstring& className)
{
    try
    {
        CheckInput(assembly.Get());
        CBstr name(className);
        ComPtr<_Type> type;
        // With throwOnError set, a missing type comes back as a failed HRESULT that can carry the
        // runtime's reason, instead of as a success with a null type.
        CheckCall(assembly->GetType_3(name.Get(), THROW_ON_ERROR, &type), assembly.Get(), IID__Assembly);
        CheckResult(type);
        return type;
    }
    catch (const CComFailure& failure)
    {
        throw PrefixFailure(failure,
                            L"Could not load the type " + Quoted(className) + L" from the assembly " + DescribeAssembly(assembly) + L".",
                            SEPARATOR);
    }
}

namespace
{

// The lookup call itself: its HRESULT, and the method when it found one.
HRESULT FindMethod_Lookup(const ComPtr<_Type>& type, const std::wstring& methodName, BindingFlags flags,
                          const std::vector<ComPtr<_Type>>* parameterTypes, ComPtr<_MethodInfo>& method)
{
    CBstr name(methodName);
    // This code stands when `type` is null, since neither lookup below runs then.
    HRESULT hr = E_POINTER;
    if (type && parameterTypes != nullptr)
    {
        CSafeArray types = CSafeArray::CreateEmpty(VT_UNKNOWN);
        for (const ComPtr<_Type>& parameterType : *parameterTypes)
            types.AppendUnknown(parameterType.Get());
        // The two nulls ask for the default binder and no parameter modifiers. A list that is
        // present but empty asks for a method without parameters, unlike a null list.
        hr = type->GetMethod(name.Get(), flags, nullptr, types.Get(), nullptr, &method);
    }
    else if (type)
    {
        // With only a name to go by, the runtime can't choose between overloads: a name that
        // matches more than one method fails here.
        hr = type->GetMethod_2(name.Get(), flags, &method);
    }
    return hr;
}

} // namespace

ComPtr<_MethodInfo> FindMethod(const ComPtr<_Type>& type, const std::wstring& methodName, BindingFlags flags,
                               const std::vector<ComPtr<_Type>>* parameterTypes)
{
    ComPtr<_MethodInfo> method;
    // A lookup that found nothing without failing has no code of its own: the runtime's missing-method code stands in.
    CComFailure kept(MISSING_METHOD_HRESULT);
    // Three outcomes are possible: a failed HRESULT, a success with a null method, and a method.
    // The runtime reports a plain miss as the second, for which `kept` already holds the
    // missing-method code.
    HRESULT hr = FindMethod_Lookup(type, methodName, flags, parameterTypes, method);
    if (FAILED(hr))
    {
        // Captured before DescribeType below makes further COM calls. Clearing `method` then lets
        // the one null check raise for both kinds of miss.
        kept = MakeCallFailure(hr, type.Get(), IID__Type);
        method.Reset();
    }
    if (!method)
        throw PrefixFailure(kept, L"Could not get method " + Quoted(methodName) + L" in class " + DescribeType(type) + L".", SEPARATOR);
    return method;
}

ComPtr<_MethodInfo> FindStringArrayEntry(const ComPtr<_AppDomain>& domain, const ComPtr<_Type>& type, const std::wstring& methodName)
{
    ComPtr<_Assembly> mscorlib = GetMscorlib(domain);
    MarkStartupStep("mscorlib loaded");
    std::vector<ComPtr<_Type>> parameterTypes{GetType(mscorlib, STRING_ARRAY_TYPE_NAME)};
    MarkStartupStep("String[] type found");
    ComPtr<_MethodInfo> method;
    // A success with a null method also means no such entry, so it skips this block and returns
    // the null as it is.
    if (FAILED(FindMethod_Lookup(type, methodName, BINDING_FLAGS_PUBLIC_STATIC_EXACT, &parameterTypes, method)))
    {
        // No such overload: the lookup's error information must not end up in a later failure's message.
        ComPtr<IErrorInfo> discarded;
        ::GetErrorInfo(0, &discarded);
        method.Reset();
    }
    return method;
}

ComPtr<_MethodInfo> GetStaticMethod(const ComPtr<_Type>& type, const std::wstring& methodName,
                                    const std::vector<ComPtr<_Type>>* parameterTypes)
{
    // Without the FlattenHierarchy flag, static methods inherited from a base class are not found;
    // the method has to be declared in `type` itself.
    return FindMethod(type, methodName, BINDING_FLAGS_PUBLIC_STATIC, parameterTypes);
}

bool HasType(const ComPtr<_Assembly>& assembly, const std::wstring& className)
{
    try
    {
        // The type itself is dropped; only whether GetType raises matters. A null assembly
        // therefore answers false as well.
        GetType(assembly, className);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool HasMethod(const ComPtr<_Assembly>& assembly, const std::wstring& className, const std::wstring& methodName)
{
    try
    {
        ComPtr<_Type> type = GetType(assembly, className);
        // The wide flags let non-public and instance methods count too. A missing class and a
        // missing method give the same false.
        FindMethod(type, methodName, BINDING_FLAGS_ANY_METHOD, nullptr);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool CanReflectionOnlyLoad(const ComPtr<_AppDomain>& domain, const std::wstring& displayName)
{
    ComPtr<_MethodInfo> reflectionOnlyLoad;
    try
    {
        // Set-up has its own try block because a failure here says nothing about the assembly
        // asked for, so it is shown to the user. A failure of the load below is an ordinary "no"
        // and stays silent.
        reflectionOnlyLoad = GetAssemblyStringMethod(domain, L"ReflectionOnlyLoad");
    }
    catch (const CComFailure& failure)
    {
        ShowComError(failure.Hr(), failure.ErrorInfo(),
                     L"Failed to load the assembly " + Quoted(displayName) + L" into the reflection-only context.");
        return false;
    }
    try
    {
        InvokeStaticMethod(reflectionOnlyLoad, MakeArgumentList({CVariant::FromString(displayName).Get()}));
        return true;
    }
    catch (...)
    {
        return false;
    }
}

CVariant InvokeStaticMethod(const ComPtr<_MethodInfo>& method, const CSafeArray& arguments)
{
    LONG actual = arguments.Count();
    MarkStartupStep("arguments made");

    CSafeArray parameters;
    // Only the length of the parameter array is used. A null method becomes E_POINTER here and
    // raises, so the later call through `method` can rely on it being set.
    HRESULT hr = method ? method->GetParameters(parameters.Put()) : E_POINTER;
    if (FAILED(hr))
    {
        // Taken before describing the method: the calls that describe it may change the thread's error information.
        CComFailure failure = MakeCallFailure(hr, method.Get(), IID__MethodInfo);
        throw PrefixFailure(failure, L"Could not get the number of formal parameters on method " + DescribeMethod(method) + L".", SEPARATOR);
    }
    LONG formal = parameters.Count();

    // With 3 formal parameters and 2 arguments this raises "3 expected, 2 passed". With 1 formal
    // parameter and 3 arguments the call goes on with the first one.
    if (actual < formal)
        throw MakeFailure(E_INVALIDARG, L"Too few actual parameters passed to method " + DescribeMethod(method) + L".\n" +
                                            std::to_wstring(formal) + L" expected, " + std::to_wstring(actual) + L" passed.");

    // Exactly the formal count: surplus arguments are dropped.
    CSafeArray callArguments = CSafeArray::Create(VT_VARIANT, static_cast<ULONG>(formal));
    LONG lower = 0;
    // The lower bound is needed only when there is an element to read, so a method without
    // parameters never touches the caller's array here.
    if (formal > 0)
    {
        hr = ::SafeArrayGetLBound(arguments.Get(), 1, &lower);
        if (FAILED(hr))
            throw CArrayFailure(hr);
    }
    for (LONG i = 0; i < formal; ++i)
    {
        CVariant argument;
        // The caller's array may start at an index other than 0, while the new one is filled from
        // 0. With a lower bound of 1 and 2 parameters, elements 1 and 2 go to 0 and 1.
        LONG from = lower + i;
        // Reading and storing an element each make a copy of the VARIANT, so the new array holds
        // its own strings and references and the caller's list stays as it was.
        hr = ::SafeArrayGetElement(arguments.Get(), &from, argument.Put());
        if (SUCCEEDED(hr))
            hr = ::SafeArrayPutElement(callArguments.Get(), &i, &argument.Get());
        if (FAILED(hr))
            throw CArrayFailure(hr);
    }

    // An empty target object: only a static method can be called.
    CVariant target;
    CVariant result;
    MarkStartupStep("parameters counted, invoking");
    hr = method->Invoke_3(target.Get(), callArguments.Get(), result.Put());
    // An exception thrown by the called method also arrives here as a failed HRESULT, so it is
    // reported as a failed invocation and not as a result.
    if (FAILED(hr))
    {
        CComFailure failure = MakeCallFailure(hr, method.Get(), IID__MethodInfo);
        throw PrefixFailure(failure, L"Failed to invoke " + DescribeMethod(method) + L".", SEPARATOR);
    }
    return result;
}

namespace
{

// A name read through one of the reflection interfaces; empty when it can't be read.
template <typename T>
std::wstring ReadName(T* object, HRESULT (STDMETHODCALLTYPE T::*get)(BSTR*))
{
    CBstr name;
    if (object == nullptr || FAILED((object->*get)(name.Put())))
        return std::wstring();
    return name.ToString();
}

// Drops the error information a failed question left on the thread: it must not end up in a
// later failure's message.
void DiscardErrorInfo()
{
    ComPtr<IErrorInfo> discarded;
    ::GetErrorInfo(0, &discarded);
}

// The file the assembly was loaded from; empty for one loaded from bytes, or when it can't be read.
std::wstring LocationOf(const ComPtr<_Assembly>& assembly)
{
    std::wstring location = ReadName(assembly.Get(), &_Assembly::get_Location);
    if (location.empty())
        DiscardErrorInfo();
    return location;
}

} // namespace

ComPtr<_MethodInfo> FindOwnEntryPoint(const ComPtr<_Assembly>& assembly, const ComPtr<_Type>& type, const std::wstring& methodName)
{
    ComPtr<_MethodInfo> entry;
    if (!assembly || !type || FAILED(assembly->get_EntryPoint(&entry)) || !entry)
    {
        DiscardErrorInfo();
        return nullptr;
    }
    // Names compared exactly: the class was found by its exact name, and the runtime binds methods
    // so. The method's name first: a target of another name needs no more questions.
    if (ReadName(entry.Get(), &_MethodInfo::get_name) != methodName)
    {
        DiscardErrorInfo();
        return nullptr;
    }
    ComPtr<_Type> declaring;
    if (FAILED(entry->get_DeclaringType(&declaring)))
        declaring.Reset();
    const std::wstring entryClass = ReadName(declaring.Get(), &_Type::get_FullName);
    if (entryClass.empty() || entryClass != ReadName(type.Get(), &_Type::get_FullName))
    {
        DiscardErrorInfo();
        return nullptr;
    }
    return entry;
}

HRESULT ExecuteEntryAssembly(const ComPtr<_AppDomain>& domain, const std::wstring& location, const ComPtr<_MethodInfo>& entry,
                             const std::vector<std::wstring>& productArguments)
{
    CheckInput(domain.Get());
    CVariant strings = MakeStringArray(productArguments);
    CBstr file(location);
    LONG result = 0;
    MarkStartupStep("executing the assembly");
    // No evidence of its own: the assembly runs with the domain's, as a program started directly does.
    HRESULT hr = domain->ExecuteAssembly_3(file.Get(), nullptr, strings.Get().parray, &result);
    if (FAILED(hr))
    {
        CComFailure failure = MakeCallFailure(hr, domain.Get(), IID__AppDomain);
        throw PrefixFailure(failure, L"Failed to invoke " + DescribeMethod(entry) + L".", SEPARATOR);
    }
    return static_cast<HRESULT>(result);
}

HRESULT LoadAndInvokeStaticMethod(const ComPtr<_AppDomain>& domain, const AssemblySource& assembly, const std::wstring& className,
                                  const std::wstring& methodName, ArgumentListMaker makeArguments,
                                  const std::vector<std::wstring>* productArguments)
{
    ComPtr<_Assembly> loaded;
    switch (assembly.kind)
    {
    case AssemblySource::Kind::DisplayName:
        loaded = LoadAssembly(domain, assembly.text);
        break;
    case AssemblySource::Kind::File:
        loaded = LoadAssemblyFromFile(domain, assembly.text);
        break;
    case AssemblySource::Kind::ManagedCoreResource:
        loaded = LoadAssemblyFromResource(domain);
        break;
    }
    MarkStartupStep("assembly loaded");
    ComPtr<_Type> type = GetType(loaded, className);
    MarkStartupStep("type found");
    ComPtr<_MethodInfo> method;
    if (productArguments != nullptr)
    {
        ComPtr<_MethodInfo> entry = FindOwnEntryPoint(loaded, type, methodName);
        std::wstring location = entry ? LocationOf(loaded) : std::wstring();
        MarkStartupStep("entry point compared");
        if (!location.empty())
            return ExecuteEntryAssembly(domain, location, entry, *productArguments);
        method = FindStringArrayEntry(domain, type, methodName);
    }
    MarkStartupStep("string-array entry looked for");
    if (method)
    {
        CVariant strings = MakeStringArray(*productArguments);
        CVariant result = InvokeStaticMethod(method, MakeArgumentList({strings.Get()}));
        return ResultCode(result.Get());
    }
    method = GetStaticMethod(type, methodName);
    MarkStartupStep("method found");
    CVariant result = InvokeStaticMethod(method, makeArguments());
    return ResultCode(result.Get());
}

HRESULT ResultCode(const VARIANT& result)
{
    // A managed int of -2147467259 and a uint of 0x80004005 both come out as E_FAIL. A void method
    // leaves no number and so counts as success.
    switch (result.vt)
    {
    case VT_I4:
        return static_cast<HRESULT>(result.lVal);
    case VT_UI4:
        return static_cast<HRESULT>(result.ulVal);
    default:
        return S_OK;
    }
}

std::wstring DescribeAssembly(const ComPtr<_Assembly>& assembly)
{
    std::wstring text = OPEN_QUOTE;
    CBstr fullName;
    // Failures become text instead of being raised, because this runs while another failure is
    // being put into words. The null test comes first and guards the call.
    if (!assembly || FAILED(assembly->get_FullName(fullName.Put())))
        return text + FAILED_NAME;
    return text + fullName.ToString() + CLOSE_QUOTE;
}

std::wstring DescribeType(const ComPtr<_Type>& type)
{
    std::wstring text = OPEN_QUOTE;
    CBstr name;
    // The name is the short one, without its namespace; the assembly that follows helps to tell
    // equal names apart.
    if (!type || FAILED(type->get_name(name.Put())))
        return text + FAILED_NAME;
    text += name.ToString() + CLOSE_QUOTE + L" from assembly ";
    ComPtr<_Assembly> assembly;
    if (FAILED(type->get_Assembly(&assembly)) || !assembly)
        return text + FAILED_NAME;
    return text + DescribeAssembly(assembly);
}

std::wstring DescribeMethod(const ComPtr<_MethodInfo>& method)
{
    std::wstring text = OPEN_QUOTE;
    CBstr name;
    if (!method || FAILED(method->get_name(name.Put())))
        return text + FAILED_NAME;
    text += name.ToString() + CLOSE_QUOTE + L" in class ";
    ComPtr<_Type> reflectedType;
    // The reflected type is the class the method was looked up on, which for an inherited method
    // differs from the class that declares it. A full text reads: “Empty” in class “Array” from
    // assembly “mscorlib, ...”.
    if (FAILED(method->get_ReflectedType(&reflectedType)) || !reflectedType)
        return text + FAILED_NAME;
    return text + DescribeType(reflectedType);
}
