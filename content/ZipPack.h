#pragma once
// ZIP packs: every entry's encoded name says whether it is saved as a file, expanded as a NuGet
// package, or left alone.

#include "content/ZipExpansion.h"
#include "content/ZipReader.h"

#include <cstdint>
#include <string>

// `opened` tells whether the pack opened as a ZIP container, whatever came of its entries.
// `targets` ends holding every file the pack targets.
bool ExpandZipPack(const void* pack, uint32_t length, const std::wstring& cacheFolder, bool& opened, ExpandedTargets& targets);
// The entries of an open pack, at most `entryLimit` of them; a pack with more is not complete.
bool ExpandZipPack_Entries(ZipHandle archive, const std::wstring& cacheFolder, int32_t entryLimit, ExpandedTargets& targets);
bool ExpandZipEntry(ZipHandle handle, int32_t index, const std::wstring& cacheFolder, const ZipEntryInfo& info,
                    CExpansionBuffer& chunkBuffer, CExpansionBuffer& packageBuffer, ExpandedTargets& targets);
