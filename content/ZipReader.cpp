#include "content/ZipReader.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr size_t MAX_ENTRY_COUNT = 16777216;
constexpr uint64_t DIRECTORY_RECORD_SIZE = 46;
constexpr uint64_t LOCAL_HEADER_SIZE = 30;
constexpr uint32_t DIRECTORY_RECORD_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr uint16_t ZIP64_FIELD = 0x0001;
constexpr uint64_t ZIP64_MARKER = 0xFFFFFFFFu;
constexpr int BZIP2_METHOD = 12;
// The 16-bit entry count of an end record without ZIP64 data, where more entries than it holds are cut.
constexpr ZPOS64_T SHORT_COUNT_LIMIT = 0xFFFF;
constexpr int64_t UNKNOWN_SIZE = -1;

// The process-wide most recent result, which ResultText(1) resolves to.
uint32_t g_recentResult = ZR_OK;

uint32_t Remember(uint32_t result)
{
    g_recentResult = result;
    return result;
}

// The caller's bytes as a read-only stream for minizip's I/O callbacks; nothing is copied.
struct MemoryStream
{
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Position;
    // Where the next absolute seek went: the walk learns the central directory's start from it.
    uint64_t RecordedSeek;
    bool RecordSeek;
};

voidpf ZCALLBACK MemoryOpen(voidpf, const void* stream, int)
{
    return const_cast<void*>(stream);
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    uint64_t available = memory->Size - memory->Position;
    uLong count = available < size ? static_cast<uLong>(available) : size;
    std::memcpy(buffer, memory->Data + memory->Position, count);
    memory->Position += count;
    return count;
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream)
{
    return static_cast<MemoryStream*>(stream)->Position;
}

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    uint64_t base = 0;
    switch (origin)
    {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = memory->Position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = memory->Size; break;
    default: return -1;
    }
    // minizip steps back with a negative offset made unsigned, as fseek would take it.
    auto step = static_cast<int64_t>(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_SET)
        step = offset > memory->Size ? -1 : step;
    if (step < 0 ? static_cast<uint64_t>(-step) > base : static_cast<uint64_t>(step) > memory->Size - base)
        return -1;
    memory->Position = static_cast<uint64_t>(static_cast<int64_t>(base) + step);
    if (memory->RecordSeek && origin == ZLIB_FILEFUNC_SEEK_SET)
    {
        memory->RecordedSeek = memory->Position;
        memory->RecordSeek = false;
    }
    return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK MemoryError(voidpf, voidpf)
{
    return 0;
}

uint32_t MapMinizipError(int error)
{
    switch (error)
    {
    case UNZ_OK: return ZR_OK;
    case UNZ_ERRNO: return ZR_READ;
    case UNZ_PARAMERROR: return ZR_ARGS;
    case UNZ_INTERNALERROR: return ZR_NOALLOC;
    case UNZ_CRCERROR: return ZR_FLATE;
    case UNZ_BADZIPFILE: return ZR_CORRUPT;
    default: return ZR_FLATE; // zlib's own codes: a damaged deflate stream
    }
}

// The time as the archive stores it, in the packer's local time: nothing in the expansion uses
// it, and a time-zone conversion per entry would cost more than the rest of the record.
FILETIME DosDateToFileTime(uLong dosDate)
{
    FILETIME local = {};
    if (!::DosDateTimeToFileTime(HIWORD(dosDate), LOWORD(dosDate), &local))
        return FILETIME{};
    return local;
}

std::wstring Decode(UINT codePage, DWORD flags, const char* bytes, size_t length)
{
    if (length == 0)
        return {};
    int count = ::MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(length), nullptr, 0);
    std::wstring text(static_cast<size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        ::MultiByteToWideChar(codePage, flags, bytes, static_cast<int>(length), text.data(), count);
    return text;
}

bool IsValidUtf8(const char* bytes, size_t length)
{
    return length == 0 || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), nullptr, 0) > 0;
}

constexpr uint32_t UTF8_NAME_FLAG = 0x800;
constexpr uint16_t UNICODE_PATH_FIELD = 0x7075;
constexpr UINT CP_OEM_US = 437;

// The Info-ZIP Unicode Path field's name, when the field is there and was written for this very name.
bool FindUnicodePath(const char* name, size_t length, const uint8_t* extra, size_t extraLength, const char*& unicodeName,
                     size_t& unicodeLength)
{
    size_t position = 0;
    while (extra != nullptr && position + 4 <= extraLength)
    {
        uint16_t id = static_cast<uint16_t>(extra[position] | (extra[position + 1] << 8));
        size_t size = static_cast<size_t>(extra[position + 2] | (extra[position + 3] << 8));
        const uint8_t* field = extra + position + 4;
        if (position + 4 + size > extraLength)
            return false;
        if (id == UNICODE_PATH_FIELD && size >= 5 && field[0] == 1)
        {
            uint32_t crc = static_cast<uint32_t>(field[1] | (field[2] << 8) | (field[3] << 16)) | (static_cast<uint32_t>(field[4]) << 24);
            uint32_t actual = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(length)));
            if (crc != actual)
                return false;
            unicodeName = reinterpret_cast<const char*>(field + 5);
            unicodeLength = size - 5;
            return true;
        }
        position += 4 + size;
    }
    return false;
}

bool IsAscii(const char* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    }
    return true;
}

// The name into `decoded`, whose memory a walk over every entry uses again and again.
void DecodeEntryNameInto(std::wstring& decoded, const char* name, size_t length, uint32_t flags, const uint8_t* extra,
                         size_t extraLength)
{
    const char* unicodeName = nullptr;
    size_t unicodeLength = 0;
    if (FindUnicodePath(name, length, extra, extraLength, unicodeName, unicodeLength) && IsValidUtf8(unicodeName, unicodeLength))
        decoded = Decode(CP_UTF8, 0, unicodeName, unicodeLength);
    // ASCII reads alike in UTF-8 and in code page 437, and it is what nearly every pack holds.
    else if (IsAscii(name, length))
    {
        decoded.resize(length);
        for (size_t i = 0; i < length; ++i)
            decoded[i] = static_cast<wchar_t>(name[i]);
    }
    else if ((flags & UTF8_NAME_FLAG) != 0 || IsValidUtf8(name, length))
        decoded = Decode(CP_UTF8, 0, name, length);
    else
        decoded = Decode(CP_OEM_US, 0, name, length);
}

} // namespace

std::wstring DecodeEntryName(const char* name, size_t length, uint32_t flags, const uint8_t* extra, size_t extraLength)
{
    std::wstring decoded;
    DecodeEntryNameInto(decoded, name, length, flags, extra, extraLength);
    return decoded;
}

struct ZipArchive
{
    MemoryStream Stream{};
    unzFile Zip = nullptr;
    std::vector<unz64_file_pos> Positions;
    // What lies before the archive proper (minizip allows for it): directory and header offsets
    // count from there.
    uint64_t ByteBefore = 0;
    // Per entry: its local header agreed with its directory record when the directory was walked.
    std::vector<bool> LocalHeaderChecked;
    // Per entry: its data overlaps another entry's data or the central directory.
    std::vector<bool> Overlapping;
    // False when the central directory ended before the count its end record declares.
    bool DirectoryComplete = true;

    int32_t InProgress = -1;
    int64_t KnownSize = UNKNOWN_SIZE;
    uint64_t Produced = 0;
    uLong Crc = 0;
    uLong ExpectedCrc = 0;
    bool HasPendingByte = false;
    uint8_t PendingByte = 0;

    // Sizes learned by extracting entries whose directory record had none.
    std::vector<std::pair<int32_t, uint32_t>> LearnedSizes;
    std::wstring LastName;

    void Abandon()
    {
        if (InProgress >= 0)
            unzCloseCurrentFile(Zip);
        InProgress = -1;
        HasPendingByte = false;
    }

    bool IsValidIndex(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < Positions.size(); }

    uint32_t OutOfRangeResult(int32_t index) const
    {
        return !DirectoryComplete && index >= 0 && static_cast<size_t>(index) == Positions.size() ? ZR_CORRUPT : ZR_ARGS;
    }
};

std::wstring MakeSafeEntryName(std::wstring name)
{
    static const wchar_t* const PARENT_PATTERNS[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
    for (;;)
    {
        if (name.size() >= 2 && name[1] == L':')
        {
            name.erase(0, 2);
            continue;
        }
        if (!name.empty() && (name[0] == L'\\' || name[0] == L'/'))
        {
            name.erase(0, 1);
            continue;
        }
        // Every pattern holds "..": most names have none and need no closer look.
        if (std::adjacent_find(name.begin(), name.end(), [](wchar_t a, wchar_t b) { return a == L'.' && b == L'.'; }) == name.end())
            return name;
        bool dropped = false;
        for (const wchar_t* pattern : PARENT_PATTERNS)
        {
            size_t found = name.find(pattern);
            if (found != std::wstring::npos)
            {
                name.erase(0, found + 4);
                dropped = true;
                break;
            }
        }
        if (!dropped)
            return name;
    }
}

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

namespace
{

struct DataRange
{
    uint64_t Begin;
    uint64_t End;
    size_t Entry;
};

// Little-endian fields read in place, as minizip reads them through the memory stream: a field
// that runs past the end reads as 0 and leaves the position at the end (minizip's "end of file",
// which is no error), while a skip past the end fails, as a seek does.
struct RecordCursor
{
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Position;
    bool Failed;

    uint64_t Read(unsigned bytes)
    {
        if (Size - Position < bytes)
        {
            Position = Size;
            return 0;
        }
        uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i)
            value |= static_cast<uint64_t>(Data[Position + i]) << (8 * i);
        Position += bytes;
        return value;
    }

    void Skip(uint64_t bytes)
    {
        if (Size - Position < bytes)
            Failed = true;
        else
            Position += bytes;
    }
};

// One central directory record, read where it lies.
struct DirectoryRecord
{
    uint16_t MadeBy;
    uint16_t Flags;
    uint16_t Method;
    uint32_t DosDate;
    uint32_t Crc;
    uint64_t PackedSize;
    uint64_t UnpackedSize;
    uint16_t NameLength;
    uint16_t ExtraLength;
    uint16_t CommentLength;
    uint32_t ExternalAttributes;
    uint64_t LocalHeaderOffset;
    const char* Name;
    const uint8_t* Extra;
    // False when the name or the extra field runs past the end of the bytes.
    bool NameAndExtraReadable;
};

// The record at `position` (as minizip counts it) with the values minizip takes from it, ZIP64
// field included, read the way minizip reads that field. The result is minizip's for that record:
// UNZ_ERRNO when its bytes run out, UNZ_BADZIPFILE when it is no directory record.
int ReadDirectoryRecord(const ZipArchive& archive, uint64_t position, DirectoryRecord& record)
{
    RecordCursor cursor = {archive.Stream.Data, archive.Stream.Size, position + archive.ByteBefore, false};
    uint64_t start = cursor.Position;
    if (start > cursor.Size)
        return UNZ_ERRNO; // the seek to the record fails
    if (cursor.Read(4) != DIRECTORY_RECORD_SIGNATURE)
        return UNZ_BADZIPFILE;
    record.MadeBy = static_cast<uint16_t>(cursor.Read(2));
    cursor.Read(2); // version needed
    record.Flags = static_cast<uint16_t>(cursor.Read(2));
    record.Method = static_cast<uint16_t>(cursor.Read(2));
    record.DosDate = static_cast<uint32_t>(cursor.Read(4));
    record.Crc = static_cast<uint32_t>(cursor.Read(4));
    record.PackedSize = cursor.Read(4);
    record.UnpackedSize = cursor.Read(4);
    record.NameLength = static_cast<uint16_t>(cursor.Read(2));
    record.ExtraLength = static_cast<uint16_t>(cursor.Read(2));
    record.CommentLength = static_cast<uint16_t>(cursor.Read(2));
    cursor.Read(2); // disk
    cursor.Read(2); // internal attributes
    record.ExternalAttributes = static_cast<uint32_t>(cursor.Read(4));
    record.LocalHeaderOffset = cursor.Read(4);
    // Name and extra field are read whole, or the record can't be read (minizip's UNZ_ERRNO).
    uint64_t nameStart = cursor.Position;
    uint64_t nameAndExtra = static_cast<uint64_t>(record.NameLength) + record.ExtraLength;
    record.NameAndExtraReadable = cursor.Size - nameStart >= nameAndExtra;
    record.Name = record.NameAndExtraReadable ? reinterpret_cast<const char*>(archive.Stream.Data + nameStart) : nullptr;
    record.Extra = record.NameAndExtraReadable ? archive.Stream.Data + nameStart + record.NameLength : nullptr;
    if (record.ExtraLength == 0)
        return UNZ_OK;
    // As minizip does: each field read in turn, and after a ZIP64 field's values the next field
    // begins where they end, whatever size the field declared.
    cursor.Skip(record.NameLength);
    for (uint32_t walked = 0; walked < record.ExtraLength;)
    {
        auto id = static_cast<uint16_t>(cursor.Read(2));
        auto size = static_cast<uint16_t>(cursor.Read(2));
        if (id == ZIP64_FIELD)
        {
            if (record.UnpackedSize == ZIP64_MARKER)
                record.UnpackedSize = cursor.Read(8);
            if (record.PackedSize == ZIP64_MARKER)
                record.PackedSize = cursor.Read(8);
            if (record.LocalHeaderOffset == ZIP64_MARKER)
                record.LocalHeaderOffset = cursor.Read(8);
        }
        else
        {
            cursor.Skip(size);
        }
        walked += 4u + size;
    }
    return cursor.Failed ? UNZ_ERRNO : UNZ_OK;
}

// The local header must agree with the directory record as minizip checks it on opening an
// entry; `dataBegin` is then where the entry's data starts.
bool CheckLocalHeader(const ZipArchive& archive, const DirectoryRecord& record, uint64_t& dataBegin)
{
    RecordCursor cursor = {archive.Stream.Data, archive.Stream.Size, record.LocalHeaderOffset + archive.ByteBefore, false};
    if (cursor.Position > cursor.Size)
        return false; // the seek to the header fails
    bool agrees = cursor.Read(4) == LOCAL_HEADER_SIGNATURE;
    cursor.Read(2); // version needed
    uint64_t flags = cursor.Read(2);
    bool sizesFollow = (flags & 8) != 0;
    agrees &= cursor.Read(2) == record.Method;
    agrees &= record.Method == 0 || record.Method == Z_DEFLATED || record.Method == BZIP2_METHOD;
    cursor.Read(4); // date and time
    agrees &= cursor.Read(4) == record.Crc || sizesFollow;
    uint64_t packed = cursor.Read(4);
    agrees &= packed == ZIP64_MARKER || packed == record.PackedSize || sizesFollow;
    uint64_t unpacked = cursor.Read(4);
    agrees &= unpacked == ZIP64_MARKER || unpacked == record.UnpackedSize || sizesFollow;
    uint64_t nameLength = cursor.Read(2);
    agrees &= nameLength == record.NameLength;
    uint64_t extraLength = cursor.Read(2);
    if (cursor.Failed || !agrees)
        return false;
    dataBegin = record.LocalHeaderOffset + archive.ByteBefore + LOCAL_HEADER_SIZE + nameLength + extraLength;
    return true;
}

// The local header check and where the entry's data lies, from the records in place.
bool OpenFromMemory_FindData(const ZipArchive& archive, const DirectoryRecord& record, DataRange& range)
{
    if (!CheckLocalHeader(archive, record, range.Begin))
        return false;
    range.End = record.PackedSize > UINT64_MAX - range.Begin ? UINT64_MAX : range.Begin + record.PackedSize;
    return true;
}

// minizip's step to the next record (unzGoToNextFile), taken in place: its end by the declared
// count (except for a count of 0xFFFF), its position and number, and its result for the record there.
int OpenFromMemory_NextRecord(const ZipArchive& archive, ZPOS64_T declaredCount, unz64_file_pos& position, DirectoryRecord& record)
{
    if (declaredCount != SHORT_COUNT_LIMIT && position.num_of_file + 1 == declaredCount)
        return UNZ_END_OF_LIST_OF_FILE;
    position.pos_in_zip_directory += DIRECTORY_RECORD_SIZE + record.NameLength + record.ExtraLength + record.CommentLength;
    ++position.num_of_file;
    record = DirectoryRecord{};
    return ReadDirectoryRecord(archive, position.pos_in_zip_directory, record);
}

// Entries whose data overlaps another's, or reaches into the central directory, would let a
// small pack expand to any size (and can only come from a damaged or a crafted pack).
void OpenFromMemory_MarkOverlaps(ZipArchive& archive, std::vector<DataRange>& ranges, uint64_t directoryStart)
{
    std::sort(ranges.begin(), ranges.end(), [](const DataRange& a, const DataRange& b) { return a.Begin < b.Begin; });
    uint64_t reached = 0;
    size_t reachedBy = 0;
    for (const DataRange& range : ranges)
    {
        if (range.End == range.Begin)
            continue;
        if (range.Begin < reached)
        {
            archive.Overlapping[range.Entry] = true;
            archive.Overlapping[reachedBy] = true;
        }
        if (range.End > directoryStart)
            archive.Overlapping[range.Entry] = true;
        if (range.End > reached)
        {
            reached = range.End;
            reachedBy = range.Entry;
        }
    }
}

} // namespace

ZipHandle OpenFromMemory(const void* data, uint32_t length)
{
    auto archive = std::make_unique<ZipArchive>();
    archive->Stream = MemoryStream{static_cast<const uint8_t*>(data), length, 0, length, false};
    zlib_filefunc64_def functions = {MemoryOpen, MemoryRead, MemoryWrite, MemoryTell, MemorySeek, MemoryClose, MemoryError, nullptr};
    archive->Zip = data == nullptr ? nullptr : unzOpen2_64(&archive->Stream, &functions);
    if (archive->Zip == nullptr)
    {
        Remember(ZR_NOFILE);
        return nullptr;
    }
    // One walk of the central directory gives every entry's position, so entries go by index, and
    // where every entry's data lies. The walk's first seek goes to the first directory record.
    unz_global_info64 global = {};
    unzGetGlobalInfo64(archive->Zip, &global);
    archive->Stream.RecordSeek = true;
    int error = unzGoToFirstFile(archive->Zip);
    uint64_t directoryStart = archive->Stream.RecordedSeek;
    archive->Stream.RecordSeek = false;
    // minizip found the first record; the walk goes on in place, step by step as minizip's would.
    unz64_file_pos position = {};
    DirectoryRecord record = {};
    if (error == UNZ_OK)
    {
        unzGetFilePos64(archive->Zip, &position);
        archive->ByteBefore = directoryStart - position.pos_in_zip_directory;
        error = ReadDirectoryRecord(*archive, position.pos_in_zip_directory, record);
    }
    std::vector<DataRange> ranges;
    while (error == UNZ_OK && archive->Positions.size() < MAX_ENTRY_COUNT)
    {
        DataRange range = {0, 0, archive->Positions.size()};
        bool found = OpenFromMemory_FindData(*archive, record, range);
        if (found)
            ranges.push_back(range);
        archive->Positions.push_back(position);
        archive->LocalHeaderChecked.push_back(found);
        error = OpenFromMemory_NextRecord(*archive, global.number_entry, position, record);
    }
    archive->Overlapping.assign(archive->Positions.size(), false);
    OpenFromMemory_MarkOverlaps(*archive, ranges, directoryStart);

    size_t count = archive->Positions.size();
    // With a count of 0 or 0xFFFF (and so with 65,535 entries, or a count cut to 16 bits) minizip
    // reads on past the last record, into the end record: a count that agrees in its 16 bits with
    // the records read marks the end of the directory there.
    bool shortCountEnd = error == UNZ_BADZIPFILE && global.number_entry <= SHORT_COUNT_LIMIT && count % 65536 == global.number_entry;
    // At the limit, one more record means that the directory goes on beyond what is read.
    bool beyondLimit = error == UNZ_OK && OpenFromMemory_NextRecord(*archive, global.number_entry, position, record) == UNZ_OK;
    archive->DirectoryComplete = (error == UNZ_END_OF_LIST_OF_FILE || error == UNZ_OK || shortCountEnd) && !beyondLimit;
    if (count < global.number_entry && global.number_entry != SHORT_COUNT_LIMIT)
        archive->DirectoryComplete = false;
    Remember(ZR_OK);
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
        return Remember(ZR_ARGS);
    handle->Abandon();
    // The name goes where the handle keeps the last one, refused or not.
    DirectoryRecord record = {};
    std::wstring& name = handle->LastName;
    uint32_t result = ReadEntryRecord(*handle, index, record, name);
    if (result != ZR_OK)
        return Remember(result);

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
    return Remember(ZR_OK);
}

namespace
{

uint32_t ExtractChunk_Begin(ZipHandle handle, int32_t index)
{
    handle->Abandon();
    if (handle->Overlapping[static_cast<size_t>(index)])
        return ZR_CORRUPT;
    int error = unzGoToFilePos64(handle->Zip, &handle->Positions[static_cast<size_t>(index)]);
    unz_file_info64 file = {};
    if (error == UNZ_OK)
        error = unzGetCurrentFileInfo64(handle->Zip, &file, nullptr, 0, nullptr, 0, nullptr, 0);
    if (error != UNZ_OK)
        return MapMinizipError(error);
    if (file.flag & 1)
        return ZR_PASSWORD;
    // minizip would hand out any other method's bytes raw, unchecked: only stored and deflated are real.
    if (file.compression_method != 0 && file.compression_method != Z_DEFLATED)
        return ZR_CORRUPT;
    error = unzOpenCurrentFile(handle->Zip);
    if (error != UNZ_OK)
        return MapMinizipError(error);
    handle->InProgress = index;
    handle->KnownSize = file.uncompressed_size > INT32_MAX ? UNKNOWN_SIZE : static_cast<int64_t>(file.uncompressed_size);
    handle->Produced = 0;
    handle->Crc = crc32(0L, Z_NULL, 0);
    handle->ExpectedCrc = file.crc;
    return ZR_OK;
}

// Ends the entry; minizip checks the CRC of entries of known size, this layer that of the others.
uint32_t ExtractChunk_Finish(ZipHandle handle, int32_t index)
{
    int error = unzCloseCurrentFile(handle->Zip);
    bool unknownSize = handle->KnownSize == UNKNOWN_SIZE;
    handle->InProgress = -1;
    if (error != UNZ_OK)
        return MapMinizipError(error);
    if (unknownSize)
    {
        if (handle->Crc != handle->ExpectedCrc || handle->Produced > INT32_MAX)
            return ZR_FLATE;
        handle->LearnedSizes.emplace_back(index, static_cast<uint32_t>(handle->Produced));
    }
    return ZR_OK;
}

} // namespace

uint32_t ExtractChunk(ZipHandle handle, int32_t index, void* buffer, uint32_t capacity)
{
    if (handle == nullptr || buffer == nullptr || capacity == 0)
        return Remember(ZR_ARGS);
    if (!handle->IsValidIndex(index))
    {
        handle->Abandon();
        return Remember(ZR_ARGS);
    }
    if (handle->InProgress != index)
    {
        uint32_t begun = ExtractChunk_Begin(handle, index);
        if (begun != ZR_OK)
        {
            handle->Abandon();
            return Remember(begun);
        }
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t filled = 0;
    if (handle->HasPendingByte)
    {
        out[filled++] = handle->PendingByte;
        handle->HasPendingByte = false;
    }
    bool ended = false;
    while (filled < capacity)
    {
        uint64_t want = capacity - filled;
        if (handle->KnownSize != UNKNOWN_SIZE)
        {
            uint64_t remaining = static_cast<uint64_t>(handle->KnownSize) - handle->Produced - filled;
            if (remaining == 0)
                break;
            want = std::min(want, remaining);
        }
        int read = unzReadCurrentFile(handle->Zip, out + filled, static_cast<unsigned>(want));
        if (read < 0)
        {
            handle->Abandon();
            return Remember(MapMinizipError(read));
        }
        if (read == 0)
        {
            ended = true;
            break;
        }
        filled += static_cast<uint32_t>(read);
    }
    if (handle->KnownSize == UNKNOWN_SIZE)
        handle->Crc = crc32(handle->Crc, out, filled);
    handle->Produced += filled;

    if (handle->KnownSize != UNKNOWN_SIZE)
    {
        if (handle->Produced == static_cast<uint64_t>(handle->KnownSize))
            return Remember(ExtractChunk_Finish(handle, index));
        if (ended)
        {
            // The data ended before the size its record promises.
            handle->Abandon();
            return Remember(ZR_FLATE);
        }
        return Remember(ZR_MORE);
    }
    if (!ended)
    {
        // Without a size, only one more byte tells whether the full buffer was the end.
        int read = unzReadCurrentFile(handle->Zip, &handle->PendingByte, 1);
        if (read < 0)
        {
            handle->Abandon();
            return Remember(MapMinizipError(read));
        }
        if (read == 1)
        {
            handle->HasPendingByte = true;
            return Remember(ZR_MORE);
        }
    }
    return Remember(ExtractChunk_Finish(handle, index));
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

std::wstring ResultText(uint32_t code)
{
    if (code == ZR_RECENT)
        code = g_recentResult;
    switch (code)
    {
    case 0: return L"Success";
    case 0x100: return L"Culdn't duplicate handle";
    case 0x200: return L"Couldn't create/open file";
    case 0x300: return L"Failed to allocate memory";
    case 0x400: return L"Error writing to file";
    case 0x500: return L"File not found in the zipfile";
    case 0x600: return L"Still more data to unzip";
    case 0x700: return L"Zipfile is corrupt or not a zipfile";
    case 0x800: return L"Error reading file";
    case 0x1000: return L"Correct password required";
    case 0x10000: return L"Caller: faulty arguments";
    case 0x20000: return L"Caller: can only get memory of a memory zipfile";
    case 0x30000: return L"Caller: not enough space allocated for memory zipfile";
    case 0x40000: return L"Caller: there was a previous error";
    case 0x50000: return L"Caller: additions to the zip have already been ended";
    case 0x60000: return L"Zip-bug: the anticipated size turned out wrong";
    case 0x70000: return L"Caller: the file had already been partially unzipped";
    case 0x80000: return L"Caller: mixing creation and opening of zip";
    case 0x1000000: return L"Zip-bug: internal initialisation not completed";
    case 0x2000000: return L"Zip-bug: trying to seek the unseekable";
    case 0x4000000: return L"Zip-bug: tried to change mind, but not allowed";
    case 0x5000000: return L"Zip-bug: an internal error during flation";
    default: return L"unknown zip result code";
    }
}
