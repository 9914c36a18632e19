#include "content/NugetPackage.h"

#include "content/ContentNames.h"
#include "launcher/Messages.h"

#include <utf8.h>

namespace
{

std::wstring ExpandNugetEntry_DestinationFolder(const std::wstring& cacheFolder, const std::wstring& name)
{
    size_t separator = name.find_last_of(L"\\/");
    return separator == std::wstring::npos ? cacheFolder : cacheFolder + L"\\" + name.substr(0, separator);
}

// The next multiple of 16 MiB strictly above the package's size.
bool ExpandNugetEntry_FitBuffer(CExpansionBuffer& packageBuffer, int32_t unpackedSize)
{
    if (packageBuffer.Size() >= static_cast<size_t>(unpackedSize))
        return true;
    size_t size = (static_cast<size_t>(unpackedSize) / EXPANSION_BUFFER_SIZE + 1) * static_cast<size_t>(EXPANSION_BUFFER_SIZE);
    return packageBuffer.Grow(size);
}

// The package's own entry names; an entry whose name is no UTF-8 is reported and skipped.
bool ExpandNugetEntry_MapPath(const std::wstring& name, const ZipEntryInfo& inner, std::wstring& mapped)
{
    try
    {
        mapped = MapNugetEntryPath(inner.EntryName);
        return true;
    }
    catch (const utf8::exception&)
    {
        ShowError(L"The name of the entry \u201C" + std::wstring(inner.EntryName) + L"\u201D in the Nuget package \u201C" + name +
                      L"\u201D is not valid UTF-8, so the entry is skipped.",
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
}

} // namespace

bool ExpandNugetEntry(ZipHandle handle, int32_t index, const std::wstring& cacheFolder, const std::wstring& name,
                      const ZipEntryInfo& info, CExpansionBuffer& packageBuffer, CExpansionBuffer& chunkBuffer,
                      ExpandedTargets& targets)
{
    std::wstring destination = ExpandNugetEntry_DestinationFolder(cacheFolder, name);
    if (info.UnpackedSize < 0)
    {
        ShowError(L"The ZIP entry \u201C" + name +
                      L"\u201D does not have the uncompressed size specified, so it cannot be processed by the ExpandNuget action flag.",
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    uint32_t result = ExpandNugetEntry_FitBuffer(packageBuffer, info.UnpackedSize) ? ZR_OK : ZR_NOALLOC;
    if (result == ZR_OK)
        result = info.UnpackedSize == 0 ? ZR_OK : ExtractChunk(handle, index, packageBuffer.Data(), static_cast<uint32_t>(packageBuffer.Size()));
    if (result != ZR_OK)
    {
        ShowError(L"Could not read the ZIP entry \u201C" + name + L"\u201D of the product content pack. " + ResultText(result),
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    CZipArchiveOwner package(OpenFromMemory(packageBuffer.Data(), static_cast<uint32_t>(info.UnpackedSize)));
    if (!package)
    {
        ShowError(L"Could not open the ZIP entry \u201C" + name + L"\u201D as a ZIP container for expanding it as a Nuget. ",
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    for (int32_t innerIndex = 0; innerIndex < MAX_PACK_ENTRIES; ++innerIndex)
    {
        ZipEntryInfo inner = {};
        result = GetEntryInfo(package.get(), innerIndex, &inner);
        if (result == ZR_ARGS)
            break;
        if (result != ZR_OK)
        {
            ShowError(L"Failed to extract the next ZIP item from the Nuget package. " + ResultText(result), MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        if (inner.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (inner.UnpackedSize < 0)
        {
            ShowError(L"ZIP entries in the Nuget container \u201C" + name + L"\u201D are missing the uncompressed size information.",
                      MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        std::wstring mapped;
        if (!ExpandNugetEntry_MapPath(name, inner, mapped) || mapped.empty())
            continue;
        if (!IsSafeRelativePath(mapped))
        {
            ShowUnsafeEntryName(mapped);
            continue;
        }
        SaveZipEntry(package.get(), innerIndex, destination + L"\\" + mapped, inner, chunkBuffer, targets);
    }
    return true;
}
