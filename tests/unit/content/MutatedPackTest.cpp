// Truncated and bit-flipped copies of a real Info-ZIP pack through the whole expansion, for a
// bounded time: each ends with a result (false after the final message), nothing is written
// outside its folder, and nothing crashes or hangs.

#include "content/ContentCache.h"
#include "launcher/Environment.h"
#include "tests/unit/content/ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>
#include <vector>

namespace
{

const wchar_t FINAL_MESSAGE[] =
    L"Error: There is the product content resource, but it could not be opened as either ITSS or ZIP containers. The "
    L"executable won't be able to run.\r\n";

std::wstring GetVariable(const wchar_t* name)
{
    wchar_t value[1024] = {};
    DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size = {};
    ::GetFileSizeEx(file, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty())
        ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    ::CloseHandle(file);
    return bytes;
}

size_t CountEntries(const std::wstring& folder)
{
    WIN32_FIND_DATAW data = {};
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    size_t count = 0;
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do
    {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
            ++count;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return count;
}

} // namespace

TEST(MutatedPacks, EndWithAMessageAndStayInTheirFolder)
{
    std::wstring seedPath = GetVariable(L"QUOR_FUZZ_SEED");
    ASSERT_FALSE(seedPath.empty()) << "QUOR_FUZZ_SEED names the seed pack";
    std::vector<uint8_t> seed = ReadFileBytes(seedPath);
    ASSERT_GT(seed.size(), 1000u);
    std::wstring secondsText = GetVariable(L"QUOR_FUZZ_SECONDS");
    ULONGLONG budget = (secondsText.empty() ? 20 : std::stoul(secondsText)) * 1000ull;

    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring root = std::wstring(temp) + L"quor-mutated-" + std::to_wstring(::GetCurrentProcessId());
    RemoveTree(root);
    ASSERT_TRUE(::CreateDirectoryW(root.c_str(), nullptr));
    std::wstring outputPath = root + L"-output.txt";

    // Messages go to a file of our own: each run's last line is read back from it.
    HANDLE output = ::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, output);
    Environment().IsInteractive = false;

    std::mt19937 random(12345);
    ULONGLONG start = ::GetTickCount64();
    size_t runs = 0, failures = 0;
    size_t outputSeen = 0;
    while (::GetTickCount64() - start < budget && runs < 20000)
    {
        std::vector<uint8_t> pack = seed;
        switch (runs % 4)
        {
        case 0: pack.resize(4 + random() % (pack.size() - 4)); break;
        case 1: pack[4 + random() % (pack.size() - 4)] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        case 2:
            for (int flips = 1 + random() % 8; flips > 0; --flips)
                pack[4 + random() % (pack.size() - 4)] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        default: // the central directory and its end record carry most of the structure
            for (int flips = 1 + random() % 4; flips > 0; --flips)
                pack[pack.size() - 1 - random() % std::min<size_t>(pack.size() - 4, 600)] = static_cast<uint8_t>(random());
            break;
        }
        std::wstring folder = root + L"\\" + std::to_wstring(runs);
        ASSERT_TRUE(ExpandIfNeeded_CreateFolder(folder));
        bool expanded = ExpandIfNeeded_ExpandPack(pack.data(), static_cast<uint32_t>(pack.size()), folder);
        std::vector<uint8_t> text = ReadFileBytes(outputPath);
        std::wstring added(reinterpret_cast<const wchar_t*>(text.data() + outputSeen), (text.size() - outputSeen) / sizeof(wchar_t));
        outputSeen = text.size();
        if (!expanded)
        {
            ++failures;
            ASSERT_GE(added.size(), wcslen(FINAL_MESSAGE)) << "run " << runs;
            EXPECT_EQ(added.substr(added.size() - wcslen(FINAL_MESSAGE)), FINAL_MESSAGE) << "run " << runs;
        }
        ASSERT_EQ(CountEntries(root), 1u) << "run " << runs << " wrote outside its folder";
        RemoveTree(folder);
        ++runs;
    }
    ::CloseHandle(output);
    std::printf("%zu mutated packs, %zu failed with the final message\n", runs, failures);
    EXPECT_GT(runs, 100u);
    EXPECT_GT(failures, 0u);
    RemoveTree(root);
    ::DeleteFileW(outputPath.c_str());
}
