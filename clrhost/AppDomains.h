#pragma once
// The started runtime's application domains: the hand-over to the managed core in the default
// domain, or the native fallback with the "Entryway" domain and the target's static method.

#include "clrhost/ClrInterfaces.h"
#include "clrhost/RunClr.h"
#include "netfx/Version.h"

#include <wrl/client.h>

#include <string>

// Starts the runtime, runs the target in it and stops the runtime on every way out.
HRESULT RunClr_LoadAndRun(const FrameworkVersion& requiredFramework, const RuntimeSelection& selection);
HRESULT RunClr_LoadAndRun_Invoke(const Microsoft::WRL::ComPtr<_AppDomain>& domain);
// Loads the assembly by name (or, with an empty name, from the file), calls the class's public
// static method with the splash window; a failure is reported and its code returned.
HRESULT InvokeMethodInDomain(const Microsoft::WRL::ComPtr<_AppDomain>& domain, const std::wstring& assemblyName,
                             const std::wstring& assemblyFile, const std::wstring& className, const std::wstring& methodName);

// --- Pure steps, for the tests -------------------------------------------------------------------

// CLR 4 or later with a required framework of at least 4.5.0.0 (the client profile not counted).
bool RunClr_LoadAndRun_MayUseManagedCore(const Version4& runtimeVersion, const FrameworkVersion& requiredFramework);
// The expanded content folder, replaced by AppDomainBaseDir when given, else the folder part of
// AssemblyFile (before its last "\" or "/"); may be empty.
std::wstring RunClr_LoadAndRun_BaseFolder(const std::wstring& expandedFolder, const std::wstring& appDomainBaseDir,
                                          const std::wstring& assemblyFile);
