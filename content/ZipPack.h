#pragma once
// ZIP packs: every entry's encoded name says whether it is saved as a file, expanded as a NuGet
// package, or left alone.

#include "content/ZipReader.h"

#include <cstdint>
#include <string>
#include <unordered_set>

inline constexpr uint32_t EXPANSION_BUFFER_SIZE = 16777216;
inline constexpr int32_t MAX_PACK_ENTRIES = 16777216;

// Zero-filled memory for one pack expansion, committed by the system page by page on first touch.
class CExpansionBuffer
{
public:
    explicit CExpansionBuffer(size_t size);
    CExpansionBuffer(const CExpansionBuffer&) = delete;
    CExpansionBuffer& operator=(const CExpansionBuffer&) = delete;
    ~CExpansionBuffer();

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    // The old contents are not kept.
    bool Grow(size_t size);

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// Hash and equality of target paths as the system compares file names: ignoring case.
struct TargetPathHash
{
    size_t operator()(const std::wstring& path) const;
};
struct TargetPathEqual
{
    bool operator()(const std::wstring& left, const std::wstring& right) const;
};
using ExpandedTargets = std::unordered_set<std::wstring, TargetPathHash, TargetPathEqual>;

bool ExpandZipPack(const void* pack, uint32_t length, const std::wstring& cacheFolder);
bool ExpandZipEntry(ZipHandle handle, int32_t index, const std::wstring& cacheFolder, const ZipEntryInfo& info,
                    CExpansionBuffer& chunkBuffer, CExpansionBuffer& packageBuffer, ExpandedTargets& targets);
bool SaveZipEntry(ZipHandle handle, int32_t index, const std::wstring& targetPath, const ZipEntryInfo& info,
                  CExpansionBuffer& buffer, ExpandedTargets& targets);

// The message for an entry whose name would leave the content folder; the expansion goes on.
void ShowUnsafeEntryName(const std::wstring& name);
