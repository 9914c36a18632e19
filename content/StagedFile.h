#pragma once
// A file written under a temporary name in its own folder and moved into place when complete, so
// that neither a killed expansion nor a second process ever leaves half a file under its name.

#include "base/Owners.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

// The longest paths that the system's file and folder calls take without the long-path form: a
// file's, and a folder's, which must leave room for an 8.3 name inside it.
inline constexpr size_t MAX_FILE_PATH_LENGTH = MAX_PATH - 1;
inline constexpr size_t MAX_FOLDER_PATH_LENGTH = MAX_PATH - 13;

class CStagedFile
{
public:
    explicit CStagedFile(std::wstring targetPath);
    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;
    // A file that was never committed leaves nothing behind.
    ~CStagedFile();

    // Creates the temporary file, and the target's folder with its parents when that is missing.
    // `targetAttributes` are the target's as last queried (INVALID_FILE_ATTRIBUTES when absent).
    // False with the thread's last error set.
    bool Create(DWORD targetAttributes);
    HANDLE Handle() const { return m_file.get(); }
    // Moves the complete file onto the target. A target that another process has just put in place
    // with the expected size counts as done, unless `onlyThisFile`. False with the thread's last error set.
    bool Commit(uint64_t expectedSize, bool onlyThisFile = false);

private:
    bool RenameOpenFile();

    std::wstring m_targetPath;
    std::wstring m_stagingPath;
    UniqueHandle m_file;
    bool m_committed = false;
    bool m_created = false;
};

// Removes the file at `path` and never what it may lead to: under Wine a Unix link to a file reads as
// a plain file, and deleting it by name removes its target. The entry is first replaced by a file of
// this process (a rename replaces the entry itself). False with the thread's last error set.
bool RemoveFileNotItsTarget(const std::wstring& path, DWORD attributes);

// True for a staging file's name (".~pc", hexadecimal process id, "-", hexadecimal count, ".tmp"),
// with the id of the process that made it.
bool ParseStagingFileName(const std::wstring& name, uint32_t& processId);

// The longest path that staging and committing a file for `targetPath` needs.
size_t LongestStagedPathLength(const std::wstring& targetPath);

// True when the path's file name is a short (8.3) alias that the file system resolves to a file
// of another name: writing it would replace that file. Only names with a "~" are asked about.
bool IsShortAliasOfAnotherFile(const std::wstring& path);

// The file's attributes (INVALID_FILE_ATTRIBUTES when it can't be queried) and its 64-bit size.
DWORD QueryFile(const std::wstring& path, uint64_t& size);
// True when the file exists and its 64-bit size equals `size`.
bool HasFileSize(const std::wstring& path, uint64_t size);
bool HasFileSize(DWORD attributes, uint64_t actualSize, uint64_t size);
// True for the attributes of a reparse point: a symbolic link, a junction or another kind.
inline bool IsReparsePoint(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
// The part of `path` before its last "\" or "/", empty when it has none.
std::wstring GetParentFolder(const std::wstring& path);
// The place of the last "\" or "/" at or before `before`; npos when there is none. Every start asks
// it several times per file, and the string's own search calls out per character.
inline size_t FindLastSeparator(const std::wstring& path, size_t before = std::wstring::npos)
{
    for (size_t i = std::min(before, path.size() - 1) + 1; i-- > 0;)
    {
        if (path[i] == L'\\' || path[i] == L'/')
            return i;
    }
    return std::wstring::npos;
}
