// Chunked extraction: an entry is inflated into the caller's buffer a buffer at a time, through
// minizip, and the size and CRC of an entry whose record gave no size are learned on the way.

#include "content/ZipArchive.h"

#include <zlib.h>

#include <algorithm>

namespace
{

uint32_t MapMinizipError(int error)
{
    switch (error)
    {
    case UNZ_OK: return ZR_OK;
    case UNZ_ERRNO: return ZR_READ;
    case UNZ_PARAMERROR: return ZR_ARGS;
    case UNZ_INTERNALERROR: return ZR_NOALLOC;
    case UNZ_CRCERROR: return ZR_FLATE;
    case UNZ_BADZIPFILE: return ZR_CORRUPT;
    default: return ZR_FLATE; // zlib's own codes: a damaged deflate stream
    }
}

uint32_t ExtractChunk_Begin(ZipHandle handle, int32_t index)
{
    handle->Abandon();
    if (handle->Overlapping[static_cast<size_t>(index)])
        return ZR_CORRUPT;
    int error = unzGoToFilePos64(handle->Zip, &handle->Positions[static_cast<size_t>(index)]);
    unz_file_info64 file = {};
    if (error == UNZ_OK)
        error = unzGetCurrentFileInfo64(handle->Zip, &file, nullptr, 0, nullptr, 0, nullptr, 0);
    if (error != UNZ_OK)
        return MapMinizipError(error);
    if (file.flag & 1)
        return ZR_PASSWORD;
    // minizip would hand out any other method's bytes raw, unchecked: only stored and deflated are real.
    if (file.compression_method != 0 && file.compression_method != Z_DEFLATED)
        return ZR_CORRUPT;
    error = unzOpenCurrentFile(handle->Zip);
    if (error != UNZ_OK)
        return MapMinizipError(error);
    handle->InProgress = index;
    handle->KnownSize = file.uncompressed_size > INT32_MAX ? UNKNOWN_SIZE : static_cast<int64_t>(file.uncompressed_size);
    handle->Produced = 0;
    handle->Crc = crc32(0L, Z_NULL, 0);
    handle->ExpectedCrc = file.crc;
    return ZR_OK;
}

// Ends the entry; minizip checks the CRC of entries of known size, this layer that of the others.
uint32_t ExtractChunk_Finish(ZipHandle handle, int32_t index)
{
    int error = unzCloseCurrentFile(handle->Zip);
    bool unknownSize = handle->KnownSize == UNKNOWN_SIZE;
    handle->InProgress = -1;
    if (error != UNZ_OK)
        return MapMinizipError(error);
    if (unknownSize)
    {
        if (handle->Crc != handle->ExpectedCrc || handle->Produced > INT32_MAX)
            return ZR_FLATE;
        handle->LearnedSizes.emplace_back(index, static_cast<uint32_t>(handle->Produced));
    }
    return ZR_OK;
}

} // namespace

uint32_t ExtractChunk(ZipHandle handle, int32_t index, void* buffer, uint32_t capacity)
{
    if (handle == nullptr || buffer == nullptr || capacity == 0)
        return RememberResult(ZR_ARGS);
    if (!handle->IsValidIndex(index))
    {
        handle->Abandon();
        return RememberResult(ZR_ARGS);
    }
    if (handle->InProgress != index)
    {
        uint32_t begun = ExtractChunk_Begin(handle, index);
        if (begun != ZR_OK)
        {
            handle->Abandon();
            return RememberResult(begun);
        }
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t filled = 0;
    if (handle->HasPendingByte)
    {
        out[filled++] = handle->PendingByte;
        handle->HasPendingByte = false;
    }
    bool ended = false;
    while (filled < capacity)
    {
        uint64_t want = capacity - filled;
        if (handle->KnownSize != UNKNOWN_SIZE)
        {
            uint64_t remaining = static_cast<uint64_t>(handle->KnownSize) - handle->Produced - filled;
            if (remaining == 0)
                break;
            want = std::min(want, remaining);
        }
        int read = unzReadCurrentFile(handle->Zip, out + filled, static_cast<unsigned>(want));
        if (read < 0)
        {
            handle->Abandon();
            return RememberResult(MapMinizipError(read));
        }
        if (read == 0)
        {
            ended = true;
            break;
        }
        filled += static_cast<uint32_t>(read);
    }
    if (handle->KnownSize == UNKNOWN_SIZE)
        handle->Crc = crc32(handle->Crc, out, filled);
    handle->Produced += filled;

    if (handle->KnownSize != UNKNOWN_SIZE)
    {
        if (handle->Produced == static_cast<uint64_t>(handle->KnownSize))
            return RememberResult(ExtractChunk_Finish(handle, index));
        if (ended)
        {
            // The data ended before the size its record promises.
            handle->Abandon();
            return RememberResult(ZR_FLATE);
        }
        return RememberResult(ZR_MORE);
    }
    if (!ended)
    {
        // Without a size, only one more byte tells whether the full buffer was the end.
        int read = unzReadCurrentFile(handle->Zip, &handle->PendingByte, 1);
        if (read < 0)
        {
            handle->Abandon();
            return RememberResult(MapMinizipError(read));
        }
        if (read == 1)
        {
            handle->HasPendingByte = true;
            return RememberResult(ZR_MORE);
        }
    }
    return RememberResult(ExtractChunk_Finish(handle, index));
}
