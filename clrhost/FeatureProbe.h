#pragma once
// Asks the running runtime which framework features it has: types, a method and assemblies that
// first came with a framework version, reached through the reflection layer.

#include "clrhost/ClrInterfaces.h"
#include "base/Version.h"

#include <windows.h>

#include <cstdint>

// S_OK when the runtime proves the required features (or none need proving); otherwise the answer
// to the requirement question (S_FALSE to go on, E_ABORT), or the HRESULT of a failure to load
// mscorlib or System, already reported.
HRESULT ProbeFrameworkFeatures(_AppDomain* domain, const FrameworkVersion& required, const Version4& runtime);

// The highest framework version the probes of the CLR generation prove; raises CComFailure when
// System 4.0 cannot be loaded on CLR 4.
Version4 DetectFrameworkFeatures(_AppDomain* domain, _Assembly* mscorlib, int32_t clrGeneration);
