#pragma once
// What the launcher is asked to invoke, checked before anything visible starts, and native targets.

#include "base/CommandLine.h"

#include <windows.h>

#include <string>

// Checks Mode and Target with their keys. False gives the report text; isManaged is set either way
// once the target kind is known.
bool ValidateLaunchParameters(const CommandLine& keys, bool& isManaged, std::wstring& reportText);

// S_OK, or E_INVALIDARG after its fatal start report.
HRESULT VerifyCommandLineParameters(bool& isManaged);

HRESULT RunNativeTarget();
HRESULT InvokeNativeDynamicLibrary(const std::wstring& file, const std::wstring& method);
