#pragma once
// The central directory, read in place: its records, and the one walk of it when an archive opens
// that finds every entry's record, checks its local header and marks data that overlaps.

#include "content/ZipArchive.h"

#include <cstdint>

// One central directory record, read where it lies.
struct DirectoryRecord
{
    uint16_t MadeBy;
    uint16_t Flags;
    uint16_t Method;
    uint32_t DosDate;
    uint32_t Crc;
    uint64_t PackedSize;
    uint64_t UnpackedSize;
    uint16_t NameLength;
    uint16_t ExtraLength;
    uint16_t CommentLength;
    uint32_t ExternalAttributes;
    uint64_t LocalHeaderOffset;
    const char* Name;
    const uint8_t* Extra;
    // False when the name or the extra field runs past the end of the bytes.
    bool NameAndExtraReadable;
};

// The record at `position` (as minizip counts it) with the values minizip takes from it, ZIP64
// field included, read the way minizip reads that field. The result is minizip's for that record:
// UNZ_ERRNO when its bytes run out, UNZ_BADZIPFILE when it is no directory record.
int ReadDirectoryRecord(const ZipArchive& archive, uint64_t position, DirectoryRecord& record);

// After minizip has opened the archive: every entry's position, its local header check and its
// overlaps, and whether the directory holds as many entries as its end record declares.
void OpenFromMemory_WalkDirectory(ZipArchive& archive);
