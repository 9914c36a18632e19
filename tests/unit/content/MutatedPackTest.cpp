// Truncated and bit-flipped copies of a real Info-ZIP pack, and of a pack with long names, through
// the whole expansion for a bounded time, with the damage that lying packs carry: directory records
// pointing at another entry's data, 16-bit entry counts of 0xFFFF. Each run ends with a result
// (false after a message, the final one only last), nothing is written outside its folder, and
// nothing crashes or hangs.

#include "base/Environment.h"
#include "content/ContentCache.h"
#include "tests/unit/content/ScratchFolder.h"
#include "ZipFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>
#include <vector>

namespace
{

// Expanded whatever the time budget; the budget only adds more.
constexpr size_t MUTATED_PACKS_AT_LEAST = 200;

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

// The offset of the end record, found from the back as readers do; 0 when there is none.
size_t FindEndRecord(const std::vector<uint8_t>& pack)
{
    for (size_t at = pack.size() >= 22 ? pack.size() - 22 : 0; at > 0; --at)
    {
        if (pack[at] == 0x50 && pack[at + 1] == 0x4B && pack[at + 2] == 5 && pack[at + 3] == 6)
            return at;
    }
    return 0;
}

// Directory records ("PK\1\2") of the pack, by offset.
std::vector<size_t> FindDirectoryRecords(const std::vector<uint8_t>& pack)
{
    std::vector<size_t> records;
    for (size_t at = 0; at + 46 <= pack.size(); ++at)
    {
        if (pack[at] == 0x50 && pack[at + 1] == 0x4B && pack[at + 2] == 1 && pack[at + 3] == 2)
            records.push_back(at);
    }
    return records;
}

// Entries of 250 to 300 characters, around the most a name can have, and ordinary ones.
std::vector<uint8_t> MakeLongNameSeed()
{
    std::vector<FixtureEntry> entries;
    for (size_t length : {250u, 258u, 259u, 260u, 286u, 300u})
        entries.push_back({"docs/" + std::string(length - 30, 'n') + ".(PCFAction SaveFile).pdf", Pattern(3000, static_cast<uint32_t>(length)), true});
    entries.push_back({"plain.(PCFAction SaveFile).txt", Pattern(500, 1)});
    return MakeZip(entries);
}

} // namespace

TEST(MutatedPacks, EndWithAMessageAndStayInTheirFolder)
{
    std::wstring seedPath = GetVariable(L"QUOR_FUZZ_SEED");
    ASSERT_FALSE(seedPath.empty()) << "QUOR_FUZZ_SEED names the seed pack";
    const std::vector<std::vector<uint8_t>> seeds = {ReadFileBytes(seedPath), MakeLongNameSeed()};
    ASSERT_GT(seeds[0].size(), 1000u);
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
    // The floor runs whatever the budget: a loaded machine makes the test slower, never weaker.
    while (runs < MUTATED_PACKS_AT_LEAST || (::GetTickCount64() - start < budget && runs < 20000))
    {
        std::vector<uint8_t> pack = seeds[(runs / 7) % seeds.size()];
        std::vector<size_t> records = FindDirectoryRecords(pack);
        size_t end = FindEndRecord(pack);
        switch (runs % 7)
        {
        case 0: pack.resize(4 + random() % (pack.size() - 4)); break;
        case 1: pack[4 + random() % (pack.size() - 4)] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        case 2:
            for (int flips = 1 + random() % 8; flips > 0; --flips)
                pack[4 + random() % (pack.size() - 4)] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 3: // the central directory and its end record carry most of the structure
            for (int flips = 1 + random() % 4; flips > 0; --flips)
                pack[pack.size() - 1 - random() % std::min<size_t>(pack.size() - 4, 600)] = static_cast<uint8_t>(random());
            break;
        case 4: // one directory record names another entry's local record: their data overlaps
            if (records.size() >= 2)
            {
                size_t from = records[random() % records.size()], to = records[random() % records.size()];
                std::copy(pack.begin() + static_cast<ptrdiff_t>(from + 42), pack.begin() + static_cast<ptrdiff_t>(from + 46),
                          pack.begin() + static_cast<ptrdiff_t>(to + 42));
            }
            break;
        case 5: // entry counts of 0xFFFF, with a flip somewhere on top now and then
            if (end > 0)
            {
                pack[end + 8] = pack[end + 9] = pack[end + 10] = pack[end + 11] = 0xFF;
                if (random() % 2)
                    pack[4 + random() % (pack.size() - 4)] ^= static_cast<uint8_t>(1u << (random() % 8));
            }
            break;
        default: // a name's length changed, so the records after it are read from the wrong place
            if (!records.empty())
                pack[records[random() % records.size()] + 28] ^= static_cast<uint8_t>(1u << (random() % 4));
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
            EXPECT_FALSE(added.empty()) << "run " << runs << " failed without a message";
            size_t final = added.find(FINAL_MESSAGE);
            EXPECT_TRUE(final == std::wstring::npos || final + wcslen(FINAL_MESSAGE) == added.size()) << "run " << runs;
        }
        ASSERT_EQ(CountEntries(root), 1u) << "run " << runs << " wrote outside its folder";
        RemoveTree(folder);
        ++runs;
    }
    ::CloseHandle(output);
    std::printf("%zu mutated packs, %zu failed with a message\n", runs, failures);
    EXPECT_GE(runs, MUTATED_PACKS_AT_LEAST);
    EXPECT_GT(failures, 0u);
    RemoveTree(root);
    ::DeleteFileW(outputPath.c_str());
}
