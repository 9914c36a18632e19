#include "tools/LauncherPack/ProductResources.h"

#include "base/CommandLine.h"
#include "base/Owners.h"
#include "base/PngImage.h"
#include "content/ContentCache.h"
#include "content/ContentNames.h"

#include <bcrypt.h>
#include <shellapi.h>

#include <algorithm>
#include <cwctype>

namespace
{

void PutWord(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Align4(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// One node of a version block: length, value length, type, key, value and children, each
// starting on a 4-byte boundary.
std::vector<uint8_t> VersionNode(const std::wstring& key, const std::vector<uint8_t>& value, uint16_t valueLength, bool isText,
                                 const std::vector<std::vector<uint8_t>>& children)
{
    std::vector<uint8_t> node(6, 0);
    for (wchar_t c : key)
    {
        node.push_back(static_cast<uint8_t>(c));
        node.push_back(static_cast<uint8_t>(c >> 8));
    }
    node.push_back(0);
    node.push_back(0);
    Align4(node);
    node.insert(node.end(), value.begin(), value.end());
    for (const auto& child : children)
    {
        Align4(node);
        node.insert(node.end(), child.begin(), child.end());
    }
    PutWord(node, 0, static_cast<uint16_t>(node.size()));
    PutWord(node, 2, valueLength);
    PutWord(node, 4, isText ? 1 : 0);
    return node;
}

std::vector<uint8_t> StringNode(const std::wstring& key, const std::wstring& text)
{
    std::vector<uint8_t> value = TextResourceBytes(text);
    value.push_back(0);
    value.push_back(0);
    return VersionNode(key, value, static_cast<uint16_t>(text.size() + 1), true, {});
}

void PutDword(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint16_t ReadWord(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t ReadDword(const std::vector<uint8_t>& bytes, size_t at)
{
    return ReadWord(bytes, at) | (static_cast<uint32_t>(ReadWord(bytes, at + 2)) << 16);
}

} // namespace

bool ParseProductVersion(const std::wstring& text, std::array<uint16_t, 4>& version)
{
    version = {};
    size_t part = 0;
    size_t begin = 0;
    for (;;)
    {
        size_t dot = text.find(L'.', begin);
        std::wstring digits = text.substr(begin, dot == std::wstring::npos ? std::wstring::npos : dot - begin);
        if (part == 4 || digits.empty() || digits.size() > 5)
            return false;
        uint32_t value = 0;
        for (wchar_t c : digits)
        {
            if (c < L'0' || c > L'9')
                return false;
            value = value * 10 + static_cast<uint32_t>(c - L'0');
        }
        if (value > 0xFFFF)
            return false;
        version[part++] = static_cast<uint16_t>(value);
        if (dot == std::wstring::npos)
            return true;
        begin = dot + 1;
    }
}

std::wstring VersionText(const std::array<uint16_t, 4>& version, size_t parts)
{
    std::wstring text;
    for (size_t i = 0; i < parts; ++i)
        text += (i == 0 ? L"" : L".") + std::to_wstring(version[i]);
    return text;
}

std::wstring NativeContentFolder(const std::wstring& temp, const std::wstring& company, const std::wstring& product,
                                 const std::array<uint16_t, 4>& version)
{
    return temp + ToSafeFolderName(company) + L"\\" + ToSafeFolderName(product) + L"\\v" + VersionText(version, 4) + L"\\" +
           CONTENT_FOLDER_CACHE_NAME;
}

std::wstring ManagedContentFolder(const std::wstring& temp, const std::wstring& company, const std::wstring& product,
                                  const std::array<uint16_t, 4>& version, const std::wstring& identityFolder)
{
    return temp + ToSafeFolderName(company) + L"\\" + ToSafeFolderName(product) + L"\\v" + VersionText(version, 2) + L"\\" +
           CONTENT_FOLDER_CACHE_NAME + L"\\" + identityFolder;
}

std::wstring CheckIdentityName(const std::wstring& name)
{
    if (name.empty())
        return L"is empty";
    if (name.size() > IDENTITY_NAME_LIMIT)
        return L"is longer than " + std::to_wstring(IDENTITY_NAME_LIMIT) + L" characters";
    if (name.find_first_of(L"\\/") != std::wstring::npos || !IsSafeRelativePath(name))
        return L"can't be a folder name in the content cache path: no \\ / : * ? \" < > |, no device name, no trailing dot or blank";
    // A surrogate pair is one character; only a half of one is no text.
    for (size_t i = 0; i < name.size(); ++i)
    {
        bool high = name[i] >= 0xD800 && name[i] <= 0xDBFF;
        bool low = name[i] >= 0xDC00 && name[i] <= 0xDFFF;
        if (high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            return L"is not valid Unicode";
    }
    return {};
}

std::vector<uint8_t> TextResourceBytes(const std::wstring& text)
{
    std::vector<uint8_t> bytes;
    for (wchar_t c : text)
    {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

std::wstring TextFromResourceBytes(const std::vector<uint8_t>& bytes)
{
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        wchar_t c = static_cast<wchar_t>(ReadWord(bytes, i));
        if (c == L'\0')
            break;
        text.push_back(c);
    }
    return text;
}

std::vector<std::wstring> SplitArguments(const std::wstring& commandLine)
{
    // CommandLineToArgvW treats its first argument as a program path: give it one to drop.
    std::wstring line = L"x " + commandLine;
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; split != nullptr && i < count; ++i)
        arguments.push_back(split[i]);
    ::LocalFree(split);
    return arguments;
}

std::vector<uint8_t> StuffedCommandLineBytes(const std::vector<std::wstring>& arguments)
{
    std::vector<uint8_t> bytes;
    for (const std::wstring& argument : arguments)
    {
        std::vector<uint8_t> text = TextResourceBytes(argument);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        bytes.push_back(0);
    }
    return bytes;
}

std::wstring CheckStuffedArguments(const std::vector<std::wstring>& arguments)
{
    for (const std::wstring& argument : arguments)
    {
        CommandKey key = ParseCommandKey(argument);
        if (EqualsIgnoreCase(key.Namespace, L"Launcher") && EqualsIgnoreCase(key.Name, L"NoStuffedCmdline"))
            return L"holds \u201C" + argument + L"\u201D, which the launcher honours only on the process command line";
    }
    std::vector<uint8_t> bytes = StuffedCommandLineBytes(arguments);
    std::vector<std::wstring> read;
    if (bytes.size() / 2 > STUFFED_COMMAND_LINE_LIMIT)
        return L"is " + std::to_wstring(bytes.size() / 2) + L" characters long with its terminators; the launcher reads at most " +
               std::to_wstring(STUFFED_COMMAND_LINE_LIMIT);
    if (!arguments.empty() && (SplitStuffedCommandLine(bytes, read) != StuffedCommandLineFault::None || read != arguments))
        return L"is not read back by the launcher as written";
    return {};
}

bool BuildIdentityBytes(const std::wstring& company, const std::wstring& product, const std::wstring& semanticVersion,
                        const std::wstring& architecture, std::vector<uint8_t>& identity)
{
    std::wstring text = company + L" " + product + L" " + semanticVersion + L" " + architecture + L" build identity";
    int count = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), count, nullptr, nullptr);
    identity.assign(32, 0);
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return false;
    auto close = MakeScopeExit([algorithm] { ::BCryptCloseAlgorithmProvider(algorithm, 0); });
    return ::BCryptHash(algorithm, nullptr, 0, reinterpret_cast<PUCHAR>(utf8.data()), static_cast<ULONG>(utf8.size()), identity.data(),
                        static_cast<ULONG>(identity.size())) == 0;
}

std::vector<uint8_t> VersionBlockBytes(const VersionBlockValues& values)
{
    std::vector<uint8_t> fixed;
    uint32_t high = (static_cast<uint32_t>(values.Version[0]) << 16) | values.Version[1];
    uint32_t low = (static_cast<uint32_t>(values.Version[2]) << 16) | values.Version[3];
    PutDword(fixed, 0xFEEF04BD);
    PutDword(fixed, 0x00010000);
    PutDword(fixed, high); // file version
    PutDword(fixed, low);
    PutDword(fixed, high); // product version
    PutDword(fixed, low);
    PutDword(fixed, VS_FFI_FILEFLAGSMASK);
    PutDword(fixed, 0);
    PutDword(fixed, VOS_NT_WINDOWS32);
    PutDword(fixed, VFT_APP);
    PutDword(fixed, VFT2_UNKNOWN);
    PutDword(fixed, 0);
    PutDword(fixed, 0);

    std::vector<std::vector<uint8_t>> strings = {
        StringNode(L"CompanyName", values.CompanyName),       StringNode(L"FileDescription", values.FileDescription),
        StringNode(L"FileVersion", VersionText(values.Version, 4)), StringNode(L"InternalName", values.InternalName),
        StringNode(L"OriginalFilename", values.OriginalFilename), StringNode(L"ProductName", values.ProductName),
        StringNode(L"ProductVersion", values.ProductVersion),
    };
    std::vector<uint8_t> table = VersionNode(L"040904B0", {}, 0, true, strings);
    std::vector<uint8_t> stringInfo = VersionNode(L"StringFileInfo", {}, 0, true, {table});
    std::vector<uint8_t> translation;
    PutDword(translation, 0x04B00409);
    std::vector<uint8_t> var = VersionNode(L"Translation", translation, 4, false, {});
    std::vector<uint8_t> varInfo = VersionNode(L"VarFileInfo", {}, 0, true, {var});
    return VersionNode(L"VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false, {stringInfo, varInfo});
}

bool StartsAsPng(const uint8_t* bytes, size_t size)
{
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= PNG_START && memcmp(bytes, SIGNATURE, 8) == 0 && memcmp(bytes + 12, "IHDR", 4) == 0;
}

bool StartsAsIcon(const uint8_t* bytes, size_t size)
{
    auto word = [bytes](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    return size >= ICON_START && word(0) == 0 && word(2) == 1 && word(4) != 0;
}

bool MeasurePng(const std::vector<uint8_t>& bytes, int& width, int& height, std::wstring& error)
{
    return MeasurePng(bytes.data(), bytes.size(), width, height, error);
}

bool MeasurePng(const uint8_t* bytes, size_t size, int& width, int& height, std::wstring& error)
{
    if (!StartsAsPng(bytes, size))
    {
        error = L"is not a PNG image";
        return false;
    }
    // Wine's imaging component decodes the whole image when the decoder is made: an image too large
    // to check is measured from its header alone, and the size checks refuse it.
    UINT headerWidth = 0, headerHeight = 0;
    if (ReadPngHeaderSize(bytes, static_cast<DWORD>(size), headerWidth, headerHeight) &&
        static_cast<uint64_t>(headerWidth) * headerHeight > 64u * 1024 * 1024)
    {
        width = static_cast<int>(std::min<UINT>(headerWidth, INT32_MAX));
        height = static_cast<int>(std::min<UINT>(headerHeight, INT32_MAX));
        return true;
    }
    // The launcher decodes its splash with the imaging component: so does this check.
    CComApartment apartment(COINIT_APARTMENTTHREADED);
    CPngImage image;
    HRESULT hr = image.Open(bytes, static_cast<DWORD>(size), PngRowOrder::TopDown);
    UINT w = image.Width(), h = image.Height();
    std::vector<uint8_t> pixels;
    if (SUCCEEDED(hr) && static_cast<uint64_t>(w) * h <= 64u * 1024 * 1024)
    {
        pixels.resize(static_cast<size_t>(w) * h * 4);
        hr = image.CopyPixels(pixels.data(), static_cast<UINT>(pixels.size()));
    }
    if (FAILED(hr) || w == 0 || h == 0)
    {
        error = L"is not a PNG image the launcher can decode";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool ParseIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>& images, std::wstring& error)
{
    images.clear();
    error = L"is not an icon file";
    if (!StartsAsIcon(bytes.data(), bytes.size()))
        return false;
    size_t count = ReadWord(bytes, 4);
    if (bytes.size() < 6 + count * 16)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        size_t entry = 6 + i * 16;
        uint32_t size = ReadDword(bytes, entry + 8);
        uint32_t offset = ReadDword(bytes, entry + 12);
        if (size < 40 || offset > bytes.size() || bytes.size() - offset < size)
            return false;
        IconImage image;
        image.Width = bytes[entry] == 0 ? 256 : bytes[entry];
        image.Height = bytes[entry + 1] == 0 ? 256 : bytes[entry + 1];
        image.BitCount = ReadWord(bytes, entry + 6);
        image.Bytes.assign(bytes.begin() + offset, bytes.begin() + offset + size);
        bool isPng = memcmp(image.Bytes.data(), "\x89PNG", 4) == 0;
        bool isBitmap = ReadDword(image.Bytes, 0) == 40;
        if (!isPng && !isBitmap)
            return false;
        if (isBitmap && image.BitCount == 0)
            image.BitCount = ReadWord(image.Bytes, 14);
        images.push_back(std::move(image));
    }
    error.clear();
    return true;
}

std::vector<Resource> IconResources(const std::vector<IconImage>& images, WORD groupId, WORD language)
{
    std::vector<Resource> resources;
    Resource group;
    group.Type.Id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(RT_GROUP_ICON));
    group.Name.Id = groupId;
    group.Language = language;
    group.Bytes = {0, 0, 1, 0, static_cast<uint8_t>(images.size()), static_cast<uint8_t>(images.size() >> 8)};
    for (size_t i = 0; i < images.size(); ++i)
    {
        const IconImage& image = images[i];
        Resource icon;
        icon.Type.Id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(RT_ICON));
        icon.Name.Id = static_cast<WORD>(i + 1);
        icon.Language = language;
        icon.Bytes = image.Bytes;
        resources.push_back(icon);
        uint8_t bitCount = static_cast<uint8_t>(image.BitCount);
        std::vector<uint8_t> entry = {static_cast<uint8_t>(image.Width >= 256 ? 0 : image.Width),
                                      static_cast<uint8_t>(image.Height >= 256 ? 0 : image.Height),
                                      0,
                                      0,
                                      1,
                                      0,
                                      bitCount,
                                      0};
        PutDword(entry, static_cast<uint32_t>(image.Bytes.size()));
        entry.push_back(static_cast<uint8_t>(i + 1));
        entry.push_back(static_cast<uint8_t>((i + 1) >> 8));
        group.Bytes.insert(group.Bytes.end(), entry.begin(), entry.end());
    }
    resources.push_back(group);
    return resources;
}

std::vector<IconImage> IconImagesOf(const std::vector<Resource>& resources, WORD groupId)
{
    const Resource* group = FindResourceIn(resources, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(RT_GROUP_ICON)), groupId);
    return group != nullptr ? IconImagesOf(resources, *group) : std::vector<IconImage>();
}

std::vector<IconImage> IconImagesOf(const std::vector<Resource>& resources, const Resource& groupResource)
{
    std::vector<IconImage> images;
    const Resource* group = &groupResource;
    if (group->Bytes.size() < 6)
        return images;
    size_t count = ReadWord(group->Bytes, 4);
    for (size_t i = 0; i < count && 6 + (i + 1) * 14 <= group->Bytes.size(); ++i)
    {
        size_t entry = 6 + i * 14;
        IconImage image;
        image.Width = group->Bytes[entry] == 0 ? 256 : group->Bytes[entry];
        image.Height = group->Bytes[entry + 1] == 0 ? 256 : group->Bytes[entry + 1];
        image.BitCount = ReadWord(group->Bytes, entry + 6);
        const Resource* icon = FindResourceIn(resources, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(RT_ICON)), ReadWord(group->Bytes, entry + 12));
        if (icon != nullptr)
            image.Bytes = icon->Bytes;
        images.push_back(std::move(image));
    }
    return images;
}
