// The slots the launcher calls on the runtime's callable wrappers, checked on the real runtime that
// Wine's mscoree hosts: every member is reached through the project's own declarations, and each
// answer shows that the member at that slot is the one the .NET Framework's type library puts there.
// RealClrTarget.dll (a .NET Framework 4.5 library) sits in the folder "realclr" beside this program.

#include "clrhost/ClrInterfaces.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace
{

// Owns one BSTR for the length of a scope. The class can't be copied, because two owners would
// free the same string. Input strings are built from a wstring, and out parameters are received
// through put().
class CBstr
{
public:
    CBstr() = default;
    // The length is passed explicitly, so the BSTR's length prefix matches the wstring even if the
    // text holds null characters. Empty text still allocates a BSTR of length 0 rather than
    // leaving a null pointer.
    explicit CBstr(const std::wstring& text) : m_value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    ~CBstr() { SysFreeString(m_value); }
    BSTR get() const { return m_value; }
    // Hands out the address for a callee to fill. The callee overwrites the pointer without
    // freeing it, so any earlier string is released first; after a failed call the member is
    // normally still null and text() gives an empty string.
    BSTR* put()
    {
        SysFreeString(m_value);
        m_value = nullptr;
        return &m_value;
    }
    std::wstring text() const { return m_value ? std::wstring(m_value, SysStringLen(m_value)) : std::wstring(); }

private:
    BSTR m_value = nullptr;
};

// Holds a VARIANT that a call fills in. The destructor clears it, which frees a returned string or
// releases a returned object, so anything needed for longer must take its own copy or reference.
// It has to be empty when passed as a result, since the callee overwrites it without clearing.
class CVariant
{
public:
    CVariant() { VariantInit(&value); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    ~CVariant() { VariantClear(&value); }
    VARIANT value;
};

struct SafeArrayDeleter
{
    // Destroying the array also releases what its elements own: interface references in a
    // VT_UNKNOWN array, and strings or objects in a VT_VARIANT array.
    void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};
using SafeArrayPtr = std::unique_ptr<SAFEARRAY, SafeArrayDeleter>;

// Cuts each wide character down to a char for test messages, so text outside ASCII does not
// survive. Comparisons are made on the wide strings instead.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::string Hex(HRESULT hr)
{
    // Ten characters and the terminator fit easily: E_FAIL becomes "0x80004005".
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The description of the error information the failing call left on the thread, if any.
std::wstring ThreadErrorDescription()
{
    ComPtr<IErrorInfo> info;
    // GetErrorInfo also removes the error object from the thread, so a second read for the same
    // failure finds nothing. Read it straight after the failing call, before another COM call can
    // replace it. S_FALSE means that there was none.
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return L"";
    CBstr description;
    info->GetDescription(description.put());
    return description.text();
}

// The result has no closing backslash, so callers add their own: C:\t\run.exe gives C:\t.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring ProgramName()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    return name.substr(name.find_last_of(L'\\') + 1);
}

std::wstring TargetFolder() { return ProgramFolder() + L"\\realclr"; }
std::wstring TargetPath() { return TargetFolder() + L"\\RealClrTarget.dll"; }
// Compared as a whole string, so a change to the library's version, culture or signing fails the
// tests that use it.
const std::wstring TargetFullName = L"RealClrTarget, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";

std::wstring FullName(_Assembly* assembly)
{
    CBstr name;
    HRESULT hr = assembly->get_FullName(name.put());
    return SUCCEEDED(hr) ? name.text() : L"get_FullName failed " + std::wstring(Hex(hr).begin(), Hex(hr).end());
}

// get_name answers the simple name without the namespace, so RealClr.Target is compared as
// "Target". On failure the returned text matches none of the expected names, and the caller's
// comparison fails there.
std::wstring TypeName(_Type* type)
{
    CBstr name;
    HRESULT hr = type->get_name(name.put());
    return SUCCEEDED(hr) ? name.text() : L"get_name failed";
}

std::wstring DomainText(_AppDomain* domain)
{
    CBstr text;
    HRESULT hr = domain->get_ToString(text.put());
    return SUCCEEDED(hr) ? text.text() : L"get_ToString failed";
}

LONG Count(SAFEARRAY* array)
{
    // These starting bounds describe an empty array, so a call that leaves them untouched counts
    // as 0. An empty vector has bounds 0 and -1, giving -1 - 0 + 1 = 0; one element has bounds 0
    // and 0, giving 1.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    return upper - lower + 1;
}

// The runtime, started once for the whole program: a CLR starts once per process.
class RealClr : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        mscoree = LoadLibraryW(L"mscoree.dll");
        ASSERT_NE(mscoree, nullptr) << "mscoree.dll did not load";
        auto create = reinterpret_cast<CLRCreateInstanceFn>(reinterpret_cast<void*>(GetProcAddress(mscoree, "CLRCreateInstance")));
        ASSERT_NE(create, nullptr);
        ComPtr<ICLRMetaHost> metaHost;
        ASSERT_EQ(create(CLSID_CLRMetaHost, IID_ICLRMetaHost, reinterpret_cast<void**>(metaHost.GetAddressOf())), S_OK);
        ComPtr<IEnumUnknown> runtimes;
        ASSERT_EQ(metaHost->EnumerateInstalledRuntimes(&runtimes), S_OK);
        ComPtr<IUnknown> item;
        while (runtimes->Next(1, item.ReleaseAndGetAddressOf(), nullptr) == S_OK)
        {
            ComPtr<ICLRRuntimeInfo> info;
            if (FAILED(item.As(&info)))
                continue;
            wchar_t version[32];
            DWORD length = 32;
            if (info->GetVersionString(version, &length) != S_OK)
                continue;
            installed.push_back(version);
            BOOL loadable = FALSE;
            loadableAnswers.push_back(info->IsLoadable(&loadable));
            if (std::wstring(version) == L"v4.0.30319")
                runtime = info;
        }
        ASSERT_TRUE(runtime) << "no v4.0.30319 among the installed runtimes";
        wchar_t directory[MAX_PATH];
        DWORD length = MAX_PATH;
        runtimeDirectoryAnswer = runtime->GetRuntimeDirectory(directory, &length);
        if (runtimeDirectoryAnswer == S_OK)
            runtimeDirectory = directory;
        ASSERT_EQ(runtime->GetInterface(CLSID_CorRuntimeHost, IID_ICorRuntimeHost, reinterpret_cast<void**>(host.GetAddressOf())), S_OK);
        ASSERT_EQ(host->Start(), S_OK);
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(host->GetDefaultDomain(&unknown), S_OK);
        ASSERT_EQ(unknown.As(&domain), S_OK) << "the default domain has no _AppDomain";
    }

    // Releases the domain before the host and the host before the runtime, the reverse of how they
    // were obtained. Left to the static destructors, these releases would come only at process
    // exit.
    static void TearDownTestSuite()
    {
        domain.Reset();
        host.Reset();
        runtime.Reset();
    }

    // Answers null on failure without recording a test failure, so it also serves the test for a
    // missing assembly. Pass the answer pointer when the HRESULT matters; it is written on success
    // as well.
    static ComPtr<_Assembly> LoadByName(_AppDomain* in, const std::wstring& name, HRESULT* answer = nullptr)
    {
        ComPtr<_Assembly> assembly;
        CBstr text(name);
        HRESULT hr = in->Load_2(text.get(), &assembly);
        if (answer)
            *answer = hr;
        return SUCCEEDED(hr) ? assembly : nullptr;
    }

    static ComPtr<_Type> TypeOf(_Assembly* assembly, const std::wstring& name)
    {
        ComPtr<_Type> type;
        CBstr text(name);
        // With VARIANT_TRUE a missing type comes back as a failed HRESULT instead of S_OK with a
        // null pointer. EXPECT does not stop the test, so callers check the returned pointer
        // before they use it.
        EXPECT_EQ(assembly->GetType_3(text.get(), VARIANT_TRUE, &type), S_OK) << Narrow(name);
        return type;
    }

    // Copies the file into a SAFEARRAY and loads the assembly from memory into the default domain,
    // so the runtime gets no path to it. A missing file is recorded as a failure here, and the
    // load is still attempted.
    static ComPtr<_Assembly> LoadTargetBytes()
    {
        std::vector<char> bytes;
        if (FILE* file = _wfopen(TargetPath().c_str(), L"rb"))
        {
            char chunk[4096];
            // The last chunk is usually shorter than the buffer, so just the bytes read are
            // appended. A count of 0 ends the loop.
            for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;)
                bytes.insert(bytes.end(), chunk, chunk + got);
            fclose(file);
        }
        EXPECT_FALSE(bytes.empty()) << "RealClrTarget.dll not found beside the test";
        // A one-dimensional VT_UI1 array with lower bound 0 is what the runtime takes as a managed
        // byte[].
        SafeArrayPtr array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size())));
        void* data = nullptr;
        SafeArrayAccessData(array.get(), &data);
        memcpy(data, bytes.data(), bytes.size());
        // Accessing the data locks the array, and SafeArrayDestroy refuses a locked one, so the
        // lock has to be given back before the owner goes out of scope.
        SafeArrayUnaccessData(array.get());
        ComPtr<_Assembly> assembly;
        HRESULT hr = domain->Load_3(array.get(), &assembly);
        EXPECT_EQ(hr, S_OK) << "Load_3 answered " << Hex(hr) << " " << Narrow(ThreadErrorDescription());
        return assembly;
    }

    // The public static method NAME of TYPE (binding flags Static | Public), through slot 12.
    static ComPtr<_MethodInfo> StaticMethod(_Type* type, const wchar_t* name)
    {
        ComPtr<_MethodInfo> method;
        CBstr text(name);
        // The flags are 8 (Static) + 16 (Public) = 24. A name that matches nothing gives S_OK with
        // a null method, so callers test the pointer as well. A name with several matching
        // overloads fails as ambiguous.
        EXPECT_EQ(type->GetMethod_2(text.get(), 24, &method), S_OK) << Narrow(name);
        return method;
    }

    // A domain named "Entryway", made by the host from SETUP with the default domain's evidence.
    static ComPtr<_AppDomain> CreateEntryway(IUnknown* setup)
    {
        ComPtr<IUnknown> evidence;
        EXPECT_EQ(domain->get_Evidence(&evidence), S_OK);
        EXPECT_TRUE(evidence) << "slot 13 gave no evidence object";
        ComPtr<IUnknown> created;
        HRESULT hr = host->CreateDomainEx(L"Entryway", setup, evidence.Get(), &created);
        EXPECT_EQ(hr, S_OK) << "CreateDomainEx answered " << Hex(hr);
        ComPtr<_AppDomain> entryway;
        if (created)
        {
            EXPECT_EQ(created.As(&entryway), S_OK);
        }
        return entryway;
    }

    // Invoke_3 of a static method without arguments (or with the given ones).
    static HRESULT InvokeStatic(_MethodInfo* method, CVariant& result, SAFEARRAY* arguments = nullptr)
    {
        // A method without parameters still gets an array, one with zero elements. The array is
        // owned here and lives until the invoke has returned.
        SafeArrayPtr none(SafeArrayCreateVector(VT_VARIANT, 0, 0));
        VARIANT target;
        // An empty VARIANT reaches the runtime as a null target object, which is right for a
        // static method. An instance method could not be called through this helper.
        VariantInit(&target);
        return method->Invoke_3(target, arguments ? arguments : none.get(), &result.value);
    }

    // The test framework builds a new fixture object for each test, so whatever the tests share
    // has to be static.
    static HMODULE mscoree;
    static std::vector<std::wstring> installed;
    static std::vector<HRESULT> loadableAnswers;
    static HRESULT runtimeDirectoryAnswer;
    static std::wstring runtimeDirectory;
    static ComPtr<ICLRRuntimeInfo> runtime;
    static ComPtr<ICorRuntimeHost> host;
    static ComPtr<_AppDomain> domain;
};

HMODULE RealClr::mscoree = nullptr;
std::vector<std::wstring> RealClr::installed;
std::vector<HRESULT> RealClr::loadableAnswers;
// Starts as a failure, so a setup that stops before asking for the directory cannot look like a
// success in the discovery test.
HRESULT RealClr::runtimeDirectoryAnswer = E_FAIL;
std::wstring RealClr::runtimeDirectory;
ComPtr<ICLRRuntimeInfo> RealClr::runtime;
ComPtr<ICorRuntimeHost> RealClr::host;
ComPtr<_AppDomain> RealClr::domain;

TEST_F(RealClr, DiscoveryListsTheFourRuntimesAndAnswersTheInstallRoot)
{
    // The whole vector is compared, so an extra runtime, a missing one or a different enumeration
    // order fails the test.
    const std::vector<std::wstring> expected = {L"v1.0.3705", L"v1.1.4322", L"v2.0.50727", L"v4.0.30319"};
    EXPECT_EQ(installed, expected);
    // Wine's IsLoadable is a stub: the launcher's discovery must not rely on it.
    for (HRESULT answer : loadableAnswers)
        std::printf("IsLoadable answered %s\n", Hex(answer).c_str());
    EXPECT_EQ(runtimeDirectoryAnswer, S_OK) << "GetRuntimeDirectory without the InstallRoot values?";
    EXPECT_NE(runtimeDirectory.find(L"v4.0.30319"), std::wstring::npos) << Narrow(runtimeDirectory);
}

TEST_F(RealClr, AppDomainToStringAndGetTypeAtSlots7And10)
{
    // The default domain is named after the program; its text names it.
    std::wstring text = DomainText(domain.Get());
    EXPECT_NE(text.find(ProgramName()), std::wstring::npos) << Narrow(text);
    ComPtr<_Type> type;
    ASSERT_EQ(domain->GetType(&type), S_OK);
    EXPECT_EQ(TypeName(type.Get()), L"AppDomain");
}

TEST_F(RealClr, LoadByNameAtSlot44AndFullNameAtSlot15)
{
    HRESULT hr = S_OK;
    ComPtr<_Assembly> mscorlib = LoadByName(domain.Get(), L"mscorlib, Version=2.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089", &hr);
    ASSERT_TRUE(mscorlib) << "Load_2 answered " << Hex(hr);
    EXPECT_EQ(FullName(mscorlib.Get()), L"mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089");

    ComPtr<_Assembly> missing = LoadByName(domain.Get(), L"NoSuchAssembly", &hr);
    EXPECT_FALSE(missing);
    // ERROR_FILE_NOT_FOUND is 2, so the expected value is 0x80070002.
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << Hex(hr);
    std::wstring description = ThreadErrorDescription();
    EXPECT_NE(description.find(L"NoSuchAssembly"), std::wstring::npos) << "description: " << Narrow(description);
}

TEST_F(RealClr, LoadBytesAtSlot45)
{
    ComPtr<_Assembly> target = LoadTargetBytes();
    ASSERT_TRUE(target);
    EXPECT_EQ(FullName(target.Get()), TargetFullName);
}

TEST_F(RealClr, GetTypeAtSlot18WithNameAtSlot12AndAssemblyAtSlot20)
{
    ComPtr<_Assembly> mscorlib = LoadByName(domain.Get(), L"mscorlib");
    ASSERT_TRUE(mscorlib);
    ComPtr<_Type> type = TypeOf(mscorlib.Get(), L"System.Reflection.Assembly");
    ASSERT_TRUE(type);
    EXPECT_EQ(TypeName(type.Get()), L"Assembly");
    ComPtr<_Assembly> owner;
    ASSERT_EQ(type->get_Assembly(&owner), S_OK);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It checks the owner's simple name and leaves its version open.
    EXPECT_EQ(FullName(owner.Get()).rfind(L"mscorlib, ", 0), 0u);

    ComPtr<_Type> missing;
    CBstr name(L"RealClr.NoSuchClass");
    // Called directly because TypeOf would record the expected failure as a test failure.
    HRESULT hr = mscorlib->GetType_3(name.get(), VARIANT_TRUE, &missing);
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80131522)) << "COR_E_TYPELOAD expected, saw " << Hex(hr);
    std::wstring description = ThreadErrorDescription();
    EXPECT_NE(description.find(L"RealClr.NoSuchClass"), std::wstring::npos) << "description: " << Narrow(description);
}

TEST_F(RealClr, StaticMethodLookupAndInvokeAtSlots45_12_14_18_37)
{
    ComPtr<_Assembly> target = LoadTargetBytes();
    ASSERT_TRUE(target);
    ComPtr<_Type> type = TypeOf(target.Get(), L"RealClr.Target");
    ASSERT_TRUE(type);

    struct Case
    {
        const wchar_t* method;
        VARTYPE type;
        ULONG value;
    };
    // Big lies above 0x7FFFFFFF, so it shows that an unsigned result keeps both its type and its
    // top bit. The 0 for Text is not compared, since strings take the other branch below.
    const Case cases[] = {{L"Answer", VT_I4, 42}, {L"Big", VT_UI4, 0x80000001u}, {L"Text", VT_BSTR, 0}};
    for (const Case& c : cases)
    {
        ComPtr<_MethodInfo> method;
        CBstr name(c.method);
        ASSERT_EQ(type->GetMethod_2(name.get(), 24, &method), S_OK) << Narrow(c.method);
        ASSERT_TRUE(method) << Narrow(c.method);
        CBstr methodName;
        ASSERT_EQ(method->get_name(methodName.put()), S_OK);
        EXPECT_EQ(methodName.text(), c.method);
        ComPtr<_Type> reflected;
        ASSERT_EQ(method->get_ReflectedType(&reflected), S_OK);
        EXPECT_EQ(TypeName(reflected.Get()), L"Target");
        // The callee allocates this array and the caller owns it, so it is destroyed after
        // counting.
        SAFEARRAY* parameters = nullptr;
        HRESULT hr = method->GetParameters(&parameters);
        EXPECT_EQ(hr, S_OK) << "GetParameters answered " << Hex(hr);
        if (hr == S_OK && parameters)
        {
            EXPECT_EQ(Count(parameters), 0);
            SafeArrayDestroy(parameters);
        }
        // Declared inside the loop, so every invoke starts with an empty result and the previous
        // string has been freed.
        CVariant result;
        hr = InvokeStatic(method.Get(), result);
        ASSERT_EQ(hr, S_OK) << Narrow(c.method) << " " << Hex(hr) << " " << Narrow(ThreadErrorDescription());
        EXPECT_EQ(result.value.vt, c.type) << Narrow(c.method);
        if (result.value.vt == VT_BSTR)
            EXPECT_EQ(std::wstring(result.value.bstrVal), L"text from the target");
        else
            EXPECT_EQ(result.value.ulVal, c.value) << Narrow(c.method);
    }

    ComPtr<_MethodInfo> instanceOnly;
    CBstr member(L"Member");
    ComPtr<_Type> instanceType = TypeOf(target.Get(), L"RealClr.Instance");
    ASSERT_TRUE(instanceType);
    // The HRESULT is ignored because the pointer is the answer: with the flags 24 an instance
    // method is not found.
    instanceType->GetMethod_2(member.get(), 24, &instanceOnly);
    EXPECT_FALSE(instanceOnly) << "an instance method found with Static|Public";
    // 60 is 4 (Instance) + 8 (Static) + 16 (Public) + 32 (NonPublic). The same name is now found,
    // so the null above came from the flags and not from a wrong name.
    instanceType->GetMethod_2(member.get(), 60, &instanceOnly);
    EXPECT_TRUE(instanceOnly) << "an instance method not found with Instance|Static|Public|NonPublic";
}

TEST_F(RealClr, ThrowingTargetFailsTheInvokeWithItsMessage)
{
    ComPtr<_Assembly> target = LoadTargetBytes();
    ASSERT_TRUE(target);
    ComPtr<_Type> type = TypeOf(target.Get(), L"RealClr.Target");
    ASSERT_TRUE(type);
    ComPtr<_MethodInfo> method = StaticMethod(type.Get(), L"Throws");
    ASSERT_TRUE(method);
    CVariant result;
    HRESULT hr = InvokeStatic(method.Get(), result);
    // As on the .NET Framework: the call fails with the TargetInvocationException's code and text.
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80131604)) << "COR_E_TARGETINVOCATION expected, saw " << Hex(hr);
    std::wstring description = ThreadErrorDescription();
    // This is the wrapping exception's own message; the text of the exception thrown inside the
    // target does not appear in it.
    EXPECT_EQ(description, L"Exception has been thrown by the target of an invocation.");
}

// The launcher takes a failure's error information only from objects that declare it.
TEST_F(RealClr, EveryWrapperSupportsErrorInfo)
{
    ComPtr<_Assembly> mscorlib = LoadByName(domain.Get(), L"mscorlib");
    ASSERT_TRUE(mscorlib);
    ComPtr<_Type> type = TypeOf(mscorlib.Get(), L"System.Reflection.Assembly");
    ASSERT_TRUE(type);
    ComPtr<_MethodInfo> method = StaticMethod(type.Get(), L"GetExecutingAssembly");
    ASSERT_TRUE(method);
    struct Case
    {
        const char* what;
        // A borrowed pointer: the smart pointers above keep the objects alive while the table is
        // in use.
        IUnknown* object;
        const IID& iid;
    };
    const Case cases[] = {{"_AppDomain", domain.Get(), IID__AppDomain}, {"_Assembly", mscorlib.Get(), IID__Assembly},
                          {"_Type", type.Get(), IID__Type}, {"_MethodInfo", method.Get(), IID__MethodInfo}};
    for (const Case& c : cases)
    {
        ComPtr<ISupportErrorInfo> support;
        ASSERT_EQ(c.object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.GetAddressOf())), S_OK) << c.what;
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.iid), S_OK) << c.what;
        // The tear-off answers for its wrapper.
        ComPtr<IUnknown> back;
        ASSERT_EQ(support->QueryInterface(c.iid, reinterpret_cast<void**>(back.GetAddressOf())), S_OK) << c.what;
    }
}

// LoadFrom has several overloads, so a lookup by name and flags alone would be ambiguous. The
// array of parameter types selects the one that takes a single string, and the parameter count of
// 1 confirms it.
TEST_F(RealClr, LoadFromThroughGetMethodWithTypesAtSlot44)
{
    ComPtr<_Assembly> mscorlib = LoadByName(domain.Get(), L"mscorlib");
    ASSERT_TRUE(mscorlib);
    ComPtr<_Type> assemblyType = TypeOf(mscorlib.Get(), L"System.Reflection.Assembly");
    ComPtr<_Type> stringType = TypeOf(mscorlib.Get(), L"System.String");
    ASSERT_TRUE(assemblyType && stringType);

    SafeArrayPtr types(SafeArrayCreateVector(VT_UNKNOWN, 0, 1));
    LONG index = 0;
    // For an interface element the pointer itself is passed, not its address, and the array takes
    // its own reference. The VARIANT element further down is passed by address and copied.
    ASSERT_EQ(SafeArrayPutElement(types.get(), &index, stringType.Get()), S_OK);
    ComPtr<_MethodInfo> loadFrom;
    CBstr name(L"LoadFrom");
    HRESULT hr = assemblyType->GetMethod(name.get(), 24, nullptr, types.get(), nullptr, &loadFrom);
    ASSERT_EQ(hr, S_OK) << "GetMethod answered " << Hex(hr) << " " << Narrow(ThreadErrorDescription());
    ASSERT_TRUE(loadFrom);
    CBstr methodName;
    loadFrom->get_name(methodName.put());
    EXPECT_EQ(methodName.text(), L"LoadFrom");
    SAFEARRAY* parameters = nullptr;
    ASSERT_EQ(loadFrom->GetParameters(&parameters), S_OK);
    EXPECT_EQ(Count(parameters), 1);
    SafeArrayDestroy(parameters);

    SafeArrayPtr arguments(SafeArrayCreateVector(VT_VARIANT, 0, 1));
    VARIANT path;
    path.vt = VT_BSTR;
    path.bstrVal = SysAllocString(TargetPath().c_str());
    ASSERT_EQ(SafeArrayPutElement(arguments.get(), &index, &path), S_OK);
    // The array holds its own copy of the string by now, so the original is freed here and the
    // copy together with the array.
    VariantClear(&path);
    CVariant result;
    hr = InvokeStatic(loadFrom.Get(), result, arguments.get());
    ASSERT_EQ(hr, S_OK) << Hex(hr) << " " << Narrow(ThreadErrorDescription());
    // An object may come back under either type. IDispatch derives from IUnknown, so punkVal can
    // be read for both, but not for any other type.
    ASSERT_TRUE(result.value.vt == VT_UNKNOWN || result.value.vt == VT_DISPATCH) << "result type " << result.value.vt;
    ComPtr<_Assembly> loaded;
    ASSERT_EQ(result.value.punkVal->QueryInterface(IID__Assembly, reinterpret_cast<void**>(loaded.GetAddressOf())), S_OK);
    EXPECT_EQ(FullName(loaded.Get()), TargetFullName);
}

TEST_F(RealClr, EntrywayDomainFromSetupAndEvidence)
{
    ComPtr<IUnknown> setupObject;
    ASSERT_EQ(host->CreateDomainSetup(&setupObject), S_OK);
    ComPtr<IAppDomainSetup> setup;
    ASSERT_EQ(setupObject.As(&setup), S_OK);
    CBstr base(TargetFolder()), product(L"StavrikTestRunner");
    // The folder and name have to be set before the domain is created from this object, because
    // its base folder decides where the later load by simple name looks.
    ASSERT_EQ(setup->put_ApplicationBase(base.get()), S_OK);
    ASSERT_EQ(setup->put_ApplicationName(product.get()), S_OK);
    CBstr baseBack, productBack;
    ASSERT_EQ(setup->get_ApplicationBase(baseBack.put()), S_OK);
    ASSERT_EQ(setup->get_ApplicationName(productBack.put()), S_OK);
    // The runtime may add the closing separator to a base folder.
    EXPECT_EQ(baseBack.text().rfind(TargetFolder(), 0), 0u) << Narrow(baseBack.text());
    EXPECT_EQ(productBack.text(), L"StavrikTestRunner");

    ComPtr<_AppDomain> entryway = CreateEntryway(setupObject.Get());
    ASSERT_TRUE(entryway);
    std::wstring text = DomainText(entryway.Get());
    EXPECT_NE(text.find(L"Entryway"), std::wstring::npos) << Narrow(text);

    // The target is found by name from the new domain's base folder, and runs in that domain.
    HRESULT answer = S_OK;
    // Just the simple name is given, so the assembly has to be found by searching the new domain's
    // base folder; no path or bytes are supplied.
    ComPtr<_Assembly> target = LoadByName(entryway.Get(), L"RealClrTarget", &answer);
    ASSERT_TRUE(target) << "Load_2 in the Entryway domain answered " << Hex(answer) << " " << Narrow(ThreadErrorDescription());
    ComPtr<_Type> type = TypeOf(target.Get(), L"RealClr.Target");
    ASSERT_TRUE(type);
    ComPtr<_MethodInfo> method = StaticMethod(type.Get(), L"InEntryway");
    ASSERT_TRUE(method);
    CVariant result;
    ASSERT_EQ(InvokeStatic(method.Get(), result), S_OK);
    ASSERT_EQ(result.value.vt, VT_I4);
    EXPECT_EQ(result.value.lVal, 1) << "the target did not run in the Entryway domain";
}

// The slots of the runtime's own interfaces are compiled when they are first called. Threads the
// runtime has never seen make those first calls here, four at once, and each call still runs in the
// domain the object came from.
TEST_F(RealClr, FirstCallsFromThreadsTheRuntimeHasNotSeen)
{
    ComPtr<IUnknown> setupObject;
    ASSERT_EQ(host->CreateDomainSetup(&setupObject), S_OK);
    ComPtr<IAppDomainSetup> setup;
    ASSERT_EQ(setupObject.As(&setup), S_OK);
    CBstr base(TargetFolder());
    ASSERT_EQ(setup->put_ApplicationBase(base.get()), S_OK);
    ComPtr<_AppDomain> entryway = CreateEntryway(setupObject.Get());
    ASSERT_TRUE(entryway);
    ComPtr<_Assembly> target = LoadByName(entryway.Get(), L"RealClrTarget");
    ASSERT_TRUE(target);
    ComPtr<_Type> type = TypeOf(target.Get(), L"RealClr.Target");
    ASSERT_TRUE(type);
    ComPtr<_MethodInfo> method = StaticMethod(type.Get(), L"InEntryway");
    ASSERT_TRUE(method);

    // Neither the assembly's name nor the method's invoke has been asked for on these objects yet.
    constexpr size_t THREADS = 4;
    // The vectors get their full size before the threads start, and each thread writes only its
    // own index, so no lock is needed. The starting values differ from the expected ones, so a
    // call that never ran is noticed.
    std::vector<std::wstring> names(THREADS);
    std::vector<HRESULT> invoked(THREADS, E_FAIL);
    std::vector<VARTYPE> types(THREADS, VT_EMPTY);
    std::vector<LONG> inEntryway(THREADS, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < THREADS; ++i)
        threads.emplace_back([&, i] {
            // Every thread enters COM by itself. It then uses the pointers obtained on the test
            // thread directly, without marshalling them.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                // The inner scope makes the result's destructor run before CoUninitialize, so the
                // VARIANT is cleared while COM is still initialised on this thread.
                names[i] = FullName(target.Get());
                CVariant result;
                invoked[i] = InvokeStatic(method.Get(), result);
                types[i] = result.value.vt;
                if (result.value.vt == VT_I4)
                    inEntryway[i] = result.value.lVal;
            }
            CoUninitialize();
        });
    // The threads hold references to this function's locals, so all of them have to finish before
    // the results are read and before the function returns.
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < THREADS; ++i)
    {
        EXPECT_EQ(names[i], TargetFullName) << "thread " << i;
        EXPECT_EQ(invoked[i], S_OK) << "thread " << i << ": " << Hex(invoked[i]);
        EXPECT_EQ(types[i], VT_I4) << "thread " << i;
        EXPECT_EQ(inEntryway[i], 1) << "thread " << i << ": the target did not run in the Entryway domain";
    }
}

} // namespace
