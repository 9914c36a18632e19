#include "base/CommandLine.h"

#include <gtest/gtest.h>

namespace
{

std::string Show(const std::wstring& text)
{
    return testing::PrintToString(text);
}

TEST(ParseCommandKey, FollowsTheArgumentGrammar)
{
    struct Case
    {
        const wchar_t* argument;
        const wchar_t* nameSpace;
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {
        {L"-Launcher::Mode:InvokeMethod", L"Launcher", L"Mode", L"InvokeMethod"},
        {L"/LAUNCHER::mode:InvokeMethod", L"LAUNCHER", L"mode", L"InvokeMethod"},
        {L"-Launcher::NoSplash", L"Launcher", L"NoSplash", L""},
        {L"-Launcher::NoSplash:false", L"Launcher", L"NoSplash", L"false"},
        {L"-Launcher::AssemblyFile:C:\\app\\tool.dll", L"Launcher", L"AssemblyFile", L"C:\\app\\tool.dll"},
        {L"-Launcher::AppDomainBaseDir:a:b::c", L"Launcher", L"AppDomainBaseDir", L"a:b::c"},
        {L"-Launcher:Mode:InvokeMethod", L"", L"Launcher", L"Mode:InvokeMethod"},
        {L"-Launcher::Mode", L"Launcher", L"Mode", L""},
        {L"-Launcher::Mode:", L"Launcher", L"Mode", L""},
        {L"-Mode:InvokeMethod", L"", L"Mode", L"InvokeMethod"},
        {L"--x", L"", L"-x", L""},
        {L"-", L"", L"", L""},
        {L"/", L"", L"", L""},
        {L"-:", L"", L"", L""},
        {L"-::", L"", L"", L""},
        {L"-:::", L"", L"", L""},
        {L"-::x:y", L"", L"x", L"y"},
        {L"-a::", L"a", L"", L""},
        {L"-a:b", L"", L"a", L"b"},
        {L"-a:", L"", L"a", L""},
        {L"plain", L"", L"", L"plain"},
        {L"", L"", L"", L""},
        {L" -Launcher::Mode:X", L"", L"", L" -Launcher::Mode:X"},
        {L"Launcher::Mode:X", L"", L"", L"Launcher::Mode:X"},
        {L"-Launcher::Mode:\"quoted value\"", L"Launcher", L"Mode", L"\"quoted value\""},
    };
    for (const Case& c : cases)
    {
        CommandKey key = ParseCommandKey(c.argument);
        EXPECT_EQ(key.Namespace, c.nameSpace) << "argument " << Show(c.argument);
        EXPECT_EQ(key.Name, c.name) << "argument " << Show(c.argument);
        EXPECT_EQ(key.Value, c.value) << "argument " << Show(c.argument);
    }
}

CommandLine Keys(std::initializer_list<const wchar_t*> arguments)
{
    CommandLine list;
    FillCommandLineArgs(list, std::vector<std::wstring>(arguments.begin(), arguments.end()));
    return list;
}

TEST(CommandLineQueries, MatchTheLauncherNamespaceIgnoringCase)
{
    CommandLine list = Keys({L"positional", L"-launcher::nosplash", L"/LAUNCHER::MODE:first", L"-Launcher::Mode:second",
                             L"-Other::Target:Foo", L"-Target:Bar", L"-Launcher::Empty"});
    ASSERT_EQ(list.size(), 7u);
    EXPECT_TRUE(ContainsKey(list, L"NoSplash"));
    EXPECT_EQ(FindValue(list, L"Mode"), L"first");
    EXPECT_FALSE(ContainsKey(list, L"Target"));
    EXPECT_EQ(FindValue(list, L"Target"), L"");
    EXPECT_TRUE(ContainsKey(list, L"Empty"));
    EXPECT_EQ(FindValue(list, L"Empty"), L"");
    EXPECT_FALSE(ContainsKey(list, L"Mod"));
    EXPECT_FALSE(ContainsKey(list, L"ModeX"));
}

TEST(ProductArguments, KeepEveryNonLauncherArgumentAsGivenInOrder)
{
    // Texts the grammar parses alike stay apart here: -x:y and /x:y.
    CommandLine list = Keys({L"-Launcher::Mode:InvokeMethod", L"first arg", L"", L"-x:y", L"/x:y", L"--z", L"/LAUNCHER::nosplash",
                             L"-Launcher:Mode:X", L"-Other::Name:V", L"-launcher::Unknown:1", L"-Launcher::", L"-::x:y",
                             L"\\\"quoted\\\"", L"-", L"last"});
    const std::vector<std::wstring> expected = {L"first arg", L"", L"-x:y", L"/x:y", L"--z", L"-Launcher:Mode:X", L"-Other::Name:V",
                                                L"-::x:y", L"\\\"quoted\\\"", L"-", L"last"};
    EXPECT_EQ(ProductArguments(list), expected);
    EXPECT_TRUE(ProductArguments(Keys({L"-Launcher::Mode:InvokeMethod", L"-Launcher::NoSplash"})).empty());
}

TEST(EqualsIgnoreCase, ComparesWholeTexts)
{
    EXPECT_TRUE(EqualsIgnoreCase(L"invokemethod", L"InvokeMethod"));
    EXPECT_TRUE(EqualsIgnoreCase(L"", L""));
    EXPECT_FALSE(EqualsIgnoreCase(L"InvokeMethod ", L"InvokeMethod"));
    EXPECT_FALSE(EqualsIgnoreCase(L"Invoke", L"InvokeMethod"));
    // An embedded NUL is part of the entry's text and keeps it from matching.
    EXPECT_FALSE(EqualsIgnoreCase(std::wstring(L"Mode\0X", 6), L"Mode"));
    EXPECT_FALSE(EqualsIgnoreCase(L"Mode", L"ModeX"));
    // Only a to z fold: no other letter, however alike.
    EXPECT_FALSE(EqualsIgnoreCase(L"Stra\u00DFe", L"STRASSE"));
    EXPECT_FALSE(EqualsIgnoreCase(L"\u0131", L"I"));
    EXPECT_FALSE(EqualsIgnoreCase(L"\u212A", L"k"));
    EXPECT_FALSE(EqualsIgnoreCase(L"\uFF2D\uFF4F\uFF44\uFF45", L"Mode"));
    EXPECT_FALSE(EqualsIgnoreCase(L"[", L"{"));
    EXPECT_FALSE(EqualsIgnoreCase(L"@", L"`"));
}

// The code points a linguistic comparison passes over: soft hyphen, zero-width non-joiner and joiner,
// word joiner, byte-order mark, combining grapheme joiner, variation selector 16, left-to-right mark,
// right-to-left override, and the two noncharacters U+FFFE and U+FFFF.
const wchar_t IGNORABLE_CODE_POINTS[] = {0x00AD, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x034F, 0xFE0F, 0x200E, 0x202E, 0xFFFE, 0xFFFF};

// An invisible character makes no key: in the namespace the argument is the product's, in the name
// it is a key of the launcher's namespace that no one reads.
TEST(CommandLineQueries, AnArgumentWithAnInvisibleCharacterIsNotTheKey)
{
    for (wchar_t c : IGNORABLE_CODE_POINTS)
    {
        const std::wstring cp(1, c);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c));
        const std::vector<std::wstring> products = {L"-Laun" + cp + L"cher::Mode:Bogus", L"/" + cp + L"Launcher::NoSplash",
                                                    L"-Launcher" + cp + L"::NoSplash"};
        std::vector<std::wstring> arguments = products;
        arguments.insert(arguments.end(), {L"-Launcher::Mo" + cp + L"de:Bogus", L"-Launcher::NoSplash" + cp, L"-Launcher::Mode:InvokeMethod"});
        CommandLine list;
        FillCommandLineArgs(list, arguments);
        EXPECT_EQ(FindValue(list, L"Mode"), L"InvokeMethod");
        EXPECT_FALSE(ContainsKey(list, L"NoSplash"));
        EXPECT_EQ(ProductArguments(list), products);
    }
}

std::vector<uint8_t> Units(std::initializer_list<wchar_t> units)
{
    std::vector<uint8_t> bytes;
    for (wchar_t unit : units)
    {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(SplitStuffedCommandLine, SplitsAtEveryNulAndRefusesMalformedResources)
{
    std::vector<std::wstring> arguments;

    EXPECT_EQ(SplitStuffedCommandLine(Units({L'a', 0, 0}), arguments), StuffedCommandLineFault::None);
    EXPECT_EQ(arguments, (std::vector<std::wstring>{L"a", L""}));

    EXPECT_EQ(SplitStuffedCommandLine(Units({L'-', L'x', L' ', L'"', 0, L'y', 0}), arguments),
              StuffedCommandLineFault::None);
    EXPECT_EQ(arguments, (std::vector<std::wstring>{L"-x \"", L"y"}));

    EXPECT_EQ(SplitStuffedCommandLine(Units({0}), arguments), StuffedCommandLineFault::None);
    EXPECT_EQ(arguments, (std::vector<std::wstring>{L""}));

    std::vector<uint8_t> odd = Units({L'a', 0});
    odd.push_back(0);
    EXPECT_EQ(SplitStuffedCommandLine(odd, arguments), StuffedCommandLineFault::OddSize);
    EXPECT_TRUE(arguments.empty());

    EXPECT_EQ(SplitStuffedCommandLine(Units({L'a', 0, L'b'}), arguments), StuffedCommandLineFault::NotTerminated);
    EXPECT_TRUE(arguments.empty());

    // The limit is that of a Windows command line, 32767 units with the NULs; past it nothing is split.
    std::vector<uint8_t> atLimit(2 * 32767, 0);
    EXPECT_EQ(SplitStuffedCommandLine(atLimit, arguments), StuffedCommandLineFault::None);
    EXPECT_EQ(arguments.size(), size_t(32767));
    std::vector<uint8_t> beyond(2 * 32768, 0);
    EXPECT_EQ(SplitStuffedCommandLine(beyond, arguments), StuffedCommandLineFault::TooLong);
    EXPECT_TRUE(arguments.empty());
    beyond.push_back(0);
    EXPECT_EQ(SplitStuffedCommandLine(beyond, arguments), StuffedCommandLineFault::TooLong) << "odd and too long";

    // A unit whose high byte is zero but low byte is not is a character, not a terminator.
    EXPECT_EQ(SplitStuffedCommandLine(Units({0x0100, 0}), arguments), StuffedCommandLineFault::None);
    EXPECT_EQ(arguments, (std::vector<std::wstring>{std::wstring(1, wchar_t(0x0100))}));
}

} // namespace
