#pragma once
// The caller's bytes as a read-only stream for minizip's I/O callbacks; nothing is copied.

#include <unzip.h>

#include <cstdint>

struct MemoryStream
{
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Position;
    // Where the next absolute seek went: the walk learns the central directory's start from it.
    uint64_t RecordedSeek;
    bool RecordSeek;
};

// minizip's archive over `stream`, which must outlive it; nothing when the bytes are no archive.
unzFile OpenMemoryStream(MemoryStream& stream);
