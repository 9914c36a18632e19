#pragma once
// The started runtime's application domains, the steps of RunClr_LoadAndRun: the default domain,
// the managed core resource, the "Entryway" domain of the native fallback and the call of the
// target's static method in it.

#include "base/Version.h"
#include "clrhost/ClrInterfaces.h"

#include <wrl/client.h>

#include <string>

HRESULT RunClr_LoadAndRun_GetDefaultDomain(ICorRuntimeHost* host, Microsoft::WRL::ComPtr<_AppDomain>& defaultDomain);
// Resource IDR_MANAGED_CORE of the executable: found, loaded, locked and at least one byte long.
bool RunClr_LoadAndRun_HasManagedCore();
// The "Entryway" domain with the base folder as its application base and, when not empty, the
// configuration file; it replaces `domain`.
HRESULT RunClr_LoadAndRun_CreateEntryway(ICorRuntimeHost* host, const Microsoft::WRL::ComPtr<_AppDomain>& defaultDomain,
                                         const std::wstring& baseFolder, const std::wstring& configurationFile,
                                         Microsoft::WRL::ComPtr<_AppDomain>& domain);
// The configuration file of the program: its full path with ".config", whether or not that file
// exists (a directly started program's domain names it either way, and reads it when it is there);
// empty for no program file.
std::wstring RunClr_LoadAndRun_ConfigurationFile(const std::wstring& programFile);
// Loads the assembly by name (or, with an empty name, from the file), calls the class's public
// static method: one of the shape Main(string[]) with the product's arguments, any other with the
// splash window; a failure is reported and its code returned.
HRESULT InvokeMethodInDomain(const Microsoft::WRL::ComPtr<_AppDomain>& domain, const std::wstring& assemblyName,
                             const std::wstring& assemblyFile, const std::wstring& className, const std::wstring& methodName);

// --- Pure steps, for the tests -------------------------------------------------------------------

// CLR 4 or later with a required framework of at least 4.5.0.0 (the client profile not counted).
bool RunClr_LoadAndRun_MayUseManagedCore(const Version4& runtimeVersion, const FrameworkVersion& requiredFramework);
// The expanded content folder, replaced by AppDomainBaseDir when given, else the folder part of
// AssemblyFile (before its last "\" or "/"); may be empty.
std::wstring RunClr_LoadAndRun_BaseFolder(const std::wstring& expandedFolder, const std::wstring& appDomainBaseDir,
                                          const std::wstring& assemblyFile);
// The file the product's domain loads its assembly from: AssemblyFile as given, or for AssemblyName
// the first of NAME.dll and NAME.exe in the base folder that `fileExists` finds (the runtime's
// probing order; NAME is the display name's simple name); empty when none is known.
std::wstring RunClr_LoadAndRun_ProgramFile(const std::wstring& baseFolder, const std::wstring& assemblyName,
                                           const std::wstring& assemblyFile, bool (*fileExists)(const std::wstring&));
