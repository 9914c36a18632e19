#pragma once
// The name rules of product content: encoded entry names with their expansion flags, NuGet
// package paths, and the test that a relative name stays inside the content folder.

#include <cstdint>
#include <string>
#include <string_view>

enum ExpansionFlags : uint32_t
{
    SaveFile = 1,
    ExpandNuget = 2,
    Gallery = 4,
};

struct NameAndFlags
{
    std::wstring Name;
    uint32_t ExpansionFlags = 0;
};

// The parse without its message: `unknownFlag` receives the first token that is no flag name.
NameAndFlags ParseEncodedFileName(std::wstring_view name, std::wstring& unknownFlag);
// The parse, showing the message for an unknown flag.
NameAndFlags ParseEncodedFileName(std::wstring_view name);
// The same parse of the name that begins at `nameStart` of `text`, made in place there (what comes
// before it is left as it is); returns the flags.
uint32_t ParseEncodedFileNameInPlace(std::wstring& text, size_t nameStart, std::wstring& unknownFlag);
// The entry's target path made in `targetPath`: the content folder, a "\", then `entryName` with
// its encoded flags cut out; returns the flags. `unknownFlag` as ParseEncodedFileName gives it.
// The expansion and its look-ahead make every target path this way, so both name the same file.
uint32_t MakeEntryTargetPath(const std::wstring& cacheFolder, std::wstring_view entryName, std::wstring& targetPath,
                             std::wstring& unknownFlag);
// The message for a name with an unknown flag; the entry is then left alone.
void ShowUnknownFlag(const std::wstring& name, const std::wstring& unknownFlag);

// Percent escapes resolved into bytes, the other characters into their UTF-8 bytes, then all of it
// decoded as UTF-8; throws utf8::exception for bytes that are no UTF-8.
std::wstring UnescapeNugetEntryName(const std::wstring& entryName);
// The relative target of a package entry ("lib" without its framework folder, "DotFiles"), or empty.
std::wstring MapNugetEntryPath(const std::wstring& entryName);

// True when every component of `relative` names a plain file or folder below the content folder:
// no "..", no ".", no empty piece, no drive or stream colon, no device name, no reserved character.
bool IsSafeRelativePath(std::wstring_view relative);
