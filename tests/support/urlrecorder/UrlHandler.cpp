#include "tests/support/urlrecorder/UrlHandler.h"

#include <windows.h>

#include <sstream>

namespace quortest
{

namespace
{

std::wstring RecorderPath()
{
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"QuorUrlRecorder.exe";
}

std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lines;
    std::string data;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        data.append(buffer, read);
    ::CloseHandle(file);
    std::istringstream stream(data);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

long RegisterUrlRecorder()
{
    std::wstring command = L"\"" + RecorderPath() + L"\" \"%1\"";
    for (const wchar_t* scheme : {L"http", L"https"})
    {
        std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
        LSTATUS status = ::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, command.c_str(),
                                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        if (status != ERROR_SUCCESS)
            return status;
    }
    return 0;
}

bool SetUrlRecordFile(const std::wstring& path)
{
    // A folder of an earlier run can come back under a reused process id, with its record.
    if (!::DeleteFileW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return false;
    return ::SetEnvironmentVariableW(L"QUOR_URL_RECORD", path.c_str()) != FALSE;
}

std::vector<std::string> WaitForRecordedUrls(const std::wstring& path, size_t expected, unsigned timeoutMs)
{
    ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    std::vector<std::string> lines = ReadLines(path);
    while (lines.size() < expected && ::GetTickCount64() < deadline)
    {
        ::Sleep(50);
        lines = ReadLines(path);
    }
    return lines;
}

} // namespace quortest
