#include "tools/LauncherPack/Branding.h"

#include "base/Console.h"
#include "base/Messages.h"
#include "base/Owners.h"
#include "base/PngImage.h"
#include "content/ContentCache.h"
#include "content/ContentNames.h"
#include "content/ZipReader.h"
#include "resources/ResourceIds.h"
#include "tools/LauncherPack/AssemblyMetadata.h"
#include "tools/LauncherPack/EntryArguments.h"
#include "tools/LauncherPack/ProgramConfiguration.h"
#include "tools/LauncherPack/ProductResources.h"
#include "tools/LauncherPack/ResourceImage.h"
#include "tools/LauncherPack/Signature.h"
#include "tools/LauncherPack/ToolCommon.h"

#include <map>
#include <optional>
#include <tuple>

namespace
{

constexpr WORD TYPE_RCDATA = 10;
constexpr WORD TYPE_ICON = 3;
constexpr WORD TYPE_GROUP_ICON = 14;
constexpr WORD TYPE_VERSION = 16;
constexpr WORD VERSION_BLOCK_ID = 1;
constexpr WORD DEFAULT_LANGUAGE = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

struct BrandOptions
{
    std::wstring Launcher;
    std::wstring Out;
    std::optional<std::wstring> Product;
    std::optional<std::wstring> Company;
    std::optional<std::wstring> Version;
    std::optional<std::wstring> Args;
    std::optional<std::wstring> Content;
    std::optional<std::wstring> Splash;
    std::optional<std::wstring> SplashHighDpi;
    std::optional<std::wstring> Icon;
    std::optional<std::wstring> Entry; // a file beside OUT, or a name in the pack with --content
    bool NoManagedCore = false;
};

void ShowBadInput(const std::wstring& text)
{
    ShowError(text, MESSAGE_CAPTION_SUFFIX);
}

bool ParseBrandOptions(const std::vector<std::wstring>& arguments, BrandOptions& options)
{
    const std::map<std::wstring, std::optional<std::wstring> BrandOptions::*> valued = {
        {L"--product", &BrandOptions::Product}, {L"--company", &BrandOptions::Company},
        {L"--version", &BrandOptions::Version}, {L"--args", &BrandOptions::Args},
        {L"--content", &BrandOptions::Content}, {L"--splash", &BrandOptions::Splash},
        {L"--splash-high-dpi", &BrandOptions::SplashHighDpi}, {L"--icon", &BrandOptions::Icon},
        {L"--entry", &BrandOptions::Entry},
    };
    std::vector<std::wstring> positional;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::wstring& argument = arguments[i];
        auto option = valued.find(argument);
        if (option != valued.end() && i + 1 < arguments.size())
        {
            if (options.*(option->second))
            {
                ShowBadInput(L"The option \u201C" + argument + L"\u201D is given twice.");
                return false;
            }
            options.*(option->second) = arguments[++i];
            // Files are named in messages as the system sees them.
            if (argument == L"--content" || argument == L"--splash" || argument == L"--splash-high-dpi" || argument == L"--icon")
                options.*(option->second) = ToolFullPath(arguments[i]);
        }
        else if (argument == L"--no-managed-core")
        {
            options.NoManagedCore = true;
        }
        else if (argument.rfind(L"--", 0) == 0)
        {
            ShowBadInput(L"The option \u201C" + argument + L"\u201D is unknown here or lacks its value; see LauncherPack without arguments.");
            return false;
        }
        else
        {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
    {
        ShowBadInput(L"LauncherPack brand takes a launcher and an output file: LauncherPack brand LAUNCHER OUT [options].");
        return false;
    }
    options.Launcher = ToolFullPath(positional[0]);
    options.Out = ToolFullPath(positional[1]);
    if (options.Entry && !options.Content)
        options.Entry = ToolFullPath(*options.Entry);
    return true;
}

// The resources as they will be: the launcher's own, with each product value put in.
class CBrandedResources
{
public:
    CBrandedResources() = default;
    explicit CBrandedResources(std::vector<Resource> resources) : m_resources(std::move(resources)) {}

    const Resource* Find(WORD type, WORD id) const { return FindResourceIn(m_resources, type, id); }

    std::wstring Text(WORD id) const
    {
        const Resource* found = Find(TYPE_RCDATA, id);
        return found != nullptr ? TextFromResourceBytes(found->Bytes) : std::wstring();
    }

    // Replaces every language of the resource by one, in the language the launcher had it in.
    void Set(WORD type, WORD id, std::vector<uint8_t> bytes)
    {
        WORD language = DEFAULT_LANGUAGE;
        if (const Resource* old = Find(type, id))
            language = old->Language;
        Remove(type, id);
        Resource resource;
        resource.Type.Id = type;
        resource.Name.Id = id;
        resource.Language = language;
        resource.Bytes = std::move(bytes);
        m_resources.push_back(std::move(resource));
    }

    void Remove(WORD type, WORD id)
    {
        std::vector<Resource> kept;
        for (Resource& resource : m_resources)
        {
            if (!(resource.Type.Is(type) && resource.Name.Is(id)))
                kept.push_back(std::move(resource));
        }
        m_resources = std::move(kept);
    }

    void ReplaceIcon(const std::vector<IconImage>& images)
    {
        WORD language = DEFAULT_LANGUAGE;
        if (const Resource* old = Find(TYPE_GROUP_ICON, IDI_LAUNCHER))
            language = old->Language;
        std::vector<Resource> kept;
        for (Resource& resource : m_resources)
        {
            if (!resource.Type.Is(TYPE_ICON) && !(resource.Type.Is(TYPE_GROUP_ICON) && resource.Name.Is(IDI_LAUNCHER)))
                kept.push_back(std::move(resource));
        }
        m_resources = std::move(kept);
        for (Resource& resource : IconResources(images, IDI_LAUNCHER, language))
            m_resources.push_back(std::move(resource));
    }

    const std::vector<Resource>& All() const { return m_resources; }
    // The resources for the writer, which lets each one's bytes go once written.
    std::vector<Resource> Take() { return std::move(m_resources); }

private:
    std::vector<Resource> m_resources;
};

bool ReadInputFile(const std::wstring& what, const std::wstring& path, std::vector<uint8_t>& bytes, uint64_t limit = 0xFFFFFFFF)
{
    DWORD error = ERROR_SUCCESS;
    if (!ReadWholeFile(path, bytes, error, limit))
    {
        ShowWin32Error(error, L"Could not read the " + what + L" \u201C" + path + L"\u201D.");
        return false;
    }
    return true;
}

// The images brand links in, and the most a file of each can hold: far above any real one (a
// 1179 x 549 splash at 16 bits a channel, stored without compression, is 5.2 MB; an icon of ten
// 256 x 256 images at 32 bits, 2.7 MB), so that a wrong or huge file is refused before it is read.
struct ImageInput
{
    const wchar_t* Kind; // "a splash image", "an icon"
    uint64_t Limit;
    const wchar_t* LimitText;
    size_t StartLength;
    bool (*Starts)(const uint8_t* bytes, size_t size);
};
constexpr ImageInput SPLASH_INPUT = {L"a splash image", 32u << 20, L"32 MiB", PNG_START, StartsAsPng};
constexpr ImageInput ICON_INPUT = {L"an icon", 16u << 20, L"16 MiB", ICON_START, StartsAsIcon};

// The image file, checked before it is read: one that does not begin as such an image is read no
// further than its first bytes, which the image's own check then refuses; one larger than such an
// image can be is refused with its size.
bool ReadImageInput(const std::wstring& what, const std::wstring& path, const ImageInput& input, std::vector<uint8_t>& bytes)
{
    uint64_t size = 0;
    DWORD error = ERROR_SUCCESS;
    if (!ReadFileStart(path, input.StartLength, bytes, size, error))
    {
        ShowWin32Error(error, L"Could not read the " + what + L" \u201C" + path + L"\u201D.");
        return false;
    }
    if (!input.Starts(bytes.data(), bytes.size()))
        return true;
    if (size > input.Limit)
    {
        ShowBadInput(L"The " + what + L" \u201C" + path + L"\u201D is " + std::to_wstring(size) + L" bytes, larger than " + input.LimitText +
                     L", more than " + input.Kind + L" can be.");
        return false;
    }
    return ReadInputFile(what, path, bytes, input.Limit);
}

bool CheckSplash(const std::wstring& what, const std::wstring& path, int expectedWidth, int expectedHeight, std::vector<uint8_t>& bytes,
                 std::vector<std::wstring>& report)
{
    if (!ReadImageInput(what, path, SPLASH_INPUT, bytes))
        return false;
    int width = 0, height = 0;
    std::wstring error;
    // An image of more pixels than the splash has is refused by its header: decoding it first would
    // cost its pixels, 256 MiB for a file of a few hundred kilobytes that holds 8192 x 8192 of one
    // colour. Any other is decoded, which also finds one that is damaged.
    UINT headerWidth = 0, headerHeight = 0;
    if (ReadPngHeaderSize(bytes.data(), static_cast<DWORD>(bytes.size()), headerWidth, headerHeight) &&
        uint64_t(headerWidth) * headerHeight > uint64_t(expectedWidth) * uint64_t(expectedHeight))
    {
        width = static_cast<int>(std::min<UINT>(headerWidth, INT32_MAX));
        height = static_cast<int>(std::min<UINT>(headerHeight, INT32_MAX));
    }
    else if (!MeasurePng(bytes, width, height, error))
    {
        ShowBadInput(L"The " + what + L" \u201C" + path + L"\u201D " + error + L".");
        return false;
    }
    if (width != expectedWidth || height != expectedHeight)
    {
        ShowBadInput(L"The " + what + L" \u201C" + path + L"\u201D is " + std::to_wstring(width) + L" x " + std::to_wstring(height) +
                     L" pixels; it must be " + std::to_wstring(expectedWidth) + L" x " + std::to_wstring(expectedHeight) + L".");
        return false;
    }
    report.push_back(L"The " + what + L" is " + std::to_wstring(width) + L" x " + std::to_wstring(height) + L" pixels.");
    return true;
}

// A branded launcher stays below 2 GiB, the most this tool reads back of an image: a pack that
// can't fit is refused by its size, before anything reads it.
bool CheckContentPackSize(const std::wstring& launcher, const std::wstring& pack)
{
    WIN32_FILE_ATTRIBUTE_DATA launcherData = {}, packData = {};
    if (!::GetFileAttributesExW(launcher.c_str(), GetFileExInfoStandard, &launcherData) ||
        !::GetFileAttributesExW(pack.c_str(), GetFileExInfoStandard, &packData))
        return true; // the reads that follow say what is wrong
    uint64_t launcherSize = (static_cast<uint64_t>(launcherData.nFileSizeHigh) << 32) | launcherData.nFileSizeLow;
    uint64_t packSize = (static_cast<uint64_t>(packData.nFileSizeHigh) << 32) | packData.nFileSizeLow;
    // Room for the headers, the other resources and the alignment the resource writer adds.
    constexpr uint64_t LIMIT = 0x7FFFFFFF - (1u << 20);
    if (launcherSize + packSize <= LIMIT)
        return true;
    ShowBadInput(L"The content pack \u201C" + pack + L"\u201D is " + std::to_wstring(packSize) + L" bytes: with the launcher's " +
                 std::to_wstring(launcherSize) + L" bytes the branded launcher would reach 2 GiB, more than LauncherPack writes.");
    return false;
}

// A folder of `length` characters below `root`: the scratch folder padded with folder names, so
// that every path the expansion makes in it is as long as in the launcher's own folder.
std::wstring PaddedFolder(const std::wstring& root, size_t length)
{
    // Names of at most 200 characters, well within a folder name's 255; never one of none.
    std::wstring folder = root + L"\\x";
    while (folder.size() + 1 < length)
    {
        size_t rest = length - folder.size() - 1;
        size_t part = rest <= 200 ? rest : std::min<size_t>(200, rest - 2);
        folder += L"\\" + std::wstring(part, L'x');
    }
    return folder;
}

// The content pack is expanded by this tool's own expand command into a scratch folder as long as
// `folder`, the launcher's own on this machine: exactly what the launcher would do with it there,
// and any report refuses it. The reports name the launcher's folder in place of the scratch one.
bool CheckContentPack(const std::wstring& path, const std::wstring& folder)
{
    std::wstring root = PartialPathFor(GetTempFolderPath(true) + L"LP-content");
    std::wstring scratch = PaddedFolder(root, folder.size());
    DWORD exitCode = 0;
    std::vector<std::wstring> lines;
    bool ran = RunSelf({L"expand", path, scratch}, exitCode, lines);
    DeleteFolderTree(root);
    if (!ran)
    {
        ShowWin32Error(::GetLastError(), L"Could not run the check of the content pack \u201C" + path + L"\u201D.");
        return false;
    }
    if (exitCode == 0 && lines.empty())
        return true;
    // One message: the expansion's first report says why, the count tells there is more.
    std::wstring first = lines.empty() ? L"exit code " + std::to_wstring(exitCode) : lines.front();
    if (first.rfind(L"Error: ", 0) == 0)
        first.erase(0, 7);
    if (scratch.size() == folder.size())
    {
        for (size_t at = first.find(scratch); at != std::wstring::npos; at = first.find(scratch, at + folder.size()))
            first.replace(at, scratch.size(), folder);
    }
    std::wstring more = lines.size() > 1 ? L" (and " + std::to_wstring(lines.size() - 1) + L" more reports)" : L"";
    ShowBadInput(L"The content pack \u201C" + path + L"\u201D is not linked in: the launcher's expansion reports \u201C" + first +
                 L"\u201D" + more + L".");
    return false;
}

bool HasNugetEntries(const std::vector<uint8_t>& pack)
{
    CZipArchiveOwner archive(OpenFromMemory(pack.data(), static_cast<uint32_t>(pack.size())));
    for (int32_t index = 0; archive; ++index)
    {
        ZipEntryInfo info = {};
        if (GetEntryInfo(archive.get(), index, &info) != ZR_OK)
            break;
        std::wstring unknownFlag;
        if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (ParseEncodedFileName(info.EntryName, unknownFlag).ExpansionFlags & ExpandNuget))
            return true;
    }
    return false;
}

std::wstring ArchitectureOf(WORD machine)
{
    return machine == IMAGE_FILE_MACHINE_AMD64 ? L"x64" : machine == IMAGE_FILE_MACHINE_I386 ? L"x86" : L"";
}

std::wstring DescriptionArchitecture(WORD machine)
{
    return machine == IMAGE_FILE_MACHINE_AMD64 ? L"x86-64" : L"i386";
}

// What one brand works on: the launcher's resources as they will be, and what the steps found.
struct BrandWork
{
    WORD Machine = 0;
    CBrandedResources Resources;
    std::array<uint16_t, 4> Version{};
    bool IdentityChanged = false;
    std::wstring Identity; // "<company> <product> <A.B.C.D>" for the report, once the values are in
    std::vector<std::wstring> Report;
    // The program --entry names: its metadata, the arguments that start it and its own icon.
    AssemblyMetadata Program;
    std::vector<std::wstring> EntryArguments;
    std::vector<IconImage> ProgramIcon;
};

// One file, whatever path or link leads to it: the same volume and file index.
bool IsSameFile(const std::wstring& first, const std::wstring& second)
{
    if (CompareStringOrdinal(first.c_str(), -1, second.c_str(), -1, TRUE) == CSTR_EQUAL)
        return true;
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::wstring* paths[2] = {&first, &second};
    for (int i = 0; i < 2; ++i)
    {
        UniqueHandle file(::CreateFileW(paths[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file || !::GetFileInformationByHandle(file.get(), &info[i]))
            return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber && info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// The launcher is a launcher, and the output a file in a folder that exists, other than the
// launcher itself: an existing output is replaced once the new one is complete.
bool Brand_ReadInput(const BrandOptions& options, BrandWork& work)
{
    if (!PathExists(options.Launcher) || IsDirectory(options.Launcher))
    {
        ShowBadInput(L"The launcher \u201C" + options.Launcher + L"\u201D does not exist.");
        return false;
    }
    std::vector<Resource> original;
    DWORD error = ERROR_SUCCESS;
    work.Machine = ReadImageMachine(options.Launcher);
    std::wstring unreadable;
    if (ArchitectureOf(work.Machine).empty() || !ReadResources(options.Launcher, original, error, &unreadable) ||
        FindResourceIn(original, TYPE_RCDATA, IDR_IDENTITY) == nullptr)
    {
        std::wstring why = !unreadable.empty() ? unreadable : DescribeUnreadableExecutable(options.Launcher);
        ShowBadInput(!why.empty() ? why : L"The file \u201C" + options.Launcher + L"\u201D is not a launcher: it has no build identity resource.");
        return false;
    }
    if (PathExists(options.Out) && IsSameFile(options.Launcher, options.Out))
    {
        ShowBadInput(L"The output \u201C" + options.Out + L"\u201D is the launcher \u201C" + options.Launcher +
                     L"\u201D itself; brand never edits a launcher in place: give another output.");
        return false;
    }
    if (IsDirectory(options.Out))
    {
        ShowBadInput(L"The output \u201C" + options.Out + L"\u201D is a folder.");
        return false;
    }
    // Nor is it a file the launcher is branded with: replacing it would lose that input.
    for (auto [input, what] : {std::pair{&options.Content, L"content pack"}, std::pair{&options.Splash, L"splash image"},
                               std::pair{&options.SplashHighDpi, L"high-DPI splash image"}, std::pair{&options.Icon, L"icon"},
                               std::pair{options.Content ? nullptr : &options.Entry, L"program"}})
    {
        if (input != nullptr && *input && PathExists(options.Out) && IsSameFile(**input, options.Out))
        {
            ShowBadInput(L"The output \u201C" + options.Out + L"\u201D is the " + what + L" brand reads; give another output.");
            return false;
        }
    }
    if (!IsDirectory(FolderOfPath(options.Out)))
    {
        ShowBadInput(L"The folder of the output \u201C" + options.Out + L"\u201D does not exist.");
        return false;
    }
    work.Resources = CBrandedResources(std::move(original));
    return true;
}

bool Brand_PutNames(const BrandOptions& options, BrandWork& work)
{
    for (auto [value, id, what] : {std::tuple{&options.Product, IDR_PRODUCT_NAME, L"product name"},
                                   std::tuple{&options.Company, IDR_COMPANY_NAME, L"company name"}})
    {
        if (!*value)
            continue;
        std::wstring problem = CheckIdentityName(**value);
        if (!problem.empty())
        {
            ShowBadInput(L"The " + std::wstring(what) + L" \u201C" + **value + L"\u201D " + problem + L".");
            return false;
        }
        work.Resources.Set(TYPE_RCDATA, static_cast<WORD>(id), TextResourceBytes(**value));
        work.IdentityChanged = true;
    }
    return true;
}

// The version given, or the launcher's own; four zeros when it has none that parses.
bool Brand_PutVersion(const BrandOptions& options, BrandWork& work)
{
    if (!options.Version)
    {
        if (!ParseProductVersion(work.Resources.Text(IDR_PRODUCT_VERSION_4), work.Version))
            work.Version = {};
        return true;
    }
    if (!ParseProductVersion(*options.Version, work.Version))
    {
        ShowBadInput(L"The version \u201C" + *options.Version + L"\u201D does not parse: give A.B.C.D, each part a number from 0 to 65535.");
        return false;
    }
    work.Resources.Set(TYPE_RCDATA, IDR_PRODUCT_VERSION_4, TextResourceBytes(VersionText(work.Version, 4)));
    work.Resources.Set(TYPE_RCDATA, IDR_PRODUCT_VERSION_SEMANTIC, TextResourceBytes(VersionText(work.Version, 3)));
    work.IdentityChanged = true;
    return true;
}

// The program --entry names: the file beside OUT, or its entry in the pack; and its configuration
// file where the product's domain reads it, beside the program (empty when there is none).
bool Brand_ReadProgram_Bytes(const BrandOptions& options, std::vector<uint8_t>& bytes, std::vector<uint8_t>& configuration)
{
    std::wstring problem;
    if (options.Content)
    {
        std::vector<uint8_t> pack;
        if (!CheckContentPackSize(options.Launcher, *options.Content) || !ReadInputFile(L"content pack", *options.Content, pack))
            return false;
        if (!ReadPackedAssembly(pack, *options.Content, *options.Entry, bytes, problem))
        {
            ShowBadInput(problem);
            return false;
        }
        // One the expansion does not save beside the program is none the domain reads.
        std::wstring unused;
        if (!ReadPackedAssembly(pack, *options.Content, *options.Entry + L".config", configuration, unused))
            configuration.clear();
        return true;
    }
    const std::wstring configurationPath = *options.Entry + L".config";
    DWORD configurationError = ERROR_SUCCESS;
    if (!PathExists(configurationPath) || IsDirectory(configurationPath) ||
        !ReadWholeFile(configurationPath, configuration, configurationError, 0x1000000))
        configuration.clear();
    if (!PathExists(*options.Entry) || IsDirectory(*options.Entry))
    {
        ShowBadInput(L"The program \u201C" + *options.Entry + L"\u201D does not exist.");
        return false;
    }
    if (CompareStringOrdinal(FolderOfPath(*options.Entry).c_str(), -1, FolderOfPath(options.Out).c_str(), -1, TRUE) != CSTR_EQUAL)
    {
        ShowBadInput(L"The program \u201C" + *options.Entry + L"\u201D is not in the folder of the output \u201C" + options.Out +
                     L"\u201D: without a content pack the launcher finds its program beside itself.");
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    if (!ReadProgramFile(*options.Entry, bytes, problem, error))
    {
        if (!problem.empty())
            ShowBadInput(problem);
        else
            ShowWin32Error(error, L"Could not read the program \u201C" + *options.Entry + L"\u201D.");
        return false;
    }
    return true;
}

// The processor the launcher runs on must be one the program loads on: a runtime started in a
// 64-bit process cannot load a 32-bit-only program, nor the other way round.
bool Brand_ReadProgram_CheckArchitecture(const BrandOptions& options, const BrandWork& work)
{
    AssemblyArchitecture architecture = work.Program.Architecture;
    bool launcher64 = work.Machine == IMAGE_FILE_MACHINE_AMD64;
    if (architecture == AssemblyArchitecture::AnyCpu || (architecture == AssemblyArchitecture::X64 && launcher64) ||
        (architecture == AssemblyArchitecture::X86 && !launcher64))
        return true;
    std::wstring program = L"The program \u201C" + *options.Entry + L"\u201D";
    std::wstring launcher = launcher64 ? L"the 64-bit launcher" : L"the 32-bit launcher";
    std::wstring built = architecture == AssemblyArchitecture::X86   ? L"is built for 32-bit processes only (x86)"
                         : architecture == AssemblyArchitecture::X64 ? L"is built for 64-bit processes only (x64)"
                                                                     : L"is built for a processor other than x86 and x86-64";
    std::wstring fix = architecture == AssemblyArchitecture::X86   ? L"; brand the 32-bit launcher, or build the program for AnyCPU."
                       : architecture == AssemblyArchitecture::X64 ? L"; brand the 64-bit launcher, or build the program for AnyCPU."
                                                                   : L"; build it for AnyCPU.";
    ShowBadInput(program + L" " + built + L", which the runtime in " + launcher + L" \u201C" + options.Launcher +
                 L"\u201D cannot load" + fix);
    return false;
}

// The program's icon group, the first as Explorer shows it, with every image it names.
void Brand_ReadProgram_Icon(const BrandOptions& options, const std::vector<uint8_t>& bytes, BrandWork& work)
{
    std::wstring path = *options.Entry;
    std::wstring scratch;
    if (options.Content)
    {
        // A program from the pack is read by the system's resource loader from a scratch copy.
        wchar_t temp[MAX_PATH + 1] = {};
        DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
        scratch = PartialPathFor(std::wstring(temp, length) + L"LauncherPack-program.exe");
        UniqueHandle file(::CreateFileW(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
        DWORD written = 0;
        if (!file || !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
        {
            file.reset();
            ::DeleteFileW(scratch.c_str());
            return;
        }
        path = scratch;
    }
    std::vector<Resource> resources;
    DWORD error = ERROR_SUCCESS;
    bool read = ReadResources(path, resources, error);
    if (!scratch.empty())
        ::DeleteFileW(scratch.c_str());
    if (!read)
        return;
    for (const Resource& group : resources)
    {
        if (!group.Type.Is(TYPE_GROUP_ICON))
            continue;
        std::vector<IconImage> images = IconImagesOf(resources, group);
        for (const IconImage& image : images)
        {
            if (image.Bytes.empty())
                return;
        }
        work.ProgramIcon = std::move(images);
        return;
    }
}

// The program's metadata, the arguments that start its entry point, and its icon.
bool Brand_ReadProgram(const BrandOptions& options, BrandWork& work)
{
    if (!options.Entry)
        return true;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> configuration;
    if (!Brand_ReadProgram_Bytes(options, bytes, configuration))
        return false;
    std::wstring problem;
    if (!EntryArgumentsFor(bytes, options.Content ? *options.Entry : FileNameOfPath(*options.Entry), options.Content.has_value(),
                           work.Program, work.EntryArguments, problem))
    {
        ShowBadInput(problem);
        return false;
    }
    if (ApplyConfiguredFramework(work.Program, configuration, work.EntryArguments))
        work.Report.push_back(L"The required framework comes from the configuration file \u201C" + FileNameOfPath(*options.Entry) +
                              L".config\u201D.");
    if (!Brand_ReadProgram_CheckArchitecture(options, work))
        return false;
    work.Report.push_back(L"The entry point is " + work.Program.Entry.ClassName + L"." + work.Program.Entry.MethodName +
                          L" of the assembly " + work.Program.Name + L".");
    if (!options.Icon)
        Brand_ReadProgram_Icon(options, bytes, work);
    return true;
}

// A name the program gives: taken when the launcher can use it as a folder name, else refused.
bool Brand_TakeProgramDefaults_Name(const std::wstring& value, const wchar_t* what, const wchar_t* source, const wchar_t* option,
                                    std::optional<std::wstring>& taken, BrandWork& work)
{
    std::wstring problem = CheckIdentityName(value);
    if (!problem.empty())
    {
        ShowBadInput(L"The program's " + std::wstring(source) + L" \u201C" + value + L"\u201D cannot be the launcher's " + what +
                     L": it " + problem + L"; give " + option + L".");
        return false;
    }
    taken = value;
    work.Report.push_back(L"The " + std::wstring(what) + L" \u201C" + value + L"\u201D is the program's " + source + L".");
    return true;
}

// With --entry, what the options leave out comes from the program: its product, company, version
// and icon. An option given always wins.
bool Brand_TakeProgramDefaults(const BrandOptions& options, BrandOptions& values, BrandWork& work)
{
    values = options;
    if (!options.Entry)
        return true;
    const AssemblyMetadata& program = work.Program;
    if (!options.Product)
    {
        bool named = !program.Product.empty();
        if (!Brand_TakeProgramDefaults_Name(named ? program.Product : program.Name, L"product name",
                                            named ? L"AssemblyProduct" : L"assembly name", L"--product", values.Product, work))
            return false;
    }
    if (!options.Company)
    {
        if (program.Company.empty())
            work.Report.push_back(L"The program names no company (AssemblyCompany): the company name stays \u201C" +
                                  work.Resources.Text(IDR_COMPANY_NAME) + L"\u201D.");
        else if (!Brand_TakeProgramDefaults_Name(program.Company, L"company name", L"AssemblyCompany", L"--company", values.Company, work))
            return false;
    }
    if (!options.Version)
    {
        std::array<uint16_t, 4> version{};
        bool fileVersion = !program.FileVersion.empty() && ParseProductVersion(program.FileVersion, version);
        if (!fileVersion)
            version = {program.Version[0], program.Version[1], program.Version[2], program.Version[3]};
        values.Version = VersionText(version, 4);
        work.Report.push_back(L"The version " + *values.Version + L" is the program's " +
                              (fileVersion ? L"AssemblyFileVersion." : L"assembly version."));
    }
    if (!options.Icon && work.ProgramIcon.empty())
        work.Report.push_back(L"The program has no icon of its own: the launcher's icon stays.");
    return true;
}

bool Brand_PutStuffedCommandLine(const BrandOptions& options, BrandWork& work)
{
    if (!options.Args && !options.Entry)
        return true;
    std::vector<std::wstring> stuffed = work.EntryArguments;
    std::vector<std::wstring> added = options.Args ? SplitArguments(*options.Args) : std::vector<std::wstring>();
    if (options.Entry)
    {
        std::wstring repeated = FindRepeatedEntryKey(added);
        if (!repeated.empty())
        {
            ShowBadInput(L"The argument \u201C" + repeated + L"\u201D of --args sets what --entry reads from the program; give "
                         L"--args only further arguments.");
            return false;
        }
    }
    stuffed.insert(stuffed.end(), added.begin(), added.end());
    std::wstring problem = CheckStuffedArguments(stuffed);
    if (!problem.empty())
    {
        ShowBadInput(L"The stuffed command line " + problem + L".");
        return false;
    }
    // No arguments leave no stuffed command line at all: the launcher reads an absent one as empty.
    if (stuffed.empty())
        work.Resources.Remove(TYPE_RCDATA, IDR_STUFFED_COMMAND_LINE);
    else
        work.Resources.Set(TYPE_RCDATA, IDR_STUFFED_COMMAND_LINE, StuffedCommandLineBytes(stuffed));
    work.Report.push_back(L"The stuffed command line holds " + std::to_wstring(stuffed.size()) + L" arguments.");
    return true;
}

bool Brand_PutContent(const BrandOptions& options, BrandWork& work)
{
    if (!options.Content)
        return true;
    if (!PathExists(*options.Content) || IsDirectory(*options.Content))
    {
        ShowBadInput(L"The content pack \u201C" + *options.Content + L"\u201D does not exist.");
        return false;
    }
    std::vector<uint8_t> pack;
    if (!CheckContentPackSize(options.Launcher, *options.Content) || !ReadInputFile(L"content pack", *options.Content, pack))
        return false;
    work.Resources.Set(TYPE_RCDATA, IDR_PRODUCT_CONTENT, std::move(pack));
    return true;
}

bool Brand_PutSplashImages(const BrandOptions& options, BrandWork& work)
{
    if (options.Splash)
    {
        std::vector<uint8_t> image;
        if (!CheckSplash(L"splash image", *options.Splash, SPLASH_WIDTH, SPLASH_HEIGHT, image, work.Report))
            return false;
        work.Resources.Set(TYPE_RCDATA, IDB_SPLASH, std::move(image));
    }
    if (options.SplashHighDpi)
    {
        std::vector<uint8_t> image;
        if (!CheckSplash(L"high-DPI splash image", *options.SplashHighDpi, SPLASH_HIGH_DPI_WIDTH, SPLASH_HIGH_DPI_HEIGHT, image,
                         work.Report))
            return false;
        work.Resources.Set(TYPE_RCDATA, IDB_SPLASH_HIGH_DPI, std::move(image));
    }
    return true;
}

bool Brand_PutIcon(const BrandOptions& options, BrandWork& work)
{
    std::vector<IconImage> images;
    if (!options.Icon && work.ProgramIcon.empty())
        return true;
    if (!options.Icon)
        images = work.ProgramIcon;
    else
    {
        std::vector<uint8_t> file;
        std::wstring problem;
        if (!ReadImageInput(L"icon", *options.Icon, ICON_INPUT, file))
            return false;
        if (!ParseIconFile(file, images, problem))
        {
            ShowBadInput(L"The icon \u201C" + *options.Icon + L"\u201D " + problem + L".");
            return false;
        }
    }
    work.Resources.ReplaceIcon(images);
    std::wstring sizes;
    for (const IconImage& image : images)
        sizes += (sizes.empty() ? L"" : L", ") + std::to_wstring(image.Width) + L" x " + std::to_wstring(image.Height) + L" at " +
                 std::to_wstring(image.BitCount) + L" bits";
    work.Report.push_back((options.Icon ? L"The icon has " : L"The icon is the program's own, with ") + std::to_wstring(images.size()) +
                          L" images: " + sizes + L".");
    return true;
}

// The managed core goes only on request; a pack it would not expand completely gets a note.
void Brand_PutManagedCore(const BrandOptions& options, BrandWork& work)
{
    if (options.NoManagedCore)
        work.Resources.Remove(TYPE_RCDATA, IDR_MANAGED_CORE);
    const Resource* pack = work.Resources.Find(TYPE_RCDATA, IDR_PRODUCT_CONTENT);
    if (pack != nullptr && work.Resources.Find(TYPE_RCDATA, IDR_MANAGED_CORE) != nullptr && HasNugetEntries(pack->Bytes))
        work.Report.push_back(L"Note: the pack has ExpandNuget entries, which the managed core does not expand; only the launcher's own "
                              L"expansion (--no-managed-core, or a runtime below 4.5) writes their files.");
}

// The pack expands in the launcher's longest content folder under this machine's TEMP folder: the
// managed core's when it stays in, else the native expansion's. Both take paths of at most 259
// characters (the Framework's file classes refuse longer ones without long-path support).
bool Brand_CheckContent(const BrandOptions& options, BrandWork& work)
{
    if (!options.Content)
        return true;
    std::wstring temp = GetTempFolderPath(false);
    if (temp.empty())
        return false;
    std::wstring company = work.Resources.Text(IDR_COMPANY_NAME);
    std::wstring product = work.Resources.Text(IDR_PRODUCT_NAME);
    company = company.empty() ? L"Quorvex" : company;
    product = product.empty() ? L"Launcher" : product;
    const Resource* identity = work.Resources.Find(TYPE_RCDATA, IDR_IDENTITY);
    std::wstring identityFolder = FormatIdentityFolderName(identity != nullptr ? identity->Bytes : std::vector<uint8_t>());
    std::wstring folder = work.Resources.Find(TYPE_RCDATA, IDR_MANAGED_CORE) != nullptr
                              ? ManagedContentFolder(temp, company, product, work.Version, identityFolder)
                              : NativeContentFolder(temp, company, product, work.Version);
    if (!CheckContentPack(*options.Content, folder))
        return false;
    work.Report.push_back(L"The content pack expands without a report at the length of the launcher's content folder on this machine, \u201C" +
                          folder + L"\u201D.");
    return true;
}

// The values that follow from the identity: the build identity and the version block.
bool Brand_PutDerivedValues(const BrandOptions& options, BrandWork& work)
{
    std::wstring product = work.Resources.Text(IDR_PRODUCT_NAME);
    std::wstring company = work.Resources.Text(IDR_COMPANY_NAME);
    std::wstring semantic = VersionText(work.Version, 3);
    if (work.IdentityChanged)
    {
        std::vector<uint8_t> identity;
        if (!BuildIdentityBytes(company, product, semantic, ArchitectureOf(work.Machine), identity))
        {
            ShowError(L"Could not compute the build identity.", MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        work.Resources.Set(TYPE_RCDATA, IDR_IDENTITY, identity);
    }
    VersionBlockValues block;
    block.Version = work.Version;
    block.CompanyName = company;
    block.ProductName = product;
    block.InternalName = product;
    block.FileDescription = product + L" launcher (" + DescriptionArchitecture(work.Machine) + L")";
    block.OriginalFilename = FileNameOfPath(options.Out);
    block.ProductVersion = semantic;
    work.Resources.Set(TYPE_VERSION, VERSION_BLOCK_ID, VersionBlockBytes(block));
    work.Identity = company + L" " + product + L" " + VersionText(work.Version, 4);
    return true;
}

// A signature of the input would not match what is written: it goes from the copy first, and the
// report says what went with it.
bool Brand_Write_RemoveSignature(const BrandOptions& options, const std::wstring& partial, BrandWork& work)
{
    SignatureRemoval removal;
    if (!RemoveSignature(partial, removal))
        return false;
    if (!removal.Removed)
        return true;
    std::wstring signAgain = L"; sign \u201C" + options.Out + L"\u201D again.";
    if (removal.EntryInsideImage)
        work.Report.push_back(L"The input's certificate table entry pointed into its headers or sections and was cleared, and the " +
                              std::to_wstring(removal.CutBytes) + L" bytes after its sections were cut" + signAgain);
    else if (removal.UncoveredBytes != 0)
        work.Report.push_back(L"The input's signature was removed, and with it " + std::to_wstring(removal.UncoveredBytes) +
                              L" bytes after its certificate that the signature did not cover" + signAgain);
    else
        work.Report.push_back(L"The input's signature was removed" + signAgain);
    return true;
}

// Written beside the output, read back, and only then given its name, with its checksum.
bool Brand_Write(const BrandOptions& options, BrandWork& work)
{
    std::wstring partial = PartialPathFor(options.Out);
    if (!::CopyFileW(options.Launcher.c_str(), partial.c_str(), TRUE))
    {
        DWORD error = ::GetLastError();
        // A copy cut short (a full disk) is left behind by Wine's CopyFileW; the name was free, so the file is ours.
        if (error != ERROR_FILE_EXISTS)
            ::DeleteFileW(partial.c_str());
        ShowWin32Error(error, L"Could not write \u201C" + partial + L"\u201D.");
        return false;
    }
    bool written = Brand_Write_RemoveSignature(options, partial, work) && WriteResources(partial, work.Resources.Take()) &&
                   WriteImageChecksum(partial);
    if (!written || !::MoveFileExW(partial.c_str(), options.Out.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        if (written)
            ShowWin32Error(::GetLastError(), L"Could not write \u201C" + options.Out + L"\u201D.");
        ::DeleteFileW(partial.c_str());
        return false;
    }
    return true;
}

void Brand_Report(const BrandOptions& options, const BrandWork& work)
{
    ConsoleWriteLine((L"Branded \u201C" + options.Out + L"\u201D: " + work.Identity + L".").c_str());
    for (const std::wstring& line : work.Report)
        ConsoleWriteLine(line.c_str());
}

int Brand(const BrandOptions& options)
{
    BrandWork work;
    BrandOptions values;
    // Every product value is checked before anything is written.
    bool valuesGood = Brand_ReadInput(options, work) &&
                      Brand_ReadProgram(options, work) &&
                      Brand_TakeProgramDefaults(options, values, work) &&
                      Brand_PutNames(values, work) &&
                      Brand_PutVersion(values, work) &&
                      Brand_PutStuffedCommandLine(values, work) &&
                      Brand_PutContent(values, work) &&
                      Brand_PutSplashImages(values, work) &&
                      Brand_PutIcon(values, work);
    if (!valuesGood)
        return EXIT_BAD_INPUT;
    Brand_PutManagedCore(values, work);
    if (!Brand_PutDerivedValues(values, work))
        return EXIT_FAILED;
    // The pack's paths are checked in a folder named from the final values.
    if (!Brand_CheckContent(values, work))
        return EXIT_BAD_INPUT;
    if (!Brand_Write(values, work))
        return EXIT_FAILED;
    Brand_Report(values, work);
    return EXIT_DONE;
}

} // namespace

int RunBrand(const std::vector<std::wstring>& arguments)
{
    BrandOptions options;
    if (!ParseBrandOptions(arguments, options))
        return EXIT_BAD_INPUT;
    return Brand(options);
}
