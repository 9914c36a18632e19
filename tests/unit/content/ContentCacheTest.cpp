// The content cache folder and ExpandIfNeeded on a pack linked into this test program as its
// IDR_PRODUCT_CONTENT resource (an Info-ZIP pack).

#include "base/Environment.h"
#include "content/ContentCache.h"
#include "content/ZipPack.h"
#include "launcher/MainFlow.h"
#include "tests/unit/content/ScratchFolder.h"
#include "ZipFixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <map>

namespace
{

// The system returns the folder with a trailing backslash, so callers append names without adding
// one. If the call fails, the buffer stays zeroed and the result is empty.
std::wstring TempPath()
{
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return temp;
}

// Changes the process-wide environment and doesn't restore it, so a test that expects certain
// paths has to call this before asking for them. With IsInteractive false, messages go to standard
// output.
void SetIdentity(const std::wstring& company, const std::wstring& product, Version4 version)
{
    CEnvironment& environment = Environment();
    environment.IsInteractive = false;
    environment.CompanyName = company;
    environment.ProductName = product;
    environment.CompanyAndProductName = company + L" " + product;
    environment.ProductVersion = version;
}

// Joins the two halves of the FILETIME into one number that can be compared directly. A missing
// file records a failure and returns 0; ASSERT can't be used here because it needs a function
// returning void.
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
    // Spaces in a name stay, and a negative version component is printed with its sign.
    SetIdentity(L"Co", L"Pro duct", Version4{1, -2, 30, 400});
    EXPECT_EQ(GetContentFolderPath(), temp + L"Co\\Pro duct\\v1.-2.30.400\\ProductContentCache");
}

TEST(ContentCache, IdentityNamesBecomeSingleSafeFolderNames)
{
    // Each character that a folder name can't hold becomes one underscore, so "C:\Windows" gets
    // two in a row. Trailing dots and spaces are replaced as well, since Windows drops them when
    // it opens a path: "Acme. ." turns into "Acme___". Dots elsewhere stay, which is why ".."
    // alone becomes "__" while "../../escaped" keeps its dots and loses only the slashes.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"Quorvex", L"Quorvex"},
        {L"Pro duct 2.0", L"Pro duct 2.0"},
        {L"../../escaped", L".._.._escaped"},
        {L"C:\\Windows", L"C__Windows"},
        {L"\\\\server\\share", L"__server_share"},
        {L"a<b>c:d\"e|f?g*h", L"a_b_c_d_e_f_g_h"},
        {L"tab\there\x1F", L"tab_here_"},
        {L".", L"_"},
        {L"..", L"__"},
        {L"Acme. .", L"Acme___"},
        {L".hidden", L".hidden"},
        {L"\u4E2D\u6587", L"\u4E2D\u6587"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(ToSafeFolderName(name), safe) << "for " << testing::PrintToString(name);
}

TEST(ContentCache, HostileIdentityNamesStayOneFolderEachUnderTemp)
{
    std::wstring temp = TempPath();
    // Separators inside a name would add levels to the path or lead out of the temp folder. After
    // the replacement there is exactly one level for the company and one for the product.
    SetIdentity(L"../../escaped", L"C:\\Windows", Version4{1, 0, 0, 0});
    EXPECT_EQ(GetContentFolderPath(), temp + L".._.._escaped\\C__Windows\\v1.0.0.0\\ProductContentCache");
    SetIdentity(L"..", L"\\", Version4{1, 0, 0, 0});
    EXPECT_EQ(GetManagedContentFolderPath(false), temp + L"__\\_\\v1.0\\ProductContentCache\\123456789ABCDEF0");
    // The names in messages stay as they are.
    EXPECT_EQ(Environment().CompanyAndProductName, L".. \\");
}

TEST(ContentCache, ManagedCoreFolderHasTwoVersionComponentsAndTheIdentityFolder)
{
    // The last two components, 5 and 7, don't appear in the managed path, so versions that differ
    // only there share this folder. GetContentFolderPath in contrast uses all four.
    SetIdentity(L"Quorvex", L"StavrikTestRunner", Version4{2018, 3, 5, 7});
    EXPECT_EQ(GetManagedContentFolderPath(false),
              TempPath() + L"Quorvex\\StavrikTestRunner\\v2018.3\\ProductContentCache\\123456789ABCDEF0");
    EXPECT_EQ(FormatIdentityFolderName({}), L"0000000000000000");
    // The bytes are written in order as two upper-case hex digits each; 0xAB, 0x01 and six zero
    // bytes make the 16 characters.
    EXPECT_EQ(FormatIdentityFolderName({0xAB, 0x01}), L"AB01000000000000");
}

TEST(ContentCache, PredictorLearnsOnceEitherContentFolderExists)
{
    std::wstring product = L"PredictorChoice" + std::to_wstring(::GetCurrentProcessId());
    SetIdentity(L"QuorvexTest", product, Version4{2, 5, 1, 0});
    std::wstring company = TempPath() + L"QuorvexTest";
    // The cast yields null for any other kind of predictor, so the lambda tells the two choices
    // apart without relying on what they predict.
    auto isRegistry = [](bool isManaged) {
        std::shared_ptr<ITimePredictor> predictor = Run_ChoosePredictor(isManaged);
        return dynamic_cast<RegistryTimePredictor*>(predictor.get()) != nullptr;
    };
    const std::wstring folders[] = {GetContentFolderPath(), GetManagedContentFolderPath(false)};
    for (const std::wstring& folder : folders)
    {
        SCOPED_TRACE(testing::PrintToString(folder));
        // Starting from an empty tree in both rounds shows that either folder is enough on its
        // own; without this, the folder of the first round would still exist in the second.
        RemoveTree(company);
        EXPECT_FALSE(isRegistry(true)) << "no content folder yet";
        // Creates the missing parent folders too. It reports success only when the folder is new,
        // so this also confirms that the removal worked.
        ASSERT_EQ(::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr), ERROR_SUCCESS);
        EXPECT_TRUE(isRegistry(true));
        EXPECT_FALSE(isRegistry(false)) << "a native target never learns";
    }
    RemoveTree(company);
}

TEST(ContentCache, ExpandIfNeededExpandsTheResourcePackOnce)
{
    std::wstring product = L"ContentCacheTest" + std::to_wstring(::GetCurrentProcessId());
    SetIdentity(L"QuorvexTest", product, Version4{1, 2, 3, 4});
    std::wstring folder = GetContentFolderPath();
    std::wstring company = TempPath() + L"QuorvexTest";
    auto cleanup = [&] { RemoveTree(company); };
    // Runs before the test as well as after it, because a failed ASSERT returns early and skips
    // the last call. Leftover files could otherwise pass for the result of this expansion.
    cleanup();

    EXPECT_EQ(ExpandIfNeeded(), folder);
    // A size of 0 means that only the existence of the file is checked, as for Tools.nupkg; the
    // loop below skips the comparison for it.
    const std::map<std::wstring, uint64_t> sizes = {
        {L"a.txt", 6}, {L"Plugins\\x.txt", 40000}, {L"stored.bin", 6}, {L"Plugins\\Tools.nupkg", 0},
        {L"Plugins\\A.dll", 8}, {L"Plugins\\tools\\app.config", 9}};
    // The write times after the first expansion, kept as the baseline for the second one.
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
    // The pause before this call is longer than the usual clock tick of about 16 ms, so a file
    // written again would carry a different time.
    EXPECT_EQ(ExpandIfNeeded(), folder);
    for (const auto& file : times)
        EXPECT_EQ(WriteTime(folder + L"\\" + file.first), file.second) << "the second start writes nothing";
    cleanup();
}

namespace
{

// Everything shown while `run` runs, as standard output of a non-interactive launch.
template <typename Run>
std::wstring CaptureMessages(const std::wstring& file, Run run)
{
    HANDLE output = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    // The previous handle is put back after the run, so later output of the test program doesn't
    // go to a closed file.
    HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, output);
    Environment().IsInteractive = false;
    run();
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
    ::CloseHandle(output);
    HANDLE input = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Holds at most 4095 characters plus the terminating zero; longer output would be cut.
    wchar_t text[4096] = {};
    DWORD read = 0;
    ::ReadFile(input, text, sizeof(text) - sizeof(wchar_t), &read, nullptr);
    ::CloseHandle(input);
    ::DeleteFileW(file.c_str());
    // The file holds UTF-16, so the byte count is halved to get characters. A byte order mark at
    // the start is then dropped, and callers compare the message text alone.
    std::wstring captured(text, read / sizeof(wchar_t));
    return !captured.empty() && captured[0] == L'\uFEFF' ? captured.substr(1) : captured;
}

} // namespace

TEST(ContentCache, PacksBeyondTheEntryLimitAreNotComplete)
{
    std::vector<uint8_t> zip = MakeZip({{"a.(PCFAction SaveFile).txt", {'a'}}, {"b.(PCFAction SaveFile).txt", {'b'}},
                                        {"c.(PCFAction SaveFile).txt", {'c'}}});
    const std::wstring root = TempPath() + L"quor-entry-limit-" + std::to_wstring(::GetCurrentProcessId());
    struct Case
    {
        int32_t limit;
        bool complete;
        std::wstring messages;
        std::vector<const wchar_t*> written;
    };
    const Case cases[] = {
        {3, true, L"", {L"a.txt", L"b.txt", L"c.txt"}},
        {4, true, L"", {L"a.txt", L"b.txt", L"c.txt"}},
        {2, false, L"Error: The product content pack has more than 2 entries; the entries beyond them are not expanded.\r\n",
         {L"a.txt", L"b.txt"}},
    };
    for (const Case& c : cases)
    {
        RemoveTree(root);
        ASSERT_TRUE(::CreateDirectoryW(root.c_str(), nullptr));
        CZipArchiveOwner archive(OpenFromMemory(zip.data(), static_cast<uint32_t>(zip.size())));
        ASSERT_TRUE(archive);
        bool complete = false;
        ExpandedTargets targets;
        std::wstring messages =
            CaptureMessages(root + L"-output.txt", [&] { complete = ExpandZipPack_Entries(archive.get(), root, c.limit, targets); });
        EXPECT_EQ(complete, c.complete) << "limit " << c.limit;
        EXPECT_EQ(messages, c.messages) << "limit " << c.limit;
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
        {
            bool expected = std::find_if(c.written.begin(), c.written.end(), [&](const wchar_t* w) { return wcscmp(w, name) == 0; }) != c.written.end();
            EXPECT_EQ(::GetFileAttributesW((root + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES, expected) << "limit " << c.limit;
        }
    }
    RemoveTree(root);
}
