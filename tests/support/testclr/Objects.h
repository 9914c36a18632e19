#pragma once
// The objects of the test runtime: hosting (meta host, runtimes, runtime host, domain setup) and
// reflection (domains, assemblies, types, methods), each implementing the launcher's own
// declaration of its interface.

#include "UnusedSlots.h"

#include <cstdint>
#include <string>

namespace testclr
{

// Objects alive now; the log shows it when the module goes.
long LiveObjects();
// Which they are: " [name] xN" for each.
std::string DescribeLiveObjects();

ICLRMetaHost* NewMetaHost();
// The runtime host of an installed runtime, as GetInterface and CorBindToRuntime give it.
HRESULT NewRuntimeHost(const std::wstring& version, REFIID iid, void** result);

// Calls the launcher's helper through its address: the 8 bytes it returned, and on i386 how far
// the stack pointer moved across the call (0 when the callee removed its arguments).
uint64_t CallHelper(void* helper, IUnknown* domain, const wchar_t* name, const wchar_t* file, const wchar_t* type,
                    const wchar_t* method, long& stackDelta);

// The same call made to a cdecl function: how many bytes it left on the stack (20 on i386), which
// shows that the check of the helper's call can see a wrong convention.
long StackLeftByCdeclCallee();

} // namespace testclr
