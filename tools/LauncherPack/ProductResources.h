#pragma once
// The values a product puts into its launcher, as the bytes of their resources: identity texts,
// the version block, the build identity, the stuffed command line, splash images and the icon.

#include "tools/LauncherPack/ResourceImage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int SPLASH_WIDTH = 589;
inline constexpr int SPLASH_HEIGHT = 274;
inline constexpr int SPLASH_HIGH_DPI_WIDTH = 1179;
inline constexpr int SPLASH_HIGH_DPI_HEIGHT = 549;
// A company or product name is a folder name in the content cache path.
inline constexpr size_t IDENTITY_NAME_LIMIT = 64;

// "A", "A.B", "A.B.C" or "A.B.C.D", each part 0 to 65535 in decimal; missing parts are 0.
bool ParseProductVersion(const std::wstring& text, std::array<uint16_t, 4>& version);
std::wstring VersionText(const std::array<uint16_t, 4>& version, size_t parts);

// The launcher's content folders below `temp` (a TEMP folder path ending in "\", or "%TEMP%\"), named
// as the launcher names them from its identity: the native expansion's (four version parts), and
// the managed core's (two parts and the identity folder), which is always the longer.
std::wstring NativeContentFolder(const std::wstring& temp, const std::wstring& company, const std::wstring& product,
                                 const std::array<uint16_t, 4>& version);
std::wstring ManagedContentFolder(const std::wstring& temp, const std::wstring& company, const std::wstring& product,
                                  const std::array<uint16_t, 4>& version, const std::wstring& identityFolder);

// Empty when `name` can be a company or product name, else why not.
std::wstring CheckIdentityName(const std::wstring& name);

// UTF-16LE without a terminating NUL, as the launcher reads its texts.
std::vector<uint8_t> TextResourceBytes(const std::wstring& text);
std::wstring TextFromResourceBytes(const std::vector<uint8_t>& bytes);

// The process arguments of a command line, split as the C runtime splits one.
std::vector<std::wstring> SplitArguments(const std::wstring& commandLine);
// Every argument followed by one NUL unit.
std::vector<uint8_t> StuffedCommandLineBytes(const std::vector<std::wstring>& arguments);
// Empty when the launcher would take these arguments as its stuffed command line, else why not:
// its own reader must give them back, and NoStuffedCmdline has no effect there.
std::wstring CheckStuffedArguments(const std::vector<std::wstring>& arguments);

// The 32 bytes of build identity: SHA-256 of "<company> <product> <A.B.C> <x64|x86> build identity".
bool BuildIdentityBytes(const std::wstring& company, const std::wstring& product, const std::wstring& semanticVersion,
                        const std::wstring& architecture, std::vector<uint8_t>& identity);

struct VersionBlockValues
{
    std::array<uint16_t, 4> Version{};
    std::wstring CompanyName;
    std::wstring FileDescription;
    std::wstring InternalName;
    std::wstring OriginalFilename;
    std::wstring ProductName;
    std::wstring ProductVersion;
};
// A VS_VERSIONINFO block with the US English, Unicode string table.
std::vector<uint8_t> VersionBlockBytes(const VersionBlockValues& values);

// Whether the bytes begin as a PNG (its signature and an IHDR chunk first) or an .ico file (its
// header, for icons, with at least one image): what brand looks at before it reads a whole file.
inline constexpr size_t PNG_START = 24;
inline constexpr size_t ICON_START = 6;
bool StartsAsPng(const uint8_t* bytes, size_t size);
bool StartsAsIcon(const uint8_t* bytes, size_t size);

// Width and height of a PNG decoded by the system's imaging component; empty `error` on success.
bool MeasurePng(const uint8_t* bytes, size_t size, int& width, int& height, std::wstring& error);
bool MeasurePng(const std::vector<uint8_t>& bytes, int& width, int& height, std::wstring& error);

struct IconImage
{
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    std::vector<uint8_t> Bytes;
};
// The images of an .ico file; false with `error` set when the file is no icon.
bool ParseIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>& images, std::wstring& error);
// RT_ICON resources numbered from 1 and the group that names them.
std::vector<Resource> IconResources(const std::vector<IconImage>& images, WORD groupId, WORD language);
// Images of an icon group in `resources`, as the group lists them.
std::vector<IconImage> IconImagesOf(const std::vector<Resource>& resources, WORD groupId);
std::vector<IconImage> IconImagesOf(const std::vector<Resource>& resources, const Resource& group);
