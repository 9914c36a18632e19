#pragma once
// The ZIP reader layer over minizip: archives read in place from memory, entries by index, safe
// UTF-16 names, Windows attributes, chunked extraction and fixed result codes with their texts.
// Its files: ZipReader (archives and entry records), ZipMemoryStream (the bytes minizip reads),
// ZipDirectory (the central directory walk), ZipEntryName (names), ZipExtractor (chunks),
// ZipResult (result texts), and ZipArchive.h, what a handle holds, seen by no caller.

#include "content/ZipEntryName.h"

#include <windows.h>

#include <cstdint>
#include <string>

inline constexpr uint32_t ZR_OK = 0;
inline constexpr uint32_t ZR_RECENT = 1;
inline constexpr uint32_t ZR_NOFILE = 0x200;
inline constexpr uint32_t ZR_NOALLOC = 0x300;
inline constexpr uint32_t ZR_MORE = 0x600;
inline constexpr uint32_t ZR_CORRUPT = 0x700;
inline constexpr uint32_t ZR_READ = 0x800;
inline constexpr uint32_t ZR_PASSWORD = 0x1000;
inline constexpr uint32_t ZR_ARGS = 0x10000;
inline constexpr uint32_t ZR_FLATE = 0x5000000;

inline constexpr size_t ZIP_ENTRY_NAME_CAPACITY = 260;

struct ZipEntryInfo
{
    int32_t EntryIndex;
    wchar_t EntryName[ZIP_ENTRY_NAME_CAPACITY];
    uint32_t FileAttributes;
    FILETIME LastAccess;
    FILETIME Created;
    FILETIME LastWrite;
    int32_t PackedSize;
    int32_t UnpackedSize;
    // The length of the whole safe name; beyond ZIP_ENTRY_NAME_CAPACITY - 1 the record holds only its start.
    uint32_t EntryNameLength;
    // True when the archive gives a size of 2 GiB or more, which UnpackedSize can't carry.
    bool UnpackedSizeTooLarge;
};

struct ZipArchive;
using ZipHandle = ZipArchive*;

// Nothing when the bytes are not a readable archive (the most recent result is then 0x200).
// The bytes must stay unchanged until Close.
ZipHandle OpenFromMemory(const void* data, uint32_t length);
uint32_t GetEntryInfo(ZipHandle handle, int32_t index, ZipEntryInfo* info);
// The whole safe name GetEntryInfo gives entry `index`; false where GetEntryInfo fails. Only reads
// the archive: another thread may call it while this one queries and extracts entries.
bool PeekEntryName(ZipHandle handle, int32_t index, std::wstring& name);
// How many entries the walk of the central directory found.
int32_t CountEntries(ZipHandle handle);
// 0x600 when the buffer was filled and more follows, 0 when the entry's last bytes are in it.
uint32_t ExtractChunk(ZipHandle handle, int32_t index, void* buffer, uint32_t capacity);
void Close(ZipHandle handle);
// The whole safe name of the entry whose record GetEntryInfo filled last.
std::wstring LastEntryName(ZipHandle handle);
// The first entry, in directory order, whose data overlaps another entry's data or the central
// directory (such entries read as corrupt); -1 when there is none.
int32_t FindOverlappingEntry(ZipHandle handle);
std::wstring ResultText(uint32_t code);

// A pure rule of the layer, called directly by the tests (the name rules are in ZipEntryName.h).
uint32_t AttributesFromHost(uint32_t externalAttributes, uint8_t madeByHost);

// Closes the archive on every way out.
class CZipArchiveOwner
{
public:
    explicit CZipArchiveOwner(ZipHandle handle) noexcept : m_handle(handle) {}
    CZipArchiveOwner(const CZipArchiveOwner&) = delete;
    CZipArchiveOwner& operator=(const CZipArchiveOwner&) = delete;
    ~CZipArchiveOwner() { Close(m_handle); }
    ZipHandle get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != nullptr; }

private:
    ZipHandle m_handle;
};
