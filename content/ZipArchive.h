#pragma once
// What a ZipHandle holds, shared by the files of the reader layer and seen by no caller: the
// findings of the directory walk, the entry being extracted, and the sizes learned on the way.

#include "content/ZipMemoryStream.h"
#include "content/ZipReader.h"

#include <unzip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr int64_t UNKNOWN_SIZE = -1;

struct ZipArchive
{
    MemoryStream Stream{};
    unzFile Zip = nullptr;
    std::vector<unz64_file_pos> Positions;
    // What lies before the archive proper (minizip allows for it): directory and header offsets
    // count from there.
    uint64_t ByteBefore = 0;
    // Per entry: its local header agreed with its directory record when the directory was walked.
    std::vector<bool> LocalHeaderChecked;
    // Per entry: its data overlaps another entry's data or the central directory.
    std::vector<bool> Overlapping;
    // False when the central directory ended before the count its end record declares.
    bool DirectoryComplete = true;

    int32_t InProgress = -1;
    int64_t KnownSize = UNKNOWN_SIZE;
    uint64_t Produced = 0;
    uLong Crc = 0;
    uLong ExpectedCrc = 0;
    bool HasPendingByte = false;
    uint8_t PendingByte = 0;

    // Sizes learned by extracting entries whose directory record had none.
    std::vector<std::pair<int32_t, uint32_t>> LearnedSizes;
    std::wstring LastName;

    void Abandon()
    {
        if (InProgress >= 0)
            unzCloseCurrentFile(Zip);
        InProgress = -1;
        HasPendingByte = false;
    }

    bool IsValidIndex(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < Positions.size(); }

    uint32_t OutOfRangeResult(int32_t index) const
    {
        return !DirectoryComplete && index >= 0 && static_cast<size_t>(index) == Positions.size() ? ZR_CORRUPT : ZR_ARGS;
    }
};

// Keeps `result` as the process-wide most recent result, which ResultText(ZR_RECENT) resolves to.
uint32_t RememberResult(uint32_t result);
