#pragma once
// Copies of the RT_RCDATA resources of the executable's own module.

#include <cstdint>
#include <string>
#include <vector>

// True when `bytes` holds the resource (at least one byte); otherwise reports unless `quiet`.
bool LoadRcDataResource(uint16_t id, std::vector<uint8_t>& bytes, bool quiet);

// The resource as UTF-16LE text up to its first NUL; empty after a reported failure.
std::wstring ReadResourceText(uint16_t id);

// The UTF-16LE text of raw resource bytes up to the first NUL (an odd last byte is ignored).
std::wstring ResourceBytesToText(const std::vector<uint8_t>& bytes);
