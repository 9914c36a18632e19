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
};

std::vector<uint8_t> MakeZip(const std::vector<FixtureEntry>& entries);
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);
