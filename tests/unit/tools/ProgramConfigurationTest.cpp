// The framework a program's configuration file names through its <supportedRuntime> sku.

#include "tools/LauncherPack/ProgramConfiguration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> Utf8(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Utf16(const std::wstring& text)
{
    std::vector<uint8_t> bytes{0xFF, 0xFE};
    for (wchar_t c : text)
    {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

struct SkuCase
{
    const char* configuration;
    bool found;
    const wchar_t* version;
    bool clientProfile;
};

TEST(ProgramConfiguration, TheFirstFrameworkSkuNamesTheVersion)
{
    const SkuCase cases[] = {
        {"<configuration><startup><supportedRuntime version=\"v4.0\" sku=\".NETFramework,Version=v4.5\"/></startup></configuration>",
         true, L"4.5.0", false},
        {"\xEF\xBB\xBF<startup>\n <supportedRuntime  sku = '.NETFramework, Version=v4.7.2' version='v4.0' /></startup>", true, L"4.7.2", false},
        {"<startup><supportedRuntime version=\"v4.0\" sku=\".NETFramework,Version=v4.0,Profile=Client\"/></startup>", true, L"4.0.0", true},
        // A commented-out element, one without a sku and one of another framework come before the one that counts.
        {"<!-- <supportedRuntime sku=\".NETFramework,Version=v4.8\"/> --><supportedRuntime version=\"v2.0.50727\"/>"
         "<supportedRuntime sku=\".NETCore,Version=v5.0\"/><supportedRuntime sku=\".NETFramework,Version=v4.6.1\"/>",
         true, L"4.6.1", false},
        {"<supportedRuntime version=\"v4.0\"/>", false, L"", false},
        {"<supportedRuntimeX sku=\".NETFramework,Version=v4.5\"/>", false, L"", false},
        {"<supportedRuntime sku=\".NETFramework,Version=v1.1\"/>", false, L"", false},
        {"<supportedRuntime sku=\".NETFramework,Version=v99999999999999.5\"/>", false, L"", false},
        {"<supportedRuntime sku=\".NETFramework,Version=v4..5\"/>", false, L"", false},
        {"<supportedRuntime sku=\".NETFramework,Version=v4.5", false, L"", false},
        {"", false, L"", false},
    };
    for (const SkuCase& c : cases)
    {
        SCOPED_TRACE(c.configuration);
        ConfiguredFramework framework;
        ASSERT_EQ(ReadConfiguredFramework(Utf8(c.configuration), framework), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(framework.Version, c.version);
        EXPECT_EQ(framework.ClientProfile, c.clientProfile);
    }
    ConfiguredFramework framework;
    ASSERT_TRUE(ReadConfiguredFramework(Utf16(L"<supportedRuntime sku=\".NETFramework,Version=v4.8\"/>"), framework));
    EXPECT_EQ(framework.Version, L"4.8.0");
}

} // namespace
