#include "tools/LauncherPack/ZipWriter.h"

#include "base/Owners.h"

#include <zlib.h>

#include <algorithm>

namespace
{

// 1980-01-01 00:00:00, the first time a ZIP entry can carry.
constexpr uint16_t FIXED_DOS_TIME = 0;
constexpr uint16_t FIXED_DOS_DATE = (1 << 5) | 1;
constexpr uint16_t UTF8_NAMES = 0x0800;
constexpr uint16_t VERSION_NEEDED = 20;
constexpr uint32_t ARCHIVE_ATTRIBUTE = FILE_ATTRIBUTE_ARCHIVE;
constexpr size_t LOCAL_HEADER_SIZE = 30;
constexpr size_t LOCAL_HEADER_CRC_OFFSET = 14;
constexpr uint64_t LARGEST_ENTRY = 0x7FFFFFFF;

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

// A raw deflate stream, ended on every way out.
class CDeflater
{
public:
    CDeflater() = default;
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;
    ~CDeflater()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }

    bool Init(int level)
    {
        m_ready = deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return m_ready;
    }

    z_stream& Stream() { return m_stream; }

private:
    z_stream m_stream = {};
    bool m_ready = false;
};

UniqueHandle OpenForReading(const std::wstring& path, ZipError& error)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        error = {ZipFailure::Read, ::GetLastError()};
    return file;
}

// Fills the buffer unless the file ends first: a short chunk is the last one.
bool ReadChunk(HANDLE file, std::vector<uint8_t>& buffer, DWORD& length, ZipError& error)
{
    length = 0;
    while (length < buffer.size())
    {
        DWORD read = 0;
        if (!::ReadFile(file, buffer.data() + length, static_cast<DWORD>(buffer.size() - length), &read, nullptr))
        {
            error = {ZipFailure::Read, ::GetLastError()};
            return false;
        }
        if (read == 0)
            break;
        length += read;
    }
    return true;
}

bool CountRead(uint64_t& total, DWORD length, ZipError& error)
{
    total += length;
    if (total > LARGEST_ENTRY)
    {
        error = {ZipFailure::TooLarge, ERROR_FILE_TOO_LARGE};
        return false;
    }
    return true;
}

} // namespace

bool PrepareZipEntry(const std::wstring& path, int level, size_t keep, std::vector<uint8_t>& chunk, ZipEntryData& entry, ZipError& error)
{
    UniqueHandle file = OpenForReading(path, error);
    if (!file)
        return false;
    CDeflater deflater;
    bool deflating = level > 0 && keep > 0 && deflater.Init(level);
    z_stream& stream = deflater.Stream();
    if (deflating)
    {
        entry.Stored.resize(keep);
        stream.next_out = entry.Stored.data();
        stream.avail_out = static_cast<uInt>(keep);
    }
    bool finished = false;
    uint64_t total = 0;
    size_t firstLength = 0;
    uint32_t crc = 0;
    for (bool first = true;; first = false)
    {
        DWORD length = 0;
        if (!ReadChunk(file.get(), chunk, length, error) || !CountRead(total, length, error))
            return false;
        if (first)
            firstLength = length;
        crc = static_cast<uint32_t>(crc32(crc, chunk.data(), length));
        bool last = length < chunk.size();
        if (deflating)
        {
            stream.next_in = chunk.data();
            stream.avail_in = length;
            int result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            finished = result == Z_STREAM_END;
            // Output full before the input is used up: deflate does not shrink this file.
            if (!finished && (stream.avail_in > 0 || last || (result != Z_OK)))
                deflating = false;
        }
        if (last)
            break;
    }
    entry.Crc = crc;
    entry.UnpackedSize = static_cast<uint32_t>(total);
    if (finished && stream.total_out < total)
    {
        entry.Method = Z_DEFLATED;
        entry.Source = ZipSource::Memory;
        entry.Stored.resize(stream.total_out);
        return true;
    }
    entry.Method = 0;
    if (total == firstLength && total <= keep)
    {
        entry.Source = ZipSource::Memory;
        entry.Stored.assign(chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(total));
    }
    else
    {
        entry.Source = ZipSource::CopyFile;
        std::vector<uint8_t>().swap(entry.Stored);
    }
    return true;
}

bool CZipWriter::Write(const void* data, size_t length, ZipError& error)
{
    if (m_offset + length > UINT32_MAX)
    {
        error = {ZipFailure::PackTooLarge, ERROR_FILE_TOO_LARGE};
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (length > 0)
    {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, 0x40000000));
        DWORD written = 0;
        if (!::WriteFile(m_file, bytes, chunk, &written, nullptr))
        {
            error = {ZipFailure::Write, ::GetLastError()};
            return false;
        }
        // A disk that fills up takes part of a write without an error; the next write names the
        // cause, and one that takes nothing is a full disk all the same.
        if (written == 0)
        {
            error = {ZipFailure::Write, ERROR_DISK_FULL};
            return false;
        }
        bytes += written;
        length -= written;
        m_offset += written;
    }
    return true;
}

bool CZipWriter::Seek(uint64_t offset, ZipError& error)
{
    LARGE_INTEGER position = {};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(m_file, position, nullptr, FILE_BEGIN))
    {
        error = {ZipFailure::Write, ::GetLastError()};
        return false;
    }
    m_offset = offset;
    return true;
}

bool CZipWriter::WriteLocalHeader(const ZipEntryData& entry, uint32_t storedSize, ZipError& error)
{
    std::vector<uint8_t> header;
    Put32(header, 0x04034B50);
    Put16(header, VERSION_NEEDED);
    Put16(header, UTF8_NAMES);
    Put16(header, entry.Method);
    Put16(header, FIXED_DOS_TIME);
    Put16(header, FIXED_DOS_DATE);
    Put32(header, entry.Crc);
    Put32(header, storedSize);
    Put32(header, entry.UnpackedSize);
    Put16(header, static_cast<uint32_t>(entry.Name.size()));
    Put16(header, 0);
    header.insert(header.end(), entry.Name.begin(), entry.Name.end());
    return Write(header.data(), header.size(), error);
}

void CZipWriter::AddDirectoryEntry(const ZipEntryData& entry, uint32_t storedSize, uint32_t headerOffset)
{
    Put32(m_directory, 0x02014B50);
    Put16(m_directory, VERSION_NEEDED); // made by MS-DOS, version 2.0: attributes are DOS attributes
    Put16(m_directory, VERSION_NEEDED);
    Put16(m_directory, UTF8_NAMES);
    Put16(m_directory, entry.Method);
    Put16(m_directory, FIXED_DOS_TIME);
    Put16(m_directory, FIXED_DOS_DATE);
    Put32(m_directory, entry.Crc);
    Put32(m_directory, storedSize);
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
    m_packedBytes += entry.UnpackedSize;
}

bool CZipWriter::CopyFile(HANDLE source, uint32_t& crc, uint64_t& size, ZipError& error)
{
    m_in.resize(ZIP_CHUNK_SIZE);
    crc = 0;
    size = 0;
    for (;;)
    {
        DWORD length = 0;
        if (!ReadChunk(source, m_in, length, error) || !CountRead(size, length, error) || !Write(m_in.data(), length, error))
            return false;
        crc = static_cast<uint32_t>(crc32(crc, m_in.data(), length));
        if (length < m_in.size())
            return true;
    }
}

// Deflates the file straight into the archive behind a header written with zeros, then fills the
// header in; a file that deflate does not shrink is copied over its deflated bytes instead.
bool CZipWriter::DeflateFile(const ZipEntryData& entry, HANDLE source, ZipEntryData& written, uint32_t& storedSize, ZipError& error)
{
    written.Name = entry.Name;
    uint64_t headerOffset = m_offset;
    if (!WriteLocalHeader(written, 0, error))
        return false;
    uint64_t dataStart = m_offset;
    uint64_t total = 0;
    uint32_t crc = 0;
    bool shrinks = false;
    if (m_level > 0)
    {
        CDeflater deflater;
        if (!deflater.Init(m_level))
        {
            error = {ZipFailure::Write, ERROR_NOT_ENOUGH_MEMORY};
            return false;
        }
        z_stream& stream = deflater.Stream();
        m_in.resize(ZIP_CHUNK_SIZE);
        m_out.resize(ZIP_CHUNK_SIZE);
        for (bool last = false; !last;)
        {
            DWORD length = 0;
            if (!ReadChunk(source, m_in, length, error) || !CountRead(total, length, error))
                return false;
            crc = static_cast<uint32_t>(crc32(crc, m_in.data(), length));
            last = length < m_in.size();
            stream.next_in = m_in.data();
            stream.avail_in = length;
            int result = Z_OK;
            do
            {
                stream.next_out = m_out.data();
                stream.avail_out = static_cast<uInt>(m_out.size());
                result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
                if (result == Z_STREAM_ERROR)
                {
                    error = {ZipFailure::Write, ERROR_INVALID_DATA};
                    return false;
                }
                if (!Write(m_out.data(), m_out.size() - stream.avail_out, error))
                    return false;
            } while (stream.avail_out == 0);
        }
        shrinks = stream.total_out < total;
        storedSize = static_cast<uint32_t>(stream.total_out);
    }
    written.Crc = crc;
    written.UnpackedSize = static_cast<uint32_t>(total);
    written.Method = shrinks ? Z_DEFLATED : 0;
    if (!shrinks)
    {
        LARGE_INTEGER start = {};
        if (m_level > 0 && !::SetFilePointerEx(source, start, nullptr, FILE_BEGIN))
        {
            error = {ZipFailure::Read, ::GetLastError()};
            return false;
        }
        if (!Seek(dataStart, error))
            return false;
        if (!::SetEndOfFile(m_file))
        {
            error = {ZipFailure::Write, ::GetLastError()};
            return false;
        }
        uint32_t copiedCrc = 0;
        uint64_t copied = 0;
        if (!CopyFile(source, copiedCrc, copied, error))
            return false;
        if (m_level > 0 && (copiedCrc != crc || copied != total))
        {
            error = {ZipFailure::Changed, ERROR_INVALID_DATA};
            return false;
        }
        written.Crc = copiedCrc;
        written.UnpackedSize = static_cast<uint32_t>(copied);
        storedSize = written.UnpackedSize;
    }
    uint64_t end = m_offset;
    std::vector<uint8_t> sizes;
    Put16(sizes, written.Method);
    Put16(sizes, FIXED_DOS_TIME);
    Put16(sizes, FIXED_DOS_DATE);
    Put32(sizes, written.Crc);
    Put32(sizes, storedSize);
    Put32(sizes, written.UnpackedSize);
    // The method sits just before the time, date, CRC and sizes.
    return Seek(headerOffset + LOCAL_HEADER_CRC_OFFSET - 6, error) && Write(sizes.data(), sizes.size(), error) && Seek(end, error);
}

bool CZipWriter::Add(const ZipEntryData& entry, const std::wstring& path, ZipError& error)
{
    if (m_count == 0xFFFF || m_offset + LOCAL_HEADER_SIZE + entry.Name.size() > UINT32_MAX)
    {
        error = {ZipFailure::PackTooLarge, ERROR_FILE_TOO_LARGE};
        return false;
    }
    uint32_t headerOffset = static_cast<uint32_t>(m_offset);
    if (entry.Source == ZipSource::Memory)
    {
        uint32_t storedSize = static_cast<uint32_t>(entry.Stored.size());
        if (!WriteLocalHeader(entry, storedSize, error) || !Write(entry.Stored.data(), entry.Stored.size(), error))
            return false;
        AddDirectoryEntry(entry, storedSize, headerOffset);
        return true;
    }
    UniqueHandle source = OpenForReading(path, error);
    if (!source)
        return false;
    if (entry.Source == ZipSource::CopyFile)
    {
        uint32_t crc = 0;
        uint64_t size = 0;
        if (!WriteLocalHeader(entry, entry.UnpackedSize, error) || !CopyFile(source.get(), crc, size, error))
            return false;
        if (crc != entry.Crc || size != entry.UnpackedSize)
        {
            error = {ZipFailure::Changed, ERROR_INVALID_DATA};
            return false;
        }
        AddDirectoryEntry(entry, entry.UnpackedSize, headerOffset);
        return true;
    }
    ZipEntryData written;
    uint32_t storedSize = 0;
    if (!DeflateFile(entry, source.get(), written, storedSize, error))
        return false;
    AddDirectoryEntry(written, storedSize, headerOffset);
    return true;
}

bool CZipWriter::Finish(ZipError& error)
{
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
    if (m_offset + m_directory.size() + end.size() > UINT32_MAX)
    {
        error = {ZipFailure::PackTooLarge, ERROR_FILE_TOO_LARGE};
        return false;
    }
    return Write(m_directory.data(), m_directory.size(), error) && Write(end.data(), end.size(), error);
}
