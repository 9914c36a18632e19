#pragma once
// A ZIP archive written front to back with fixed bytes for fixed input: UTF-8 names flagged as
// such, one fixed time, no extra fields. Sizes and CRCs are in every local header, as the launcher's
// reader and Info-ZIP's unzip expect. Files pass through in chunks, so the memory a build holds
// does not grow with the size of its files.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Bytes read from a file and handed to deflate at a time.
inline constexpr size_t ZIP_CHUNK_SIZE = 1 << 20;

// How an entry's bytes reach the archive.
enum class ZipSource
{
    Memory, // `Stored` holds them
    CopyFile, // stored; read again from the file while written, and checked against Crc and size
    DeflateFile, // not read yet: deflated from the file while written
};

// One entry's bytes as they go into the archive.
struct ZipEntryData
{
    std::string Name; // UTF-8, "/" between components
    std::vector<uint8_t> Stored; // deflated bytes, or the file's bytes when Method is 0
    ZipSource Source = ZipSource::Memory;
    uint16_t Method = 0;
    uint32_t Crc = 0;
    uint32_t UnpackedSize = 0;
};

// Why adding an entry failed; `Code` is the Win32 error.
enum class ZipFailure
{
    None,
    Read, // the file could not be read
    Write, // the archive could not be written
    PackTooLarge, // the archive would pass the 4 GiB a ZIP without its 64-bit extension holds
    TooLarge, // the file grew past the 2 GiB an entry holds
    Changed, // the file's bytes differ from its first reading
};

struct ZipError
{
    ZipFailure Kind = ZipFailure::None;
    DWORD Code = ERROR_SUCCESS;
};

// Reads the file in chunks through `chunk` (ZIP_CHUNK_SIZE bytes) and deflates it at `level`
// (0 stores) into memory, keeping at most `keep` bytes: an entry that deflate does not shrink is
// stored, in memory when the whole file fitted one chunk and `keep`, else read again when written.
bool PrepareZipEntry(const std::wstring& path, int level, size_t keep, std::vector<uint8_t>& chunk, ZipEntryData& entry, ZipError& error);

class CZipWriter
{
public:
    CZipWriter(HANDLE file, int level) : m_file(file), m_level(level) {}
    // `path` is read for entries whose Source is not Memory.
    bool Add(const ZipEntryData& entry, const std::wstring& path, ZipError& error);
    bool Finish(ZipError& error);
    // The file bytes of the entries added, as they were read while packed.
    uint64_t PackedBytes() const { return m_packedBytes; }

private:
    bool Write(const void* data, size_t length, ZipError& error);
    bool Seek(uint64_t offset, ZipError& error);
    bool WriteLocalHeader(const ZipEntryData& entry, uint32_t storedSize, ZipError& error);
    bool CopyFile(HANDLE source, uint32_t& crc, uint64_t& size, ZipError& error);
    bool DeflateFile(const ZipEntryData& entry, HANDLE source, ZipEntryData& written, uint32_t& storedSize, ZipError& error);
    void AddDirectoryEntry(const ZipEntryData& entry, uint32_t storedSize, uint32_t headerOffset);

    HANDLE m_file;
    int m_level;
    uint64_t m_offset = 0;
    std::vector<uint8_t> m_directory;
    uint32_t m_count = 0;
    uint64_t m_packedBytes = 0;
    std::vector<uint8_t> m_in;
    std::vector<uint8_t> m_out;
};
