#include "tools/LauncherPack/ZipWriter.h"

#include <zlib.h>

namespace
{

// 1980-01-01 00:00:00, the first time a ZIP entry can carry.
constexpr uint16_t FIXED_DOS_TIME = 0;
constexpr uint16_t FIXED_DOS_DATE = (1 << 5) | 1;
constexpr uint16_t UTF8_NAMES = 0x0800;
constexpr uint16_t VERSION_NEEDED = 20;
constexpr uint32_t ARCHIVE_ATTRIBUTE = FILE_ATTRIBUTE_ARCHIVE;

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

bool Deflate(const std::vector<uint8_t>& data, int level, std::vector<uint8_t>& out)
{
    z_stream stream = {};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

} // namespace

ZipEntryData MakeZipEntry(std::string name, std::vector<uint8_t> data, int level)
{
    ZipEntryData entry;
    entry.Name = std::move(name);
    entry.UnpackedSize = static_cast<uint32_t>(data.size());
    entry.Crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    std::vector<uint8_t> deflated;
    if (level > 0 && !data.empty() && Deflate(data, level, deflated) && deflated.size() < data.size())
    {
        entry.Method = Z_DEFLATED;
        entry.Stored = std::move(deflated);
    }
    else
    {
        entry.Stored = std::move(data);
    }
    return entry;
}

bool CZipWriter::Write(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (length > 0)
    {
        DWORD chunk = static_cast<DWORD>(length > 0x40000000 ? 0x40000000 : length);
        DWORD written = 0;
        if (!::WriteFile(m_file, bytes, chunk, &written, nullptr) || written != chunk)
            return false;
        bytes += chunk;
        length -= chunk;
        m_offset += chunk;
    }
    return true;
}

bool CZipWriter::Add(const ZipEntryData& entry)
{
    if (m_offset + 30 + entry.Name.size() + entry.Stored.size() > UINT32_MAX || m_count == 0xFFFF)
    {
        ::SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    uint32_t headerOffset = static_cast<uint32_t>(m_offset);
    std::vector<uint8_t> header;
    Put32(header, 0x04034B50);
    Put16(header, VERSION_NEEDED);
    Put16(header, UTF8_NAMES);
    Put16(header, entry.Method);
    Put16(header, FIXED_DOS_TIME);
    Put16(header, FIXED_DOS_DATE);
    Put32(header, entry.Crc);
    Put32(header, static_cast<uint32_t>(entry.Stored.size()));
    Put32(header, entry.UnpackedSize);
    Put16(header, static_cast<uint32_t>(entry.Name.size()));
    Put16(header, 0);
    header.insert(header.end(), entry.Name.begin(), entry.Name.end());
    if (!Write(header.data(), header.size()) || !Write(entry.Stored.data(), entry.Stored.size()))
        return false;

    Put32(m_directory, 0x02014B50);
    Put16(m_directory, VERSION_NEEDED); // made by MS-DOS, version 2.0: attributes are DOS attributes
    Put16(m_directory, VERSION_NEEDED);
    Put16(m_directory, UTF8_NAMES);
    Put16(m_directory, entry.Method);
    Put16(m_directory, FIXED_DOS_TIME);
    Put16(m_directory, FIXED_DOS_DATE);
    Put32(m_directory, entry.Crc);
    Put32(m_directory, static_cast<uint32_t>(entry.Stored.size()));
    Put32(m_directory, entry.UnpackedSize);
    Put16(m_directory, static_cast<uint32_t>(entry.Name.size()));
    Put16(m_directory, 0); // extra field
    Put16(m_directory, 0); // comment
    Put16(m_directory, 0); // disk
    Put16(m_directory, 0); // internal attributes
    Put32(m_directory, ARCHIVE_ATTRIBUTE);
    Put32(m_directory, headerOffset);
    m_directory.insert(m_directory.end(), entry.Name.begin(), entry.Name.end());
    ++m_count;
    return true;
}

bool CZipWriter::Finish()
{
    if (m_offset + m_directory.size() + 22 > UINT32_MAX)
    {
        ::SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    uint32_t directoryOffset = static_cast<uint32_t>(m_offset);
    std::vector<uint8_t> end;
    Put32(end, 0x06054B50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, m_count);
    Put16(end, m_count);
    Put32(end, static_cast<uint32_t>(m_directory.size()));
    Put32(end, directoryOffset);
    Put16(end, 0);
    return Write(m_directory.data(), m_directory.size()) && Write(end.data(), end.size());
}
