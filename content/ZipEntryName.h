#pragma once
// Entry names of the reader layer: the stored bytes decoded as the ZIP format says, then made safe.
// Pure rules, called directly by the tests.

#include <cstddef>
#include <cstdint>
#include <string>

// Drive prefixes, leading separators and everything up to a parent step cut off the name.
std::wstring MakeSafeEntryName(std::wstring name);
// The stored name as the ZIP format says: the Info-ZIP Unicode Path field when its checksum matches
// the name, UTF-8 when the entry's flag says so or the bytes are valid UTF-8, code page 437 otherwise.
std::wstring DecodeEntryName(const char* name, size_t length, uint32_t flags, const uint8_t* extra, size_t extraLength);
// The same decoding into `decoded`, whose memory a walk over every entry uses again and again.
void DecodeEntryNameInto(std::wstring& decoded, const char* name, size_t length, uint32_t flags, const uint8_t* extra,
                         size_t extraLength);
