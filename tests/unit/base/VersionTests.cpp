#include "base/Version.h"

#include <gtest/gtest.h>

namespace
{

std::wstring Written(const Version4& v)
{
    return FormatVersion(v, 4);
}

TEST(ParseVersion, ReadsUpToFourDecimalComponents)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"2018.3", L"2018.3.0.0"},
        {L"4.0.30319", L"4.0.30319.0"},
        {L"1.2.3.4.5", L"1.2.3.4"},
        {L"4..5", L"4.0.0.0"},
        {L".5", L"0.0.0.0"},
        {L"", L"0.0.0.0"},
        {L"4a.5", L"4.5.0.0"},
        {L" 7.-2", L"7.-2.0.0"},
        {L"+3.x", L"3.0.0.0"},
        {L"99999999999.1", L"2147483647.1.0.0"},
        {L"-99999999999", L"-2147483648.0.0.0"},
        {L"1.2.3.4.", L"1.2.3.4"},
        {L"1.", L"1.0.0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(ParseVersion(c.text)), c.expected) << "text: \"" << testing::PrintToString(std::wstring(c.text)) << "\"";
}

TEST(ParseVersion, LongComponentIsReadWithoutOverrun)
{
    std::wstring text(100000, L'9');
    EXPECT_EQ(Written(ParseVersion(text + L".2")), L"2147483647.2.0.0");
}

TEST(IsGreater, ComparesComponentsAsNumbersInOrder)
{
    EXPECT_TRUE(IsGreater({4, 10, 0, 0}, {4, 9, 0, 0}));
    EXPECT_FALSE(IsGreater({4, 9, 0, 0}, {4, 10, 0, 0}));
    EXPECT_FALSE(IsGreater({4, 5, 1, 2}, {4, 5, 1, 2}));
    EXPECT_TRUE(IsEqual({4, 5, 1, 2}, {4, 5, 1, 2}));
    EXPECT_TRUE(IsGreater({1, 0, 0, 0}, {0, 99, 99, 99}));
    EXPECT_TRUE(IsGreater({0, 0, 0, 1}, {0, 0, 0, -1}));
    EXPECT_TRUE(IsAtLeast({4, 5, 0, 0}, {4, 5, 0, 0}));
    EXPECT_FALSE(IsAtLeast({4, 0, 0, 0}, {4, 5, 0, 0}));
}

TEST(FormatVersion, WritesTheFirstNComponents)
{
    Version4 v{4, 7, 2, 9};
    EXPECT_EQ(FormatVersion(v, 4), L"4.7.2.9");
    EXPECT_EQ(FormatVersion(v, 2), L"4.7");
    EXPECT_EQ(FormatVersion(v, 1), L"4");
    EXPECT_EQ(FormatVersion(v, 0), L"");
    EXPECT_EQ(FormatVersion(v, -3), L"");
}

FrameworkVersion Fx(int32_t a, int32_t b, int32_t c, int32_t d, bool client)
{
    FrameworkVersion v;
    v.major = a;
    v.minor = b;
    v.build = c;
    v.revision = d;
    v.clientProfile = client;
    return v;
}

TEST(FormatFrameworkVersion, LongAndShortFormsWithProfiles)
{
    struct Case
    {
        FrameworkVersion version;
        const wchar_t* shortForm;
        const wchar_t* longShown;
        const wchar_t* longHidden;
    } cases[] = {
        {Fx(0, 0, 0, 0, false), L"None", L"None", L"None"},
        {Fx(0, 0, 0, 0, true), L"None", L"None", L"None"},
        {Fx(4, 0, 30319, 0, true), L"4.0.30319 Client Profile", L"4.0.30319.0 Client Profile", L"4.0.30319.0"},
        {Fx(4, 0, 30319, 0, false), L"4.0.30319 Full Profile", L"4.0.30319.0 Full Profile", L"4.0.30319.0 Full Profile"},
        {Fx(4, 7, 2, 0, false), L"4.7.2", L"4.7.2.0", L"4.7.2.0"},
        {Fx(3, 5, 0, 0, false), L"3.5.0 Full Profile", L"3.5.0.0 Full Profile", L"3.5.0.0 Full Profile"},
        {Fx(4, 5, 0, 0, true), L"4.5.0", L"4.5.0.0", L"4.5.0.0"},
        {Fx(3, 5, 30729, 4926, false), L"3.5.30729.4926 Full Profile", L"3.5.30729.4926 Full Profile",
         L"3.5.30729.4926 Full Profile"},
        {Fx(2, 0, 50727, 0, false), L"2.0.50727", L"2.0.50727.0", L"2.0.50727.0"},
        {Fx(4, 4, 99, 99, true), L"4.4.99.99 Client Profile", L"4.4.99.99 Client Profile", L"4.4.99.99"},
    };
    for (const Case& c : cases)
    {
        std::wstring name = FormatVersion(c.version, 4);
        EXPECT_EQ(FormatFrameworkVersionShort(c.version), c.shortForm) << testing::PrintToString(name);
        EXPECT_EQ(FormatFrameworkVersion(c.version, true), c.longShown) << testing::PrintToString(name);
        EXPECT_EQ(FormatFrameworkVersion(c.version, false), c.longHidden) << testing::PrintToString(name);
    }
}

} // namespace
