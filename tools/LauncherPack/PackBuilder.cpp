#include "tools/LauncherPack/PackBuilder.h"

#include "base/Console.h"
#include "base/Messages.h"
#include "base/Owners.h"
#include "base/SystemLibrary.h"
#include "content/ContentNames.h"
#include "content/StagedFile.h"
#include "content/ZipReader.h"
#include "tools/LauncherPack/PackNames.h"
#include "tools/LauncherPack/ToolCommon.h"
#include "tools/LauncherPack/ZipWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace
{

constexpr int DEFAULT_LEVEL = 6;
// Entries compressed ahead of the one being written, and what they may hold in memory together.
constexpr size_t COMPRESS_AHEAD = 64;
constexpr size_t HELD_BUDGET = 48u << 20;
constexpr uint64_t HELD_ENTRY_LIMIT = 16u << 20;
// ERROR_NO_SUCH_DEVICE, which mingw-w64's headers lack.
constexpr DWORD NO_SUCH_DEVICE = 433;

struct PackFile
{
    std::wstring Relative; // "/" between components
    std::wstring FullPath;
    uint64_t Size = 0;
    std::string EncodedUtf8;
};

struct BuildOptions
{
    std::wstring Folder;
    std::wstring Pack;
    std::vector<FlagRule> Rules;
    int Level = DEFAULT_LEVEL;
};

void ShowBadInput(const std::wstring& text)
{
    ShowError(text, MESSAGE_CAPTION_SUFFIX);
}

bool ParseBuildOptions(const std::vector<std::wstring>& arguments, BuildOptions& options)
{
    std::vector<std::wstring> positional;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::wstring& argument = arguments[i];
        bool hasValue = i + 1 < arguments.size();
        if (argument == L"--flags" && hasValue)
        {
            FlagRule rule;
            std::wstring error;
            if (!ParseFlagRule(arguments[++i], rule, error))
            {
                ShowBadInput(error);
                return false;
            }
            options.Rules.push_back(rule);
        }
        else if (argument == L"--level" && hasValue)
        {
            const std::wstring& value = arguments[++i];
            if (value.size() != 1 || value[0] < L'0' || value[0] > L'9')
            {
                ShowBadInput(L"The compression level \u201C" + value + L"\u201D is not one of 0 to 9.");
                return false;
            }
            options.Level = value[0] - L'0';
        }
        else if (argument.rfind(L"--", 0) == 0)
        {
            ShowBadInput(L"The option \u201C" + argument + L"\u201D is unknown here or lacks its value; see LauncherPack without arguments.");
            return false;
        }
        else
        {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
    {
        ShowBadInput(L"LauncherPack build takes a folder and a pack file: LauncherPack build FOLDER PACK [options].");
        return false;
    }
    options.Folder = ToolFullPath(positional[0]);
    options.Pack = ToolFullPath(positional[1]);
    return true;
}

// Every file below the folder, folders first walked; false after the message of a link, which
// could lead outside the folder, or of a folder that can't be read.
bool ListFolder(const std::wstring& folder, const std::wstring& relative, std::vector<PackFile>& files, std::vector<std::wstring>& emptyFolders)
{
    std::wstring base = relative.empty() ? folder : folder + L"\\" + relative;
    WIN32_FIND_DATAW found = {};
    UniqueFindHandle find(::FindFirstFileExW((base + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!find)
    {
        ShowWin32Error(::GetLastError(), L"Could not read the folder \u201C" + base + L"\u201D.");
        return false;
    }
    bool empty = true;
    do
    {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        empty = false;
        std::wstring child = relative.empty() ? name : relative + L"/" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        {
            ShowBadInput(L"The file \u201C" + child + L"\u201D is a link: a pack holds only files that are inside its folder.");
            return false;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            if (!ListFolder(folder, child, files, emptyFolders))
                return false;
            continue;
        }
        PackFile file;
        file.Relative = child;
        file.FullPath = base + L"\\" + name;
        file.Size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        files.push_back(std::move(file));
    } while (::FindNextFileW(find.get(), &found));
    if (empty && !relative.empty())
        emptyFolders.push_back(relative);
    return true;
}

std::wstring UpperInvariant(const std::wstring& text)
{
    std::wstring upper(text.size() + 8, L'\0');
    int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()), upper.data(),
                                 static_cast<int>(upper.size()), nullptr, nullptr, 0);
    upper.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return length > 0 ? upper : text;
}

// Where the path really leads, links resolved, and what kind of file it opens (GetFileType);
// empty when the system can't tell.
std::wstring FinalPath(const std::wstring& path, DWORD& type)
{
    UniqueHandle file(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Wine opens a FIFO as a pipe, and refuses to open a socket as a device that does not exist.
    type = file ? ::GetFileType(file.get()) : ::GetLastError() == NO_SUCH_DEVICE ? FILE_TYPE_CHAR : FILE_TYPE_UNKNOWN;
    wchar_t buffer[MAX_PATH * 4] = {};
    DWORD length = file ? ::GetFinalPathNameByHandleW(file.get(), buffer, MAX_PATH * 4, FILE_NAME_NORMALIZED) : 0;
    return length > 0 && length < MAX_PATH * 4 ? std::wstring(buffer, length) : std::wstring();
}

std::wstring FinalPath(const std::wstring& path)
{
    DWORD type = FILE_TYPE_UNKNOWN;
    return FinalPath(path, type);
}

// The launcher's rules for every name, checked before anything is written: one message per file.
bool CheckAndEncodeNames(const std::wstring& folder, std::vector<PackFile>& files, const std::vector<FlagRule>& rules)
{
    bool good = true;
    // A link to a file is not marked as one everywhere: where each file really is decides.
    std::wstring realFolder = UpperInvariant(FinalPath(folder) + L"\\");
    std::map<std::wstring, std::wstring> byTarget;
    for (PackFile& file : files)
    {
        std::wstring decoded = file.Relative;
        std::replace(decoded.begin(), decoded.end(), L'/', L'\\');
        std::wstring error;
        uint32_t flags = FlagsForPath(file.Relative, rules);
        std::wstring encoded;
        std::wstring realPath;
        DWORD type = FILE_TYPE_UNKNOWN;
        // A "\" inside a Unix name would read as a separator, so it is a refused character.
        if (file.Relative.find(L'\\') != std::wstring::npos || !IsSafeRelativePath(decoded))
            error = L"The file \u201C" + file.Relative +
                    L"\u201D has a name the launcher refuses: a device name, a reserved character, or a trailing dot or blank.";
        else if ((encoded = EncodeFileName(file.Relative, flags, error)).empty())
            ;
        else if (encoded.size() >= ZIP_ENTRY_NAME_CAPACITY)
            error = L"The file \u201C" + file.Relative + L"\u201D has a path too long for the launcher: its entry name has " +
                    std::to_wstring(encoded.size()) + L" characters, and at most " + std::to_wstring(ZIP_ENTRY_NAME_CAPACITY - 1) + L" are read.";
        else if (!ToUtf8(encoded, file.EncodedUtf8))
            error = L"The file \u201C" + file.Relative + L"\u201D has a name that is not valid Unicode.";
        else if (file.Size > static_cast<uint64_t>(INT32_MAX))
            error = L"The file \u201C" + file.Relative + L"\u201D is larger than the 2 GiB a pack entry can hold.";
        else if (!(realPath = FinalPath(file.FullPath, type)).empty() && UpperInvariant(realPath).rfind(realFolder, 0) != 0)
            error = L"The file \u201C" + file.Relative + L"\u201D is a link to \u201C" + realPath +
                    L"\u201D: a pack holds only files that are inside its folder.";
        // A pipe or a device (Wine shows them as files) reads as anything or nothing, never as its content.
        else if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR)
            error = L"The file \u201C" + file.Relative + L"\u201D is not a regular file but a pipe, a socket or a device: a pack holds "
                    L"only regular files.";
        else
        {
            auto inserted = byTarget.emplace(UpperInvariant(decoded), file.Relative);
            if (!inserted.second)
                error = L"The files \u201C" + inserted.first->second + L"\u201D and \u201C" + file.Relative +
                        L"\u201D differ only in letter case: the launcher writes them to the same file.";
        }
        if (!error.empty())
        {
            ShowBadInput(error);
            good = false;
        }
    }
    return good;
}

// Workers read and compress entries ahead, the caller writes them in order. What the entries
// waiting to be written hold stays within HELD_BUDGET, whatever the size of the files.
class CParallelCompressor
{
public:
    CParallelCompressor(const std::vector<PackFile>& files, int level) : m_files(files), m_level(level), m_slots(files.size()) {}

    bool WriteAll(CZipWriter& writer, size_t& failedIndex, ZipError& error)
    {
        std::vector<std::thread> workers;
        bool good = true;
        try
        {
            unsigned count = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
            for (unsigned i = 0; i < count; ++i)
                workers.emplace_back([this] { Work(); });
            for (size_t index = 0; index < m_files.size() && good; ++index)
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_slots[index].Done; });
                Slot slot = std::move(m_slots[index]);
                m_slots[index] = Slot{};
                m_written = index + 1;
                lock.unlock();
                m_changed.notify_all();
                error = slot.Error;
                good = error.Kind == ZipFailure::None && writer.Add(slot.Entry, m_files[index].FullPath, error);
                failedIndex = index;
                size_t held = slot.Held;
                slot = Slot{};
                lock.lock();
                m_held -= held;
                lock.unlock();
                m_changed.notify_all();
            }
        }
        catch (const std::exception&)
        {
            // No memory or no thread: the build fails with its message, never a half pack.
            error = {ZipFailure::Write, ERROR_NOT_ENOUGH_MEMORY};
            failedIndex = m_files.size();
            good = false;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& worker : workers)
            worker.join();
        return good;
    }

private:
    struct Slot
    {
        ZipEntryData Entry;
        ZipError Error;
        size_t Held = 0;
        bool Done = false;
    };

    void Work()
    {
        std::vector<uint8_t> chunk;
        for (;;)
        {
            size_t index = m_next++;
            if (index >= m_files.size())
                return;
            const PackFile& file = m_files[index];
            // A file larger than one entry may hold waiting is deflated by the writer as it writes it.
            size_t held = file.Size <= HELD_ENTRY_LIMIT ? static_cast<size_t>(file.Size) : 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The entry the writer waits for goes ahead, so the budget never stops the build.
                m_changed.wait(lock, [&] {
                    return m_stop || (index < m_written + COMPRESS_AHEAD && (m_held + held <= HELD_BUDGET || index == m_written));
                });
                if (m_stop)
                    return;
                m_held += held;
            }
            Slot slot;
            slot.Held = held;
            slot.Entry.Name = file.EncodedUtf8;
            try
            {
                if (file.Size > HELD_ENTRY_LIMIT)
                    slot.Entry.Source = ZipSource::DeflateFile;
                else
                {
                    chunk.resize(ZIP_CHUNK_SIZE);
                    PrepareZipEntry(file.FullPath, m_level, held, chunk, slot.Entry, slot.Error);
                }
            }
            catch (const std::exception&)
            {
                slot.Error = {ZipFailure::Read, ERROR_NOT_ENOUGH_MEMORY};
            }
            slot.Done = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_slots[index] = std::move(slot);
            }
            m_changed.notify_all();
        }
    }

    const std::vector<PackFile>& m_files;
    int m_level;
    std::vector<Slot> m_slots;
    std::atomic<size_t> m_next{0};
    size_t m_written = 0;
    size_t m_held = 0;
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Where the paths really lead decides, so a link or a short alias to the folder is inside it too.
bool IsInside(const std::wstring& path, const std::wstring& folder)
{
    std::wstring prefix = UpperInvariant(folder + L"\\");
    if (UpperInvariant(path).rfind(prefix, 0) == 0)
        return true;
    std::wstring realFolder = FinalPath(folder);
    std::wstring realParent = FinalPath(FolderOfPath(path));
    return !realFolder.empty() && !realParent.empty() &&
           UpperInvariant(realParent + L"\\" + FileNameOfPath(path)).rfind(UpperInvariant(realFolder + L"\\"), 0) == 0;
}

// The fewest bytes a pack of these files can take: its headers, names and directory, and each
// file's bytes stored, or deflated at deflate's best, 1032 to 1.
uint64_t SmallestPackSize(const std::vector<PackFile>& files, int level)
{
    constexpr uint64_t HEADERS_PER_ENTRY = 30 + 46;
    constexpr uint64_t DEFLATE_BEST_RATIO = 1032;
    constexpr uint64_t END_RECORD = 22;
    uint64_t size = END_RECORD;
    for (const PackFile& file : files)
        size += HEADERS_PER_ENTRY + 2 * file.EncodedUtf8.size() + (level == 0 ? file.Size : file.Size / DEFLATE_BEST_RATIO);
    return size;
}

void ShowPackTooLarge(const BuildOptions& options)
{
    ShowBadInput(L"The pack \u201C" + options.Pack + L"\u201D would be larger than 4 GiB, more than a product content pack can be.");
}

// The files "PACK.N.partial" that builds ended by a signal left: N names the process that wrote one,
// and one that is still written is open to no one else, so neither a running process's file nor an
// open one is removed.
void WritePack_RemoveAbandonedPartials(const std::wstring& pack)
{
    std::wstring folder = FolderOfPath(pack);
    std::wstring prefix = FileNameOfPath(pack) + L".";
    WIN32_FIND_DATAW data = {};
    UniqueFindHandle find(::FindFirstFileExW((pack + L".*.partial").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (!find)
        return;
    do
    {
        std::wstring name = data.cFileName;
        constexpr size_t SUFFIX_LENGTH = 8; // ".partial"
        if (name.size() <= prefix.size() + SUFFIX_LENGTH || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            ::CompareStringOrdinal(name.c_str(), static_cast<int>(prefix.size()), prefix.c_str(), static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL)
            continue;
        std::wstring digits = name.substr(prefix.size(), name.size() - prefix.size() - SUFFIX_LENGTH);
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
            continue;
        unsigned long long processId = std::stoull(digits);
        if (processId > 0xFFFFFFFFull || (processId != ::GetCurrentProcessId() && IsProcessRunning(static_cast<DWORD>(processId))))
            continue;
        std::wstring path = (folder.empty() ? std::wstring() : folder + L"\\") + name;
        // A file another process holds open (its number may not be its process id) is still written.
        UniqueHandle unused(::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!unused)
            continue;
        unused.reset();
        RemoveFileNotItsTarget(path, data.dwFileAttributes);
    } while (::FindNextFileW(find.get(), &data));
}

bool WritePack(const BuildOptions& options, const std::vector<PackFile>& files, uint64_t& packedBytes)
{
    WritePack_RemoveAbandonedPartials(options.Pack);
    std::wstring partial = PartialPathFor(options.Pack);
    {
        UniqueHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
        {
            ShowWin32Error(::GetLastError(), L"Could not create the pack file \u201C" + options.Pack + L"\u201D.");
            return false;
        }
        CZipWriter writer(file.get(), options.Level);
        CParallelCompressor compressor(files, options.Level);
        size_t failedIndex = files.size();
        ZipError error;
        bool written = compressor.WriteAll(writer, failedIndex, error);
        if (written)
        {
            try
            {
                written = writer.Finish(error);
            }
            catch (const std::exception&)
            {
                error = {ZipFailure::Write, ERROR_NOT_ENOUGH_MEMORY};
                written = false;
            }
        }
        if (!written)
        {
            file.reset();
            ::DeleteFileW(partial.c_str());
            std::wstring relative = failedIndex < files.size() ? files[failedIndex].Relative : std::wstring();
            if (error.Kind == ZipFailure::Read && failedIndex < files.size())
                ShowWin32Error(error.Code, L"Could not read the file \u201C" + files[failedIndex].FullPath + L"\u201D.");
            else if (error.Kind == ZipFailure::TooLarge && failedIndex < files.size())
                ShowBadInput(L"The file \u201C" + relative + L"\u201D is larger than the 2 GiB a pack entry can hold.");
            else if (error.Kind == ZipFailure::Changed && failedIndex < files.size())
                ShowBadInput(L"The file \u201C" + relative + L"\u201D changed while it was packed.");
            else if (error.Kind == ZipFailure::PackTooLarge)
                ShowPackTooLarge(options);
            else
                ShowWin32Error(error.Code != ERROR_SUCCESS ? error.Code : ERROR_WRITE_FAULT,
                               L"Could not write the pack file \u201C" + options.Pack + L"\u201D.");
            return false;
        }
        packedBytes = writer.PackedBytes();
    }
    if (!::MoveFileExW(partial.c_str(), options.Pack.c_str(), MOVEFILE_REPLACE_EXISTING))
    {
        DWORD error = ::GetLastError();
        ::DeleteFileW(partial.c_str());
        ShowWin32Error(error, L"Could not write the pack file \u201C" + options.Pack + L"\u201D.");
        return false;
    }
    return true;
}

} // namespace

int RunBuild(const std::vector<std::wstring>& arguments)
{
    BuildOptions options;
    if (!ParseBuildOptions(arguments, options))
        return EXIT_BAD_INPUT;
    if (!IsDirectory(options.Folder))
    {
        ShowBadInput(L"The folder \u201C" + options.Folder + L"\u201D does not exist.");
        return EXIT_BAD_INPUT;
    }
    if (IsInside(options.Pack, options.Folder))
    {
        ShowBadInput(L"The pack \u201C" + options.Pack + L"\u201D would be inside the folder it is made from.");
        return EXIT_BAD_INPUT;
    }
    if (IsDirectory(options.Pack))
    {
        ShowBadInput(L"The pack \u201C" + options.Pack + L"\u201D is a folder.");
        return EXIT_BAD_INPUT;
    }

    std::vector<PackFile> files;
    std::vector<std::wstring> emptyFolders;
    if (!ListFolder(options.Folder, L"", files, emptyFolders))
        return EXIT_BAD_INPUT;
    if (files.empty())
    {
        ShowBadInput(L"The folder \u201C" + options.Folder + L"\u201D holds no files.");
        return EXIT_BAD_INPUT;
    }
    // Ordinal order of the relative paths: the same folder gives the same bytes on any machine.
    std::sort(files.begin(), files.end(), [](const PackFile& a, const PackFile& b) { return a.Relative < b.Relative; });
    if (files.size() > 0xFFFF)
    {
        ShowBadInput(L"The folder \u201C" + options.Folder + L"\u201D holds " + std::to_wstring(files.size()) +
                     L" files; a pack holds at most 65535.");
        return EXIT_BAD_INPUT;
    }
    if (!CheckAndEncodeNames(options.Folder, files, options.Rules))
        return EXIT_BAD_INPUT;
    // Found before the first byte is deflated, where the sizes alone tell it.
    if (SmallestPackSize(files, options.Level) > UINT32_MAX)
    {
        ShowPackTooLarge(options);
        return EXIT_BAD_INPUT;
    }

    // What was read while packing: a file may have changed since the folder was listed.
    uint64_t total = 0;
    if (!WritePack(options, files, total))
        return EXIT_FAILED;
    std::sort(emptyFolders.begin(), emptyFolders.end());
    for (const std::wstring& folder : emptyFolders)
        ConsoleWriteLine((L"Left out the empty folder \u201C" + folder + L"\u201D: the launcher makes folders only for the files in them.").c_str());
    ConsoleWriteLine((L"Packed " + std::to_wstring(files.size()) + L" files, " + std::to_wstring(total) + L" bytes, into \u201C" +
                      options.Pack + L"\u201D.")
                         .c_str());
    return EXIT_DONE;
}
