#include "content/ZipMemoryStream.h"

#include <cstring>

namespace
{

voidpf ZCALLBACK MemoryOpen(voidpf, const void* stream, int)
{
    return const_cast<void*>(stream);
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    uint64_t available = memory->Size - memory->Position;
    uLong count = available < size ? static_cast<uLong>(available) : size;
    std::memcpy(buffer, memory->Data + memory->Position, count);
    memory->Position += count;
    return count;
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream)
{
    return static_cast<MemoryStream*>(stream)->Position;
}

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    uint64_t base = 0;
    switch (origin)
    {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = memory->Position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = memory->Size; break;
    default: return -1;
    }
    // minizip steps back with a negative offset made unsigned, as fseek would take it.
    auto step = static_cast<int64_t>(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_SET)
        step = offset > memory->Size ? -1 : step;
    if (step < 0 ? static_cast<uint64_t>(-step) > base : static_cast<uint64_t>(step) > memory->Size - base)
        return -1;
    memory->Position = static_cast<uint64_t>(static_cast<int64_t>(base) + step);
    if (memory->RecordSeek && origin == ZLIB_FILEFUNC_SEEK_SET)
    {
        memory->RecordedSeek = memory->Position;
        memory->RecordSeek = false;
    }
    return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK MemoryError(voidpf, voidpf)
{
    return 0;
}

} // namespace

unzFile OpenMemoryStream(MemoryStream& stream)
{
    zlib_filefunc64_def functions = {MemoryOpen, MemoryRead, MemoryWrite, MemoryTell, MemorySeek, MemoryClose, MemoryError, nullptr};
    return stream.Data == nullptr ? nullptr : unzOpen2_64(&stream, &functions);
}
