#include "content/ContentNames.h"
#include "tools/LauncherPack/PackNames.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <random>
#include <regex>

namespace
{

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += c < 128 ? static_cast<char>(c) : '?';
    return narrow;
}

std::wstring Backslashed(std::wstring text)
{
    for (wchar_t& c : text)
        c = c == L'/' ? L'\\' : c;
    return text;
}

// The pattern as a regular expression, the rules' own words: "*" and "?" stay inside a path
// component, "**" crosses them, "**/" also stands for no folder at all.
std::wregex PatternAsRegex(const std::wstring& pattern)
{
    std::wstring expression;
    for (size_t p = 0; p < pattern.size(); ++p)
    {
        if (pattern.compare(p, 3, L"**/") == 0)
            expression += L"(.*/)?", p += 2;
        else if (pattern.compare(p, 2, L"**") == 0)
            expression += L".*", ++p;
        else if (pattern[p] == L'*')
            expression += L"[^/]*";
        else if (pattern[p] == L'?')
            expression += L"[^/]";
        else if (iswalnum(pattern[p]) || pattern[p] == L'/')
            expression += pattern[p];
        else
            expression += std::wstring(L"\\") + pattern[p];
    }
    return std::wregex(expression, std::regex::icase);
}

} // namespace

TEST(EncodeFileName, IsTheInverseOfTheLaunchersDecoderForEveryFlagSet)
{
    const std::wstring names[] = {
        L"a.txt", L"Plugins/Tools.dll", L"archive.tar.gz", L".gitignore", L"dir.d/README", L"a.b/c.d/e",
        L"x).y", L"name).(txt", L"with blank .txt", L"\u00DCbersicht/Gr\u00F6\u00DFe.txt", L"a/b/c/d/e/f.g",
        L"Readme.(PCFActio.txt", L"file.).txt",
    };
    for (const std::wstring& name : names)
    {
        for (uint32_t flags = 0; flags < 8; ++flags)
        {
            std::wstring error;
            std::wstring encoded = EncodeFileName(name, flags, error);
            ASSERT_FALSE(encoded.empty()) << Narrow(name) << " flags " << flags << ": " << Narrow(error);
            std::wstring unknown;
            NameAndFlags decoded = ParseEncodedFileName(encoded, unknown);
            EXPECT_EQ(decoded.Name, Backslashed(name)) << Narrow(encoded);
            EXPECT_EQ(decoded.ExpansionFlags, flags) << Narrow(encoded);
            EXPECT_TRUE(unknown.empty()) << Narrow(encoded);
        }
    }
}

TEST(EncodeFileName, RandomNamesRoundTripOrAreRefused)
{
    std::mt19937 random(2018);
    const std::wstring alphabet = L"ab.()/ PCFAction\u00E9";
    for (int i = 0; i < 20000; ++i)
    {
        std::wstring name;
        for (int n = 1 + static_cast<int>(random() % 24); n > 0; --n)
            name += alphabet[random() % alphabet.size()];
        uint32_t flags = random() % 8;
        std::wstring error;
        std::wstring encoded = EncodeFileName(name, flags, error);
        if (encoded.empty())
        {
            EXPECT_FALSE(error.empty());
            continue;
        }
        std::wstring unknown;
        NameAndFlags decoded = ParseEncodedFileName(encoded, unknown);
        ASSERT_EQ(decoded.Name, Backslashed(name)) << Narrow(name) << " -> " << Narrow(encoded);
        ASSERT_EQ(decoded.ExpansionFlags, flags) << Narrow(encoded);
    }
}

TEST(EncodeFileName, PutsTheMarkerBeforeTheLastDot)
{
    std::wstring error;
    EXPECT_EQ(EncodeFileName(L"Plugins/Tools.dll", SaveFile, error), L"Plugins/Tools.(PCFAction SaveFile).dll");
    EXPECT_EQ(EncodeFileName(L"a.tar.gz", SaveFile | ExpandNuget, error), L"a.tar.(PCFAction SaveFile ExpandNuget).gz");
    EXPECT_EQ(EncodeFileName(L"v1.2/LICENSE", Gallery, error), L"v1.(PCFAction Gallery).2/LICENSE");
    EXPECT_EQ(EncodeFileName(L"LICENSE", 0, error), L"LICENSE");
    EXPECT_EQ(EncodeFileName(L"LICENSE", SaveFile, error), L"");
    EXPECT_NE(error.find(L"can't carry expansion flags"), std::wstring::npos);
    EXPECT_EQ(EncodeFileName(L"x.(PCFAction).txt", 0, error), L"");
}

TEST(FlagRules, DefaultsPatternsAndTheLastMatch)
{
    struct Case
    {
        const wchar_t* pattern;
        const wchar_t* path;
        bool matches;
    } cases[] = {
        {L"Gallery/*", L"Gallery/a.png", true},     {L"Gallery/*", L"Gallery/sub/a.png", false},
        {L"Gallery/**", L"Gallery/sub/a.png", true}, {L"**/*.nupkg", L"a.nupkg", true},
        {L"**/*.nupkg", L"x/y/A.NUPKG", true},      {L"*.txt", L"dir/a.txt", false},
        {L"a?c", L"abc", true},                      {L"a?c", L"a/c", false},
        {L"docs/**/x", L"docs/x", true},             {L"docs/**/x", L"docs/a/b/x", true},
        {L"*", L"", true},                           {L"abc", L"abcd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.path), c.matches) << Narrow(c.pattern) << " on " << Narrow(c.path);

    std::vector<FlagRule> rules(2);
    std::wstring error;
    ASSERT_TRUE(ParseFlagRule(L"Gallery/*=SaveFile, Gallery", rules[0], error));
    ASSERT_TRUE(ParseFlagRule(L"Gallery/skip.png=", rules[1], error));
    EXPECT_EQ(FlagsForPath(L"a.dll", rules), static_cast<uint32_t>(SaveFile));
    EXPECT_EQ(FlagsForPath(L"lib/P.NuPkg", rules), static_cast<uint32_t>(ExpandNuget));
    EXPECT_EQ(FlagsForPath(L"Gallery/a.png", rules), static_cast<uint32_t>(SaveFile | Gallery));
    EXPECT_EQ(FlagsForPath(L"Gallery/skip.png", rules), 0u);
    FlagRule rule;
    EXPECT_FALSE(ParseFlagRule(L"*=savefile", rule, error));
    EXPECT_FALSE(ParseFlagRule(L"=SaveFile", rule, error));
    EXPECT_FALSE(ParseFlagRule(L"SaveFile", rule, error));
}

TEST(FlagRules, PatternsMatchAsTheirRegularExpressions)
{
    std::mt19937 random(30);
    const std::wstring patternAlphabet = L"ab/*?A";
    const std::wstring pathAlphabet = L"abB/";
    for (int i = 0; i < 20000; ++i)
    {
        std::wstring pattern, path;
        for (int n = static_cast<int>(random() % 9); n > 0; --n)
            pattern += patternAlphabet[random() % patternAlphabet.size()];
        for (int n = static_cast<int>(random() % 9); n > 0; --n)
            path += pathAlphabet[random() % pathAlphabet.size()];
        ASSERT_EQ(MatchesPattern(pattern, path), std::regex_match(path, PatternAsRegex(pattern)))
            << Narrow(pattern) << " on " << Narrow(path);
    }
}

TEST(FlagRules, ManyStarsCostTheLengthsTimesEachOther)
{
    // Each "*" once retried every split of the rest: 100 characters took minutes here.
    const std::wstring name(100, L'a');
    const struct
    {
        std::wstring pattern;
        std::wstring path;
        bool matches;
    } cases[] = {
        {L"*a*a*a*a*a*a*a*b", name, false},
        {L"*a*a*a*a*a*a*a*a", name, true},
        {L"**a**a**a**a**a**a**a**b", name + L"/" + name, false},
        {L"**/**/**/**/**/**/**/*b", name + L"/" + name + L"/" + name, false},
        {L"?*?*?*?*?*?*?*?*?*?*c", std::wstring(2000, L'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.path), c.matches) << Narrow(c.pattern);
}
