#include "base/Environment.h"
#include "clrhost/Reflection.h"
#include "clrhost/Transition.h"
#include "tests/unit/clrhost/FakeWorld.h"
#include "tests/unit/netfx/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

using CrossDomainHelper = FakesReleased;

// The helper as the managed core's delegate declares it: stdcall, five pointer-sized arguments,
// the 8-byte result read as one UInt64.
using ManagedView = uint64_t(__stdcall*)(void*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*);

struct Call
{
    // Holds the HRESULT in the low 32 bits and isEndUser in the high 32 bits, the order that
    // Packed produces.
    uint64_t result = 0;
    // Bytes the stack pointer moved over the call; 0 when the callee removed its 20 bytes.
    long stackDrift = 0;
};

Call CallHelper(void* domain, const wchar_t* name, const wchar_t* file, const wchar_t* className, const wchar_t* method)
{
    // The call goes through ManagedView instead of the helper's own declaration, so the result
    // depends on the binary form of arguments and return value, as it does for the delegate.
    auto helper = reinterpret_cast<ManagedView>(reinterpret_cast<void*>(&InvokeMethodInAppDomain));
    Call call;
#if defined(__i386__)
    // Pushed and called by hand, so that the compiler cannot repair the stack after the call:
    // ESI keeps the pointer from before the pushes, EDI takes it after the call.
    void* arguments[5] = {domain, const_cast<wchar_t*>(name), const_cast<wchar_t*>(file), const_cast<wchar_t*>(className),
                          const_cast<wchar_t*>(method)};
    // A variable of its own, because ECX is both read and written by the assembly below: the
    // callee may change that register, and the "+c" operand tells the compiler so.
    void** argumentPointer = arguments;
    uint32_t low = 0, high = 0, before = 0, after = 0;
    // The arguments are pushed from the last (offset 16) to the first (offset 0), which leaves the
    // domain on top of the stack as stdcall expects. EBX, ESI and EDI survive a call by
    // convention, so the saved pointer in ESI is still valid afterwards. ESP is restored from it
    // even when the callee left its arguments behind; otherwise this function would continue on a
    // shifted stack.
    asm volatile("movl %%esp, %%esi\n\t"
                 "pushl 16(%%ecx)\n\t"
                 "pushl 12(%%ecx)\n\t"
                 "pushl 8(%%ecx)\n\t"
                 "pushl 4(%%ecx)\n\t"
                 "pushl (%%ecx)\n\t"
                 "call *%%ebx\n\t"
                 "movl %%esp, %%edi\n\t"
                 "movl %%esi, %%esp\n\t"
                 : "=a"(low), "=d"(high), "=S"(before), "=D"(after), "+c"(argumentPointer)
                 : "b"(helper)
                 : "memory", "cc");
    // A 64-bit value returns in EDX:EAX on this platform, with EDX as the upper half.
    call.result = (static_cast<uint64_t>(high) << 32) | low;
    // A callee that removed nothing would leave ESP 20 bytes below its starting point, and the
    // difference would be 20.
    call.stackDrift = static_cast<long>(before) - static_cast<long>(after);
#else
    // The stack isn't measured on other platforms; stackDrift keeps its initial 0.
    call.result = helper(domain, name, file, className, method);
#endif
    return call;
}

// Packed(0x80004005, 1) is 0x0000000180004005. hr is unsigned, so a failure code with its top bit
// set doesn't spill ones into the isEndUser half.
uint64_t Packed(uint32_t hr, int32_t isEndUser)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(isEndUser)) << 32) | hr;
}

TEST_F(CrossDomainHelper, ResultLayoutOnTheStack)
{
    // Checked at compile time. With hr at offset 0, a little-endian read of the struct as one
    // integer puts it in the low half, which Packed relies on.
    static_assert(sizeof(INVOKERESULT) == 8, "8 bytes, no padding");
    static_assert(offsetof(INVOKERESULT, hr) == 0 && offsetof(INVOKERESULT, isEndUser) == 4, "hr first, isEndUser second");
}

TEST_F(CrossDomainHelper, NeitherNameNorFileLeavesTheThreadErrorInformationAlone)
{
    // The sentinel stands in the thread's error information before the call. Finding it there
    // afterwards shows that the rejected call neither cleared nor replaced it.
    FailWith(S_OK, L"sentinel");
    Call call = CallHelper(nullptr, nullptr, nullptr, L"Program", L"Run");
    EXPECT_EQ(call.result, Packed(0x80070057, 0)) << std::hex << call.result;
    EXPECT_EQ(call.stackDrift, 0) << "the callee removes its 20 bytes of arguments";
    EXPECT_EQ(ThreadErrorDescription(), L"sentinel");
}

TEST_F(CrossDomainHelper, TargetResultsArriveIntactEveryCall)
{
    FakeWorld world;
    world.Method->FormalCount = 1;
    struct Case
    {
        VARTYPE type;
        ULONGLONG bits;
        uint64_t expected;
    } cases[] = {
        {VT_UI4, 0x80004005, Packed(0x80004005, 1)},
        {VT_I4, 0xFFFFFFFE, Packed(0xFFFFFFFE, 1)},
        {VT_I4, 0, Packed(0, 1)},
        {VT_UI8, 0x1122334455667788ull, Packed(0, 1)},
        {VT_EMPTY, 0, Packed(0, 1)},
    };
    for (const Case& c : cases)
    {
        world.Method->Result.vt = c.type;
        world.Method->Result.ullVal = c.bits;
        Call call = CallHelper(static_cast<_AppDomain*>(world.Domain.Get()), L"Tool", L"C:\\ignored.dll", L"Program", L"Run");
        EXPECT_EQ(call.result, c.expected) << "result type " << c.type << ": " << std::hex << call.result;
        EXPECT_EQ(call.stackDrift, 0);
    }
    EXPECT_EQ(world.Method->Invocations, static_cast<int>(std::size(cases)));
    for (const std::wstring& name : world.Domain->LoadedNames)
    {
        // mscorlib is loaded for its String[] type, the lookup of an entry Main(string[]).
        if (name != MSCORLIB_NAME)
        {
            EXPECT_EQ(name, L"Tool") << "with a name and a file only the name is used";
        }
    }
    ASSERT_EQ(world.Method->Arguments.size(), 1u);
    EXPECT_EQ(world.Method->Arguments[0].vt, VT_UI8);
    EXPECT_EQ(world.Method->Arguments[0].ullVal, 0u) << "no splash window in this process";
    ASSERT_FALSE(world.Type->MethodNames.empty());
    EXPECT_EQ(world.Type->Flags.back(), 24);
}

TEST_F(CrossDomainHelper, FailureGoesToTheThreadErrorInformation)
{
    FakeWorld world;
    // The type lookup fails with this code, and the helper passes it on unchanged with isEndUser
    // 0, which sets it apart from a code returned by the target itself.
    world.Assembly->TypeFailure = static_cast<HRESULT>(0x80131522);
    Call call = CallHelper(static_cast<_AppDomain*>(world.Domain.Get()), L"Tool", nullptr, L"Missing", L"Run");
    EXPECT_EQ(call.result, Packed(0x80131522, 0)) << std::hex << call.result;
    EXPECT_EQ(call.stackDrift, 0);
    EXPECT_EQ(ThreadErrorDescription(), L"Could not load the type \u201CMissing\u201D from the assembly "
                                        L"\u201CTool, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null\u201D. Type missing.");
}

TEST_F(CrossDomainHelper, ADomainWithoutTheInterfaceFailsTheLoad)
{
    // An object that is no _AppDomain: the query gives E_NOINTERFACE and the load then fails.
    FakeWorld world;
    Call call = CallHelper(static_cast<_Assembly*>(world.Assembly.Get()), L"Tool", nullptr, L"Program", L"Run");
    // Only failure is required here, not a particular code; isEndUser stays 0 because no target
    // method was reached.
    EXPECT_EQ(call.result >> 32, 0u) << std::hex << call.result;
    EXPECT_TRUE(FAILED(static_cast<HRESULT>(static_cast<uint32_t>(call.result)))) << std::hex << call.result;
    EXPECT_EQ(ThreadErrorDescription(), L"Could not load the assembly \u201CTool\u201D. ");
    EXPECT_EQ(world.Method->Invocations, 0);
}

// This test program carries no managed core: the transition ends at its first step, reported.
TEST_F(CrossDomainHelper, TransitionWithoutTheCoreBytesIsReported)
{
    netfxtest::CCapturedOutput& output = netfxtest::CapturedOutput();
    // Discards what earlier tests printed, so that the second Take can be compared with the
    // complete text of this one call.
    output.Take();
    FakeWorld world;
    EXPECT_EQ(CallNativeToManagedTransition(world.DomainInterface()), E_FAIL);
    EXPECT_EQ(output.Take(), L"Error: " + Environment().CompanyAndProductName +
                                 L" could not start.\n\nCould not load the resource #777.\r\n");
    EXPECT_TRUE(world.Domain->LoadedNames.empty()) << "nothing is loaded without the bytes";
}

// On 32-bit builds a pointer with its top bit set gains 32 one bits above it, so 0x80000000
// becomes 0xFFFFFFFF80000000. On 64-bit builds the value already fills the result and stays the
// same.
TEST(Transition, ValuesWidenWithSignExtension)
{
    EXPECT_EQ(WidenToUInt64(nullptr), 0u);
    EXPECT_EQ(WidenToUInt64(reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234))), 0x1234u);
#if defined(__i386__)
    EXPECT_EQ(WidenToUInt64(reinterpret_cast<void*>(static_cast<uintptr_t>(0x80000000u))), 0xFFFFFFFF80000000ull);
#else
    EXPECT_EQ(WidenToUInt64(reinterpret_cast<void*>(static_cast<uintptr_t>(0x8000000000000000ull))), 0x8000000000000000ull);
#endif
}

} // namespace
