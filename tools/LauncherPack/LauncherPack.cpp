// LauncherPack expand PACK FOLDER: expands a product content pack exactly as the launcher does into
// its cache. LauncherPack list PACK: the entries of a ZIP pack with their decoded names and flags.
// Every message goes to standard output as in a non-interactive launch, in UTF-8 to a file or pipe
// (--utf16 first: the launcher's UTF-16 with a byte-order mark). The commands that make
// packs and launchers (build, brand, inspect) live in their own files.

#include "base/Console.h"
#include "base/Environment.h"
#include "base/Messages.h"
#include "base/Owners.h"
#include "content/ContentCache.h"
#include "content/ContentNames.h"
#include "content/ZipReader.h"
#include "tools/LauncherPack/Branding.h"
#include "tools/LauncherPack/Inspect.h"
#include "tools/LauncherPack/PackBuilder.h"
#include "tools/LauncherPack/ToolCommon.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The pack file mapped read-only, as the launcher's resource is: read in place, never copied.
class CMappedPack
{
public:
    bool Open(const std::wstring& path)
    {
        m_file.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size = {};
        if (!m_file || !::GetFileSizeEx(m_file.get(), &size))
            return Fail(path, ::GetLastError());
        if (size.QuadPart > UINT32_MAX)
        {
            ShowError(L"The pack file \u201C" + path + L"\u201D is larger than 4 GiB, more than a product content pack can be.",
                      MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        m_length = static_cast<uint32_t>(size.QuadPart);
        if (m_length == 0)
            return true;
        m_mapping.reset(::CreateFileMappingW(m_file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (m_mapping)
            m_view.reset(::MapViewOfFile(m_mapping.get(), FILE_MAP_READ, 0, 0, 0));
        if (!m_view)
            return Fail(path, ::GetLastError());
        return true;
    }
    const void* Data() const { return m_view ? m_view.get() : &m_empty; }
    uint32_t Length() const { return m_length; }

private:
    static bool Fail(const std::wstring& path, DWORD error)
    {
        ShowWin32Error(error, L"Could not read the pack file \u201C" + path + L"\u201D.");
        return false;
    }

    UniqueHandle m_file;
    UniqueHandle m_mapping;
    UniqueMappedView m_view;
    uint32_t m_length = 0;
    uint8_t m_empty = 0;
};

void InitToolEnvironment()
{
    CEnvironment& environment = Environment();
    environment.IsInteractive = false;
    environment.IsNoSplash = true;
    environment.CompanyName = L"Quorvex";
    environment.ProductName = L"LauncherPack";
    environment.CompanyAndProductName = environment.CompanyName + L" " + environment.ProductName;
}

int PrintUsage()
{
    ConsoleWriteLine(L"Usage: LauncherPack expand PACK FOLDER   expands the pack into FOLDER as the launcher does into its cache");
    ConsoleWriteLine(L"       LauncherPack list PACK            lists the entries of a ZIP pack with their decoded names and flags");
    ConsoleWriteLine(L"       LauncherPack build FOLDER PACK     makes a content pack of the files below FOLDER (options: docs/launcherpack.md)");
    ConsoleWriteLine(L"       LauncherPack brand LAUNCHER OUT    writes a copy of LAUNCHER with a product's resources (options: docs/launcherpack.md)");
    ConsoleWriteLine(L"       LauncherPack inspect EXE           prints a launcher's identity, version, stuffed command line, pack and images");
    ConsoleWriteLine(L"       LauncherPack inspect --entry PROGRAM  prints the stuffed command line brand --entry writes for a .NET program");
    ConsoleWriteLine(L"       LauncherPack --utf16 COMMAND ...   writes to a file or pipe in UTF-16 with a byte-order mark, not UTF-8");
    ConsoleWriteLine(L"Exit code: 0 when the pack was expanded completely and nothing was reported, 1 otherwise, 2 for a wrong "
                     L"command line.");
    return EXIT_BAD_INPUT;
}

int Expand(const std::wstring& packPath, const std::wstring& folderArgument)
{
    CMappedPack pack;
    if (!pack.Open(packPath))
        return EXIT_FAILED;
    std::wstring folder = ToolFullPath(folderArgument);
    if (!ExpandIfNeeded_CreateFolder(folder))
        return EXIT_FAILED;
    // The storage reader's COM objects need the apartment the launcher's main thread has.
    CComApartment apartment(COINIT_APARTMENTTHREADED);
    return ExpandIfNeeded_ExpandPack(pack.Data(), pack.Length(), folder) ? EXIT_DONE : EXIT_FAILED;
}

std::wstring FlagsText(uint32_t flags)
{
    std::wstring text;
    const std::pair<uint32_t, const wchar_t*> names[] = {{SaveFile, L"SaveFile"}, {ExpandNuget, L"ExpandNuget"}, {Gallery, L"Gallery"}};
    for (const auto& name : names)
    {
        if (flags & name.first)
            text += (text.empty() ? L"" : L" ") + std::wstring(name.second);
    }
    return text.empty() ? L"-" : text;
}

int List(const std::wstring& packPath)
{
    CMappedPack pack;
    if (!pack.Open(packPath))
        return EXIT_FAILED;
    CZipArchiveOwner archive(OpenFromMemory(pack.Data(), pack.Length()));
    if (!archive)
    {
        ShowError(L"The pack \u201C" + packPath + L"\u201D could not be opened as a ZIP container. " + ResultText(ZR_RECENT),
                  MESSAGE_CAPTION_SUFFIX);
        return EXIT_FAILED;
    }
    ConsoleWriteLine(L"Index\tSize\tFlags\tName\tEntry");
    for (int32_t index = 0;; ++index)
    {
        ZipEntryInfo info = {};
        uint32_t result = GetEntryInfo(archive.get(), index, &info);
        if (result == ZR_ARGS)
            return EXIT_DONE;
        if (result != ZR_OK)
        {
            ShowError(L"Failed to extract the next ZIP item. " + ResultText(result), MESSAGE_CAPTION_SUFFIX);
            return EXIT_FAILED;
        }
        bool isDirectory = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        NameAndFlags parsed = isDirectory ? NameAndFlags{info.EntryName, 0} : ParseEncodedFileName(info.EntryName);
        std::wstring line = std::to_wstring(index) + L"\t" + std::to_wstring(info.UnpackedSize) + L"\t" +
                            (isDirectory ? std::wstring(L"directory") : FlagsText(parsed.ExpansionFlags)) + L"\t" + parsed.Name +
                            L"\t" + info.EntryName;
        ConsoleWriteLine(line.c_str());
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Build logs and pipes read the tool's output as UTF-8; --utf16 asks for the launcher's form.
    bool utf16 = argc > 1 && std::wstring(argv[1]) == L"--utf16";
    if (utf16)
    {
        --argc;
        ++argv;
    }
    SetRedirectedEncoding(utf16 ? RedirectedEncoding::Utf16WithByteOrderMark : RedirectedEncoding::Utf8);
    InitToolEnvironment();
    std::wstring command = argc > 1 ? argv[1] : L"";
    int exitCode = EXIT_BAD_INPUT;
    if (command == L"expand" && argc == 4)
        exitCode = Expand(argv[2], argv[3]);
    else if (command == L"list" && argc == 3)
        exitCode = List(argv[2]);
    else
    {
        // Making packs and launchers: each command gives its own exit code of the same set.
        std::vector<std::wstring> rest(argv + std::min(argc, 2), argv + argc);
        if (command == L"build")
            return RunBuild(rest);
        if (command == L"brand")
            return RunBrand(rest);
        if (command == L"inspect")
            return RunInspect(rest);
        return PrintUsage();
    }
    // Checking a pack is the tool's job: whatever it reported makes the pack fail the check.
    return exitCode == EXIT_DONE && ShownErrorCount() > 0 ? EXIT_FAILED : exitCode;
}
