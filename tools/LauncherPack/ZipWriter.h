#pragma once
// A ZIP archive written front to back with fixed bytes for fixed input: UTF-8 names flagged as
// such, one fixed time, no extra fields. Sizes and CRCs are in every local header, as the launcher's
// reader and Info-ZIP's unzip expect.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// One entry's bytes as they go into the archive.
struct ZipEntryData
{
    std::string Name; // UTF-8, "/" between components
    std::vector<uint8_t> Stored; // deflated bytes, or the file's bytes when Method is 0
    uint16_t Method = 0;
    uint32_t Crc = 0;
    uint32_t UnpackedSize = 0;
};

// Deflates `data` at `level` (0 stores); keeps the data stored when deflating does not make it smaller.
ZipEntryData MakeZipEntry(std::string name, std::vector<uint8_t> data, int level);

class CZipWriter
{
public:
    explicit CZipWriter(HANDLE file) : m_file(file) {}
    // False when the file could not be written or the archive would pass 4 GiB.
    bool Add(const ZipEntryData& entry);
    bool Finish();

private:
    bool Write(const void* data, size_t length);

    HANDLE m_file;
    uint64_t m_offset = 0;
    std::vector<uint8_t> m_directory;
    uint32_t m_count = 0;
};
