#include "content/ZipReader.h"

#include <unzip.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr size_t MAX_ENTRY_COUNT = 16777216;
constexpr uLong RAW_NAME_CAPACITY = 65536;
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
    if (offset > memory->Size || base > memory->Size - offset)
        return -1;
    memory->Position = base + offset;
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

std::wstring DecodeUtf8(const char* bytes, size_t length)
{
    if (length == 0)
        return {};
    int count = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), nullptr, 0);
    std::wstring text(static_cast<size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), text.data(), count);
    return text;
}

} // namespace

struct ZipArchive
{
    MemoryStream Stream{};
    unzFile Zip = nullptr;
    std::vector<unz64_file_pos> Positions;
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
    std::unique_ptr<char[]> RawName{new char[RAW_NAME_CAPACITY + 1]};
    ZipEntryInfo Last{};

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

ZipHandle OpenFromMemory(const void* data, uint32_t length)
{
    auto archive = std::make_unique<ZipArchive>();
    archive->Stream = MemoryStream{static_cast<const uint8_t*>(data), length, 0};
    zlib_filefunc64_def functions = {MemoryOpen, MemoryRead, MemoryWrite, MemoryTell, MemorySeek, MemoryClose, MemoryError, nullptr};
    archive->Zip = data == nullptr ? nullptr : unzOpen2_64(&archive->Stream, &functions);
    if (archive->Zip == nullptr)
    {
        Remember(ZR_NOFILE);
        return nullptr;
    }
    // One walk of the central directory gives every entry's position, so entries go by index.
    unz_global_info64 global = {};
    unzGetGlobalInfo64(archive->Zip, &global);
    int error = unzGoToFirstFile(archive->Zip);
    while (error == UNZ_OK && archive->Positions.size() < MAX_ENTRY_COUNT)
    {
        unz64_file_pos position = {};
        unzGetFilePos64(archive->Zip, &position);
        archive->Positions.push_back(position);
        error = unzGoToNextFile(archive->Zip);
    }
    archive->DirectoryComplete = error == UNZ_END_OF_LIST_OF_FILE || error == UNZ_OK;
    if (archive->Positions.size() < global.number_entry && global.number_entry != 0xFFFF)
        archive->DirectoryComplete = false;
    Remember(ZR_OK);
    return archive.release();
}

uint32_t GetEntryInfo(ZipHandle handle, int32_t index, ZipEntryInfo* info)
{
    if (handle == nullptr || info == nullptr)
        return Remember(ZR_ARGS);
    handle->Abandon();
    if (!handle->IsValidIndex(index))
        return Remember(handle->OutOfRangeResult(index));
    int error = unzGoToFilePos64(handle->Zip, &handle->Positions[static_cast<size_t>(index)]);
    unz_file_info64 file = {};
    if (error == UNZ_OK)
        error = unzGetCurrentFileInfo64(handle->Zip, &file, handle->RawName.get(), RAW_NAME_CAPACITY, nullptr, 0, nullptr, 0);
    if (error != UNZ_OK)
        return Remember(error == UNZ_ERRNO ? ZR_READ : ZR_CORRUPT);
    // Opening the entry raw checks that its local header agrees with the directory record.
    error = unzOpenCurrentFile2(handle->Zip, nullptr, nullptr, 1);
    if (error != UNZ_OK)
        return Remember(error == UNZ_ERRNO ? ZR_READ : ZR_CORRUPT);
    unzCloseCurrentFile(handle->Zip);

    size_t nameLength = file.size_filename < RAW_NAME_CAPACITY ? file.size_filename : RAW_NAME_CAPACITY;
    std::wstring name = DecodeUtf8(handle->RawName.get(), nameLength);
    // A NUL inside the stored name would hide the rest of it from every Win32 call.
    name.resize(std::min(name.find(L'\0'), ZIP_ENTRY_NAME_CAPACITY - 1));
    name = MakeSafeEntryName(std::move(name));

    ZipEntryInfo entry = {};
    entry.EntryIndex = index;
    name.copy(entry.EntryName, ZIP_ENTRY_NAME_CAPACITY - 1);
    entry.FileAttributes = AttributesFromHost(static_cast<uint32_t>(file.external_fa), static_cast<uint8_t>(file.version >> 8));
    entry.LastWrite = DosDateToFileTime(file.dosDate);
    entry.Created = entry.LastWrite;
    entry.LastAccess = entry.LastWrite;
    entry.PackedSize = file.compressed_size > INT32_MAX ? -1 : static_cast<int32_t>(file.compressed_size);
    entry.UnpackedSize = file.uncompressed_size > INT32_MAX ? -1 : static_cast<int32_t>(file.uncompressed_size);
    for (const auto& learned : handle->LearnedSizes)
    {
        if (learned.first == index)
            entry.UnpackedSize = static_cast<int32_t>(learned.second);
    }
    handle->Last = entry;
    *info = entry;
    return Remember(ZR_OK);
}

namespace
{

uint32_t ExtractChunk_Begin(ZipHandle handle, int32_t index)
{
    handle->Abandon();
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
