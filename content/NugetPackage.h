#pragma once
// NuGet packages inside a ZIP pack: their "lib" and "DotFiles" files are written into the cache.

#include "content/ZipExpansion.h"
#include "content/ZipReader.h"

#include <string>

bool ExpandNugetEntry(ZipHandle handle, int32_t index, const std::wstring& cacheFolder, const std::wstring& name,
                      const ZipEntryInfo& info, CExpansionBuffer& packageBuffer, CExpansionBuffer& chunkBuffer,
                      ExpandedTargets& targets);
