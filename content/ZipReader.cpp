#include "content/ZipReader.h"

#include "content/ZipArchive.h"
#include "content/ZipDirectory.h"
#include "content/ZipEntryName.h"

#include <algorithm>
#include <memory>

namespace
{

// The time as the archive stores it, in the packer's local time: nothing in the expansion uses
// it, and a time-zone conversion per entry would cost more than the rest of the record.
FILETIME DosDateToFileTime(uLong dosDate)
{
    FILETIME local = {};
    if (!::DosDateTimeToFileTime(HIWORD(dosDate), LOWORD(dosDate), &local))
        return FILETIME{};
    return local;
}

} // namespace

uint32_t AttributesFromHost(uint32_t externalAttributes, uint8_t madeByHost)
{
    switch (madeByHost)
    {
    case 0: case 7: case 11: case 14:
        return externalAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    default:
    {
        uint32_t attributes = FILE_ATTRIBUTE_ARCHIVE;
        if (externalAttributes & 0x40000000)
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        if (!(externalAttributes & 0x800000))
            attributes |= FILE_ATTRIBUTE_READONLY;
        return attributes;
    }
    }
}

ZipHandle OpenFromMemory(const void* data, uint32_t length)
{
    auto archive = std::make_unique<ZipArchive>();
    archive->Stream = MemoryStream{static_cast<const uint8_t*>(data), length, 0, length, false};
    archive->Zip = OpenMemoryStream(archive->Stream);
    if (archive->Zip == nullptr)
    {
        RememberResult(ZR_NOFILE);
        return nullptr;
    }
    OpenFromMemory_WalkDirectory(*archive);
    RememberResult(ZR_OK);
    return archive.release();
}

namespace
{

// The record of entry `index` and its safe name, as GetEntryInfo gives them, reading the archive
// only; ZR_OK, or GetEntryInfo's result. The name is filled for an overlapping entry too.
uint32_t ReadEntryRecord(const ZipArchive& archive, int32_t index, DirectoryRecord& record, std::wstring& name)
{
    if (!archive.IsValidIndex(index))
        return archive.OutOfRangeResult(index);
    // The record is read in place: the walk found it, and minizip is needed only to extract.
    if (ReadDirectoryRecord(archive, archive.Positions[static_cast<size_t>(index)].pos_in_zip_directory, record) != UNZ_OK)
        return ZR_CORRUPT;
    if (!record.NameAndExtraReadable)
        return ZR_READ;
    // The walk checked that the local header agrees with the directory record.
    if (!archive.LocalHeaderChecked[static_cast<size_t>(index)])
        return ZR_CORRUPT;
    DecodeEntryNameInto(name, record.Name, record.NameLength, record.Flags, record.Extra, record.ExtraLength);
    // A NUL inside the stored name would hide the rest of it from every Win32 call.
    name.resize(static_cast<size_t>(std::find(name.begin(), name.end(), L'\0') - name.begin()));
    name = MakeSafeEntryName(std::move(name));
    // Refused, but by its name: the message that refuses it says which entry it is.
    return archive.Overlapping[static_cast<size_t>(index)] ? ZR_CORRUPT : ZR_OK;
}

} // namespace

bool PeekEntryName(ZipHandle handle, int32_t index, std::wstring& name)
{
    DirectoryRecord record = {};
    return handle != nullptr && ReadEntryRecord(*handle, index, record, name) == ZR_OK;
}

int32_t CountEntries(ZipHandle handle)
{
    return handle != nullptr ? static_cast<int32_t>(handle->Positions.size()) : 0;
}

uint32_t GetEntryInfo(ZipHandle handle, int32_t index, ZipEntryInfo* info)
{
    if (handle == nullptr || info == nullptr)
        return RememberResult(ZR_ARGS);
    handle->Abandon();
    // The name goes where the handle keeps the last one, refused or not.
    DirectoryRecord record = {};
    std::wstring& name = handle->LastName;
    uint32_t result = ReadEntryRecord(*handle, index, record, name);
    if (result != ZR_OK)
        return RememberResult(result);

    // Made in place, every field set: the record is written once.
    ZipEntryInfo& entry = *info;
    entry.EntryIndex = index;
    entry.EntryNameLength = static_cast<uint32_t>(name.size());
    entry.EntryName[name.copy(entry.EntryName, ZIP_ENTRY_NAME_CAPACITY - 1)] = L'\0';
    entry.FileAttributes = AttributesFromHost(record.ExternalAttributes, static_cast<uint8_t>(record.MadeBy >> 8));
    entry.LastWrite = DosDateToFileTime(record.DosDate);
    entry.Created = entry.LastWrite;
    entry.LastAccess = entry.LastWrite;
    entry.PackedSize = record.PackedSize > INT32_MAX ? -1 : static_cast<int32_t>(record.PackedSize);
    entry.UnpackedSize = record.UnpackedSize > INT32_MAX ? -1 : static_cast<int32_t>(record.UnpackedSize);
    // 0xFFFFFFFF without a ZIP64 field is a size left out; any other size past 2 GiB is one.
    entry.UnpackedSizeTooLarge = record.UnpackedSize > INT32_MAX && record.UnpackedSize != 0xFFFFFFFFu;
    for (const auto& learned : handle->LearnedSizes)
    {
        if (learned.first == index)
            entry.UnpackedSize = static_cast<int32_t>(learned.second);
    }
    return RememberResult(ZR_OK);
}

std::wstring LastEntryName(ZipHandle handle)
{
    return handle != nullptr ? handle->LastName : std::wstring();
}

int32_t FindOverlappingEntry(ZipHandle handle)
{
    for (size_t index = 0; handle != nullptr && index < handle->Overlapping.size(); ++index)
    {
        if (handle->Overlapping[index])
            return static_cast<int32_t>(index);
    }
    return -1;
}

void Close(ZipHandle handle)
{
    if (handle == nullptr)
        return;
    handle->Abandon();
    unzClose(handle->Zip);
    delete handle;
}
