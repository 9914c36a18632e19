#include "content/ZipPack.h"

#include "base/Messages.h"
#include "base/Owners.h"
#include "content/AttributeLookAhead.h"
#include "content/BackgroundFileWriter.h"
#include "content/ContentNames.h"
#include "content/NugetPackage.h"

#include <cstring>

bool ExpandZipEntry(ZipHandle handle, int32_t index, const std::wstring& cacheFolder, const ZipEntryInfo& info,
                    CExpansionBuffer& chunkBuffer, CExpansionBuffer& packageBuffer, ExpandedTargets& targets)
{
    if (info.EntryNameLength >= ZIP_ENTRY_NAME_CAPACITY)
    {
        // The record holds only the name's start: whether the entry is written, the whole name says.
        std::wstring unknownFlag;
        if ((ParseEncodedFileName(LastEntryName(handle), unknownFlag).ExpansionFlags & (SaveFile | ExpandNuget)) == 0)
            return true;
        return SettleFileWrites(targets) && CheckEntryCanBeExpanded(handle, info);
    }
    std::wstring& targetPath = targets.EntryPath;
    std::wstring unknownFlag;
    uint32_t flags = MakeEntryTargetPath(cacheFolder, std::wstring_view(info.EntryName, info.EntryNameLength), targetPath, unknownFlag);
    std::wstring_view name = std::wstring_view(targetPath).substr(cacheFolder.size() + 1);
    // Every report waits for the file in hand first (see SettleFileWrites).
    if (!unknownFlag.empty())
    {
        if (!SettleFileWrites(targets))
            return false;
        ShowUnknownFlag(std::wstring(name), unknownFlag);
    }
    bool written = (flags & (SaveFile | ExpandNuget)) != 0;
    if (written && info.UnpackedSizeTooLarge)
        return SettleFileWrites(targets) && CheckEntryCanBeExpanded(handle, info);
    if (written && !IsSafeRelativePath(name))
    {
        if (!SettleFileWrites(targets))
            return false;
        ShowUnsafeEntryName(std::wstring(name));
        return true;
    }
    if ((flags & SaveFile) != 0 && !SaveZipEntry(handle, index, targetPath, info, chunkBuffer, targets))
        return false;
    if (flags & ExpandNuget)
        return SettleFileWrites(targets) && ExpandNugetEntry(handle, index, cacheFolder, std::wstring(name), info, packageBuffer, chunkBuffer, targets);
    return true;
}

bool ExpandZipPack(const void* pack, uint32_t length, const std::wstring& cacheFolder, bool& opened, ExpandedTargets& targets)
{
    static const uint8_t LOCAL_HEADER_SIGNATURE[4] = {0x50, 0x4B, 0x03, 0x04};
    opened = false;
    if (pack == nullptr || length < 4 || memcmp(pack, LOCAL_HEADER_SIGNATURE, 4) != 0)
        return false;
    CZipArchiveOwner archive(OpenFromMemory(pack, length));
    if (!archive)
    {
        ShowError(L"The Product Content resource has a ZIP header, but could not be opened as a ZIP container.", MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    opened = true;
    return ExpandZipPack_Entries(archive.get(), cacheFolder, MAX_PACK_ENTRIES, targets);
}

bool ExpandZipPack_Entries(ZipHandle archive, const std::wstring& cacheFolder, int32_t entryLimit, ExpandedTargets& targets)
{
    if (!CheckNoOverlappingEntry(archive, L"of the product content pack"))
        return false;
    CExpansionBuffer chunkBuffer(EXPANSION_BUFFER_SIZE);
    CExpansionBuffer packageBuffer(EXPANSION_BUFFER_SIZE);
    if (chunkBuffer.Data() == nullptr || packageBuffer.Data() == nullptr)
    {
        ShowError(L"Failed to extract the next ZIP item. " + ResultText(ZR_NOALLOC), MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    MarkPlainFolder(cacheFolder, targets);
    CAttributeLookAhead lookAhead(archive, cacheFolder, entryLimit);
    targets.LookAhead = &lookAhead;
    // The helpers end with this call; the set outlives it.
    auto lookAheadReset = MakeScopeExit([&targets] { targets.LookAhead = nullptr; });
    CBackgroundFileWriter writer(EXPANSION_BUFFER_SIZE);
    targets.Writer = &writer;
    auto writerReset = MakeScopeExit([&targets] { targets.Writer = nullptr; });
    bool sizeWarningShown = false;
    // Filled whole by each successful query.
    ZipEntryInfo info = {};
    for (int32_t index = 0;; ++index)
    {
        lookAhead.Reached(index);
        uint32_t result = GetEntryInfo(archive, index, &info);
        // The pack is complete once its last file is written too.
        if (result == ZR_ARGS)
            return SettleFileWrites(targets);
        // Every report waits for the file in hand first (see SettleFileWrites).
        if (index == entryLimit)
        {
            if (SettleFileWrites(targets))
                ShowEntryLimitReached(L"The product content pack", entryLimit);
            return false;
        }
        if (result != ZR_OK)
        {
            if (SettleFileWrites(targets))
                ShowError(L"Failed to extract the next ZIP item. " + ResultText(result), MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (info.UnpackedSize < 0 && !info.UnpackedSizeTooLarge && !sizeWarningShown)
        {
            if (!SettleFileWrites(targets))
                return false;
            ShowError(L"ZIP entries in this container do not have the uncompressed size information. This forces unpacking such "
                      L"entries on each start, so expect larger startup times.",
                      MESSAGE_CAPTION_SUFFIX);
            sizeWarningShown = true;
        }
        if (!ExpandZipEntry(archive, index, cacheFolder, info, chunkBuffer, packageBuffer, targets))
            return false;
    }
}
