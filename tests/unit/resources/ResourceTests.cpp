// The resources of the shipped launchers as the system's loader sees them: each launcher is mapped
// as an image resource file, the same way the shell and the resource functions read it.

#include "base/Owners.h"
#include "PeImports.h"
#include "resources/ResourceIds.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr WORD MACHINE_AMD64 = 0x8664;
constexpr WORD MACHINE_I386 = 0x014C;

std::wstring ModuleFolder()
{
    wchar_t path[MAX_PATH * 4] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

bool IsFile(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& path)
{
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    std::vector<uint8_t> bytes;
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.get(), &size))
        return bytes;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        bytes.clear();
    return bytes;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes)
    {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<uint8_t> Utf16Bytes(const std::wstring& text)
{
    std::vector<uint8_t> bytes;
    for (wchar_t c : text)
    {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    }
    return bytes;
}

// One built launcher: where it is, which build it is, and its resources mapped as data.
struct Launcher
{
    std::wstring path;
    std::wstring fileName;
    WORD machine;
};

// The launcher of this test's build and that of the other architecture's build beside it.
Launcher OwnLauncher()
{
#ifdef _WIN64
    return {ModuleFolder() + L"StavrikTestRunner64.exe", L"StavrikTestRunner64.exe", MACHINE_AMD64};
#else
    return {ModuleFolder() + L"StavrikTestRunner32.exe", L"StavrikTestRunner32.exe", MACHINE_I386};
#endif
}

Launcher OtherLauncher()
{
#ifdef _WIN64
    return {ModuleFolder() + L"..\\mingw-x86\\StavrikTestRunner32.exe", L"StavrikTestRunner32.exe", MACHINE_I386};
#else
    return {ModuleFolder() + L"..\\mingw-x64\\StavrikTestRunner64.exe", L"StavrikTestRunner64.exe", MACHINE_AMD64};
#endif
}

UniqueModule LoadAsImageResource(const std::wstring& path)
{
    return UniqueModule(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// The bytes of a resource, or nothing when the module has no such resource.
std::optional<std::vector<uint8_t>> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    HRSRC found = ::FindResourceW(module, name, type);
    if (found == nullptr)
        return std::nullopt;
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    DWORD size = ::SizeofResource(module, found);
    if (data == nullptr)
        return std::nullopt;
    const auto* first = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(first, first + size);
}

std::optional<std::vector<uint8_t>> RcData(HMODULE module, WORD id)
{
    return ResourceBytes(module, RT_RCDATA, MAKEINTRESOURCEW(id));
}

uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

class LaunchersTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        launcher = GetParam() ? OwnLauncher() : OtherLauncher();
        if (!GetParam() && !IsFile(launcher.path))
        {
            GTEST_SKIP() << "the other architecture's build has no launcher at " << Narrow(launcher.path)
                         << "; build both presets to check it too";
        }
        ASSERT_TRUE(IsFile(launcher.path)) << "no launcher at " << Narrow(launcher.path);
        module = LoadAsImageResource(launcher.path);
        ASSERT_TRUE(module) << "LoadLibraryExW as image resource failed for " << Narrow(launcher.path)
                            << " with error " << ::GetLastError();
    }

    Launcher launcher;
    UniqueModule module;
};

INSTANTIATE_TEST_SUITE_P(Builds, LaunchersTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ThisBuild" : "OtherBuild"; });

TEST_P(LaunchersTest, RcDataResourcesArePresentOrAbsentAsShipped)
{
    // The shipped builds carry the identity and the splash images, and no stuffed command line,
    // content pack or host components.
    struct Case
    {
        const wchar_t* name;
        LPCWSTR id;
        bool present;
    } cases[] = {
        {L"IDR_PRODUCT_VERSION_4", MAKEINTRESOURCEW(IDR_PRODUCT_VERSION_4), true},
        {L"IDR_PRODUCT_NAME", MAKEINTRESOURCEW(IDR_PRODUCT_NAME), true},
        {L"IDR_COMPANY_NAME", MAKEINTRESOURCEW(IDR_COMPANY_NAME), true},
        {L"IDR_STUFFED_COMMAND_LINE", MAKEINTRESOURCEW(IDR_STUFFED_COMMAND_LINE), false},
        {L"IDR_PRODUCT_VERSION_SEMANTIC", MAKEINTRESOURCEW(IDR_PRODUCT_VERSION_SEMANTIC), true},
        {L"IDR_IDENTITY", MAKEINTRESOURCEW(IDR_IDENTITY), true},
        {L"IDR_COMPILATION_IDENTITY_HASH", MAKEINTRESOURCEW(IDR_COMPILATION_IDENTITY_HASH), true},
        {L"IDR_PRODUCT_CONTENT", MAKEINTRESOURCEW(IDR_PRODUCT_CONTENT), false},
        {L"IDR_HOST_COMPONENTS", L"" IDR_HOST_COMPONENTS_NAME, false},
        {L"IDB_SPLASH", MAKEINTRESOURCEW(IDB_SPLASH), true},
        {L"IDB_SPLASH_HIGH_DPI", MAKEINTRESOURCEW(IDB_SPLASH_HIGH_DPI), true},
    };
    for (const Case& c : cases)
    {
        auto bytes = ResourceBytes(module.get(), RT_RCDATA, c.id);
        EXPECT_EQ(bytes.has_value(), c.present)
            << Narrow(c.name) << " is " << (bytes ? "present" : "absent") << " in " << Narrow(launcher.fileName);
        if (bytes && c.present)
        {
            EXPECT_FALSE(bytes->empty()) << Narrow(c.name) << " is empty";
        }
    }
}

TEST_P(LaunchersTest, TextResourcesHoldExactlyTheirCharacters)
{
    struct Case
    {
        const wchar_t* name;
        WORD id;
        const wchar_t* text;
    } cases[] = {
        {L"IDR_PRODUCT_VERSION_4", IDR_PRODUCT_VERSION_4, L"1.0.0.0"},
        {L"IDR_PRODUCT_NAME", IDR_PRODUCT_NAME, L"StavrikTestRunner"},
        {L"IDR_COMPANY_NAME", IDR_COMPANY_NAME, L"Quorvex"},
        {L"IDR_PRODUCT_VERSION_SEMANTIC", IDR_PRODUCT_VERSION_SEMANTIC, L"1.0.0"},
    };
    for (const Case& c : cases)
    {
        auto bytes = RcData(module.get(), c.id);
        ASSERT_TRUE(bytes) << Narrow(c.name) << " is missing";
        // UTF-16LE, and no terminating NUL: the reader adds its own.
        EXPECT_EQ(Hex(*bytes), Hex(Utf16Bytes(c.text))) << Narrow(c.name) << " in " << Narrow(launcher.fileName);
    }
}

TEST_P(LaunchersTest, IdentitiesAreThirtyTwoBytes)
{
    for (WORD id : {WORD(IDR_IDENTITY), WORD(IDR_COMPILATION_IDENTITY_HASH)})
    {
        auto bytes = RcData(module.get(), id);
        ASSERT_TRUE(bytes) << "resource " << id << " is missing";
        EXPECT_EQ(bytes->size(), 32u) << "resource " << id << " holds " << Hex(*bytes);
        EXPECT_TRUE(std::any_of(bytes->begin(), bytes->end(), [](uint8_t b) { return b != 0; }))
            << "resource " << id << " is all zeros";
    }
}

TEST_P(LaunchersTest, SplashImagesArePngsOfTheirSizes)
{
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    struct Case
    {
        const char* name;
        WORD id;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        {"IDB_SPLASH", IDB_SPLASH, 589, 274},
        {"IDB_SPLASH_HIGH_DPI", IDB_SPLASH_HIGH_DPI, 1179, 549},
    };
    for (const Case& c : cases)
    {
        auto bytes = RcData(module.get(), c.id);
        ASSERT_TRUE(bytes) << c.name << " is missing";
        ASSERT_GE(bytes->size(), 24u) << c.name << " is too short for a PNG header";
        EXPECT_EQ(Hex({bytes->begin(), bytes->begin() + 8}), Hex({std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE)}))
            << c.name << " does not start with the PNG signature";
        // The first chunk is IHDR: its length, its type, then width and height, big-endian.
        EXPECT_EQ(std::string(bytes->begin() + 12, bytes->begin() + 16), "IHDR") << c.name;
        EXPECT_EQ(BigEndian32(*bytes, 16), c.width) << c.name << " width";
        EXPECT_EQ(BigEndian32(*bytes, 20), c.height) << c.name << " height";
    }
}

#pragma pack(push, 2)
struct GroupIconHeader
{
    WORD reserved;
    WORD type;
    WORD count;
};
struct GroupIconEntry
{
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconEntry) == 14, "the group icon entry of a resource is 14 bytes");

TEST_P(LaunchersTest, IconGroupHoldsBothSizesAtEightAndThirtyTwoBits)
{
    auto group = ResourceBytes(module.get(), RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_LAUNCHER));
    ASSERT_TRUE(group) << "icon group " << IDI_LAUNCHER << " is missing";
    ASSERT_GE(group->size(), sizeof(GroupIconHeader));
    GroupIconHeader header = {};
    std::memcpy(&header, group->data(), sizeof(header));
    EXPECT_EQ(header.type, 1) << "not an icon group";
    ASSERT_EQ(group->size(), sizeof(header) + header.count * sizeof(GroupIconEntry)) << "group of " << header.count << " entries";

    std::set<std::pair<int, int>> seen;
    for (WORD i = 0; i < header.count; ++i)
    {
        GroupIconEntry entry = {};
        std::memcpy(&entry, group->data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
        int size = entry.width == 0 ? 256 : entry.width;
        seen.insert({size, entry.bitCount});
        SCOPED_TRACE("icon " + std::to_string(size) + "x" + std::to_string(entry.height) + " at " +
                     std::to_string(entry.bitCount) + " bpp, id " + std::to_string(entry.id));
        EXPECT_EQ(entry.width, entry.height);

        // The image itself: a bitmap of the size and depth its entry announces, which the system
        // can turn into an icon.
        auto image = ResourceBytes(module.get(), RT_ICON, MAKEINTRESOURCEW(entry.id));
        ASSERT_TRUE(image) << "the icon image is missing";
        EXPECT_EQ(image->size(), entry.bytesInRes);
        ASSERT_GE(image->size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER bitmap = {};
        std::memcpy(&bitmap, image->data(), sizeof(bitmap));
        EXPECT_EQ(bitmap.biWidth, size);
        EXPECT_EQ(bitmap.biHeight, 2 * size) << "colour bitmap and mask";
        EXPECT_EQ(bitmap.biBitCount, entry.bitCount);
        HICON icon = ::CreateIconFromResourceEx(image->data(), static_cast<DWORD>(image->size()), TRUE, 0x00030000, size,
                                                size, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr) << "CreateIconFromResourceEx failed with " << ::GetLastError();
        if (icon != nullptr)
            ::DestroyIcon(icon);
    }
    std::set<std::pair<int, int>> expected = {{32, 8}, {32, 32}, {16, 8}, {16, 32}};
    EXPECT_EQ(seen, expected);
}

// The attributes of every element with this name, as name/value pairs in document order.
std::vector<std::vector<std::pair<std::string, std::string>>> ElementAttributes(const std::string& xml,
                                                                                const std::string& element)
{
    std::vector<std::vector<std::pair<std::string, std::string>>> all;
    std::regex start("<" + element + "(\\s[^>]*)?/?>");
    std::regex attribute("([A-Za-z:]+)\\s*=\\s*\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), start); it != std::sregex_iterator(); ++it)
    {
        std::string inside = (*it)[1];
        std::vector<std::pair<std::string, std::string>> attributes;
        for (auto a = std::sregex_iterator(inside.begin(), inside.end(), attribute); a != std::sregex_iterator(); ++a)
            attributes.emplace_back((*a)[1], (*a)[2]);
        all.push_back(attributes);
    }
    return all;
}

std::string Attribute(const std::vector<std::pair<std::string, std::string>>& attributes, const std::string& name)
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return value;
    return "(none)";
}

std::vector<std::string> ElementTexts(const std::string& xml, const std::string& element)
{
    std::vector<std::string> texts;
    std::regex whole("<" + element + "(\\s[^>]*)?>([^<]*)</" + element + ">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), whole); it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[2]);
    return texts;
}

TEST_P(LaunchersTest, ManifestDeclaresIdentityControlsLevelDpiAndSystems)
{
    auto manifest = ResourceBytes(module.get(), RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    ASSERT_TRUE(manifest) << "no RT_MANIFEST resource 1";
    std::string xml(manifest->begin(), manifest->end());
    std::string architecture = launcher.machine == MACHINE_AMD64 ? "amd64" : "x86";

    auto identities = ElementAttributes(xml, "assemblyIdentity");
    ASSERT_EQ(identities.size(), 2u) << "expected the launcher's identity and the one dependency:\n" << xml;
    EXPECT_EQ(Attribute(identities[0], "name"), "Quorvex.Launcher.Native");
    EXPECT_EQ(Attribute(identities[0], "version"), "1.0.0.0");
    EXPECT_EQ(Attribute(identities[0], "type"), "win32");
    EXPECT_EQ(Attribute(identities[1], "name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(Attribute(identities[1], "version"), "6.0.0.0");
    EXPECT_EQ(Attribute(identities[1], "processorArchitecture"), architecture);
    EXPECT_EQ(Attribute(identities[1], "publicKeyToken"), "6595b64144ccf1df");

    auto levels = ElementAttributes(xml, "requestedExecutionLevel");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(Attribute(levels[0], "level"), "asInvoker");
    EXPECT_EQ(Attribute(levels[0], "uiAccess"), "false");

    EXPECT_EQ(ElementTexts(xml, "dpiAware"), std::vector<std::string>{"true/pm"});
    EXPECT_EQ(ElementTexts(xml, "dpiAwareness"), std::vector<std::string>{"PerMonitorV2,PerMonitor"});

    std::set<std::string> systems;
    for (const auto& os : ElementAttributes(xml, "supportedOS"))
        systems.insert(Attribute(os, "Id"));
    std::set<std::string> expected = {
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}", // Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10
    };
    EXPECT_EQ(systems, expected);
}

std::wstring VersionString(const std::vector<uint8_t>& block, const std::wstring& name)
{
    std::vector<uint8_t> copy = block; // VerQueryValueW may write into the block it is given
    wchar_t* value = nullptr;
    UINT length = 0;
    std::wstring key = L"\\StringFileInfo\\040904B0\\" + name;
    if (!::VerQueryValueW(copy.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || value == nullptr)
        return L"(none)";
    return std::wstring(value);
}

TEST_P(LaunchersTest, VersionBlockNamesTheProductAndItsVersions)
{
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(launcher.path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version block, error " << ::GetLastError();
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(launcher.path.c_str(), 0, size, block.data()));

    struct Case
    {
        const wchar_t* name;
        std::wstring value;
    } cases[] = {
        {L"ProductName", L"StavrikTestRunner"},
        {L"CompanyName", L"Quorvex"},
        {L"FileVersion", L"1.0.0.0"},
        {L"ProductVersion", L"1.0.0"},
        {L"OriginalFilename", launcher.fileName},
        {L"FileDescription", launcher.machine == MACHINE_AMD64 ? L"StavrikTestRunner launcher (x86-64)"
                                                               : L"StavrikTestRunner launcher (i386)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(VersionString(block, c.name)), Narrow(c.value)) << Narrow(c.name);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The same four parts as the IDR_PRODUCT_VERSION_4 text.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_P(LaunchersTest, ManagedCoreIsTheBuiltAssembly)
{
    auto core = RcData(module.get(), IDR_MANAGED_CORE);
    ASSERT_TRUE(core) << "IDR_MANAGED_CORE is missing although the build makes " << Narrow(QUOR_EXPECTED_MANAGED_CORE);
    std::vector<uint8_t> built = ReadWholeFile(QUOR_EXPECTED_MANAGED_CORE);
    ASSERT_FALSE(built.empty()) << "cannot read " << Narrow(QUOR_EXPECTED_MANAGED_CORE);
    EXPECT_TRUE(*core == built) << "IDR_MANAGED_CORE holds " << core->size() << " bytes, the built core "
                                << built.size();
}

bool IsWindowsSystemDll(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::set<std::string> systemDlls = {
        "kernel32.dll", "user32.dll",  "gdi32.dll",    "advapi32.dll",      "ole32.dll",   "oleaut32.dll",
        "shell32.dll",  "shlwapi.dll", "msvcrt.dll",   "comctl32.dll",      "version.dll", "gdiplus.dll",
        "shcore.dll",   "uxtheme.dll", "ntdll.dll",    "windowscodecs.dll", "rpcrt4.dll",  "comdlg32.dll",
    };
    return systemDlls.count(name) != 0;
}

TEST_P(LaunchersTest, ImportsOnlyWindowsSystemDlls)
{
    std::vector<uint8_t> file = ReadWholeFile(launcher.path);
    ASSERT_FALSE(file.empty()) << "cannot read " << Narrow(launcher.path);
    PeImports imports;
    std::string error;
    ASSERT_TRUE(ReadPeImports(file, imports, error)) << error;
    EXPECT_EQ(imports.machine, launcher.machine) << "PE machine of " << Narrow(launcher.fileName);

    std::vector<std::string> all = imports.dlls;
    all.insert(all.end(), imports.delayedDlls.begin(), imports.delayedDlls.end());
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& n) { return _stricmp(n.c_str(), "kernel32.dll") == 0; }))
        << "kernel32.dll is not among the imports";
    for (const std::string& dll : all)
        EXPECT_TRUE(IsWindowsSystemDll(dll)) << Narrow(launcher.fileName) << " imports " << dll
                                             << ", which is not a Windows system DLL";
}

TEST(LauncherIdentity, DiffersBetweenTheTwoArchitectures)
{
    Launcher own = OwnLauncher();
    Launcher other = OtherLauncher();
    if (!IsFile(other.path))
    {
        GTEST_SKIP() << "the other architecture's build has no launcher at " << Narrow(other.path)
                     << "; build both presets to compare them";
    }
    UniqueModule ownModule = LoadAsImageResource(own.path);
    UniqueModule otherModule = LoadAsImageResource(other.path);
    ASSERT_TRUE(ownModule && otherModule);
    auto ownIdentity = RcData(ownModule.get(), IDR_IDENTITY);
    auto otherIdentity = RcData(otherModule.get(), IDR_IDENTITY);
    ASSERT_TRUE(ownIdentity && otherIdentity);
    // Its first 8 bytes name the managed core's content folder: each build needs its own.
    EXPECT_NE(Hex({ownIdentity->begin(), ownIdentity->begin() + 8}), Hex({otherIdentity->begin(), otherIdentity->begin() + 8}))
        << Narrow(own.fileName) << " and " << Narrow(other.fileName) << " share the identity " << Hex(*ownIdentity);
}

} // namespace
