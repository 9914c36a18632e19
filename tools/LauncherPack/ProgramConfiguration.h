#pragma once
// What a .NET program's configuration file (PROGRAM.config beside it) tells the launcher: the
// framework its <supportedRuntime> elements ask for, for a program whose assembly names none.

#include <cstdint>
#include <string>
#include <vector>

struct AssemblyMetadata;

struct ConfiguredFramework
{
    std::wstring Version; // "4.5.0": the sku's version without its "v", at least three parts
    bool ClientProfile = false;
};

// The framework of the first <supportedRuntime> element whose sku names the .NET Framework 2.0 or
// later (sku=".NETFramework,Version=v4.5" or ",Profile=Client"), in a configuration file of UTF-8
// or UTF-16 (by its byte-order mark) text; false when there is none. Comments are skipped.
bool ReadConfiguredFramework(const std::vector<uint8_t>& configuration, ConfiguredFramework& framework);

// For a program without a TargetFramework attribute, the entry arguments' NetfxRequiredVersion
// becomes the configured framework's (with NetfxClientProfile for a client profile). True when it
// changed them.
bool ApplyConfiguredFramework(const AssemblyMetadata& metadata, const std::vector<uint8_t>& configuration,
                              std::vector<std::wstring>& arguments);
