#pragma once
// Standard output is a file of the test program from the start, set before the launcher's console
// code first looks at it, so a test reads exactly what the launcher wrote there.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace netfxtest
{

class CCapturedOutput : public testing::Environment
{
public:
    void SetUp() override
    {
        wchar_t folder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        wchar_t path[MAX_PATH];
        ::GetTempFileNameW(folder, L"qno", 0, path);
        m_file = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        m_reader = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_file);
    }
    void TearDown() override
    {
        ::CloseHandle(m_reader);
        ::CloseHandle(m_file);
    }

    // The UTF-16 text written since the last call, without the byte-order mark.
    std::wstring Take()
    {
        LARGE_INTEGER size = {};
        ::GetFileSizeEx(m_file, &size);
        std::string bytes(static_cast<size_t>(size.QuadPart) - m_consumed, '\0');
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(m_consumed);
        DWORD read = 0;
        if (!bytes.empty())
            ::ReadFile(m_reader, bytes.data(), static_cast<DWORD>(bytes.size()), &read, &at);
        bytes.resize(read);
        size_t skip = m_consumed == 0 && bytes.compare(0, 2, "\xFF\xFE") == 0 ? 2 : 0;
        m_consumed += read;
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + skip), (bytes.size() - skip) / sizeof(wchar_t));
    }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_reader = INVALID_HANDLE_VALUE;
    size_t m_consumed = 0;
};

// The one capture of the program, registered before any test runs.
inline CCapturedOutput& CapturedOutput()
{
    static CCapturedOutput* const output = static_cast<CCapturedOutput*>(testing::AddGlobalTestEnvironment(new CCapturedOutput));
    return *output;
}

} // namespace netfxtest
