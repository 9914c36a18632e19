#pragma once
// What `brand --entry` and `inspect --entry` read of a .NET program: the stuffed arguments that
// start its entry point, from the file itself or from its entry in a content pack.

#include <cstdint>
#include <string>
#include <vector>

struct AssemblyMetadata;

// The stuffed arguments that start the program in `bytes` (named `shownName` in sentences), with
// ExpandProductContent when it comes in a pack. False with one sentence in `error` when the
// launcher could not start it: not a .NET assembly, a damaged image, no entry point, or an entry
// point of a shape the launcher does not call.
bool EntryArgumentsFor(const std::vector<uint8_t>& bytes, const std::wstring& shownName, bool fromPack, AssemblyMetadata& metadata,
                       std::vector<std::wstring>& arguments, std::wstring& error);

// The bytes of the pack's file whose decoded name is `name` (as `list` shows it; either slash,
// any letter case). False with one sentence when there is none, it is not at the top of the pack
// (the product's domain probes only its base folder), the expansion does not save it, or it can't
// be read.
bool ReadPackedAssembly(const std::vector<uint8_t>& pack, const std::wstring& packPath, const std::wstring& name,
                        std::vector<uint8_t>& bytes, std::wstring& error);

// The bytes of the program file at `path`, checked before they are read: a file larger than a
// program can be is refused, and one that does not begin as an executable is read no further than
// its first bytes, which EntryArgumentsFor then refuses. False with one sentence in `problem` for a
// refused file, or with the system's code in `error` when it could not be read.
bool ReadProgramFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::wstring& problem, unsigned long& error);

// The first of `added` that sets a key the entry arguments decide (or one that would contradict
// them, AssemblyFile and Target); empty when there is none.
std::wstring FindRepeatedEntryKey(const std::vector<std::wstring>& added);
