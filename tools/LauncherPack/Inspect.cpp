#include "tools/LauncherPack/Inspect.h"

#include "base/CommandLine.h"
#include "base/Console.h"
#include "base/Messages.h"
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

namespace
{

constexpr WORD TYPE_RCDATA = 10;
constexpr WORD TYPE_VERSION = 16;
constexpr WORD TYPE_GROUP_ICON = 14;

void Line(const std::wstring& key, const std::wstring& value)
{
    ConsoleWriteLine((key + L": " + value).c_str());
}

std::wstring TextOr(const CMappedResources& resources, WORD id, const std::wstring& fallback)
{
    const ResourceView* found = resources.Find(TYPE_RCDATA, id);
    std::wstring text = found != nullptr ? TextFromResourceBytes(found->Copy()) : std::wstring();
    return text.empty() ? fallback : text;
}

std::wstring PngSize(const CMappedResources& resources, WORD id)
{
    const ResourceView* found = resources.Find(TYPE_RCDATA, id);
    if (found == nullptr)
        return L"none";
    int width = 0, height = 0;
    std::wstring error;
    if (!MeasurePng(found->Bytes, found->Size, width, height, error))
        return L"not a PNG image the launcher can decode";
    return std::to_wstring(width) + L" x " + std::to_wstring(height) + L" pixels";
}

// The version block's string values through the system's own reader, as Explorer shows them.
void PrintVersionBlock(const std::wstring& path)
{
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<uint8_t> block(size);
    if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
    {
        Line(L"Version block", L"none");
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr)
    {
        Line(L"Fixed file version", std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
                                        L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                                        std::to_wstring(LOWORD(fixed->dwFileVersionLS)));
    }
    for (const wchar_t* key : {L"CompanyName", L"ProductName", L"FileVersion", L"ProductVersion", L"FileDescription", L"OriginalFilename"})
    {
        wchar_t* value = nullptr;
        std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        if (::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value != nullptr)
            Line(key, value);
    }
}

// The pack is read where the system mapped it: only its directory is looked at.
void PrintPack(const CMappedResources& resources)
{
    const ResourceView* pack = resources.Find(TYPE_RCDATA, IDR_PRODUCT_CONTENT);
    if (pack == nullptr)
    {
        Line(L"Content pack", L"none");
        return;
    }
    if (pack->Size >= 4 && memcmp(pack->Bytes, "ITSF", 4) == 0)
    {
        Line(L"Content pack", L"structured storage, " + std::to_wstring(pack->Size) + L" bytes");
        return;
    }
    CZipArchiveOwner archive(OpenFromMemory(pack->Bytes, pack->Size));
    if (!archive)
    {
        Line(L"Content pack", L"not a pack the launcher can open, " + std::to_wstring(pack->Size) + L" bytes");
        return;
    }
    size_t files = 0, saved = 0, packages = 0, gallery = 0, unflagged = 0;
    for (int32_t index = 0;; ++index)
    {
        ZipEntryInfo info = {};
        if (GetEntryInfo(archive.get(), index, &info) != ZR_OK)
            break;
        if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::wstring unknownFlag;
        uint32_t flags = ParseEncodedFileName(info.EntryName, unknownFlag).ExpansionFlags;
        ++files;
        saved += (flags & SaveFile) != 0;
        packages += (flags & ExpandNuget) != 0;
        gallery += (flags & Gallery) != 0;
        unflagged += flags == 0;
    }
    Line(L"Content pack", L"ZIP, " + std::to_wstring(pack->Size) + L" bytes, " + std::to_wstring(files) + L" files: " +
                              std::to_wstring(saved) + L" SaveFile, " + std::to_wstring(packages) + L" ExpandNuget, " +
                              std::to_wstring(gallery) + L" Gallery, " + std::to_wstring(unflagged) + L" without flags");
}

std::wstring ParametersText(EntryParameters parameters)
{
    switch (parameters)
    {
    case EntryParameters::None:
        return L"none";
    case EntryParameters::StringArray:
        return L"string[], the product's arguments";
    case EntryParameters::UInt64:
        return L"UInt64, the launcher's environment";
    default:
        return L"other";
    }
}

// inspect --entry FILE: the stuffed arguments brand --entry writes for the program, without a pack.
int InspectEntry(const std::wstring& argument)
{
    std::wstring path = ToolFullPath(argument);
    std::vector<uint8_t> bytes;
    DWORD error = ERROR_SUCCESS;
    if (!PathExists(path) || IsDirectory(path))
    {
        ShowError(L"The file \u201C" + path + L"\u201D does not exist.", MESSAGE_CAPTION_SUFFIX);
        return EXIT_BAD_INPUT;
    }
    std::wstring problem;
    if (!ReadProgramFile(path, bytes, problem, error))
    {
        if (!problem.empty())
        {
            ShowError(problem, MESSAGE_CAPTION_SUFFIX);
            return EXIT_BAD_INPUT;
        }
        ShowWin32Error(error, L"Could not read the program \u201C" + path + L"\u201D.");
        return EXIT_FAILED;
    }
    AssemblyMetadata metadata;
    std::vector<std::wstring> stuffed;
    if (!EntryArgumentsFor(bytes, FileNameOfPath(path), false, metadata, stuffed, problem))
    {
        ShowError(problem, MESSAGE_CAPTION_SUFFIX);
        return EXIT_BAD_INPUT;
    }
    Line(L"File", path);
    Line(L"Assembly", metadata.Name + L" " + std::to_wstring(metadata.Version[0]) + L"." + std::to_wstring(metadata.Version[1]) + L"." +
                          std::to_wstring(metadata.Version[2]) + L"." + std::to_wstring(metadata.Version[3]));
    Line(L"Entry point", metadata.Entry.ClassName + L"." + metadata.Entry.MethodName);
    Line(L"Parameters", ParametersText(metadata.Entry.Parameters));
    Line(L"Target framework", metadata.HasTargetFramework ? metadata.Framework.Text : L"none, built for " + metadata.RuntimeVersion);
    Line(L"Processor", metadata.Architecture == AssemblyArchitecture::AnyCpu ? L"AnyCPU"
                       : metadata.Architecture == AssemblyArchitecture::X86 ? L"x86 only"
                       : metadata.Architecture == AssemblyArchitecture::X64 ? L"x64 only"
                                                                            : L"another processor");
    // What brand --entry takes when its options leave them out.
    Line(L"AssemblyProduct", metadata.Product.empty() ? L"none" : metadata.Product);
    Line(L"AssemblyCompany", metadata.Company.empty() ? L"none" : metadata.Company);
    Line(L"AssemblyFileVersion", metadata.FileVersion.empty() ? L"none" : metadata.FileVersion);
    // The configuration file the product's domain reads, beside the program.
    const std::wstring configurationPath = path + L".config";
    std::vector<uint8_t> configuration;
    bool hasConfiguration = PathExists(configurationPath) && !IsDirectory(configurationPath) &&
                            ReadWholeFile(configurationPath, configuration, error, 0x1000000);
    Line(L"Configuration file", hasConfiguration ? configurationPath : L"none");
    if (hasConfiguration)
        ApplyConfiguredFramework(metadata, configuration, stuffed);
    Line(L"Stuffed command line", std::to_wstring(stuffed.size()) + L" arguments");
    for (size_t i = 0; i < stuffed.size(); ++i)
        Line(L"Stuffed argument " + std::to_wstring(i + 1), L"\u201C" + stuffed[i] + L"\u201D");
    return EXIT_DONE;
}

// The launcher's resources in place; false after the message that says why it can't be inspected.
bool InspectLauncher_Load(const std::wstring& path, CMappedResources& resources, WORD& machine)
{
    DWORD error = ERROR_SUCCESS;
    machine = ReadImageMachine(path);
    std::wstring unreadable;
    if (!resources.Load(path, error, &unreadable) || (machine != IMAGE_FILE_MACHINE_AMD64 && machine != IMAGE_FILE_MACHINE_I386))
    {
        std::wstring why = !unreadable.empty() ? unreadable : DescribeUnreadableExecutable(path);
        ShowError(!why.empty() ? why : L"The file \u201C" + path + L"\u201D is not a Windows executable.", MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    return true;
}

void InspectLauncher_PrintResources(const std::wstring& path, const CMappedResources& resources, WORD machine)
{
    Line(L"File", path);
    Line(L"Architecture", machine == IMAGE_FILE_MACHINE_AMD64 ? L"x86-64" : L"i386");
    // The launcher's own defaults stand in for missing or empty texts.
    std::wstring product = TextOr(resources, IDR_PRODUCT_NAME, L"Launcher");
    std::wstring company = TextOr(resources, IDR_COMPANY_NAME, L"Quorvex");
    std::wstring versionText = TextOr(resources, IDR_PRODUCT_VERSION_4, L"");
    std::array<uint16_t, 4> version{};
    ParseProductVersion(versionText, version);
    Line(L"Product", product);
    Line(L"Company", company);
    Line(L"Version", versionText.empty() ? L"none" : versionText);
    Line(L"Semantic version", TextOr(resources, IDR_PRODUCT_VERSION_SEMANTIC, L"none"));
    const ResourceView* identity = resources.Find(TYPE_RCDATA, IDR_IDENTITY);
    std::wstring identityFolder = FormatIdentityFolderName(identity != nullptr ? identity->Copy() : std::vector<uint8_t>());
    Line(L"Identity folder", identityFolder);
    // The folder names as the launcher makes them from the texts.
    Line(L"Native content folder", NativeContentFolder(L"%TEMP%\\", company, product, version));
    Line(L"Managed content folder", ManagedContentFolder(L"%TEMP%\\", company, product, version, identityFolder));
    PrintVersionBlock(path);

    const ResourceView* core = resources.Find(TYPE_RCDATA, IDR_MANAGED_CORE);
    Line(L"Managed core", core != nullptr ? std::to_wstring(core->Size) + L" bytes" : L"none");
    const ResourceView* stuffed = resources.Find(TYPE_RCDATA, IDR_STUFFED_COMMAND_LINE);
    std::vector<std::wstring> stuffedArguments;
    if (stuffed == nullptr)
        Line(L"Stuffed command line", L"none");
    else if (SplitStuffedCommandLine(stuffed->Copy(), stuffedArguments) != StuffedCommandLineFault::None)
        Line(L"Stuffed command line", L"malformed, " + std::to_wstring(stuffed->Size) + L" bytes");
    else
    {
        Line(L"Stuffed command line", std::to_wstring(stuffedArguments.size()) + L" arguments");
        for (size_t i = 0; i < stuffedArguments.size(); ++i)
            Line(L"Stuffed argument " + std::to_wstring(i + 1), L"\u201C" + stuffedArguments[i] + L"\u201D");
    }
    PrintPack(resources);
    Line(L"Splash", PngSize(resources, IDB_SPLASH));
    Line(L"High-DPI splash", PngSize(resources, IDB_SPLASH_HIGH_DPI));
    // The sizes are the group's: its images are not read.
    std::vector<Resource> group;
    if (const ResourceView* found = resources.Find(TYPE_GROUP_ICON, IDI_LAUNCHER))
    {
        group.resize(1);
        group[0].Type = found->Type;
        group[0].Name = found->Name;
        group[0].Language = found->Language;
        group[0].Bytes = found->Copy();
    }
    std::wstring icons;
    for (const IconImage& image : IconImagesOf(group, IDI_LAUNCHER))
        icons += (icons.empty() ? L"" : L", ") + std::to_wstring(image.Width) + L" x " + std::to_wstring(image.Height) + L" at " +
                 std::to_wstring(image.BitCount) + L" bits";
    Line(L"Icon", icons.empty() ? L"none" : icons);
}

} // namespace

int RunInspect(const std::vector<std::wstring>& arguments)
{
    if (arguments.size() == 2 && arguments[0] == L"--entry")
        return InspectEntry(arguments[1]);
    if (arguments.size() != 1)
    {
        ShowError(L"LauncherPack inspect takes one executable: LauncherPack inspect EXE, or LauncherPack inspect --entry PROGRAM.",
                  MESSAGE_CAPTION_SUFFIX);
        return EXIT_BAD_INPUT;
    }
    std::wstring path = ToolFullPath(arguments[0]);
    if (!PathExists(path) || IsDirectory(path))
    {
        ShowError(L"The file \u201C" + path + L"\u201D does not exist.", MESSAGE_CAPTION_SUFFIX);
        return EXIT_BAD_INPUT;
    }
    // The resources are let go before the signature is read: the i386 tool has room for one
    // mapping of a large launcher at a time.
    {
        CMappedResources resources;
        WORD machine = 0;
        if (!InspectLauncher_Load(path, resources, machine))
            return EXIT_BAD_INPUT;
        InspectLauncher_PrintResources(path, resources, machine);
    }
    Line(L"Signature", DescribeSignatureOf(path));
    return EXIT_DONE;
}
