#include "tools/LauncherPack/ToolCommon.h"

#include "base/Owners.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <stdexcept>

namespace
{

std::wstring TempFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : L".\\";
}

} // namespace

std::wstring ToolFullPath(const std::wstring& path)
{
    DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    return full;
}

std::wstring FolderOfPath(const std::wstring& path)
{
    size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

std::wstring FileNameOfPath(const std::wstring& path)
{
    size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

bool PathExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ToUtf8(const std::wstring& text, std::string& utf8)
{
    utf8.clear();
    if (text.empty())
        return true;
    int count = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return false;
    utf8.resize(static_cast<size_t>(count));
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), utf8.data(), count, nullptr, nullptr);
    return true;
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, DWORD& error, uint64_t limit)
{
    bytes.clear();
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.get(), &size))
    {
        error = ::GetLastError();
        return false;
    }
    if (static_cast<uint64_t>(size.QuadPart) > limit)
    {
        error = ERROR_FILE_TOO_LARGE;
        return false;
    }
    try
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
    }
    catch (const std::exception&) // bad_alloc, or length_error past what a 32-bit process can address
    {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 0x40000000));
        DWORD read = 0;
        if (!::ReadFile(file.get(), bytes.data() + done, chunk, &read, nullptr))
        {
            error = ::GetLastError();
            return false;
        }
        if (read == 0)
            break;
        done += read;
    }
    if (done != bytes.size())
    {
        error = ERROR_HANDLE_EOF;
        return false;
    }
    return true;
}

bool ReadFileStart(const std::wstring& path, size_t count, std::vector<uint8_t>& start, uint64_t& size, DWORD& error)
{
    start.clear();
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER fileSize = {};
    if (!file || !::GetFileSizeEx(file.get(), &fileSize))
    {
        error = ::GetLastError();
        return false;
    }
    size = static_cast<uint64_t>(fileSize.QuadPart);
    start.resize(static_cast<size_t>(std::min<uint64_t>(size, count)));
    if (start.empty())
        return true;
    DWORD read = 0;
    if (!::ReadFile(file.get(), start.data(), static_cast<DWORD>(start.size()), &read, nullptr))
    {
        error = ::GetLastError();
        return false;
    }
    if (read != start.size())
    {
        error = ERROR_HANDLE_EOF;
        return false;
    }
    return true;
}

namespace
{

// What brand and inspect read of an executable at most: all of it is held in memory.
constexpr uint64_t EXECUTABLE_READ_LIMIT = 0x7FFFFFFF;

std::wstring MachineName(WORD machine)
{
    switch (machine)
    {
    case IMAGE_FILE_MACHINE_ARM64: return L"ARM64";
    case IMAGE_FILE_MACHINE_ARMNT: return L"ARM (Thumb-2)";
    case IMAGE_FILE_MACHINE_ARM: return L"ARM";
    case IMAGE_FILE_MACHINE_IA64: return L"Itanium";
    default:
    {
        wchar_t hex[8] = {};
        swprintf(hex, 8, L"0x%04X", machine);
        return std::wstring(L"the machine ") + hex;
    }
    }
}

} // namespace

std::wstring DescribeUnreadableExecutable(const std::wstring& path)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.get(), &size))
        return L"";
    if (static_cast<uint64_t>(size.QuadPart) > EXECUTABLE_READ_LIMIT)
        return L"The file \u201C" + path + L"\u201D is " + std::to_wstring(size.QuadPart) +
               L" bytes, more than the 2 GiB LauncherPack reads of an executable.";
    // The DOS header's pointer and the PE signature with the machine, within the first pages.
    uint8_t head[4096] = {};
    DWORD read = 0;
    if (!::ReadFile(file.get(), head, sizeof head, &read, nullptr) || read < 0x40 || head[0] != 'M' || head[1] != 'Z')
        return L"";
    uint32_t peOffset = head[0x3C] | head[0x3D] << 8 | head[0x3E] << 16 | static_cast<uint32_t>(head[0x3F]) << 24;
    if (peOffset > read - 6 || memcmp(head + peOffset, "PE\0\0", 4) != 0)
        return L"";
    WORD machine = static_cast<WORD>(head[peOffset + 4] | head[peOffset + 5] << 8);
    if (machine == IMAGE_FILE_MACHINE_AMD64 || machine == IMAGE_FILE_MACHINE_I386)
        return L"";
    return L"The file \u201C" + path + L"\u201D is a Windows executable for " + MachineName(machine) +
           L"; the launchers LauncherPack reads are made for x86-64 or i386.";
}

std::wstring PartialPathFor(const std::wstring& path)
{
    for (unsigned attempt = ::GetCurrentProcessId();; ++attempt)
    {
        std::wstring candidate = path + L"." + std::to_wstring(attempt) + L".partial";
        if (!PathExists(candidate))
            return candidate;
    }
}

std::wstring QuoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

bool RunSelf(const std::vector<std::wstring>& arguments, DWORD& exitCode, std::vector<std::wstring>& lines)
{
    wchar_t self[MAX_PATH * 2] = {};
    if (::GetModuleFileNameW(nullptr, self, MAX_PATH * 2) == 0)
        return false;
    // The child's output is read back as UTF-16, the form --utf16 asks it for.
    std::wstring commandLine = QuoteArgument(self) + L" --utf16";
    for (const std::wstring& argument : arguments)
        commandLine += L" " + QuoteArgument(argument);

    std::wstring outputPath = PartialPathFor(TempFolder() + L"LauncherPack-check");
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    UniqueHandle output(::CreateFileW(outputPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!output)
        return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
        return false;
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    if (!::GetExitCodeProcess(process.hProcess, &exitCode))
        return false;

    LARGE_INTEGER size = {};
    ::GetFileSizeEx(output.get(), &size);
    std::wstring text(static_cast<size_t>(size.QuadPart) / sizeof(wchar_t), L'\0');
    LARGE_INTEGER start = {};
    ::SetFilePointerEx(output.get(), start, nullptr, FILE_BEGIN);
    DWORD read = 0;
    if (!text.empty())
        ::ReadFile(output.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr);
    text.resize(read / sizeof(wchar_t));
    if (!text.empty() && text[0] == L'\uFEFF')
        text.erase(0, 1);
    size_t begin = 0;
    while (begin < text.size())
    {
        size_t end = text.find(L"\r\n", begin);
        if (end == std::wstring::npos)
            end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 2;
    }
    return true;
}

void DeleteFolderTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found = {};
    UniqueFindHandle find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (find)
    {
        do
        {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (isFolder && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                DeleteFolderTree(path);
            else if (isFolder)
                ::RemoveDirectoryW(path.c_str());
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find.get(), &found));
    }
    find.reset();
    ::RemoveDirectoryW(folder.c_str());
}
