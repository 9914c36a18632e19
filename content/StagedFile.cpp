#include "content/StagedFile.h"

#include "base/SystemLibrary.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace
{

std::atomic<unsigned> g_stagingCounter{0};

// Names taken by other entries (a file left by a killed process, or a link planted there) are
// passed over this many times before the file counts as not creatable.
constexpr int STAGING_NAME_ATTEMPTS = 16;

std::wstring ToHex(unsigned value)
{
    wchar_t text[16];
    ::wsprintfW(text, L"%x", value);
    return text;
}

// Short and unique per process and file: a long target name must not push the staging name past MAX_PATH.
std::wstring MakeStagingPath(const std::wstring& targetPath)
{
    std::wstring folder = GetParentFolder(targetPath);
    return (folder.empty() ? std::wstring() : folder + L"\\") + L".~pc" + ToHex(::GetCurrentProcessId()) + L"-" +
           ToHex(++g_stagingCounter) + L".tmp";
}

} // namespace

CStagedFile::CStagedFile(std::wstring targetPath) : m_targetPath(std::move(targetPath)), m_stagingPath(MakeStagingPath(m_targetPath))
{
}

CStagedFile::~CStagedFile()
{
    if (!m_file && m_committed)
        return;
    DWORD error = ::GetLastError();
    m_file.reset();
    // Only a file this object created: an entry that held a staging name before is not ours.
    if (!m_committed && m_created)
        ::DeleteFileW(m_stagingPath.c_str());
    ::SetLastError(error);
}

bool CStagedFile::Create(DWORD targetAttributes)
{
    // Creating a read-only file or a folder anew fails; a rename onto it may not (Wine lets it).
    if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    auto create = [this] {
        // Always a new file: an entry already under the staging name, a planted link above all, is
        // never opened and written through. DELETE access lets the complete file be renamed through
        // its own handle.
        for (int attempt = 0; attempt < STAGING_NAME_ATTEMPTS; ++attempt)
        {
            if (attempt > 0)
                m_stagingPath = MakeStagingPath(m_targetPath);
            m_file.reset(::CreateFileW(m_stagingPath.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
            m_created = static_cast<bool>(m_file);
            if (m_created || (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS))
                return m_created;
        }
        return false;
    };
    if (create())
        return true;
    // Folders are made only when missing: most files land in a folder that exists already.
    std::wstring folder = GetParentFolder(m_targetPath);
    if (::GetLastError() != ERROR_PATH_NOT_FOUND || folder.empty())
        return false;
    CreateDirectoryTree(folder.c_str());
    return create();
}

bool CStagedFile::Commit(uint64_t expectedSize, bool onlyThisFile)
{
    if (RenameOpenFile())
    {
        m_committed = true;
        m_file.reset();
        return true;
    }
    m_file.reset();
    if (::MoveFileExW(m_stagingPath.c_str(), m_targetPath.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        m_committed = true;
        return true;
    }
    DWORD error = ::GetLastError();
    if (!onlyThisFile && HasFileSize(m_targetPath, expectedSize))
        return true; // the destructor removes the staging file
    ::SetLastError(error);
    return false;
}

bool RemoveFileNotItsTarget(const std::wstring& path, DWORD attributes)
{
    CStagedFile standIn(path);
    if (!standIn.Create(attributes) || !standIn.Commit(0, true))
        return false;
    return ::DeleteFileW(path.c_str()) != FALSE;
}

bool ParseStagingFileName(const std::wstring& name, uint32_t& processId)
{
    // The names MakeStagingPath gives: ".~pc", at most eight hexadecimal digits, "-", at most eight
    // more, ".tmp".
    if (name.size() < 11 || name.compare(0, 4, L".~pc") != 0 || name.compare(name.size() - 4, 4, L".tmp") != 0)
        return false;
    size_t dash = name.find(L'-', 4);
    if (dash == std::wstring::npos || dash == 4 || dash - 4 > 8 || dash + 1 == name.size() - 4 || name.size() - 4 - dash - 1 > 8)
        return false;
    uint32_t id = 0;
    for (size_t i = 4; i < name.size() - 4; ++i)
    {
        wchar_t c = name[i];
        bool digit = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
        if (i == dash)
            continue;
        if (!digit)
            return false;
        if (i < dash)
            id = id * 16 + static_cast<uint32_t>(c <= L'9' ? c - L'0' : c - L'a' + 10);
    }
    processId = id;
    return true;
}

DWORD QueryFile(const std::wstring& path, uint64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    size = 0;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return INVALID_FILE_ATTRIBUTES;
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return data.dwFileAttributes;
}

// Renaming through the open handle spares the system opening the file once more by name.
bool CStagedFile::RenameOpenFile()
{
    size_t nameBytes = m_targetPath.size() * sizeof(wchar_t);
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes + sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, m_targetPath.c_str(), nameBytes + sizeof(wchar_t));
    return ::SetFileInformationByHandle(m_file.get(), FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != FALSE;
}

bool HasFileSize(DWORD attributes, uint64_t actualSize, uint64_t size)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && actualSize == size;
}

bool HasFileSize(const std::wstring& path, uint64_t size)
{
    uint64_t actualSize = 0;
    DWORD attributes = QueryFile(path, actualSize);
    return HasFileSize(attributes, actualSize, size);
}

std::wstring GetParentFolder(const std::wstring& path)
{
    size_t separator = FindLastSeparator(path);
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

size_t LongestStagedPathLength(const std::wstring& targetPath)
{
    // The temporary name at its longest: ".~pc", eight hex digits, "-", eight more and ".tmp".
    constexpr size_t LONGEST_STAGING_NAME = 25;
    // The parent folder's length and its separator, as GetParentFolder would give it, without the copy.
    size_t separator = FindLastSeparator(targetPath);
    size_t folderAndSeparator = separator == std::wstring::npos || separator == 0 ? 0 : separator + 1;
    return std::max(targetPath.size(), folderAndSeparator + LONGEST_STAGING_NAME);
}

bool IsShortAliasOfAnotherFile(const std::wstring& path)
{
    size_t nameStart = FindLastSeparator(path) + 1;
    if (std::find(path.begin() + static_cast<ptrdiff_t>(nameStart), path.end(), L'~') == path.end())
        return false;
    std::wstring name = path.substr(nameStart);
    DWORD needed = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return false;
    std::wstring longPath(needed, L'\0');
    DWORD length = ::GetLongPathNameW(path.c_str(), longPath.data(), needed);
    if (length == 0 || length >= needed)
        return false;
    longPath.resize(length);
    std::wstring longName = longPath.substr(longPath.find_last_of(L"\\/") + 1);
    return ::CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), longName.c_str(), static_cast<int>(longName.size()),
                                  TRUE) != CSTR_EQUAL;
}
