#include "ZipFixture.h"

#include <zlib.h>

#include <stdexcept>

namespace
{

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

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data)
{
    z_stream stream = {};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> data(size);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : data)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return data;
}

std::vector<uint8_t> MakeZip(const std::vector<FixtureEntry>& entries, int32_t count)
{
    std::vector<uint8_t> out, directory;
    std::vector<uint32_t> offsets;
    for (const FixtureEntry& entry : entries)
    {
        std::vector<uint8_t> stored = entry.Deflate ? RawDeflate(entry.Data) : entry.Data;
        uint32_t crc = static_cast<uint32_t>(crc32(0, entry.Data.data(), static_cast<uInt>(entry.Data.size())));
        if (entry.WrongCrc)
            crc ^= 0x5A5A5A5A;
        uint32_t size = entry.UnknownSize ? 0xFFFFFFFFu : static_cast<uint32_t>(entry.Data.size());
        if (entry.DeclaredSize >= 0)
            size = static_cast<uint32_t>(entry.DeclaredSize);
        uint32_t method = entry.Deflate ? 8 : 0;
        auto offset = static_cast<uint32_t>(out.size());
        offsets.push_back(offset);
        if (entry.DataOf >= 0)
            offset = offsets[static_cast<size_t>(entry.DataOf)];

        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, entry.Flags);
        Put16(out, method);
        Put32(out, 0x4C210000); // 2018-01-01 00:00
        Put32(out, crc);
        Put32(out, static_cast<uint32_t>(stored.size()));
        Put32(out, size);
        Put16(out, static_cast<uint32_t>(entry.Name.size()));
        Put16(out, static_cast<uint32_t>(entry.Extra.size()));
        out.insert(out.end(), entry.Name.begin(), entry.Name.end());
        out.insert(out.end(), entry.Extra.begin(), entry.Extra.end());
        if (entry.DataOf < 0)
            out.insert(out.end(), stored.begin(), stored.end());
        else
            out.resize(offsets.back()); // no record of its own

        Put32(directory, 0x02014B50);
        Put16(directory, (static_cast<uint32_t>(entry.Host) << 8) | 20);
        Put16(directory, 20);
        Put16(directory, entry.Flags);
        Put16(directory, method);
        Put32(directory, 0x4C210000);
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(stored.size()));
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(entry.Name.size()));
        Put16(directory, static_cast<uint32_t>(entry.Extra.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, entry.ExternalAttributes);
        Put32(directory, offset);
        directory.insert(directory.end(), entry.Name.begin(), entry.Name.end());
        directory.insert(directory.end(), entry.Extra.begin(), entry.Extra.end());
    }
    auto directoryOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    uint32_t recorded = count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(entries.size());
    Put16(out, recorded & 0xFFFF);
    Put16(out, recorded & 0xFFFF);
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}
