/*
 * Checks the reflection helpers that load assemblies, find types and methods and invoke them,
 * against fake COM objects instead of a runtime. A test typically builds a FakeWorld, sets a
 * result or a failure on its domain, assembly, type or method, calls one helper, and then compares
 * the outcome with what the fakes recorded. Helpers that raise are run through Catch, which turns
 * the exception into a code and a description. The suite names are aliases of one fixture, so the
 * groups are reported separately but share its set-up. ResultCode and the array and variant owners
 * are tested without any fakes.
 */
#include "clrhost/Reflection.h"
#include "tests/unit/clrhost/FakeWorld.h"
#include "tests/unit/netfx/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using Microsoft::WRL::ComPtr;
using netfxtest::CCapturedOutput;
using netfxtest::CapturedOutput;

namespace
{

CCapturedOutput& g_output = CapturedOutput();
using ReflectionOnly = FakesReleased;
using Describing = FakesReleased;
using MethodLookup = FakesReleased;
using EntryShape = FakesReleased;
using TypeLookup = FakesReleased;
using StaticInvocation = FakesReleased;
using AssemblyLoad = FakesReleased;
using AssemblyLoadFromFile = FakesReleased;

// Each text contains the one before, so RUN reads as method, class and assembly in turn. The three
// must stay in this order, because globals of one file are initialised in order of definition.
const std::wstring TOOL = L"\u201CTool, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null\u201D";
const std::wstring PROGRAM = L"\u201CProgram\u201D from assembly " + TOOL;
const std::wstring RUN = L"\u201CRun\u201D in class " + PROGRAM;

std::string Narrow(const std::wstring& text)
{
    // PrintToString escapes characters outside ASCII, so the curly quotes in a description stay
    // recognisable in a failure message.
    return testing::PrintToString(text);
}

// Runs `step`, which must raise a COM failure; gives its code and description.
struct Raised
{
    // Needed beside hr, because without an exception the other two fields keep S_OK and an empty
    // text. The tests assert it before they look at the code.
    bool raised = false;
    HRESULT hr = S_OK;
    std::wstring description;
};

// Only CComFailure is caught. Any other exception passes through to the test framework and fails
// the test there.
Raised Catch(const std::function<void()>& step)
{
    Raised r;
    try
    {
        step();
    }
    catch (const CComFailure& failure)
    {
        r.raised = true;
        r.hr = failure.Hr();
        r.description = failure.Description();
    }
    return r;
}

TEST_F(Describing, EveryLevelNamedAndFailedNamesEndTheText)
{
    // The text is built from the method outwards and ends at the first part that cannot be read.
    // An unreadable name leaves its opening quote in front of $failed$, while an unreachable type
    // or assembly object gives $failed$ without a quote. In neither case does a closing quote
    // follow.
    struct Case
    {
        const char* what;
        std::function<void(FakeWorld&)> arrange;
        std::wstring expected;
    } cases[] = {
        {"all names readable", [](FakeWorld&) {}, RUN},
        {"method name unreadable", [](FakeWorld& w) { w.Method->Name.failure = E_FAIL; }, L"\u201C$failed$"},
        {"reflected type unreadable", [](FakeWorld& w) { w.Method->ReflectedTypeFailure = E_FAIL; }, L"\u201CRun\u201D in class $failed$"},
        {"type name unreadable", [](FakeWorld& w) { w.Type->Name.failure = E_FAIL; }, L"\u201CRun\u201D in class \u201C$failed$"},
        {"type's assembly unreadable", [](FakeWorld& w) { w.Type->AssemblyFailure = E_FAIL; },
         L"\u201CRun\u201D in class \u201CProgram\u201D from assembly $failed$"},
        {"full name unreadable", [](FakeWorld& w) { w.Assembly->FullName.failure = 0x80131600; },
         L"\u201CRun\u201D in class \u201CProgram\u201D from assembly \u201C$failed$"},
    };
    for (const Case& c : cases)
    {
        // A new world for each case, since arrange leaves its failure set in the fakes.
        FakeWorld world;
        c.arrange(world);
        EXPECT_EQ(DescribeMethod(world.MethodInterface()), c.expected) << c.what;
    }
    FakeWorld world;
    EXPECT_EQ(DescribeType(world.TypeInterface()), PROGRAM);
    EXPECT_EQ(DescribeAssembly(world.AssemblyInterface()), TOOL);
    // A null assembly reads like one whose name cannot be obtained.
    EXPECT_EQ(DescribeAssembly(nullptr), L"\u201C$failed$");
}

TEST(ResultCode, IntegersBitForBitEverythingElseZero)
{
    // Only the two 32-bit integer types count. 0x0000000100000005 as VT_UI8 gives 0 rather than
    // its low half 5, and a true VT_BOOL gives 0 as well. The unsigned 0x80004005 keeps its bits
    // and so becomes a negative HRESULT.
    struct Case
    {
        VARTYPE type;
        ULONGLONG bits;
        HRESULT expected;
    } cases[] = {
        {VT_I4, 7, 7},
        {VT_I4, 0xFFFFFFFF, static_cast<HRESULT>(0xFFFFFFFF)},
        {VT_UI4, 0x80004005, static_cast<HRESULT>(0x80004005)},
        {VT_UI4, 0xFFFFFFFF, static_cast<HRESULT>(0xFFFFFFFF)},
        {VT_UI8, 0x0000000100000005, 0},
        {VT_I8, 5, 0},
        {VT_I2, 5, 0},
        {VT_EMPTY, 0, 0},
        {VT_BOOL, 0xFFFF, 0},
    };
    for (const Case& c : cases)
    {
        VARIANT v;
        ::VariantInit(&v);
        v.vt = c.type;
        // Writing the widest member fills the whole value, and the narrower members overlap its
        // low bytes. None of these types owns memory, so the variant needs no clearing.
        v.ullVal = c.bits;
        EXPECT_EQ(ResultCode(v), c.expected) << "type " << c.type << " bits " << std::hex << c.bits;
    }
    // The text is not converted to a number, so "12" does not become 12.
    CVariant text = CVariant::FromString(L"12");
    EXPECT_EQ(ResultCode(text.Get()), 0) << "a text result";
}

// Gives an array of VT_VARIANT whose elements are VT_UI8, the type the invocation test expects to
// see arrive unchanged.
CSafeArray Arguments(std::initializer_list<ULONGLONG> values)
{
    CSafeArray arguments = CSafeArray::CreateEmpty(VT_VARIANT);
    for (ULONGLONG value : values)
        arguments.AppendVariant(CVariant::FromUInt64(value).Get());
    return arguments;
}

TEST_F(StaticInvocation, PassesExactlyTheFormalCountWithAnEmptyTarget)
{
    // Surplus arguments are dropped from the end: with one formal parameter and {1, 2, 3} given,
    // only 1 arrives, and with none nothing does. 0xFFFFFFFF80000001 would show a value cut to 32
    // bits.
    struct Case
    {
        LONG formal;
        std::initializer_list<ULONGLONG> given;
    } cases[] = {
        {0, {}},
        {0, {0x1234}},
        {1, {0xFFFFFFFF80000001ull}},
        {1, {1, 2, 3}},
        {2, {5, 6}},
    };
    for (const Case& c : cases)
    {
        FakeWorld world;
        world.Method->FormalCount = c.formal;
        world.Method->Result.vt = VT_I4;
        world.Method->Result.lVal = 42;
        CVariant result = InvokeStaticMethod(world.MethodInterface(), Arguments(c.given));
        // A static method has no instance, so the target must be an empty variant.
        EXPECT_EQ(world.Method->TargetType, VT_EMPTY) << "formal " << c.formal;
        // This has to be an assertion: the loop below advances expected once per passed argument
        // and would run past the given values if too many had arrived.
        ASSERT_EQ(world.Method->ArgumentCount, c.formal) << "given " << c.given.size();
        auto expected = c.given.begin();
        for (const VARIANT& passed : world.Method->Arguments)
        {
            EXPECT_EQ(passed.vt, VT_UI8);
            EXPECT_EQ(passed.ullVal, *expected++);
        }
        EXPECT_EQ(result.Type(), VT_I4);
        EXPECT_EQ(result.Get().lVal, 42);
    }
}

TEST_F(StaticInvocation, FailuresCarryTheirSentences)
{
    {
        FakeWorld world;
        // Two parameters against one argument. The counts are compared before the call, so the
        // method sees no invocation and the sentence carries both numbers.
        world.Method->FormalCount = 2;
        Raised r = Catch([&] { InvokeStaticMethod(world.MethodInterface(), Arguments({1})); });
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.hr, E_INVALIDARG);
        EXPECT_EQ(r.description, L"Too few actual parameters passed to method " + RUN + L".\n2 expected, 1 passed.") << Narrow(r.description);
        EXPECT_EQ(world.Method->Invocations, 0) << "the method is not called with too few arguments";
    }
    {
        FakeWorld world;
        // The failing call keeps its own code, and the description supplied by the fake is added
        // after the helper's sentence.
        world.Method->InvokeFailure = static_cast<HRESULT>(0x80131604);
        Raised r = Catch([&] { InvokeStaticMethod(world.MethodInterface(), Arguments({})); });
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.hr, static_cast<HRESULT>(0x80131604));
        EXPECT_EQ(r.description, L"Failed to invoke " + RUN + L". The target threw.") << Narrow(r.description);
    }
    {
        FakeWorld world;
        // Without a parameter count there is nothing to compare the arguments with, so this
        // failure gets a sentence of its own.
        world.Method->ParametersFailure = E_UNEXPECTED;
        Raised r = Catch([&] { InvokeStaticMethod(world.MethodInterface(), Arguments({})); });
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.hr, E_UNEXPECTED);
        EXPECT_EQ(r.description, L"Could not get the number of formal parameters on method " + RUN + L". Parameters unreadable.")
            << Narrow(r.description);
    }
}

TEST_F(StaticInvocation, ErrorInformationOnlyFromAnObjectThatDeclaresIt)
{
    FakeWorld world;
    world.Method->SupportsErrorInfo = false;
    world.Method->InvokeFailure = E_FAIL;
    Raised r = Catch([&] { InvokeStaticMethod(world.MethodInterface(), Arguments({})); });
    ASSERT_TRUE(r.raised);
    // The sentence ends in a full stop and a space with nothing after them, because the method
    // does not declare error information and none is fetched for it. Clearing the thread's error
    // object afterwards keeps it from reaching a later test.
    EXPECT_EQ(r.description, L"Failed to invoke " + RUN + L". ") << Narrow(r.description);
    ::SetErrorInfo(0, nullptr);
}

TEST_F(MethodLookup, LookupFlagsAndTheCodeOfAMethodNotFound)
{
    {
        FakeWorld world;
        GetStaticMethod(world.TypeInterface(), L"Run");
        HasMethod(world.AssemblyInterface(), L"Program", L"Run");
        ASSERT_EQ(world.Type->Flags.size(), 2u);
        // 24 is Static (8) plus Public (16). HasMethod adds Instance (4) and NonPublic (32), which
        // makes 60, so it also finds methods that GetStaticMethod would not.
        EXPECT_EQ(world.Type->Flags[0], 24) << "GetStaticMethod: Static | Public";
        EXPECT_EQ(world.Type->Flags[1], 60) << "HasMethod: Instance | Static | Public | NonPublic";
        EXPECT_EQ(world.Type->ParameterTypeCounts[0], -1) << "without parameter types GetMethod_2 is used";
    }
    {
        FakeWorld world;
        // With no method to give, the lookup succeeds with a null result. GetStaticMethod turns
        // that into the missing-method code, while HasMethod simply answers false.
        world.Type->Method.Reset();
        Raised r = Catch([&] { GetStaticMethod(world.TypeInterface(), L"Gone"); });
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.hr, static_cast<HRESULT>(0x80131513)) << "the runtime's missing-method code";
        EXPECT_EQ(r.description, L"Could not get method \u201CGone\u201D in class " + PROGRAM + L". ") << Narrow(r.description);
        EXPECT_FALSE(HasMethod(world.AssemblyInterface(), L"Program", L"Gone"));
    }
    {
        FakeWorld world;
        world.Type->MethodFailure = static_cast<HRESULT>(0x80131512);
        Raised r = Catch([&] { GetStaticMethod(world.TypeInterface(), L"Run"); });
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.hr, static_cast<HRESULT>(0x80131512)) << "the lookup's own failure is kept";
        EXPECT_EQ(r.description, L"Could not get method \u201CRun\u201D in class " + PROGRAM + L". Lookup broke.") << Narrow(r.description);
    }
}

// Passed to LoadAndInvokeStaticMethod as a function, not as a finished list. Its single VT_UI8
// zero shows up in the cases where the arguments are not strings.
CSafeArray SplashZero()
{
    return MakeArgumentList({CVariant::FromUInt64(0).Get()});
}

// The product's entry: Main(string[]) first, looked up with mscorlib's String[] and exact binding,
// and given the product's arguments; any other shape as before, given the splash window.
TEST_F(EntryShape, StringArrayEntryFirstThenTheMethodOfThatName)
{
    const std::vector<std::wstring> product = {L"first arg", L"", L"-x:y", L"--z"};
    // 65560 is ExactBinding (65536) plus Static and Public (24). Two entries in flags mean that
    // the exact lookup found nothing and the plain one by name followed. A null productArguments
    // skips the exact lookup even though the fake type has such an entry.
    struct Case
    {
        const char* name;
        bool hasStringArrayEntry;
        const std::vector<std::wstring>* productArguments;
        VARTYPE argumentType;
        std::vector<BindingFlags> flags;
    } cases[] = {
        {"Main(string[]) gets the arguments", true, &product, VT_ARRAY | VT_BSTR, {65560}},
        {"no such overload: the method of that name with the splash window", false, &product, VT_UI8, {65560, 24}},
        {"the managed core's entry is never looked up as Main(string[])", true, nullptr, VT_UI8, {24}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeWorld world;
        world.Type->HasStringArrayEntry = c.hasStringArrayEntry;
        world.Method->FormalCount = 1;
        world.Method->Result.vt = VT_I4;
        world.Method->Result.lVal = 7;
        HRESULT code = LoadAndInvokeStaticMethod(world.DomainInterface(), AssemblySource{AssemblySource::Kind::DisplayName, L"Tool"},
                                                 L"Program", L"Main", &SplashZero, c.productArguments);
        // The method's VT_I4 result comes back as the code of the whole call.
        EXPECT_EQ(code, 7);
        EXPECT_EQ(world.Type->Flags, c.flags);
        if (c.productArguments != nullptr)
        {
            // The fake domain gives the same assembly for every name, so the last type asked for
            // is the parameter type, and the last name loaded shows where it was looked for.
            EXPECT_EQ(world.Assembly->TypeNames.back(), L"System.String[]") << "the parameter type comes from mscorlib";
            EXPECT_EQ(world.Domain->LoadedNames.back(), MSCORLIB_NAME);
            EXPECT_EQ(world.Type->ParameterTypeCounts.front(), 1);
        }
        ASSERT_EQ(world.Method->Arguments.size(), 1u);
        const VARIANT& argument = world.Method->Arguments[0];
        ASSERT_EQ(argument.vt, c.argumentType);
        // What follows reads the string array, which exists only in the first case.
        if (argument.vt != (VT_ARRAY | VT_BSTR))
            continue;
        // The starting values are ones a real array cannot give. If the bounds could not be read,
        // lower would stay -1 and the count would come to -2 + 1 + 1 = 0, so both checks would
        // fail.
        LONG lower = -1, upper = -2;
        ::SafeArrayGetLBound(argument.parray, 1, &lower);
        ::SafeArrayGetUBound(argument.parray, 1, &upper);
        EXPECT_EQ(lower, 0);
        ASSERT_EQ(upper - lower + 1, static_cast<LONG>(product.size()));
        for (LONG i = 0; i <= upper; ++i)
        {
            BSTR element = nullptr;
            ASSERT_EQ(::SafeArrayGetElement(argument.parray, &i, &element), S_OK);
            // A null BSTR conventionally counts as an empty string, so the comparison below could
            // not tell the two apart. The second product argument is empty for this reason.
            ASSERT_NE(element, nullptr) << "an empty argument is an empty string, not null";
            EXPECT_EQ(std::wstring(element, ::SysStringLen(element)), product[static_cast<size_t>(i)]);
            ::SysFreeString(element);
        }
    }
}

TEST_F(TypeLookup, ThrowOnErrorAndTheSentenceOfAMissingClass)
{
    FakeWorld world;
    world.Assembly->TypeFailure = static_cast<HRESULT>(0x80131522);
    Raised r = Catch([&] { GetType(world.AssemblyInterface(), L"Nope"); });
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.hr, static_cast<HRESULT>(0x80131522));
    EXPECT_EQ(r.description, L"Could not load the type \u201CNope\u201D from the assembly " + TOOL + L". Type missing.")
        << Narrow(r.description);
    // Counted before HasType runs, because that asks the same fake assembly for a type.
    ASSERT_EQ(world.Assembly->ThrowOnError.size(), 1u);
    EXPECT_EQ(world.Assembly->ThrowOnError[0], 1);
    // The failure that GetType raises becomes a plain false here.
    EXPECT_FALSE(HasType(world.AssemblyInterface(), L"Nope"));
    world.Assembly->TypeFailure = S_OK;
    EXPECT_TRUE(HasType(world.AssemblyInterface(), L"Program"));
}

TEST_F(AssemblyLoad, NameAndSentence)
{
    FakeWorld world;
    world.Domain->LoadFailure = static_cast<HRESULT>(0x80070002);
    Raised r = Catch([&] { LoadAssembly(world.DomainInterface(), L"Tool"); });
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.hr, static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(r.description, L"Could not load the assembly \u201CTool\u201D. No such assembly.") << Narrow(r.description);

    // With no domain there is no error description either, so the sentence again ends right after
    // its full stop and space.
    Raised none = Catch([&] { LoadAssembly(nullptr, L"Tool"); });
    EXPECT_TRUE(none.raised) << "a missing domain fails the load instead of being called";
    EXPECT_EQ(none.description, L"Could not load the assembly \u201CTool\u201D. ") << Narrow(none.description);

    // The failure has to be lifted first, since GetMscorlib loads through the same domain.
    world.Domain->LoadFailure = S_OK;
    GetMscorlib(world.DomainInterface());
    EXPECT_EQ(world.Domain->LoadedNames.back(), L"mscorlib, Version=2.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089");
}

// Assembly.LoadFrom(String) through reflection: the fake domain gives its one assembly for
// mscorlib too, so the method found for LoadFrom is the world's method.
TEST_F(AssemblyLoadFromFile, CallsLoadFromWithThePathAndWantsAnObject)
{
    FakeWorld world;
    world.Method->FormalCount = 1;
    // LoadFrom is made to return an integer although an object is wanted. VT_I4 is 3, the number
    // at the end of the expected sentence.
    world.Method->Result.vt = VT_I4;
    Raised r = Catch([&] { LoadAssemblyFromFile(world.DomainInterface(), L"C:\\app\\tool.dll"); });
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.hr, E_NOINTERFACE);
    EXPECT_EQ(r.description,
              L"Failed to load an assembly from the file \u201C" L"C:\\app\\tool.dll" L"\u201D. Failed to obtain an _Assembly interface. Unexpected return type 3.")
        << Narrow(r.description);
    ASSERT_EQ(world.Assembly->TypeNames.size(), 2u);
    // The order shows the steps: first the class that has LoadFrom, then String as the parameter
    // type that selects the overload.
    EXPECT_EQ(world.Assembly->TypeNames[0], L"System.Reflection.Assembly");
    EXPECT_EQ(world.Assembly->TypeNames[1], L"System.String");
    ASSERT_EQ(world.Type->MethodNames.size(), 1u);
    EXPECT_EQ(world.Type->MethodNames[0], L"LoadFrom");
    EXPECT_EQ(world.Type->ParameterTypeCounts[0], 1) << "LoadFrom(String) is looked up by its parameter type";
    ASSERT_EQ(world.Method->Arguments.size(), 1u);
    EXPECT_EQ(world.Method->Arguments[0].vt, VT_BSTR);
    EXPECT_STREQ(world.Method->Arguments[0].bstrVal, L"C:\\app\\tool.dll");

    world.Method->Result.vt = VT_UNKNOWN;
    world.Method->Result.punkVal = static_cast<_Assembly*>(world.Assembly.Get());
    // A VT_UNKNOWN variant owns a reference to its object. This supplies that reference, so
    // releasing the result does not use up the one held by the world.
    world.Assembly->AddRef();
    ComPtr<_Assembly> loaded = LoadAssemblyFromFile(world.DomainInterface(), L"C:\\app\\tool.dll");
    EXPECT_EQ(loaded.Get(), static_cast<_Assembly*>(world.Assembly.Get()));
}

TEST_F(ReflectionOnly, InvocationDecidesQuietlySetUpFailureIsShown)
{
    const std::wstring name = L"Microsoft.Build.Framework, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b03f5f7f11d50a3a";
    // Drops output left by earlier tests, so the empty text expected further down refers to this
    // test alone.
    g_output.Take();
    {
        FakeWorld world;
        world.Method->FormalCount = 1;
        EXPECT_TRUE(CanReflectionOnlyLoad(world.DomainInterface(), name));
        ASSERT_EQ(world.Type->MethodNames.size(), 1u);
        EXPECT_EQ(world.Type->MethodNames[0], L"ReflectionOnlyLoad");
        EXPECT_EQ(world.Type->ParameterTypeCounts[0], 1) << "ReflectionOnlyLoad(String)";
        ASSERT_EQ(world.Method->Arguments.size(), 1u);
        EXPECT_EQ(world.Method->Arguments[0].vt, VT_BSTR);
        EXPECT_EQ(std::wstring(world.Method->Arguments[0].bstrVal), name);

        // The same world is used again with only the call itself failing. That is the normal way
        // to learn that an assembly is not there.
        world.Method->InvokeFailure = static_cast<HRESULT>(0x80070002);
        EXPECT_FALSE(CanReflectionOnlyLoad(world.DomainInterface(), name));
        EXPECT_EQ(g_output.Take(), L"") << "a failed load is an answer, not a report";
    }
    {
        FakeWorld world;
        // Here the domain refuses mscorlib, so ReflectionOnlyLoad is never reached. The answer is
        // still false, but this time an error line says why, with the inner load failure on its
        // second line.
        world.Domain->LoadFailure = static_cast<HRESULT>(0x80131040);
        EXPECT_FALSE(CanReflectionOnlyLoad(world.DomainInterface(), name));
        EXPECT_EQ(world.Method->Invocations, 0);
        EXPECT_EQ(g_output.Take(), L"Error: Failed to load the assembly \u201C" + name +
                                       L"\u201D into the reflection-only context.\nCould not load the assembly \u201C"
                                       L"mscorlib, Version=2.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089\u201D. No such assembly.\r\n");
    }
}

TEST(AutomationOwners, ArraysGrowOneElementAtATime)
{
    CSafeArray list = CSafeArray::CreateEmpty(VT_VARIANT);
    EXPECT_EQ(list.Count(), 0);
    list.AppendVariant(CVariant::FromUInt64(1).Get());
    list.AppendVariant(CVariant::FromString(L"two").Get());
    ASSERT_EQ(list.Count(), 2);
    CVariant second;
    // Safe array indices start at 0 here, so 1 is the second element. SafeArrayGetElement copies
    // it into the variant, which then owns its string.
    LONG index = 1;
    ASSERT_EQ(::SafeArrayGetElement(list.Get(), &index, second.Put()), S_OK);
    EXPECT_EQ(second.Type(), VT_BSTR);
    EXPECT_STREQ(second.Get().bstrVal, L"two");

    // The zero in the middle would end a copy that treated the bytes as text. They are added as 2
    // and then 3, so the second part must land at offset 2 without disturbing the first.
    const uint8_t bytes[] = {0x4D, 0x5A, 0x00, 0xFF, 0x10};
    CSafeArray raw = CSafeArray::CreateEmpty(VT_UI1);
    raw.AppendBytes(bytes, 2);
    raw.AppendBytes(bytes + 2, 3);
    ASSERT_EQ(raw.Count(), 5);
    // The data pointer is valid only while the array is locked. The lock is declared after the
    // array and is therefore released before the array is destroyed.
    CSafeArrayLock lock(raw.Get());
    EXPECT_EQ(std::memcmp(lock.Data(), bytes, sizeof bytes), 0);
}

} // namespace
