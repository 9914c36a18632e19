// The content cache folder and ExpandIfNeeded on a pack linked into this test program as its
// IDR_PRODUCT_CONTENT resource (an Info-ZIP pack).

#include "content/ContentCache.h"
#include "launcher/Environment.h"
#include "tests/unit/content/ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>

namespace
{

std::wstring TempPath()
{
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return temp;
}

void SetIdentity(const std::wstring& company, const std::wstring& product, Version4 version)
{
    CEnvironment& environment = Environment();
    environment.IsInteractive = false;
    environment.CompanyName = company;
    environment.ProductName = product;
    environment.CompanyAndProductName = company + L" " + product;
    environment.ProductVersion = version;
}

uint64_t WriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    EXPECT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) << "missing file";
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

} // namespace

TEST(ContentCache, FolderPathFromTempAndIdentity)
{
    SetIdentity(L"Quorvex", L"StavrikTestRunner", Version4{2018, 3, 0, 0});
    std::wstring temp = TempPath();
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(temp.back(), L'\\');
    EXPECT_EQ(GetContentFolderPath(), temp + L"Quorvex\\StavrikTestRunner\\v2018.3.0.0\\ProductContentCache");
    SetIdentity(L"Co", L"Pro duct", Version4{1, -2, 30, 400});
    EXPECT_EQ(GetContentFolderPath(), temp + L"Co\\Pro duct\\v1.-2.30.400\\ProductContentCache");
}

TEST(ContentCache, ExpandIfNeededExpandsTheResourcePackOnce)
{
    std::wstring product = L"ContentCacheTest" + std::to_wstring(::GetCurrentProcessId());
    SetIdentity(L"QuorvexTest", product, Version4{1, 2, 3, 4});
    std::wstring folder = GetContentFolderPath();
    std::wstring company = TempPath() + L"QuorvexTest";
    auto cleanup = [&] { RemoveTree(company); };
    cleanup();

    EXPECT_EQ(ExpandIfNeeded(), folder);
    const std::map<std::wstring, uint64_t> sizes = {
        {L"a.txt", 6}, {L"Plugins\\x.txt", 40000}, {L"stored.bin", 6}, {L"Plugins\\Tools.nupkg", 0},
        {L"Plugins\\A.dll", 8}, {L"Plugins\\tools\\app.config", 9}};
    std::map<std::wstring, uint64_t> times;
    for (const auto& file : sizes)
    {
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        ASSERT_TRUE(::GetFileAttributesExW((folder + L"\\" + file.first).c_str(), GetFileExInfoStandard, &data));
        if (file.second != 0)
        {
            EXPECT_EQ(data.nFileSizeLow, file.second) << "size of a file";
        }
        times[file.first] = WriteTime(folder + L"\\" + file.first);
    }
    EXPECT_EQ(::GetFileAttributesW((folder + L"\\emptydir").c_str()), INVALID_FILE_ATTRIBUTES) << "directory entries create nothing";

    ::Sleep(20);
    EXPECT_EQ(ExpandIfNeeded(), folder);
    for (const auto& file : times)
        EXPECT_EQ(WriteTime(folder + L"\\" + file.first), file.second) << "the second start writes nothing";
    cleanup();
}
