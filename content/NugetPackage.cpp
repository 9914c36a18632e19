#include "content/NugetPackage.h"

#include "base/Messages.h"
#include "base/Owners.h"
#include "content/ContentNames.h"

#include <utf8.h>

#include <algorithm>
#include <utility>

namespace
{

std::wstring ExpandNugetEntry_DestinationFolder(const std::wstring& cacheFolder, const std::wstring& name)
{
    size_t separator = name.find_last_of(L"\\/");
    return separator == std::wstring::npos ? cacheFolder : cacheFolder + L"\\" + name.substr(0, separator);
}

// The most of a package that is held in memory; NuGet's own gallery takes no larger package.
constexpr int32_t MAX_NUGET_PACKAGE_SIZE = 256 * 1024 * 1024;

// The whole package into the buffer. The buffer ends at the next multiple of 16 MiB strictly above
// the package's size, but grows towards it only as far as the data has come: a declared size
// alone allocates nothing.
uint32_t ExpandNugetEntry_Read(ZipHandle handle, int32_t index, int32_t unpackedSize, CExpansionBuffer& packageBuffer)
{
    if (unpackedSize == 0)
        return ZR_OK;
    const size_t target = (static_cast<size_t>(unpackedSize) / EXPANSION_BUFFER_SIZE + 1) * static_cast<size_t>(EXPANSION_BUFFER_SIZE);
    size_t filled = 0;
    for (;;)
    {
        if (filled == packageBuffer.Size() && !packageBuffer.Grow(std::min(target, 2 * packageBuffer.Size()), filled))
            return ZR_NOALLOC;
        uint32_t result = ExtractChunk(handle, index, packageBuffer.Data() + filled, static_cast<uint32_t>(packageBuffer.Size() - filled));
        if (result != ZR_MORE)
            return result;
        filled = packageBuffer.Size();
    }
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
    // A package's files are written one after another here: a file that fails leaves the next
    // one to be written, which a failure found while handing the next one over would not.
    CBackgroundFileWriter* writer = std::exchange(targets.Writer, nullptr);
    auto restoreWriter = MakeScopeExit([&] { targets.Writer = writer; });
    std::wstring destination = ExpandNugetEntry_DestinationFolder(cacheFolder, name);
    if (info.UnpackedSize < 0)
    {
        ShowError(L"The ZIP entry \u201C" + name +
                      L"\u201D does not have the uncompressed size specified, so it cannot be processed by the ExpandNuget action flag.",
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    if (info.UnpackedSize > MAX_NUGET_PACKAGE_SIZE)
    {
        ShowError(L"The Nuget package \u201C" + name + L"\u201D is larger than " + std::to_wstring(MAX_NUGET_PACKAGE_SIZE) +
                      L" bytes, the most that is expanded as a Nuget, so it is not expanded.",
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    uint32_t result = ExpandNugetEntry_Read(handle, index, info.UnpackedSize, packageBuffer);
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
    if (!CheckNoOverlappingEntry(package.get(), L"\u201C" + name + L"\u201D"))
        return false;
    // A file of the package that fails leaves the package's other files to be written, but the
    // package, and so the pack, is not complete.
    bool complete = true;
    for (int32_t innerIndex = 0;; ++innerIndex)
    {
        ZipEntryInfo inner = {};
        result = GetEntryInfo(package.get(), innerIndex, &inner);
        if (result == ZR_ARGS)
            break;
        if (innerIndex == MAX_PACK_ENTRIES)
        {
            ShowEntryLimitReached(L"The Nuget package \u201C" + name + L"\u201D", MAX_PACK_ENTRIES);
            return false;
        }
        if (result != ZR_OK)
        {
            ShowError(L"Failed to extract the next ZIP item from the Nuget package. " + ResultText(result), MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        if (inner.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (inner.EntryNameLength >= ZIP_ENTRY_NAME_CAPACITY || inner.UnpackedSizeTooLarge)
        {
            std::wstring wholeName = LastEntryName(package.get());
            std::wstring mapped;
            try
            {
                mapped = MapNugetEntryPath(wholeName);
            }
            catch (const utf8::exception&)
            {
                mapped = wholeName;
            }
            if (!mapped.empty() && !CheckEntryCanBeExpanded(package.get(), inner))
                complete = false;
            continue;
        }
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
        if (!SaveZipEntry(package.get(), innerIndex, destination + L"\\" + mapped, inner, chunkBuffer, targets))
            complete = false;
    }
    return complete;
}
