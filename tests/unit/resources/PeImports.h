#pragma once
// The DLL names a PE file imports, read from the file's bytes (import and delay-import tables).

#include <cstdint>
#include <string>
#include <vector>

struct PeImports
{
    uint16_t machine = 0;
    std::vector<std::string> dlls;         // import directory, in table order
    std::vector<std::string> delayedDlls;  // delay-import directory
};

// False with `error` set when the bytes are not a PE image whose import tables can be walked.
bool ReadPeImports(const std::vector<uint8_t>& file, PeImports& imports, std::string& error);
