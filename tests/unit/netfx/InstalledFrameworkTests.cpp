// The installed framework as the registry of this build's own view shows it: the scan of the setup
// keys and the release lookup, on keys the tests write into the prefix in both views.

#include "netfx/InstalledFramework.h"
#include "tests/unit/netfx/RegistryFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace netfxtest;

namespace
{

std::string Written(const Version4& v)
{
    std::wstring text = FormatVersion(v, 4);
    return std::string(text.begin(), text.end());
}

std::string Written(const FrameworkVersion& v)
{
    return Written(static_cast<const Version4&>(v)) + (v.clientProfile ? " client" : " full");
}

// A tree of this test program's own under HKLM\SOFTWARE, which both views have: the 32-bit view
// keeps it under WOW6432Node.
std::wstring ScratchPath()
{
    return L"SOFTWARE\\QuorvexTests\\netfx-" + std::to_wstring(::GetCurrentProcessId());
}

class ScratchTree : public testing::Test
{
protected:
    void TearDown() override
    {
        DeleteTree(HKEY_LOCAL_MACHINE, ScratchPath(), VIEW_64);
        DeleteTree(HKEY_LOCAL_MACHINE, ScratchPath(), VIEW_32);
    }
    std::wstring Ndp() const { return ScratchPath() + L"\\NDP"; }
};

TEST(ReleaseToVersion, EachPublishedMinimumStartsItsVersion)
{
    struct Case
    {
        uint32_t release;
        const char* expected;
    } cases[] = {
        {0, "0.0.0.0"},          {378388, "0.0.0.0"},       {378389, "4.5.0.0"},    {378674, "4.5.0.0"},
        {378675, "4.5.1.0"},     {379892, "4.5.1.0"},       {379893, "4.5.2.0"},    {393295, "4.6.0.0"},
        {394253, "4.6.0.0"},     {394254, "4.6.1.0"},       {394802, "4.6.2.0"},    {460797, "4.6.2.0"},
        {460798, "4.7.0.0"},     {461308, "4.7.1.0"},       {461807, "4.7.1.0"},    {461808, "4.7.2.0"},
        {528039, "4.7.2.0"},     {528040, "4.8.0.0"},       {528372, "4.8.0.0"},    {533319, "4.8.0.0"},
        {533320, "4.8.1.0"},     {533325, "4.8.1.0"},       {0x7FFFFFFF, "4.8.1.0"},
        // Above the signed range: still a release, not a negative number below every row.
        {0xFFFFFFFF, "4.8.1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(ReleaseToVersion(c.release)), c.expected) << "release " << c.release;
}

TEST_F(ScratchTree, ScanCases)
{
    struct Case
    {
        const char* name;
        std::vector<RegEntry> keys; // under NDP; no entries at all: NDP is not written
        bool includeUnconfirmed;
        const char* expected;
    };
    const std::wstring longVersion = L"4.8." + std::wstring(200, L'1'); // 410 bytes: more than a Version may hold
    const Case cases[] = {
        {"NDP missing", {}, false, "0.0.0.0 full"},
        {"NDP missing, unconfirmed too", {}, true, "0.0.0.0 full"},
        {"CDF and a bare v are no versions", {{L"CDF", L"Install", 1}, {L"v", L"Install", 1}}, true, "0.0.0.0 full"},
        {"V3.5 counts like v3.5", {{L"V3.5", L"Install", 1}}, false, "3.5.0.0 client"},
        {"key-level Version refines", {{L"v3.5", L"Install", 1}, {L"v3.5", L"Version", 0, L"3.5.30729.4926"}}, false,
         "3.5.30729.4926 client"},
        {"Version that disagrees with the name", {{L"v3.5", L"Install", 1}, {L"v3.5", L"Version", 0, L"4.5.1"}}, false,
         "3.5.0.0 client"},
        {"build that disagrees", {{L"v2.0.50727", L"Install", 1}, {L"v2.0.50727", L"Version", 0, L"2.0.50728.1"}}, false,
         "2.0.50727.0 client"},
        {"v2.0.50727 refined", {{L"v2.0.50727", L"Install", 1}, {L"v2.0.50727", L"Version", 0, L"2.0.50727.4927"}}, false,
         "2.0.50727.4927 client"},
        {"Full confirms the full profile", {{L"v4\\Full", L"Install", 1}, {L"v4\\Full", L"Version", 0, L"4.7.03062"}}, false,
         "4.7.3062.0 full"},
        {"Install 0 at key level, Full installed", {{L"v4", L"Install", 0}, {L"v4\\Full", L"Install", 1}}, false, "4.0.0.0 full"},
        {"key level decides, Full not looked at",
         {{L"v4", L"Install", 1}, {L"v4", L"Version", 0, L"4.0.30319"}, {L"v4\\Full", L"Install", 1}, {L"v4\\Full", L"Version", 0, L"4.8.09032"}},
         false, "4.0.30319.0 client"},
        {"unreadable Version text keeps the name", {{L"v4\\Full", L"Install", 1}, {L"v4\\Full", L"Version", 0, L"abc"}}, false,
         "4.0.0.0 full"},
        {"Version longer than 260 bytes keeps the name", {{L"v4\\Full", L"Install", 1}, {L"v4\\Full", L"Version", 0, longVersion.c_str()}},
         false, "4.0.0.0 full"},
        {"only a Client subkey", {{L"v4\\Client", L"Install", 1}, {L"v4\\Client", L"Version", 0, L"4.8.09032"}}, false, "0.0.0.0 full"},
        {"only a Client subkey, unconfirmed", {{L"v4\\Client", L"Install", 1}}, true, "4.0.0.0 client"},
        {"v4.0 with a default value only", {{L"v4.0", L"", 0, L"deprecated"}}, false, "0.0.0.0 full"},
        {"v4.0 with a default value only, unconfirmed", {{L"v4.0", L"", 0, L"deprecated"}}, true, "4.0.0.0 client"},
        {"highest of several",
         {{L"v2.0.50727", L"Install", 1},
          {L"v3.5", L"Install", 1},
          {L"v4\\Full", L"Install", 1},
          {L"v4\\Full", L"Version", 0, L"4.8.09032"},
          {L"v4.0", L"", 0, L"deprecated"}},
         false, "4.8.9032.0 full"},
        {"unconfirmed higher key ignored", {{L"v3.5", L"Install", 1}, {L"v4\\Client", L"Install", 0}}, false, "3.5.0.0 client"},
        {"unconfirmed higher key counted", {{L"v3.5", L"Install", 1}, {L"v4\\Client", L"Install", 0}}, true, "4.0.0.0 client"},
        // Only the types the framework's installer writes count: Install a DWORD, Version a string.
        {"Install as the string 0", {{L"v3.5", L"Install", 0, L"0"}}, false, "0.0.0.0 full"},
        {"Install as four binary bytes", {{L"v3.5", L"Install", 1, nullptr, REG_BINARY}}, false, "0.0.0.0 full"},
        {"Full Install as four binary bytes", {{L"v4\\Full", L"Install", 1, nullptr, REG_BINARY}}, false, "0.0.0.0 full"},
        {"Full Install as four binary bytes, unconfirmed", {{L"v4\\Full", L"Install", 1, nullptr, REG_BINARY}}, true, "4.0.0.0 client"},
        {"Version as binary text keeps the name",
         {{L"v4\\Full", L"Install", 1}, {L"v4\\Full", L"Version", 0, L"4.7.03062", REG_BINARY}}, false, "4.0.0.0 full"},
        {"Version as an expandable string keeps the name",
         {{L"v4\\Full", L"Install", 1}, {L"v4\\Full", L"Version", 0, L"4.7.03062", REG_EXPAND_SZ}}, false, "4.0.0.0 full"},
        // Key names enumerate in order; of two keys giving the same version the first one decides.
        {"tie: first (full) wins", {{L"v3.5\\Full", L"Install", 1}, {L"v3.5.0", L"Install", 1}}, false, "3.5.0.0 full"},
        {"tie: first (client) wins", {{L"v3.5", L"Install", 1}, {L"v3.5.0\\Full", L"Install", 1}}, false, "3.5.0.0 client"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeleteTree(HKEY_LOCAL_MACHINE, ScratchPath(), VIEW_64);
        DeleteTree(HKEY_LOCAL_MACHINE, ScratchPath(), VIEW_32);
        if (!c.keys.empty())
        {
            ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, Ndp(), OwnView(), c.keys));
            // The other view holds a higher framework: reading it would show.
            ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, Ndp(), OtherView(),
                                  {{L"v9.9\\Full", L"Install", 1}, {L"v9.9", L"Install", 1}}));
        }
        EXPECT_EQ(Written(FindHighestInstalledFrameworkUnder(HKEY_LOCAL_MACHINE, Ndp().c_str(), c.includeUnconfirmed)), c.expected);
    }
}

TEST_F(ScratchTree, ReleaseLookupReadsOwnView)
{
    const std::wstring full = Ndp() + L"\\v4\\Full";
    EXPECT_EQ(Written(GetInstalledReleaseVersionUnder(HKEY_LOCAL_MACHINE, full.c_str())), "0.0.0.0") << "key missing";

    ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, full, OtherView(), {{L"", L"Release", 533320}}));
    EXPECT_EQ(Written(GetInstalledReleaseVersionUnder(HKEY_LOCAL_MACHINE, full.c_str())), "0.0.0.0") << "only the other view has it";

    ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, full, OwnView(), {{L"", L"Install", 1}}));
    EXPECT_EQ(Written(GetInstalledReleaseVersionUnder(HKEY_LOCAL_MACHINE, full.c_str())), "0.0.0.0") << "value missing";

    ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, full, OwnView(), {{L"", L"Release", 528040}}));
    EXPECT_EQ(Written(GetInstalledReleaseVersionUnder(HKEY_LOCAL_MACHINE, full.c_str())), "4.8.0.0");
}

// A Release of another type than DWORD is no release, whatever its bytes say; the other view holds a
// right one that must not show through.
TEST_F(ScratchTree, ReleaseOfAnotherTypeIsAbsent)
{
    const std::wstring full = Ndp() + L"\\v4\\Full";
    ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, full, OtherView(), {{L"", L"Release", 528040}}));
    const RegEntry cases[] = {{L"", L"Release", 528040, nullptr, REG_BINARY},
                              {L"", L"Release", 528040, nullptr, REG_DWORD_BIG_ENDIAN},
                              {L"", L"Release", 0, L"528040"}};
    for (const RegEntry& entry : cases)
    {
        SCOPED_TRACE(entry.type);
        ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, full, OwnView(), {entry}));
        EXPECT_EQ(Written(GetInstalledReleaseVersionUnder(HKEY_LOCAL_MACHINE, full.c_str())), "0.0.0.0");
    }
}

// Where the 32-bit view lives: WOW6432Node of the 64-bit view, as on a 64-bit Windows.
TEST_F(ScratchTree, ThirtyTwoBitViewIsUnderWow6432Node)
{
    ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, Ndp(), VIEW_32, {{L"v3.5", L"Install", 1}}));
    std::wstring redirected = L"SOFTWARE\\WOW6432Node" + Ndp().substr(std::wstring(L"SOFTWARE").size());
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, redirected + L"\\v3.5", VIEW_64));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Ndp() + L"\\v3.5", VIEW_64));
}

// The product's own entry points read the real setup keys of the prefix. Another suite may write
// those keys too, so this test holds the lock named in CMakeLists.txt while it changes them.
TEST(InstalledFrameworkRealKeys, EachBuildReadsItsOwnView)
{
    const std::wstring ndp = FRAMEWORK_SETUP_KEY;
    CSavedKey saved64(HKEY_LOCAL_MACHINE, ndp, VIEW_64);
    CSavedKey saved32(HKEY_LOCAL_MACHINE, ndp, VIEW_32);
    DeleteTree(HKEY_LOCAL_MACHINE, ndp, VIEW_64);
    DeleteTree(HKEY_LOCAL_MACHINE, ndp, VIEW_32);
    EXPECT_EQ(Written(FindHighestInstalledFramework(true)), "0.0.0.0 full") << "NDP missing";
    EXPECT_EQ(Written(GetInstalledReleaseVersion()), "0.0.0.0") << "NDP missing";

    ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, ndp, VIEW_64,
                          {{L"v4\\Full", L"Install", 1}, {L"v4\\Full", L"Version", 0, L"4.8.09032"}, {L"v4\\Full", L"Release", 528040}}));
    ASSERT_TRUE(WriteTree(HKEY_LOCAL_MACHINE, ndp, VIEW_32,
                          {{L"v4\\Full", L"Install", 1}, {L"v4\\Full", L"Version", 0, L"4.7.03062"}, {L"v4\\Full", L"Release", 461808}}));
    bool is64 = OwnView() == VIEW_64;
    EXPECT_EQ(Written(FindHighestInstalledFramework(false)), is64 ? "4.8.9032.0 full" : "4.7.3062.0 full");
    EXPECT_EQ(Written(GetInstalledReleaseVersion()), is64 ? "4.8.0.0" : "4.7.2.0");
}

} // namespace
