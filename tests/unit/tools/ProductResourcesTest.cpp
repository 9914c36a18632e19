#include "base/CommandLine.h"
#include "tools/LauncherPack/ProductResources.h"

#include <gtest/gtest.h>

TEST(ProductVersion, ParsesOneToFourParts)
{
    struct Case
    {
        const wchar_t* text;
        bool parses;
        std::array<uint16_t, 4> version;
    } cases[] = {
        {L"1.2.3.4", true, {1, 2, 3, 4}}, {L"2018.3", true, {2018, 3, 0, 0}}, {L"7", true, {7, 0, 0, 0}},
        {L"65535.0.0.65535", true, {65535, 0, 0, 65535}}, {L"65536", false, {}}, {L"1.2.3.4.5", false, {}},
        {L"1..2", false, {}}, {L"1.", false, {}}, {L"", false, {}}, {L"v1", false, {}}, {L"1.-2", false, {}},
        {L"000001", false, {}},
    };
    for (const Case& c : cases)
    {
        std::array<uint16_t, 4> version{};
        EXPECT_EQ(ParseProductVersion(c.text, version), c.parses) << testing::PrintToString(std::wstring(c.text).size());
        if (c.parses)
        {
            EXPECT_EQ(version, c.version);
        }
    }
}

TEST(StuffedCommandLine, SplitWrittenAndReadBack)
{
    std::vector<std::wstring> arguments = SplitArguments(L"\"\" -Launcher::Mode:InvokeMethod \"a b\" c\\\"d");
    ASSERT_EQ(arguments, (std::vector<std::wstring>{L"", L"-Launcher::Mode:InvokeMethod", L"a b", L"c\"d"}));
    std::vector<uint8_t> bytes = StuffedCommandLineBytes(arguments);
    ASSERT_EQ(bytes.size(), 2u * (1 + 29 + 4 + 4));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
    std::vector<std::wstring> read;
    ASSERT_EQ(SplitStuffedCommandLine(bytes, read), StuffedCommandLineFault::None) << "the launcher's own reader";
    EXPECT_EQ(read, arguments);
    EXPECT_TRUE(SplitArguments(L"").empty());

    EXPECT_EQ(CheckStuffedArguments(arguments), L"");
    EXPECT_NE(CheckStuffedArguments({L"/LAUNCHER::NoStuffedCmdLine:yes"}), L"");
    EXPECT_EQ(CheckStuffedArguments({L"-Launcher::NoStuffedCmdlineX"}), L"");
    EXPECT_EQ(CheckStuffedArguments({std::wstring(32766, L'x')}), L"");
    EXPECT_NE(CheckStuffedArguments({std::wstring(32767, L'x')}), L"");
}

TEST(IdentityName, RefusesWhatCantBeAFolderName)
{
    for (const wchar_t* good : {L"Acme", L"Acme Tool", L"\u00C1cme Labs", L"a.b"})
        EXPECT_EQ(CheckIdentityName(good), L"") << "accepted";
    for (const wchar_t* bad : {L"", L"a\\b", L"a/b", L"..", L"CON", L"lpt1", L"a:b", L"trailing.", L"trailing ", L"a*"})
        EXPECT_NE(CheckIdentityName(bad), L"") << "refused";
    EXPECT_NE(CheckIdentityName(std::wstring(65, L'a')), L"");
}

TEST(IdentityName, SurrogatePairsAreCharactersHalvesAreNot)
{
    for (const wchar_t* good : {L"Acme\xD83D\xDE00", L"\xD83D\xDE00", L"a\xDBFF\xDFFF" L"b"})
        EXPECT_EQ(CheckIdentityName(good), L"") << "accepted";
    for (const wchar_t* bad : {L"Acme\xD83D", L"\xDE00" L"Acme", L"a\xDE00\xD83D" L"b", L"\xD83D\xD83D\xDE00"})
        EXPECT_EQ(CheckIdentityName(bad), L"is not valid Unicode") << "refused";
}

TEST(VersionBlock, FixedPartAndStringsAreWhereTheFormatPutsThem)
{
    VersionBlockValues values;
    values.Version = {3, 2, 1, 7};
    values.CompanyName = L"Acme";
    values.ProductName = L"Tool";
    values.ProductVersion = L"3.2.1";
    std::vector<uint8_t> block = VersionBlockBytes(values);
    ASSERT_GE(block.size(), 92u);
    EXPECT_EQ(block[0] | (block[1] << 8), static_cast<int>(block.size())) << "the root's length is the whole block";
    EXPECT_EQ(block[2] | (block[3] << 8), 52) << "the fixed part is a VS_FIXEDFILEINFO";
    // The key "VS_VERSION_INFO" and its NUL take 32 bytes after the 6-byte header; the fixed part starts at 40.
    EXPECT_EQ(block[40] | (block[41] << 8) | (block[42] << 16) | (static_cast<uint32_t>(block[43]) << 24), 0xFEEF04BDu);
    EXPECT_EQ(block[48] | (block[49] << 8), 2) << "minor of FileVersionMS";
    EXPECT_EQ(block[50] | (block[51] << 8), 3) << "major of FileVersionMS";
}

TEST(SplashImageCheck, AnImageTooLargeToCheckIsMeasuredFromItsHeader)
{
    // The header of a PNG claiming 16384 x 65537 pixels, with nothing behind it: decoding it would
    // fail, and Wine's decoder would first try to hold the whole image.
    std::vector<uint8_t> header = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                   0, 0, 0x40, 0, 0, 1, 0, 1, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    int width = 0, height = 0;
    std::wstring error;
    ASSERT_TRUE(MeasurePng(header, width, height, error)) << testing::PrintToString(error.size());
    EXPECT_EQ(width, 16384);
    EXPECT_EQ(height, 65537);
}
