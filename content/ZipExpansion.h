#pragma once
// The working storage and the shared steps of one ZIP expansion: what the pack's own entries
// (ZipPack) and the files of the NuGet packages inside it (NugetPackage) are written with, and
// the checks and messages both give.

#include "content/ZipReader.h"

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_set>

class CAttributeLookAhead;
class CBackgroundFileWriter;
class CPackMarker;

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
    // Keeps the first `keep` bytes of the old contents.
    bool Grow(size_t size, size_t keep = 0);
    void Swap(CExpansionBuffer& other) noexcept;

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// Hash and equality of target paths as the system compares file names: ignoring case.
struct TargetPathHash
{
    size_t operator()(std::wstring_view path) const;
};
struct TargetPathEqual
{
    bool operator()(std::wstring_view left, std::wstring_view right) const;
};
// The targets of one pack expansion, and the folders on their way known to be plain (each with a
// trailing "\", a form that no file target has). Every start adds every path of the pack: the
// paths and the set's nodes are kept in a few large blocks, freed with the set, not one by one.
class ExpandedTargets
{
public:
    // False when the set holds the path already.
    bool Insert(std::wstring_view path);
    bool Contains(std::wstring_view path) const { return m_paths.count(path) != 0; }

    // One of those folders: the one of the file before, where most files lie.
    std::wstring LastPlainFolder;
    // Where each entry's target path is made: a start makes no new string per entry.
    std::wstring EntryPath;
    // The answers asked ahead about the pack's files, when there are helpers asking.
    CAttributeLookAhead* LookAhead = nullptr;
    // Which pack filled the folder, when the expansion keeps track of it: a file is then trusted by
    // its size only when this pack filled the folder, and the marker goes before the first write.
    CPackMarker* Marker = nullptr;

    // True when a file of the entry's size needs no write.
    bool TrustsSizes() const;
    // Called before a file is written.
    void BeforeWrite() const;
    // Where the pack's own files whose content fits one buffer are written while the expansion
    // goes on; none for the files of a NuGet package, whose failures don't stop the pack.
    CBackgroundFileWriter* Writer = nullptr;

private:
    std::pmr::monotonic_buffer_resource m_memory{65536};
    std::pmr::unordered_set<std::wstring_view, TargetPathHash, TargetPathEqual> m_paths{&m_memory};
};

// How writing one whole file out ended: done, or the step that failed with the system's error.
struct FileWriteOutcome
{
    enum class Step
    {
        Done,
        Open,      // creating the staged file or moving it into place
        Write,     // WriteFile failed
        ShortWrite // WriteFile wrote fewer bytes than asked
    };
    Step Failed = Step::Done;
    DWORD Error = ERROR_SUCCESS;
};
// Writes `length` bytes as the whole of `targetPath` through a staged file; shows nothing, so that
// any thread can write.
FileWriteOutcome WriteWholeFile(const std::wstring& targetPath, DWORD targetAttributes, const uint8_t* data, uint32_t length);
// True for a done write; otherwise false after the outcome's report.
bool ReportFileWrite(const FileWriteOutcome& outcome, const std::wstring& targetPath);
// Waits for the file that `targets.Writer` has in hand; false after its failure's report. Called
// before anything else is reported, so that a file's failure comes first, as it would have stopped
// the expansion before the entries after it were looked at.
bool SettleFileWrites(ExpandedTargets& targets);

bool SaveZipEntry(ZipHandle handle, int32_t index, const std::wstring& targetPath, const ZipEntryInfo& info,
                  CExpansionBuffer& buffer, ExpandedTargets& targets);

// The message for an entry whose name would leave the content folder; the expansion goes on.
void ShowUnsafeEntryName(const std::wstring& name);
// False after the message for an entry whose whole name or size the reader's record can't carry.
bool CheckEntryCanBeExpanded(ZipHandle handle, const ZipEntryInfo& info);
// False after the message when an entry's data overlaps another's or the central directory.
// `container` completes "The ZIP container ...".
bool CheckNoOverlappingEntry(ZipHandle handle, const std::wstring& container);
// The message for a path inside the content folder that is a reparse point; nothing is written
// through one. `link` names the entry found, `targetPath` the file that is therefore not written
// (empty when the link is a folder that a structured-storage pack enters).
void ShowLinkRefused(const std::wstring& targetPath, const std::wstring& link);
// The first existing folder between the content folder and `targetPath` that is a reparse point;
// empty when there is none. The content folder's own key must be in `targets` (see
// `MarkPlainFolder`): the walk goes up from the target's folder and stops at a folder known plain.
std::wstring FindLinkedFolderOnTheWay(const std::wstring& targetPath, ExpandedTargets& targets);
// Remembers `folder` as a plain folder of this pack: in `targets`, with a trailing "\", a form
// that no file target has.
void MarkPlainFolder(const std::wstring& folder, ExpandedTargets& targets);
void ShowPathTooLong(const std::wstring& path, size_t length, size_t limit);
// False after the message when writing the target would need a path longer than the system opens.
bool CheckPathFits(const std::wstring& targetPath);
void ShowEntryLimitReached(const std::wstring& container, int32_t entryLimit);
