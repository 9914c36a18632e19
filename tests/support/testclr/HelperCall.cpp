#include "tests/support/testclr/Objects.h"

// The managed core calls the launcher's helper through a bare function pointer. The call is made
// here without the compiler's help, so that what the callee does to the stack and which registers
// hold the 8-byte result are seen exactly: EDX:EAX after a stdcall call on i386, RAX on x86-64.

#if defined(__i386__)

extern "C" uint64_t QuorTestCallStdcall(void* helper, IUnknown* domain, const wchar_t* name, const wchar_t* file,
                                        const wchar_t* type, const wchar_t* method, long* stackDelta);

// cdecl: helper at 8(%ebp), the five arguments at 12..28(%ebp), stackDelta at 32(%ebp). ESP is
// kept in ESI (callee-saved) across the call; its distance afterwards is what the callee left.
asm(".text\n"
    ".globl _QuorTestCallStdcall\n"
    "_QuorTestCallStdcall:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl %esp, %esi\n"
    "  pushl 28(%ebp)\n"
    "  pushl 24(%ebp)\n"
    "  pushl 20(%ebp)\n"
    "  pushl 16(%ebp)\n"
    "  pushl 12(%ebp)\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %esi, %ecx\n"
    "  movl 32(%ebp), %ebx\n"
    "  movl %ecx, (%ebx)\n"
    "  movl %esi, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

namespace testclr
{

uint64_t CallHelper(void* helper, IUnknown* domain, const wchar_t* name, const wchar_t* file, const wchar_t* type,
                    const wchar_t* method, long& stackDelta)
{
    return QuorTestCallStdcall(helper, domain, name, file, type, method, &stackDelta);
}

} // namespace testclr

namespace
{

// A callee of the wrong convention, which leaves its 20 bytes of arguments to the caller.
extern "C" __attribute__((cdecl)) uint64_t QuorTestCdeclCallee(IUnknown*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*)
{
    return 0x0000000100000007ull;
}

} // namespace

namespace testclr
{

long StackLeftByCdeclCallee()
{
    long stackDelta = 0;
    CallHelper(reinterpret_cast<void*>(&QuorTestCdeclCallee), nullptr, nullptr, nullptr, nullptr, nullptr, stackDelta);
    return -stackDelta;
}

} // namespace testclr

#else

namespace testclr
{

uint64_t CallHelper(void* helper, IUnknown* domain, const wchar_t* name, const wchar_t* file, const wchar_t* type,
                    const wchar_t* method, long& stackDelta)
{
    // The record comes back in RAX whole; reading it as one integer shows both halves as they came.
    using Helper = uint64_t (*)(IUnknown*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*);
    stackDelta = 0;
    return reinterpret_cast<Helper>(helper)(domain, name, file, type, method);
}

// x86-64 has one convention: the caller always owns its argument space.
long StackLeftByCdeclCallee()
{
    return 0;
}

} // namespace testclr

#endif
