#include "content/ZipExpansion.h"

#include "base/Messages.h"
#include "content/AttributeLookAhead.h"
#include "content/BackgroundFileWriter.h"
#include "content/PackIdentity.h"
#include "content/StagedFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

CExpansionBuffer::CExpansionBuffer(size_t size)
{
    Grow(size);
}

CExpansionBuffer::~CExpansionBuffer()
{
    if (m_data != nullptr)
        ::VirtualFree(m_data, 0, MEM_RELEASE);
}

bool CExpansionBuffer::Grow(size_t size, size_t keep)
{
    void* data = ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (data == nullptr)
        return false;
    if (keep > 0)
        std::memcpy(data, m_data, std::min({keep, m_size, size}));
    if (m_data != nullptr)
        ::VirtualFree(m_data, 0, MEM_RELEASE);
    m_data = static_cast<uint8_t*>(data);
    m_size = size;
    return true;
}

void CExpansionBuffer::Swap(CExpansionBuffer& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
}

namespace
{

using UpcaseCharFunction = WCHAR(NTAPI*)(WCHAR);

WCHAR UpcaseOutsideAscii(WCHAR c)
{
    static const auto upcase = reinterpret_cast<UpcaseCharFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
    // Without the table (never seen), every character outside ASCII hashes alike.
    return upcase != nullptr ? upcase(c) : WCHAR{0xFFFF};
}

// The system's upper-case table, the one its file systems and CompareStringOrdinal use.
inline WCHAR UpcaseCharAsTheSystemDoes(WCHAR c)
{
    if (c < 0x80)
        return c >= L'a' && c <= L'z' ? static_cast<WCHAR>(c - L'a' + L'A') : c;
    return UpcaseOutsideAscii(c);
}

} // namespace

size_t TargetPathHash::operator()(std::wstring_view path) const
{
    // Each character through the same table the comparison uses, so equal paths hash alike; as
    // many of them to a word as it holds, as every start hashes every path.
    constexpr bool WIDE = sizeof(size_t) == 8;
    constexpr unsigned CHARACTERS_PER_WORD = sizeof(size_t) / sizeof(WCHAR);
    constexpr auto PRIME = static_cast<size_t>(WIDE ? 1099511628211ull : 16777619ull);
    constexpr unsigned MIX_SHIFT = WIDE ? 29 : 15;
    auto hash = static_cast<size_t>(WIDE ? 14695981039346656037ull : 2166136261ull);
    for (size_t i = 0; i < path.size();)
    {
        size_t word = 0;
        for (unsigned k = 0; k < CHARACTERS_PER_WORD && i < path.size(); ++k, ++i)
            word |= static_cast<size_t>(UpcaseCharAsTheSystemDoes(path[i])) << (16 * k);
        hash = (hash ^ word) * PRIME;
        hash ^= hash >> MIX_SHIFT;
    }
    return hash;
}

bool TargetPathEqual::operator()(std::wstring_view left, std::wstring_view right) const
{
    // As the file system tells names apart: code unit by code unit, case folded by its table. In
    // ASCII that table folds a-z alone, so nearly every path is compared here; any other pair of
    // differing code units leaves the whole comparison to the system.
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
    {
        wchar_t a = left[i];
        wchar_t b = right[i];
        if (a == b)
            continue;
        if (a >= 0x80 || b >= 0x80)
            return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(), static_cast<int>(right.size()),
                                          TRUE) == CSTR_EQUAL;
        if (UpcaseCharAsTheSystemDoes(a) != UpcaseCharAsTheSystemDoes(b))
            return false;
    }
    return true;
}

bool ExpandedTargets::Insert(std::wstring_view path)
{
    // The copy is made before the set is asked, so that the path is hashed once; a path that is
    // there already (a pack that targets one file twice) leaves its copy unused.
    auto* copy = static_cast<wchar_t*>(m_memory.allocate(std::max<size_t>(path.size(), 1) * sizeof(wchar_t), alignof(wchar_t)));
    std::copy(path.begin(), path.end(), copy);
    return m_paths.emplace(copy, path.size()).second;
}

bool ExpandedTargets::TrustsSizes() const
{
    return Marker == nullptr || Marker->TrustsSizes();
}

void ExpandedTargets::BeforeWrite() const
{
    if (Marker != nullptr)
        Marker->BeforeWrite();
}

void ShowUnsafeEntryName(const std::wstring& name)
{
    ShowError(L"The product content entry \u201C" + name +
                  L"\u201D does not name a file inside the product content folder, so it is skipped.",
              MESSAGE_CAPTION_SUFFIX);
}

void ShowLinkRefused(const std::wstring& targetPath, const std::wstring& link)
{
    std::wstring lead = targetPath.empty() ? std::wstring() : L"Could not open the product content file \u201C" + targetPath + L"\u201D for writing. ";
    ShowError(lead + L"The path \u201C" + link +
                  L"\u201D inside the product content folder is a symbolic link or another reparse point, which the expansion does "
                  L"not follow.",
              MESSAGE_CAPTION_SUFFIX);
}

namespace
{

// True when the path up to and with its separator at `folderEnd` is exactly `folder`. Compared
// from the end, where the folders of neighbouring files differ.
bool IsInFolder(const std::wstring& path, size_t folderEnd, const std::wstring& folder)
{
    if (folder.size() != folderEnd + 1)
        return false;
    for (size_t i = folder.size(); i-- > 0;)
    {
        if (path[i] != folder[i])
            return false;
    }
    return true;
}

} // namespace

void MarkPlainFolder(const std::wstring& folder, ExpandedTargets& targets)
{
    targets.Insert(folder + L"\\");
}

std::wstring FindLinkedFolderOnTheWay(const std::wstring& targetPath, ExpandedTargets& targets)
{
    size_t folderEnd = FindLastSeparator(targetPath);
    if (folderEnd == std::wstring::npos || folderEnd == 0)
        return {};
    // Most files share their folder with the file before, which is then known without a look-up.
    if (IsInFolder(targetPath, folderEnd, targets.LastPlainFolder))
        return {};
    // A known folder costs a look-up, not a query.
    std::vector<std::wstring_view> plain;
    for (size_t end = folderEnd; end != std::wstring::npos && end > 0; end = FindLastSeparator(targetPath, end - 1))
    {
        // The folder's key is the path up to and with its separator.
        std::wstring_view key = std::wstring_view(targetPath).substr(0, end + 1);
        if (targets.Contains(key))
            break;
        std::wstring folder = targetPath.substr(0, end);
        DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (IsReparsePoint(attributes))
            return folder;
        // A missing folder is made by the expansion itself; the one above it still counts.
        if (attributes != INVALID_FILE_ATTRIBUTES)
            plain.push_back(key);
    }
    // Only once every folder up to a known one is plain, or a folder below a link would pass next time.
    for (std::wstring_view key : plain)
        targets.Insert(key);
    std::wstring_view own = std::wstring_view(targetPath).substr(0, folderEnd + 1);
    if (targets.Contains(own))
        targets.LastPlainFolder.assign(own);
    return {};
}

bool CheckEntryCanBeExpanded(ZipHandle handle, const ZipEntryInfo& info)
{
    if (info.EntryNameLength >= ZIP_ENTRY_NAME_CAPACITY)
    {
        ShowError(L"The product content entry \u201C" + LastEntryName(handle) + L"\u201D has a name of " +
                      std::to_wstring(info.EntryNameLength) + L" characters, longer than the " +
                      std::to_wstring(ZIP_ENTRY_NAME_CAPACITY - 1) + L" a product content name can have, so it is not expanded.",
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    if (info.UnpackedSizeTooLarge)
    {
        ShowError(L"The product content entry \u201C" + std::wstring(info.EntryName) +
                      L"\u201D is 2 GiB or larger, more than a product content file can be, so it is not expanded.",
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    return true;
}

bool CheckNoOverlappingEntry(ZipHandle handle, const std::wstring& container)
{
    int32_t overlapping = FindOverlappingEntry(handle);
    if (overlapping < 0)
        return true;
    ZipEntryInfo info = {};
    GetEntryInfo(handle, overlapping, &info);
    ShowError(L"The ZIP container " + container + L" is damaged: the data of its entry \u201C" + LastEntryName(handle) +
                  L"\u201D overlaps another entry or the central directory, so nothing of it is expanded.",
              MESSAGE_CAPTION_SUFFIX);
    return false;
}

void ShowEntryLimitReached(const std::wstring& container, int32_t entryLimit)
{
    ShowError(container + L" has more than " + std::to_wstring(entryLimit) + L" entries; the entries beyond them are not expanded.",
              MESSAGE_CAPTION_SUFFIX);
}

void ShowPathTooLong(const std::wstring& path, size_t length, size_t limit)
{
    ShowError(L"The product content path \u201C" + path + L"\u201D is too long: expanding it needs a path of " +
                  std::to_wstring(length) + L" characters, and at most " + std::to_wstring(limit) + L" can be used.",
              MESSAGE_CAPTION_SUFFIX);
}

bool CheckPathFits(const std::wstring& targetPath)
{
    size_t length = LongestStagedPathLength(targetPath);
    if (length <= MAX_FILE_PATH_LENGTH)
        return true;
    ShowPathTooLong(targetPath, length, MAX_FILE_PATH_LENGTH);
    return false;
}

bool ReportFileWrite(const FileWriteOutcome& outcome, const std::wstring& targetPath)
{
    switch (outcome.Failed)
    {
    case FileWriteOutcome::Step::Done:
        return true;
    case FileWriteOutcome::Step::Open:
        ShowWin32Error(outcome.Error, L"Could not open the product content file \u201C" + targetPath + L"\u201D for writing.");
        return false;
    case FileWriteOutcome::Step::Write:
        ShowWin32Error(outcome.Error, L"Could not write to a disk file while extracting the product content pack.");
        return false;
    case FileWriteOutcome::Step::ShortWrite:
        ShowError(L"Could not write all of the bytes available to the output file.", MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    return false;
}

bool SettleFileWrites(ExpandedTargets& targets)
{
    return targets.Writer == nullptr || targets.Writer->Settle();
}

namespace
{

// The full-chunk limit of one file.
constexpr uint32_t MAX_CHUNKS_PER_FILE = 16777216;

FileWriteOutcome SaveZipEntry_WriteChunk(HANDLE file, const uint8_t* data, uint32_t length)
{
    DWORD written = 0;
    if (!::WriteFile(file, data, length, &written, nullptr))
        return {FileWriteOutcome::Step::Write, ::GetLastError()};
    if (written != length)
        return {FileWriteOutcome::Step::ShortWrite, ERROR_SUCCESS};
    return {};
}

// The last chunk's length; for an entry without a size, the layer learns it during extraction.
bool SaveZipEntry_LastChunkLength(ZipHandle handle, int32_t index, int64_t unpackedSize, uint64_t written, uint32_t& length)
{
    if (unpackedSize < 0)
    {
        ZipEntryInfo fresh = {};
        uint32_t result = GetEntryInfo(handle, index, &fresh);
        if (result != ZR_OK)
        {
            ShowError(L"Could not re-query zip entry info on an entry which originally did not have a size. " + ResultText(result),
                      MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        if (fresh.UnpackedSize < 0)
        {
            ShowError(L"Cannot get the uncompressed size of the entry, even after it's been fully decompressed. Do not know how "
                      L"large the output file should be.",
                      MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        unpackedSize = fresh.UnpackedSize;
    }
    length = static_cast<uint32_t>(static_cast<uint64_t>(unpackedSize) - written);
    return true;
}

void ShowDecompressionFailed(const ZipEntryInfo& info, uint32_t result)
{
    ShowError(L"Error decompressing the zip entry \u201C" + std::wstring(info.EntryName) +
                  L"\u201D while expanding the product content pack. " + ResultText(result),
              MESSAGE_CAPTION_SUFFIX);
}

// A whole file in one buffer goes to the writer, which writes it while the expansion goes on.
bool SaveZipEntry_HandToWriter(ZipHandle handle, int32_t index, const std::wstring& targetPath, const ZipEntryInfo& info,
                               DWORD attributes, CExpansionBuffer& buffer, ExpandedTargets& targets)
{
    const auto capacity = static_cast<uint32_t>(buffer.Size());
    uint32_t result = info.UnpackedSize == 0 ? ZR_OK : ExtractChunk(handle, index, buffer.Data(), capacity);
    if (result != ZR_OK)
    {
        if (!SettleFileWrites(targets))
            return false;
        ShowDecompressionFailed(info, result);
        return false;
    }
    return targets.Writer->Write(targetPath, attributes, buffer, static_cast<uint32_t>(info.UnpackedSize));
}

} // namespace

FileWriteOutcome WriteWholeFile(const std::wstring& targetPath, DWORD targetAttributes, const uint8_t* data, uint32_t length)
{
    CStagedFile file(targetPath);
    if (!file.Create(targetAttributes))
        return {FileWriteOutcome::Step::Open, ::GetLastError()};
    if (length > 0)
    {
        FileWriteOutcome written = SaveZipEntry_WriteChunk(file.Handle(), data, length);
        if (written.Failed != FileWriteOutcome::Step::Done)
            return written;
    }
    if (!file.Commit(length))
        return {FileWriteOutcome::Step::Open, ::GetLastError()};
    return {};
}

bool SaveZipEntry(ZipHandle handle, int32_t index, const std::wstring& targetPath, const ZipEntryInfo& info,
                  CExpansionBuffer& buffer, ExpandedTargets& targets)
{
    // Every report below waits for the file in hand first (see SettleFileWrites).
    if (LongestStagedPathLength(targetPath) > MAX_FILE_PATH_LENGTH)
        return SettleFileWrites(targets) && CheckPathFits(targetPath);
    // The file system is asked about a name with a "~", which the file in hand may be the long name of.
    bool maybeShortAlias = targetPath.find(L'~') != std::wstring::npos;
    if (maybeShortAlias && !SettleFileWrites(targets))
        return false;
    // A short alias of a file already in place is that file under another name (Windows with 8.3
    // names, and Wine always): the same target twice.
    if (!targets.Insert(targetPath) || (maybeShortAlias && IsShortAliasOfAnotherFile(targetPath)))
    {
        if (!SettleFileWrites(targets))
            return false;
        ShowError(L"Error expanding the product content pack. The file name \u201C" + targetPath +
                      L"\u201D is targeted by more than one product content file.",
                  MESSAGE_CAPTION_SUFFIX);
        return true;
    }
    // A link inside the content folder, on the way or as the file itself, is never followed.
    std::wstring link = FindLinkedFolderOnTheWay(targetPath, targets);
    uint64_t size = 0;
    DWORD attributes = targets.LookAhead != nullptr ? targets.LookAhead->QueryFile(handle, index, targetPath, size) : QueryFile(targetPath, size);
    if (link.empty() && IsReparsePoint(attributes))
        link = targetPath;
    if (!link.empty())
    {
        if (SettleFileWrites(targets))
            ShowLinkRefused(targetPath, link);
        return false;
    }
    if (info.UnpackedSize >= 0 && targets.TrustsSizes() && HasFileSize(attributes, size, static_cast<uint64_t>(info.UnpackedSize)))
        return true;

    targets.BeforeWrite();
    if (targets.Writer != nullptr && info.UnpackedSize >= 0 && static_cast<uint64_t>(info.UnpackedSize) <= buffer.Size())
        return SaveZipEntry_HandToWriter(handle, index, targetPath, info, attributes, buffer, targets);
    // A file of several chunks (or of unknown size) is written here, after the files in hand.
    if (!SettleFileWrites(targets))
        return false;
    CStagedFile file(targetPath);
    if (!file.Create(attributes))
        return ReportFileWrite({FileWriteOutcome::Step::Open, ::GetLastError()}, targetPath);
    const auto capacity = static_cast<uint32_t>(buffer.Size());
    uint64_t written = 0;
    for (uint32_t chunks = 0; chunks < MAX_CHUNKS_PER_FILE; ++chunks)
    {
        uint32_t result = info.UnpackedSize == 0 ? ZR_OK : ExtractChunk(handle, index, buffer.Data(), capacity);
        if (result != ZR_OK && result != ZR_MORE)
        {
            ShowDecompressionFailed(info, result);
            return false;
        }
        uint32_t length = capacity;
        if (result == ZR_OK && !SaveZipEntry_LastChunkLength(handle, index, info.UnpackedSize, written, length))
            return false;
        if (length > 0 && !ReportFileWrite(SaveZipEntry_WriteChunk(file.Handle(), buffer.Data(), length), targetPath))
            return false;
        written += length;
        if (result == ZR_OK)
            break;
    }
    if (!file.Commit(written))
        return ReportFileWrite({FileWriteOutcome::Step::Open, ::GetLastError()}, targetPath);
    return true;
}
