#include "content/PackIdentity.h"

#include "base/Messages.h"
#include "base/Owners.h"
#include "base/SystemLibrary.h"
#include "content/StagedFile.h"
#include "content/ZipExpansion.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace
{

constexpr uint64_t FNV_OFFSET_BASIS = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

constexpr uint32_t END_RECORD_SIGNATURE = 0x06054B50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064B50;
constexpr uint32_t DIRECTORY_RECORD_SIGNATURE = 0x02014B50;
constexpr uint32_t END_RECORD_SIZE = 22;
constexpr uint32_t ZIP64_LOCATOR_SIZE = 20;
constexpr uint32_t LONGEST_COMMENT = 0xFFFF;

// Folders deeper than this are not entered by the sweep; no path the expansion writes comes near it.
constexpr int MAX_SWEEP_DEPTH = 128;

// FNV-1a over 64-bit little-endian words, the last one filled up with zeros: a warm start hashes the
// whole central directory, a multiplication per byte would cost it a millisecond for 2,000 files.
uint64_t HashWords(uint64_t hash, const uint8_t* bytes, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * FNV_PRIME;
    }
    if (i < count)
    {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, count - i);
        hash = (hash ^ word) * FNV_PRIME;
    }
    return hash;
}

uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

// Where the central directory starts when it lies right before the end record (as every writer puts
// it); the pack's length when the pack is no such ZIP.
uint32_t FindDirectoryStart(const uint8_t* bytes, uint32_t length)
{
    if (length < END_RECORD_SIZE || Read32(bytes) != 0x04034B50)
        return length;
    uint32_t lowest = length - END_RECORD_SIZE > LONGEST_COMMENT ? length - END_RECORD_SIZE - LONGEST_COMMENT : 0;
    for (uint32_t end = length - END_RECORD_SIZE + 1; end-- > lowest;)
    {
        if (Read32(bytes + end) != END_RECORD_SIGNATURE)
            continue;
        if (end >= ZIP64_LOCATOR_SIZE && Read32(bytes + end - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE)
            return length;
        uint32_t directorySize = Read32(bytes + end + 12);
        if (directorySize > end || (directorySize > 0 && (directorySize < 4 || Read32(bytes + end - directorySize) != DIRECTORY_RECORD_SIGNATURE)))
            return length;
        return end - directorySize;
    }
    return length;
}

} // namespace

uint64_t ComputePackIdentity(const void* pack, uint32_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(pack);
    uint64_t hash = (FNV_OFFSET_BASIS ^ length) * FNV_PRIME;
    if (bytes == nullptr)
        return hash;
    uint32_t start = FindDirectoryStart(bytes, length);
    // A pack that is no plain ZIP counts with every byte.
    if (start == length)
        start = 0;
    return HashWords(hash, bytes + start, length - start);
}

std::wstring PackMarkerName(uint64_t identity)
{
    static const wchar_t DIGITS[] = L"0123456789ABCDEF";
    std::wstring name = PACK_MARKER_PREFIX;
    for (int shift = 60; shift >= 0; shift -= 4)
        name += DIGITS[(identity >> shift) & 0xF];
    return name;
}

CPackMarker::CPackMarker(std::wstring folder, uint64_t identity)
    : m_folder(std::move(folder)), m_markerPath(m_folder + L"\\" + PackMarkerName(identity))
{
    DWORD attributes = ::GetFileAttributesW(m_markerPath.c_str());
    m_found = attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (m_found)
        return;
    // Only a start that does not trust the files asks whether another pack filled the folder.
    WIN32_FIND_DATAW data = {};
    std::wstring pattern = m_folder + L"\\" + PACK_MARKER_PREFIX + L"*";
    UniqueFindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    m_otherFound = static_cast<bool>(find);
}

void CPackMarker::BeforeWrite()
{
    if (!m_found || m_written)
        return;
    m_written = true;
    RemoveFileNotItsTarget(m_markerPath, FILE_ATTRIBUTE_NORMAL);
}

bool CPackMarker::Complete(const ExpandedTargets& targets)
{
    if (m_found && !m_written)
        return true;
    if (!m_found && !Complete_Sweep(m_folder, targets, 0))
        return false;
    // Without the marker the next start only writes every file again: a marker that can't be made is no failure.
    UniqueHandle marker(::CreateFileW(m_markerPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN, nullptr));
    return true;
}

bool CPackMarker::Complete_Sweep(const std::wstring& folder, const ExpandedTargets& targets, int depth)
{
    WIN32_FIND_DATAW data = {};
    std::wstring pattern = folder + L"\\*";
    UniqueFindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find)
        return true;
    bool complete = true;
    std::vector<std::wstring> folders;
    do
    {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // A link is neither entered nor removed: what it leads to is not the folder's.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        std::wstring path = folder + L"\\" + name;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            if (depth < MAX_SWEEP_DEPTH)
                folders.push_back(path);
            continue;
        }
        uint32_t processId = 0;
        if (ParseStagingFileName(name, processId))
        {
            // A staging file of a running process is its file being written right now.
            if (processId == ::GetCurrentProcessId() || !IsProcessRunning(processId))
                RemoveFileNotItsTarget(path, data.dwFileAttributes);
            continue;
        }
        if (!m_otherFound || path == m_markerPath || targets.Contains(path))
            continue;
        bool otherMarker = depth == 0 && name.compare(0, sizeof PACK_MARKER_PREFIX / sizeof(wchar_t) - 1, PACK_MARKER_PREFIX) == 0;
        if (otherMarker)
            continue;
        if (!RemoveFileNotItsTarget(path, data.dwFileAttributes))
        {
            ShowWin32Error(::GetLastError(), L"The file \u201C" + path +
                                                 L"\u201D is no longer in the product content pack, but could not be removed from the "
                                                 L"product content folder.");
            complete = false;
        }
    } while (::FindNextFileW(find.get(), &data));
    find.reset();
    for (const std::wstring& below : folders)
        complete = Complete_Sweep(below, targets, depth + 1) && complete;
    // The other packs' markers go last: until the folder holds this pack alone, the next start must sweep again.
    if (depth == 0 && complete && m_otherFound)
    {
        std::wstring markers = m_folder + L"\\" + PACK_MARKER_PREFIX + L"*";
        UniqueFindHandle marker(::FindFirstFileExW(markers.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
        if (marker)
        {
            do
            {
                std::wstring path = m_folder + L"\\" + data.cFileName;
                if (path != m_markerPath && (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
                    RemoveFileNotItsTarget(path, data.dwFileAttributes);
            } while (::FindNextFileW(marker.get(), &data));
        }
    }
    return complete;
}
