#pragma once
// Small ZIP archives built in memory for the reader's edge cases that no tool writes on request:
// sizes left out, a wrong CRC, chosen made-by hosts.

#include <cstdint>
#include <string>
#include <vector>

struct FixtureEntry
{
    std::string Name;
    std::vector<uint8_t> Data;
    bool Deflate = false;
    bool UnknownSize = false; // 0xFFFFFFFF as the uncompressed size, with no ZIP64 field
    bool WrongCrc = false;
    uint8_t Host = 3;
    uint32_t ExternalAttributes = 0100644u << 16;
    uint16_t Flags = 0x0800;      // the general-purpose bits: UTF-8 names
    std::vector<uint8_t> Extra;   // the extra field, in both records
    int64_t DeclaredSize = -1;    // an uncompressed size to declare instead of the data's
    int DataOf = -1;              // the index of an earlier entry whose local record this one's directory record names
};

// `count` replaces the entry count of the end record when it is not negative.
std::vector<uint8_t> MakeZip(const std::vector<FixtureEntry>& entries, int32_t count = -1);
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);
