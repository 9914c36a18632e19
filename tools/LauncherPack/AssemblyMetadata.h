#pragma once
// What a launcher needs to know of a .NET program it is asked to start, read from the metadata of
// its file (the CLI header, the metadata tables and heaps) without starting a runtime, and the
// stuffed arguments that make the launcher call its entry point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class AssemblyStatus
{
    Ok,
    NotAssembly,           // no PE image, or a PE image without a CLI header
    Damaged,               // a header, stream, table or heap reference out of place
    NoEntryPoint,          // a library, or a native entry point of a mixed image
    UnsupportedEntryPoint, // an entry point the launcher cannot call
    UnsupportedFramework,  // a target framework the launcher cannot start
};

// The processors the image runs on, from its PE kind and CLI flags. "Prefer 32-bit" (32BITREQUIRED
// with 32BITPREFERRED) is AnyCpu: it loads into a 64-bit process as well.
enum class AssemblyArchitecture
{
    AnyCpu,
    X86,
    X64,
    Other,
};

enum class EntryReturn
{
    Void,
    Int32,
    UInt32,
    Other,
};

enum class EntryParameters
{
    None,
    StringArray, // one string[]
    UInt64,      // one unsigned 64-bit integer
    Other,
};

struct EntryMethod
{
    std::wstring Namespace;     // of the outermost enclosing type for a nested type
    std::wstring TypeName;      // nested types as Outer+Inner
    std::wstring ClassName;     // the full name reflection takes: Namespace.Outer+Inner, escaped
    std::wstring MethodName;
    bool IsStatic = false;
    bool IsPublic = false;
    bool IsGeneric = false;     // a generic method or a method of a generic type
    bool HasThis = false;       // the signature takes an instance
    bool IsGlobal = false;      // a function of the module itself, outside any class
    bool HasStaticNamesake = false; // its class declares another static method of the same name
    EntryReturn Return = EntryReturn::Other;
    EntryParameters Parameters = EntryParameters::Other;
};

struct TargetFramework
{
    std::wstring Text;       // the attribute's first argument, ".NETFramework,Version=v4.7.2"
    std::wstring Identifier; // ".NETFramework"
    std::wstring Version;    // "4.7.2": the version without its "v", at least three parts
    bool ClientProfile = false;
};

enum class EntryPointKind
{
    None,        // a library
    Method,      // a method of this module: Entry
    Native,      // native code of a mixed image
    OtherModule, // a file of a multi-module assembly
};

struct AssemblyMetadata
{
    bool Pe32Plus = false;
    AssemblyArchitecture Architecture = AssemblyArchitecture::AnyCpu;
    std::wstring RuntimeVersion; // the metadata root's version text, "v4.0.30319"
    std::wstring Name;           // the Assembly row's name; empty for a module without a manifest
    uint16_t Version[4] = {};
    EntryPointKind EntryPoint = EntryPointKind::None;
    EntryMethod Entry;
    bool HasTargetFramework = false;
    TargetFramework Framework;
    // The assembly's own identity attributes, each empty when absent or null: AssemblyProduct,
    // AssemblyCompany and AssemblyFileVersion.
    std::wstring Product;
    std::wstring Company;
    std::wstring FileVersion;
};

// Reads the metadata of the PE image in bytes [data, data + size). Never reads outside it: every
// offset, size, row index and heap reference is checked. On a status other than Ok, `error` holds
// one sentence saying what is wrong.
AssemblyStatus ReadAssemblyMetadata(const uint8_t* data, size_t size, AssemblyMetadata& metadata, std::wstring& error);
inline AssemblyStatus ReadAssemblyMetadata(const std::vector<uint8_t>& bytes, AssemblyMetadata& metadata, std::wstring& error)
{
    return ReadAssemblyMetadata(bytes.data(), bytes.size(), metadata, error);
}

// Ok when the launcher can call the entry point: a public static method, not generic, taking
// nothing, one UInt64 or one string[], returning void, Int32 or UInt32. Else why not.
AssemblyStatus CheckEntryPointCallable(const AssemblyMetadata& metadata, std::wstring& error);

// The stuffed arguments that start the assembly's entry point: Mode, AssemblyName, ClassName,
// MethodName, NetfxRequiredVersion, NetfxClientProfile when the client profile suffices, and
// ExpandProductContent when the product's content comes in a pack. Without a TargetFramework
// attribute the required version follows the runtime the assembly was built for (2.0.0 or
// 4.0.0). On a status other than Ok, `arguments` is empty and `error` says why.
AssemblyStatus LaunchArgumentsFor(const AssemblyMetadata& metadata, bool expandProductContent,
                                  std::vector<std::wstring>& arguments, std::wstring& error);
