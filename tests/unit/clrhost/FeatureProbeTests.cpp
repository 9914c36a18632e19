// The feature probe against in-process stand-ins of a runtime's domain, assemblies, types and
// methods, one set per framework level (no runtime runs here). The launches through the launcher
// on the project's test runtime are the end-to-end suites'.

#include "base/Environment.h"
#include "clrhost/AutomationOwners.h"
#include "clrhost/FeatureProbe.h"
#include "netfx/FrameworkRequirements.h"
#include "netfx/InstalledFramework.h"
#include "tests/support/process/ChildProcess.h"
#include "tests/unit/clrhost/FakeInterfaces.h"
#include "tests/unit/netfx/CapturedOutput.h"
#include "tests/unit/netfx/RegistryFixture.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;
using namespace netfxtest;

namespace
{

// Console output is captured here for all tests of the file. The fixture empties it in SetUp, and
// a test takes it after a probe to compare what was written.
CCapturedOutput& g_output = CapturedOutput();

const std::wstring MSCORLIB = L"mscorlib, Version=2.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
const std::wstring SYSTEM_4 = L"System, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
const std::wstring SYSTEM_CORE_3_5 = L"System.Core, Version=3.5.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
const std::wstring BUILD_4 = L"Microsoft.Build.Framework, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b03f5f7f11d50a3a";
const std::wstring BUILD_3_5 = L"Microsoft.Build.Framework, Version=3.5.0.0, Culture=neutral, PublicKeyToken=b03f5f7f11d50a3a";
constexpr HRESULT COR_E_TYPELOAD = static_cast<HRESULT>(0x80131522);
constexpr HRESULT COR_E_FILENOTFOUND = static_cast<HRESULT>(0x80070002);

// Fails the way a COM method with error information does: the description is left with the thread
// and the code is returned. The text set here comes back at the end of the messages that
// LoadFailuresEndTheProbeWithTheirReport expects. If an error object cannot be made, the code is
// still returned, only without a new description.
HRESULT Fail(HRESULT hr, const wchar_t* description)
{
    ComPtr<ICreateErrorInfo> created;
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(::CreateErrorInfo(&created)) && SUCCEEDED(created->SetDescription(const_cast<LPOLESTR>(description))) &&
        SUCCEEDED(created.As(&info)))
        ::SetErrorInfo(0, info.Get());
    return hr;
}

// What the runtime of one framework level has: assemblies by display name, their types by full
// name, each type's method names, and the names Assembly.ReflectionOnlyLoad accepts.
struct FrameworkContents
{
    // A type with an empty method set exists but has no methods, and an assembly with an empty
    // type map loads but has no types. The probe treats these differently from an absent entry.
    std::map<std::wstring, std::map<std::wstring, std::set<std::wstring>>> assemblies;
    std::set<std::wstring> reflectionOnly;
    std::vector<std::wstring> loads; // every display name asked of the domain, in order
};

// Stands for whichever method the type lookup found. It does not know its own name, and its only
// invocation behaviour is that of ReflectionOnlyLoad.
class CProbeMethod : public CFake_MethodInfo
{
public:
    explicit CProbeMethod(std::shared_ptr<FrameworkContents> contents) : m_contents(std::move(contents)) {}

    // Only the length of the array carries information. One element, left null, makes the method
    // appear to take one parameter, as ReflectionOnlyLoad(String) does.
    HRESULT STDMETHODCALLTYPE GetParameters(SAFEARRAY** result) override
    {
        *result = ::SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // Assembly.ReflectionOnlyLoad(String).
    HRESULT STDMETHODCALLTYPE Invoke_3(VARIANT target, SAFEARRAY* parameters, VARIANT* result) override
    {
        LONG index = 0;
        VARIANT name;
        ::VariantInit(&name);
        if (FAILED(::SafeArrayGetElement(parameters, &index, &name)) || name.vt != VT_BSTR)
            return E_INVALIDARG;
        // SafeArrayGetElement gave a copy of the string, which VariantClear frees. The lookup
        // therefore has to be finished before the clear.
        bool known = m_contents->reflectionOnly.count(name.bstrVal) != 0;
        ::VariantClear(&name);
        ::VariantInit(result);
        // The HRESULT alone is the answer. On success the result stays an empty VARIANT, since no
        // assembly object is made for the caller.
        return known ? S_OK : Fail(COR_E_FILENOTFOUND, L"Could not load file or assembly.");
    }

private:
    std::shared_ptr<FrameworkContents> m_contents;
};

// The method set is copied from the contents when the type is created, so a later change to
// FrameworkContents does not reach a type already handed out.
class CProbeType : public CFake_Type
{
public:
    CProbeType(std::shared_ptr<FrameworkContents> contents, std::set<std::wstring> methods)
        : m_contents(std::move(contents)), m_methods(std::move(methods))
    {
    }

    // Both lookup forms end in Find and ignore the binding flags and parameter types. The flags
    // and types actually passed are checked in ReflectionTests.cpp instead.
    HRESULT STDMETHODCALLTYPE GetMethod(BSTR name, BindingFlags, IUnknown*, SAFEARRAY*, SAFEARRAY*, _MethodInfo** result) override
    {
        return Find(name, result);
    }
    HRESULT STDMETHODCALLTYPE GetMethod_2(BSTR name, BindingFlags, _MethodInfo** result) override { return Find(name, result); }

private:
    // As the runtime does: no such method is a null result, not a failure.
    HRESULT Find(BSTR name, _MethodInfo** result)
    {
        *result = nullptr;
        if (m_methods.count(name) != 0)
            *result = new CProbeMethod(m_contents);
        return S_OK;
    }

    std::shared_ptr<FrameworkContents> m_contents;
    std::set<std::wstring> m_methods;
};

// Holds only its display name and looks its types up in the shared contents on each call. Two
// loads of one name give two objects with the same content.
class CProbeAssembly : public CFake_Assembly
{
public:
    CProbeAssembly(std::shared_ptr<FrameworkContents> contents, std::wstring name) : m_contents(std::move(contents)), m_name(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* result) override
    {
        *result = ::SysAllocString(m_name.c_str());
        return S_OK;
    }
    // The VARIANT_BOOL, which asks for an error on a missing type, is ignored: a missing type
    // fails with COR_E_TYPELOAD either way.
    HRESULT STDMETHODCALLTYPE GetType_3(BSTR name, VARIANT_BOOL, _Type** result) override
    {
        // The subscript would insert an empty assembly for an unknown name. Load_2 creates an
        // assembly object only for a name that is in the map, so the entry is normally there
        // already.
        const auto& types = m_contents->assemblies[m_name];
        auto type = types.find(name);
        if (type == types.end())
            return Fail(COR_E_TYPELOAD, L"Could not load type.");
        *result = new CProbeType(m_contents, type->second);
        return S_OK;
    }

private:
    std::shared_ptr<FrameworkContents> m_contents;
    std::wstring m_name;
};

class CProbeDomain : public CFake_AppDomain
{
public:
    explicit CProbeDomain(std::shared_ptr<FrameworkContents> contents) : m_contents(std::move(contents)) {}

    HRESULT STDMETHODCALLTYPE Load_2(BSTR name, _Assembly** result) override
    {
        // Recorded before the lookup, so a refused load is listed too. The case "3.5 on CLR 2
        // without System.Core" relies on this: it expects SYSTEM_CORE_3_5 in the list although
        // that load fails.
        m_contents->loads.emplace_back(name);
        if (m_contents->assemblies.count(name) == 0)
            return Fail(COR_E_FILENOTFOUND, L"Could not load file or assembly.");
        *result = new CProbeAssembly(m_contents, name);
        return S_OK;
    }

private:
    std::shared_ptr<FrameworkContents> m_contents;
};

// The framework levels as the probe table sees them; each adds to the one before.
enum class Level
{
    Clr4None,
    Clr4_0,
    Clr4_5,
    Clr4_5_1,
    Clr4_6,
    Clr4_6_1,
    Clr2None,
    Clr2_0,
    Clr3_5,
};

// Builds the contents from the newest feature downwards. Each case adds its own feature and falls
// through to the older ones, so Clr4_5 gets ReflectionContext, then Tuple and an empty System 4.0,
// and nothing of 4.5.1 or later. A new level belongs above the one it extends, with its own
// fallthrough.
std::shared_ptr<FrameworkContents> ContentsOf(Level level)
{
    auto contents = std::make_shared<FrameworkContents>();
    // The reference stays valid while other assemblies are added below, because inserting into a
    // std::map does not move existing elements.
    auto& mscorlib = contents->assemblies[MSCORLIB];
    // What ReflectionOnlyLoad needs in every runtime.
    mscorlib[L"System.Reflection.Assembly"] = {L"ReflectionOnlyLoad"};
    // String is needed as the parameter type when ReflectionOnlyLoad(String) is looked up. Array
    // is present at every level, without methods, so that its mere existence proves nothing.
    mscorlib[L"System.String"] = {};
    mscorlib[L"System.Array"] = {};
    switch (level)
    {
    // The one CLR 4 feature here that lives outside mscorlib. The probe has to load System 4.0 to
    // find it.
    case Level::Clr4_6_1: contents->assemblies[SYSTEM_4][L"System.Security.Authentication.ExtendedProtection.TokenBinding"] = {};
        [[fallthrough]];
    // The type was already there, so the feature is the method: the assignment replaces the empty
    // set with one that holds Empty.
    case Level::Clr4_6: mscorlib[L"System.Array"] = {L"Empty"};
        [[fallthrough]];
    case Level::Clr4_5_1: mscorlib[L"System.Runtime.GCLargeObjectHeapCompactionMode"] = {};
        [[fallthrough]];
    case Level::Clr4_5: mscorlib[L"System.Reflection.ReflectionContext"] = {};
        [[fallthrough]];
    case Level::Clr4_0: mscorlib[L"System.Tuple"] = {};
        // The bare subscript is enough to create the assembly. It makes System 4.0 loadable but
        // empty, or leaves it as it is when the 4.6.1 case has already filled it.
        contents->assemblies[SYSTEM_4];
        break;
    // An empty System.Core suffices, because on CLR 2 the fact that it loads is what proves 3.5.
    case Level::Clr3_5: contents->assemblies[SYSTEM_CORE_3_5];
        [[fallthrough]];
    case Level::Clr2_0: mscorlib[L"System.Runtime.InteropServices.SafeHandle"] = {};
        break;
    case Level::Clr4None:
    case Level::Clr2None: break;
    }
    return contents;
}

// Joins one set of contents to a domain that serves it. The test and the fakes share the same
// object, so a test can remove features beforehand and read the recorded loads afterwards.
struct ProbeRuntime
{
    std::shared_ptr<FrameworkContents> contents;
    ComPtr<_AppDomain> domain;

    explicit ProbeRuntime(std::shared_ptr<FrameworkContents> c) : contents(std::move(c))
    {
        // Attach takes the pointer without adding a reference. The member is passed on rather than
        // c, which has been moved from and is null by now.
        domain.Attach(new CProbeDomain(contents));
    }
    explicit ProbeRuntime(Level level) : ProbeRuntime(ContentsOf(level)) {}

    Version4 Detect(int32_t generation)
    {
        ComPtr<_Assembly> mscorlib;
        EXPECT_EQ(domain->Load_2(CBstr(MSCORLIB).Get(), &mscorlib), S_OK);
        // Forgets the mscorlib load made just above, so that loads holds only what the detection
        // itself asked for.
        contents->loads.clear();
        return DetectFrameworkFeatures(domain.Get(), mscorlib.Get(), generation);
    }
};

std::string Written(const Version4& v)
{
    // Copying wide characters one by one into a narrow string keeps the text intact only because
    // it consists of digits and dots.
    std::wstring text = FormatVersion(v, 4);
    return std::string(text.begin(), text.end());
}

FrameworkVersion Framework(int32_t major, int32_t minor, int32_t build, bool clientProfile)
{
    FrameworkVersion version;
    version.major = major;
    version.minor = minor;
    version.build = build;
    version.clientProfile = clientProfile;
    return version;
}

// The refinement of 4.6.1 reads the release from the prefix's real setup key, which this test
// writes in its own view (the suite holds the lock netfx-setup-registry).
class FeatureProbe : public testing::Test
{
protected:
    static void SetUpTestSuite() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    void SetUp() override
    {
        // With nobody to ask, the question about a missing framework is answered No, which the
        // tests see as E_ABORT and an error line. The two names below turn up in the expected
        // messages.
        Environment().IsInteractive = false;
        Environment().ProductName = L"StavrikTestRunner";
        Environment().CompanyAndProductName = L"Quorvex StavrikTestRunner";
        // A release left in the key would raise a probed 4.6.1 to the installed version, so every
        // test starts without one.
        DeleteTree(HKEY_LOCAL_MACHINE, FRAMEWORK_SETUP_KEY, OwnView());
        g_output.Take();
    }

    void SetRelease(DWORD release)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on and then
        // reports a wrong version as well.
        ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, std::wstring(FRAMEWORK_SETUP_KEY) + L"\\v4\\Full", OwnView(),
                              {{L"", L"Install", 1}, {L"", L"Release", release}}));
    }

    // As a member it is constructed before SetUp deletes the key and destroyed after the test
    // body. A local variable in SetUp would not span the test.
    CSavedKey m_saved{HKEY_LOCAL_MACHINE, FRAMEWORK_SETUP_KEY, OwnView()};
};

TEST_F(FeatureProbe, Clr4LevelsStopAtTheFirstMissingFeature)
{
    struct Case
    {
        const char* name;
        Level level;
        const char* expected;
    } cases[] = {
        {"nothing", Level::Clr4None, "0.0.0.0"},  {"4.0", Level::Clr4_0, "4.0.0.0"},   {"4.5", Level::Clr4_5, "4.5.0.0"},
        {"4.5.1", Level::Clr4_5_1, "4.5.1.0"},    {"4.6", Level::Clr4_6, "4.6.0.0"},   {"4.6.1", Level::Clr4_6_1, "4.6.1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(ProbeRuntime(c.level).Detect(4)), c.expected) << c.name;

    // Later features without an earlier one prove nothing beyond the earlier one.
    auto gap = ContentsOf(Level::Clr4_6_1);
    gap->assemblies[MSCORLIB].erase(L"System.Reflection.ReflectionContext");
    EXPECT_EQ(Written(ProbeRuntime(gap).Detect(4)), "4.0.0.0");
    auto noTuple = ContentsOf(Level::Clr4_6_1);
    noTuple->assemblies[MSCORLIB].erase(L"System.Tuple");
    ProbeRuntime withoutTuple(noTuple);
    EXPECT_EQ(Written(withoutTuple.Detect(4)), "0.0.0.0");
    // Detect cleared the list after its own mscorlib load, so an empty list shows that System 4.0
    // was not even tried once Tuple was missing.
    EXPECT_TRUE(withoutTuple.contents->loads.empty()) << "an assembly was loaded although the first probe failed";
}

TEST_F(FeatureProbe, Clr4TopLevelIsTheInstalledReleaseWhenNewer)
{
    struct Case
    {
        DWORD release;
        const char* expected;
    } cases[] = {{394254, "4.6.1.0"}, {393295, "4.6.1.0"}, {394802, "4.6.2.0"}, {461808, "4.7.2.0"}, {528040, "4.8.0.0"}, {533320, "4.8.1.0"}};
    // This has to come before the loop, since SetRelease leaves a release in the key for the rest
    // of the test.
    EXPECT_EQ(Written(ProbeRuntime(Level::Clr4_6_1).Detect(4)), "4.6.1.0") << "no release";
    for (const Case& c : cases)
    {
        SetRelease(c.release);
        EXPECT_EQ(Written(ProbeRuntime(Level::Clr4_6_1).Detect(4)), c.expected) << "release " << c.release;
    }
}

TEST_F(FeatureProbe, Clr2AndOtherGenerations)
{
    struct Case
    {
        const char* name;
        Level level;
        int32_t generation;
        const char* expected;
    } cases[] = {
        {"CLR 2, nothing", Level::Clr2None, 2, "0.0.0.0"},
        {"CLR 2, SafeHandle", Level::Clr2_0, 2, "2.0.0.0"},
        {"CLR 2, System.Core 3.5", Level::Clr3_5, 2, "3.5.0.0"},
        {"CLR 1", Level::Clr4_6_1, 1, "0.0.0.0"},
        {"CLR 5", Level::Clr4_6_1, 5, "0.0.0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(ProbeRuntime(c.level).Detect(c.generation)), c.expected) << c.name;

    // On CLR 2 System.Core proves 3.5 on its own.
    auto coreOnly = ContentsOf(Level::Clr3_5);
    coreOnly->assemblies[MSCORLIB].erase(L"System.Runtime.InteropServices.SafeHandle");
    EXPECT_EQ(Written(ProbeRuntime(coreOnly).Detect(2)), "3.5.0.0");
}

// The question of a non-interactive launch is answered No and written out as an error line.
std::string WrittenQuestion(const std::wstring& reason, const FrameworkVersion& required, const Version4& runtime)
{
    // The expected text comes from the product's own composer, so these tests check which reason,
    // requirement and runtime were reported, not the wording.
    return quortest::Narrow(L"Error: " +
                            ComposeFrameworkRequirementText(L"Quorvex StavrikTestRunner", L"StavrikTestRunner", reason, required,
                                                            FindHighestInstalledFramework(required.clientProfile), runtime) +
                            L"\r\n");
}

TEST_F(FeatureProbe, RequirementsMetMissingOrNotProbed)
{
    struct Case
    {
        const char* name;
        Level level;
        FrameworkVersion required;
        Version4 runtime;
        HRESULT expected;
        std::vector<std::wstring> loads; // after mscorlib
    };
    const Case cases[] = {
        // A client requirement within the runtime's own major and minor needs no probe.
        {"4.0 client on CLR 4", Level::Clr4None, Framework(4, 0, 0, true), {4, 0, 30319, 0}, S_OK, {}},
        {"3.5 client on CLR 4", Level::Clr4None, Framework(3, 5, 0, true), {4, 0, 30319, 0}, S_OK, {}},
        {"4.5 client on CLR 4 is probed", Level::Clr4_5, Framework(4, 5, 0, true), {4, 0, 30319, 0}, S_OK, {MSCORLIB}},
        {"4.5.2 on a 4.5.2 runtime: the probes prove 4.5.1", Level::Clr4_5_1, Framework(4, 5, 2, false), {4, 0, 30319, 0}, E_ABORT,
         {MSCORLIB}},
        {"4.6.1 met", Level::Clr4_6_1, Framework(4, 6, 1, false), {4, 0, 30319, 0}, S_OK, {MSCORLIB, SYSTEM_4}},
        {"4.0 full, Build 4.0 loads", Level::Clr4_0, Framework(4, 0, 0, false), {4, 0, 30319, 0}, S_OK, {MSCORLIB, MSCORLIB}},
        {"3.5 on CLR 2 with System.Core", Level::Clr3_5, Framework(3, 5, 0, true), {2, 0, 50727, 0}, S_OK, {MSCORLIB, SYSTEM_CORE_3_5}},
        {"3.5 on CLR 2 without System.Core", Level::Clr2_0, Framework(3, 5, 0, true), {2, 0, 50727, 0}, E_ABORT,
         {MSCORLIB, SYSTEM_CORE_3_5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto contents = ContentsOf(c.level);
        // Both Build versions are accepted so that the full profile check cannot be what fails
        // here. The outcome depends on the features alone.
        contents->reflectionOnly = {BUILD_4, BUILD_3_5};
        ProbeRuntime runtime(contents);
        EXPECT_EQ(ProbeFrameworkFeatures(runtime.domain.Get(), c.required, c.runtime), c.expected);
        // Order and repetition both count. "4.0 full" loads mscorlib twice, once for the features
        // and once to reach ReflectionOnlyLoad, and an empty list means that no probing took
        // place.
        EXPECT_EQ(runtime.contents->loads, c.loads);
        EXPECT_EQ(quortest::Narrow(g_output.Take()),
                  c.expected == E_ABORT ? WrittenQuestion(ComposeFeaturesNotDetectedReason(c.required), c.required, c.runtime) : "");
    }
}

TEST_F(FeatureProbe, FullProfileIsProbedBetween35And45)
{
    struct Case
    {
        const char* name;
        Level level;
        FrameworkVersion required;
        Version4 runtime;
        std::set<std::wstring> reflectionOnly;
        HRESULT expected;
    };
    // The first four cases accept only one Build version each, which pins down the one that is
    // asked for: 4.0 needs BUILD_4 and 3.5 needs BUILD_3_5. The last two accept none and still
    // succeed, so the profile is not checked there.
    const Case cases[] = {
        {"4.0 full, client profile only", Level::Clr4_0, Framework(4, 0, 0, false), {4, 0, 30319, 0}, {BUILD_3_5}, E_ABORT},
        {"4.0 full, Build 4.0 present", Level::Clr4_0, Framework(4, 0, 0, false), {4, 0, 30319, 0}, {BUILD_4}, S_OK},
        {"3.5 full on CLR 2, Build 3.5 present", Level::Clr3_5, Framework(3, 5, 0, false), {2, 0, 50727, 0}, {BUILD_3_5}, S_OK},
        {"3.5 full on CLR 2, client only", Level::Clr3_5, Framework(3, 5, 0, false), {2, 0, 50727, 0}, {BUILD_4}, E_ABORT},
        // From 4.5 on there is no client profile to tell apart.
        {"4.5 full", Level::Clr4_5, Framework(4, 5, 0, false), {4, 0, 30319, 0}, {}, S_OK},
        {"2.0 full on CLR 2", Level::Clr2_0, Framework(2, 0, 0, false), {2, 0, 50727, 0}, {}, S_OK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto contents = ContentsOf(c.level);
        contents->reflectionOnly = c.reflectionOnly;
        ProbeRuntime runtime(contents);
        EXPECT_EQ(ProbeFrameworkFeatures(runtime.domain.Get(), c.required, c.runtime), c.expected);
        // The features themselves were found in these cases, so the reason names the Full Profile
        // instead of the required version.
        EXPECT_EQ(quortest::Narrow(g_output.Take()),
                  c.expected == E_ABORT ? WrittenQuestion(L".NET Framework Full Profile features are not detected.", c.required, c.runtime) : "");
    }
}

TEST_F(FeatureProbe, LoadFailuresEndTheProbeWithTheirReport)
{
    // mscorlib itself cannot be loaded.
    auto noMscorlib = std::make_shared<FrameworkContents>();
    ProbeRuntime broken(noMscorlib);
    // A load failure comes back with its own code, not as E_ABORT: it is reported as an error and
    // no question about the framework is asked.
    EXPECT_EQ(ProbeFrameworkFeatures(broken.domain.Get(), Framework(4, 6, 1, false), {4, 0, 30319, 0}), COR_E_FILENOTFOUND);
    EXPECT_EQ(quortest::Narrow(g_output.Take()),
              quortest::Narrow(L"Error: Quorvex StavrikTestRunner could not start.\n\nCould not load the assembly \u201C" + MSCORLIB +
                              L"\u201D. Could not load file or assembly.\r\n"));

    // On CLR 4 with every mscorlib feature up to 4.6, System 4.0 must load.
    auto noSystem = ContentsOf(Level::Clr4_6);
    // Everything in mscorlib is found, so the probe goes on to System 4.0 and fails there. This
    // differs from System.Core on CLR 2, whose absence only means that 3.5 is not proven.
    noSystem->assemblies.erase(SYSTEM_4);
    ProbeRuntime withoutSystem(noSystem);
    EXPECT_EQ(ProbeFrameworkFeatures(withoutSystem.domain.Get(), Framework(4, 6, 1, false), {4, 0, 30319, 0}), COR_E_FILENOTFOUND);
    EXPECT_EQ(quortest::Narrow(g_output.Take()),
              quortest::Narrow(L"Error: Quorvex StavrikTestRunner could not start.\n\nCould not load the assembly \u201C" + SYSTEM_4 +
                              L"\u201D. Could not load file or assembly.\r\n"));
}

} // namespace
