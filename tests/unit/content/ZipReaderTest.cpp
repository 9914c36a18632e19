// The ZIP reader layer over minizip, on archives built in memory.

#include "content/ZipReader.h"
#include "ZipFixture.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{

constexpr uint32_t CAPACITY = 4096;

std::vector<uint8_t> ExtractAll(ZipHandle handle, int32_t index, uint32_t capacity, std::vector<uint32_t>& results)
{
    std::vector<uint8_t> buffer(capacity), data;
    for (int calls = 0; calls < 1000; ++calls)
    {
        uint32_t result = ExtractChunk(handle, index, buffer.data(), capacity);
        results.push_back(result);
        if (result == ZR_MORE)
        {
            data.insert(data.end(), buffer.begin(), buffer.end());
            continue;
        }
        if (result == ZR_OK)
        {
            ZipEntryInfo info = {};
            EXPECT_EQ(GetEntryInfo(handle, index, &info), ZR_OK);
            size_t last = static_cast<size_t>(info.UnpackedSize) - data.size();
            EXPECT_LE(last, capacity);
            data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(std::min<size_t>(last, capacity)));
        }
        break;
    }
    return data;
}

} // namespace

TEST(ZipReader, ChunksAtTheBufferBoundary)
{
    struct Case
    {
        size_t size;
        bool deflate;
        std::vector<uint32_t> results;
    };
    const Case cases[] = {
        {CAPACITY, false, {ZR_OK}},
        {CAPACITY + 1, false, {ZR_MORE, ZR_OK}},
        {CAPACITY, true, {ZR_OK}},
        {CAPACITY + 1, true, {ZR_MORE, ZR_OK}},
        {3 * CAPACITY + 7, true, {ZR_MORE, ZR_MORE, ZR_MORE, ZR_OK}},
        {1, true, {ZR_OK}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> data = Pattern(c.size, static_cast<uint32_t>(c.size));
        std::vector<uint8_t> zip = MakeZip({{"entry.bin", data, c.deflate}});
        CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
        ASSERT_TRUE(archive);
        for (int round = 0; round < 2; ++round) // a finished entry starts again from its first byte
        {
            std::vector<uint32_t> results;
            EXPECT_EQ(ExtractAll(archive.get(), 0, CAPACITY, results), data) << c.size << " deflate " << c.deflate;
            EXPECT_EQ(results, c.results) << c.size << " deflate " << c.deflate;
        }
    }
}

TEST(ZipReader, EntryAfterTheLastIsFaultyArguments)
{
    std::vector<uint8_t> zip = MakeZip({{"a", {1}}, {"b", {2}}});
    CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
    ASSERT_TRUE(archive);
    ZipEntryInfo info = {};
    EXPECT_EQ(GetEntryInfo(archive.get(), 1, &info), ZR_OK);
    EXPECT_STREQ(info.EntryName, L"b");
    EXPECT_EQ(info.EntryIndex, 1);
    EXPECT_EQ(GetEntryInfo(archive.get(), 2, &info), ZR_ARGS);
    EXPECT_EQ(ResultText(1), L"Caller: faulty arguments");
    EXPECT_EQ(GetEntryInfo(archive.get(), -1, &info), ZR_ARGS);
}

TEST(ZipReader, BytesThatAreNoArchive)
{
    const std::vector<std::vector<uint8_t>> inputs = {
        {'P', 'K', 3, 4, 0, 0, 0, 0}, std::vector<uint8_t>(100, 0), Pattern(5000, 1)};
    for (const auto& bytes : inputs)
    {
        EXPECT_EQ(OpenFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size())), nullptr);
        EXPECT_EQ(ResultText(1), L"Couldn't create/open file");
    }
}

TEST(ZipReader, SafeNamesFromTheArchive)
{
    const std::pair<const char*, const wchar_t*> names[] = {
        {"/lib/net45/Foo.dll", L"lib/net45/Foo.dll"},
        {"C:temp.txt", L"temp.txt"},
        {"a/../b/../c", L"c"},
        {"caf\xC3\xA9.txt", L"caf\u00E9.txt"},
    };
    std::vector<FixtureEntry> entries;
    for (const auto& name : names)
        entries.push_back({name.first, {1, 2, 3}});
    std::vector<uint8_t> zip = MakeZip(entries);
    CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
    ASSERT_TRUE(archive);
    for (size_t i = 0; i < std::size(names); ++i)
    {
        ZipEntryInfo info = {};
        ASSERT_EQ(GetEntryInfo(archive.get(), static_cast<int32_t>(i), &info), ZR_OK);
        EXPECT_STREQ(info.EntryName, names[i].second);
        EXPECT_EQ(info.UnpackedSize, 3);
    }
}

TEST(ZipReader, UnknownSizeIsLearnedByExtraction)
{
    std::vector<uint8_t> data = Pattern(2 * CAPACITY + 100, 9);
    std::vector<uint8_t> zip = MakeZip({{"unknown.bin", data, true, true}, {"exact.bin", Pattern(CAPACITY, 3), true, true}});
    CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
    ASSERT_TRUE(archive);
    ZipEntryInfo info = {};
    ASSERT_EQ(GetEntryInfo(archive.get(), 0, &info), ZR_OK);
    EXPECT_LT(info.UnpackedSize, 0);

    std::vector<uint8_t> buffer(CAPACITY), extracted;
    uint32_t result = ZR_MORE;
    while (result == ZR_MORE)
    {
        result = ExtractChunk(archive.get(), 0, buffer.data(), CAPACITY);
        size_t length = result == ZR_MORE ? CAPACITY : data.size() - extracted.size();
        extracted.insert(extracted.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(std::min<size_t>(length, CAPACITY)));
    }
    EXPECT_EQ(result, ZR_OK);
    EXPECT_EQ(extracted, data);
    ASSERT_EQ(GetEntryInfo(archive.get(), 0, &info), ZR_OK);
    EXPECT_EQ(info.UnpackedSize, static_cast<int32_t>(data.size()));

    // Exactly one full buffer with no size: the layer must look past it to answer 0 and not 0x600.
    EXPECT_EQ(ExtractChunk(archive.get(), 1, buffer.data(), CAPACITY), ZR_OK);
    EXPECT_EQ(buffer, Pattern(CAPACITY, 3));
    ASSERT_EQ(GetEntryInfo(archive.get(), 1, &info), ZR_OK);
    EXPECT_EQ(info.UnpackedSize, static_cast<int32_t>(CAPACITY));
}

TEST(ZipReader, DamagedDataIsAFlationError)
{
    std::vector<uint8_t> zip = MakeZip({{"crc.bin", Pattern(100, 1), false, false, true},
                                        {"crc-unknown.bin", Pattern(100, 2), true, true, true},
                                        {"fine.bin", Pattern(100, 3), true}});
    CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
    ASSERT_TRUE(archive);
    std::vector<uint8_t> buffer(CAPACITY);
    EXPECT_EQ(ExtractChunk(archive.get(), 0, buffer.data(), CAPACITY), ZR_FLATE);
    EXPECT_EQ(ResultText(1), L"Zip-bug: an internal error during flation");
    EXPECT_EQ(ExtractChunk(archive.get(), 1, buffer.data(), CAPACITY), ZR_FLATE);
    EXPECT_EQ(ExtractChunk(archive.get(), 2, buffer.data(), CAPACITY), ZR_OK);
    EXPECT_EQ(ExtractChunk(archive.get(), 3, buffer.data(), CAPACITY), ZR_ARGS);
}

TEST(ZipReader, AttributesFromTheMadeByHost)
{
    struct Case
    {
        uint32_t external;
        uint8_t host;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x10, 0, FILE_ATTRIBUTE_DIRECTORY},
        {0x21, 0, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
        {0x16, 11, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {0x80 | 0x20, 14, FILE_ATTRIBUTE_ARCHIVE},
        {0x20, 7, FILE_ATTRIBUTE_ARCHIVE},
        {(040755u << 16) | 0x10, 3, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE},
        {0100644u << 16, 3, FILE_ATTRIBUTE_ARCHIVE},
        {0100444u << 16, 3, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
        {0x10, 3, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttributesFromHost(c.external, c.host), c.expected) << std::hex << c.external << " host " << int(c.host);
}

TEST(ZipReader, ResultTexts)
{
    const std::pair<uint32_t, const wchar_t*> texts[] = {
        {0, L"Success"},
        {0x100, L"Culdn't duplicate handle"},
        {0x600, L"Still more data to unzip"},
        {0x700, L"Zipfile is corrupt or not a zipfile"},
        {0x1000, L"Correct password required"},
        {0x80000, L"Caller: mixing creation and opening of zip"},
        {0x5000000, L"Zip-bug: an internal error during flation"},
        {0x123, L"unknown zip result code"},
    };
    for (const auto& text : texts)
        EXPECT_EQ(ResultText(text.first), text.second) << std::hex << text.first;
}

namespace
{

// An Info-ZIP Unicode Path field for `stored`, giving `unicode` (UTF-8); a wrong checksum on request.
std::vector<uint8_t> UnicodePathField(const std::string& stored, const std::string& unicode, bool wrongCrc = false)
{
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size())));
    if (wrongCrc)
        crc ^= 1;
    const uint8_t header[] = {0x75, 0x70, static_cast<uint8_t>(5 + unicode.size()), 0, 1,
                              static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
                              static_cast<uint8_t>(crc >> 24)};
    std::vector<uint8_t> field(sizeof header + unicode.size());
    std::copy(std::begin(header), std::end(header), field.begin());
    std::copy(unicode.begin(), unicode.end(), field.begin() + sizeof header);
    return field;
}

} // namespace

TEST(ZipReader, NamesDecodedAsTheFormatSays)
{
    struct Case
    {
        const char* stored;
        uint16_t flags;
        std::vector<uint8_t> extra;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"caf\xC3\xA9.txt", 0x0800, {}, L"caf\u00E9.txt"},
        {"caf\xC3\xA9.txt", 0, {}, L"caf\u00E9.txt"},               // valid UTF-8 without the flag
        {"Gr\x81\xE1" "e.txt", 0, {}, L"Gr\u00FC\u00DFe.txt"},        // code page 437, as DOS and Windows tools write it
        {"\x8E\x99\x9A.txt", 0, {}, L"\u00C4\u00D6\u00DC.txt"},
        {"\x9C\xE0\xEA.txt", 0, {}, L"\u00A3\u03B1\u03A9.txt"},
        {"Gr\x81\xE1" "e.txt", 0x0800, {}, L"Gr\uFFFD\uFFFDe.txt"},  // the flag says UTF-8: what is no UTF-8 shows so
        {"x\x81.txt", 0, UnicodePathField("x\x81.txt", "\xC5\x81\xC3\xB3" "d\xC5\xBA.txt"), L"\u0141\u00F3d\u017A.txt"},
        {"x\x81.txt", 0, UnicodePathField("x\x81.txt", "other.txt", true), L"x\u00FC.txt"}, // written for another name
    };
    std::vector<FixtureEntry> entries;
    for (const Case& c : cases)
    {
        FixtureEntry entry{c.stored, {1}};
        entry.Flags = c.flags;
        entry.Extra = c.extra;
        entries.push_back(entry);
    }
    std::vector<uint8_t> zip = MakeZip(entries);
    CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
    ASSERT_TRUE(archive);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ZipEntryInfo info = {};
        ASSERT_EQ(GetEntryInfo(archive.get(), static_cast<int32_t>(i), &info), ZR_OK) << i;
        EXPECT_STREQ(info.EntryName, cases[i].expected) << "case " << i;
    }
}

TEST(ZipReader, LongNamesAreMeasuredNotCut)
{
    for (size_t length : {259u, 260u, 286u, 1000u})
    {
        std::string name = "docs/" + std::string(length - 5 - 25, 'n') + ".(PCFAction SaveFile).pdf";
        std::vector<uint8_t> zip = MakeZip({{name, {1, 2}}});
        CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
        ASSERT_TRUE(archive);
        ZipEntryInfo info = {};
        ASSERT_EQ(GetEntryInfo(archive.get(), 0, &info), ZR_OK);
        EXPECT_EQ(info.EntryNameLength, length);
        EXPECT_EQ(wcslen(info.EntryName), std::min<size_t>(length, ZIP_ENTRY_NAME_CAPACITY - 1));
        EXPECT_EQ(LastEntryName(archive.get()), std::wstring(name.begin(), name.end()));
    }
}

TEST(ZipReader, SizesBeyond2GiBAreNotUnknown)
{
    FixtureEntry huge{"huge.bin", Pattern(10, 1)}, unknown{"unknown.bin", Pattern(10, 2)}, largest{"largest.bin", Pattern(10, 3)};
    huge.DeclaredSize = 0x80000000ll;
    unknown.UnknownSize = true;
    largest.DeclaredSize = 0xFFFFFFFEll;
    std::vector<uint8_t> zip = MakeZip({huge, unknown, largest});
    CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
    ASSERT_TRUE(archive);
    const bool tooLarge[] = {true, false, true};
    for (int32_t i = 0; i < 3; ++i)
    {
        ZipEntryInfo info = {};
        ASSERT_EQ(GetEntryInfo(archive.get(), i, &info), ZR_OK);
        EXPECT_LT(info.UnpackedSize, 0) << i;
        EXPECT_EQ(info.UnpackedSizeTooLarge, tooLarge[i]) << i;
    }
}

TEST(ZipReader, EntriesWhoseDataOverlapAreCorrupt)
{
    FixtureEntry first{"a.bin", Pattern(5000, 1), true};
    FixtureEntry again{"b.bin", Pattern(5000, 1), true};
    again.DataOf = 0;
    FixtureEntry alone{"c.bin", Pattern(100, 2)};
    FixtureEntry againAfterOne = again;
    againAfterOne.DataOf = 1;
    FixtureEntry empty{"d.bin", {}}, emptyAgain{"e.bin", {}};
    emptyAgain.DataOf = 1;
    struct Case
    {
        std::vector<FixtureEntry> entries;
        int32_t overlapping;
        std::vector<uint32_t> results;
    };
    const Case cases[] = {
        {{first, again, alone}, 0, {ZR_CORRUPT, ZR_CORRUPT, ZR_OK}},
        {{alone, first, againAfterOne}, 1, {ZR_OK, ZR_CORRUPT, ZR_CORRUPT}},
        {{first, alone}, -1, {ZR_OK, ZR_OK}},
        {{alone, empty, emptyAgain}, -1, {ZR_OK, ZR_OK, ZR_OK}}, // no data, nothing to repeat
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> zip = MakeZip(c.entries);
        CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
        ASSERT_TRUE(archive);
        EXPECT_EQ(FindOverlappingEntry(archive.get()), c.overlapping);
        std::vector<uint8_t> buffer(CAPACITY * 2);
        for (size_t i = 0; i < c.results.size(); ++i)
        {
            ZipEntryInfo info = {};
            EXPECT_EQ(GetEntryInfo(archive.get(), static_cast<int32_t>(i), &info), c.results[i]) << "entry " << i;
            EXPECT_EQ(ExtractChunk(archive.get(), static_cast<int32_t>(i), buffer.data(), static_cast<uint32_t>(buffer.size())),
                      c.results[i])
                << "entry " << i;
        }
    }
}

TEST(ZipReader, LocalHeadersThatDisagreeWithTheirRecordAreCorrupt)
{
    // Fields of the first entry's local header, at offset 0 of the pack: what each change makes of it.
    struct Case
    {
        const char* change;
        size_t offset;
        uint32_t bytes;
        uint32_t value;
        uint32_t result;
    };
    const Case cases[] = {
        {"signature", 0, 4, 0x04034b51, ZR_CORRUPT},
        {"method deflated", 8, 2, 8, ZR_CORRUPT},
        {"CRC", 14, 4, 0x12345678, ZR_CORRUPT},
        {"packed size", 18, 4, 301, ZR_CORRUPT},
        {"unpacked size", 22, 4, 299, ZR_CORRUPT},
        {"name length", 26, 2, 6, ZR_CORRUPT},
        {"sizes in a data descriptor, CRC 0", 6, 2, 0x0808, ZR_OK},
        {"packed size left to ZIP64", 18, 4, 0xFFFFFFFF, ZR_OK},
        {"version needed", 4, 2, 45, ZR_OK},
        {"time", 10, 4, 0x21, ZR_OK},
    };
    std::vector<uint8_t> first = Pattern(300, 1), second = Pattern(200, 2);
    for (const Case& c : cases)
    {
        std::vector<uint8_t> zip = MakeZip({{"a.bin", first}, {"b.bin", second}});
        for (uint32_t i = 0; i < c.bytes; ++i)
            zip[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
        if (std::strcmp(c.change, "sizes in a data descriptor, CRC 0") == 0)
            std::memset(&zip[14], 0, 4);
        CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
        ASSERT_TRUE(archive) << c.change;
        for (int asked = 0; asked < 2; ++asked) // asking again finds it again
        {
            ZipEntryInfo info = {};
            EXPECT_EQ(GetEntryInfo(archive.get(), 0, &info), c.result) << c.change;
        }
        std::vector<uint32_t> results;
        std::vector<uint8_t> data = ExtractAll(archive.get(), 0, CAPACITY, results);
        EXPECT_EQ(results.front(), c.result) << c.change;
        if (c.result == ZR_OK)
        {
            EXPECT_EQ(data, first) << c.change;
        }
        ZipEntryInfo info = {};
        EXPECT_EQ(GetEntryInfo(archive.get(), 1, &info), ZR_OK) << c.change << ": the other entry";
        results.clear();
        EXPECT_EQ(ExtractAll(archive.get(), 1, CAPACITY, results), second) << c.change << ": the other entry";
    }
}

TEST(ZipReader, SixteenBitCountsThatReadOnEndWithTheDirectory)
{
    struct Case
    {
        size_t entries;
        int32_t count; // as the end record has it, -1 for the number of entries
    };
    const Case cases[] = {{65534, -1}, {65535, -1}, {65536, 0}, {3, 0xFFFF}, {3, 0}};
    for (const Case& c : cases)
    {
        std::vector<FixtureEntry> entries(c.entries, FixtureEntry{"e", {7}});
        std::vector<uint8_t> zip = MakeZip(entries, c.count);
        CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
        ASSERT_TRUE(archive) << c.entries;
        ZipEntryInfo info = {};
        bool agrees = c.count < 0 || static_cast<size_t>(c.count) == c.entries % 65536;
        if (c.entries > 0)
        {
            EXPECT_EQ(GetEntryInfo(archive.get(), static_cast<int32_t>(c.entries - 1), &info), ZR_OK) << c.entries;
        }
        EXPECT_EQ(GetEntryInfo(archive.get(), static_cast<int32_t>(c.entries), &info), agrees ? ZR_ARGS : ZR_CORRUPT)
            << c.entries << " entries, count " << c.count;
    }
}
