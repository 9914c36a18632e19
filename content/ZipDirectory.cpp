#include "content/ZipDirectory.h"

#include <zlib.h>

#include <algorithm>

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

} // namespace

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

namespace
{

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

void OpenFromMemory_WalkDirectory(ZipArchive& archive)
{
    // One walk of the central directory gives every entry's position, so entries go by index, and
    // where every entry's data lies. The walk's first seek goes to the first directory record.
    unz_global_info64 global = {};
    unzGetGlobalInfo64(archive.Zip, &global);
    archive.Stream.RecordSeek = true;
    int error = unzGoToFirstFile(archive.Zip);
    uint64_t directoryStart = archive.Stream.RecordedSeek;
    archive.Stream.RecordSeek = false;
    // minizip found the first record; the walk goes on in place, step by step as minizip's would.
    unz64_file_pos position = {};
    DirectoryRecord record = {};
    if (error == UNZ_OK)
    {
        unzGetFilePos64(archive.Zip, &position);
        archive.ByteBefore = directoryStart - position.pos_in_zip_directory;
        error = ReadDirectoryRecord(archive, position.pos_in_zip_directory, record);
    }
    std::vector<DataRange> ranges;
    while (error == UNZ_OK && archive.Positions.size() < MAX_ENTRY_COUNT)
    {
        DataRange range = {0, 0, archive.Positions.size()};
        bool found = OpenFromMemory_FindData(archive, record, range);
        if (found)
            ranges.push_back(range);
        archive.Positions.push_back(position);
        archive.LocalHeaderChecked.push_back(found);
        error = OpenFromMemory_NextRecord(archive, global.number_entry, position, record);
    }
    archive.Overlapping.assign(archive.Positions.size(), false);
    OpenFromMemory_MarkOverlaps(archive, ranges, directoryStart);

    size_t count = archive.Positions.size();
    // With a count of 0 or 0xFFFF (and so with 65,535 entries, or a count cut to 16 bits) minizip
    // reads on past the last record, into the end record: a count that agrees in its 16 bits with
    // the records read marks the end of the directory there.
    bool shortCountEnd = error == UNZ_BADZIPFILE && global.number_entry <= SHORT_COUNT_LIMIT && count % 65536 == global.number_entry;
    // At the limit, one more record means that the directory goes on beyond what is read.
    bool beyondLimit = error == UNZ_OK && OpenFromMemory_NextRecord(archive, global.number_entry, position, record) == UNZ_OK;
    archive.DirectoryComplete = (error == UNZ_END_OF_LIST_OF_FILE || error == UNZ_OK || shortCountEnd) && !beyondLimit;
    if (count < global.number_entry && global.number_entry != SHORT_COUNT_LIMIT)
        archive.DirectoryComplete = false;
}
