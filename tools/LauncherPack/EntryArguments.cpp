#include "tools/LauncherPack/EntryArguments.h"

#include "base/CommandLine.h"
#include "base/Owners.h"
#include "content/ContentNames.h"
#include "content/ZipReader.h"
#include "tools/LauncherPack/AssemblyMetadata.h"

#include <windows.h>

#include <algorithm>
#include <new>

namespace
{

constexpr uint32_t PACKED_ASSEMBLY_LIMIT = 512u * 1024 * 1024;

std::wstring Quoted(const std::wstring& text)
{
    return L"\u201C" + text + L"\u201D";
}

std::wstring SlashesBack(std::wstring name)
{
    std::replace(name.begin(), name.end(), L'/', L'\\');
    while (!name.empty() && name.front() == L'\\')
        name.erase(0, 1);
    return name;
}

std::wstring FileStem(const std::wstring& name)
{
    size_t slash = name.find_last_of(L"\\/");
    std::wstring file = slash == std::wstring::npos ? name : name.substr(slash + 1);
    size_t dot = file.rfind(L'.');
    return dot == std::wstring::npos ? file : file.substr(0, dot);
}

// As the file system tells names apart: ordinally, case folded by the system's table.
bool SameFileName(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

bool EntryArgumentsFor(const std::vector<uint8_t>& bytes, const std::wstring& shownName, bool fromPack, AssemblyMetadata& metadata,
                       std::vector<std::wstring>& arguments, std::wstring& error)
{
    std::wstring why;
    AssemblyStatus status = ReadAssemblyMetadata(bytes, metadata, why);
    if (status == AssemblyStatus::Ok)
        status = LaunchArgumentsFor(metadata, fromPack, arguments, why);
    if (status != AssemblyStatus::Ok)
    {
        error = L"The program " + Quoted(shownName) + L" cannot be launched. " + why;
        return false;
    }
    // The product's domain loads the program by its assembly name, probing for NAME.dll and NAME.exe.
    if (!SameFileName(FileStem(shownName), metadata.Name))
    {
        arguments.clear();
        error = L"The program " + Quoted(shownName) + L" is the assembly " + Quoted(metadata.Name) +
                L", which the launcher's domain looks for as " + Quoted(metadata.Name + L".exe") + L" or " +
                Quoted(metadata.Name + L".dll") + L": give the file its assembly's name.";
        return false;
    }
    return true;
}

bool ReadPackedAssembly(const std::vector<uint8_t>& pack, const std::wstring& packPath, const std::wstring& name,
                        std::vector<uint8_t>& bytes, std::wstring& error)
{
    std::wstring wanted = SlashesBack(name);
    CZipArchiveOwner archive(OpenFromMemory(pack.data(), static_cast<uint32_t>(pack.size())));
    if (!archive)
    {
        error = L"The content pack " + Quoted(packPath) + L" could not be opened as a ZIP container.";
        return false;
    }
    for (int32_t index = 0;; ++index)
    {
        ZipEntryInfo info = {};
        if (GetEntryInfo(archive.get(), index, &info) != ZR_OK)
            break;
        if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::wstring unknownFlag;
        NameAndFlags parsed = ParseEncodedFileName(info.EntryName, unknownFlag);
        std::wstring entryName = SlashesBack(parsed.Name);
        if (!SameFileName(entryName, wanted))
            continue;
        if (entryName.find(L'\\') != std::wstring::npos)
        {
            error = L"The program " + Quoted(name) + L" lies in a folder of the content pack; the product's domain finds its "
                    L"program only at the top of the content.";
            return false;
        }
        if ((parsed.ExpansionFlags & SaveFile) == 0)
        {
            error = L"The program " + Quoted(name) + L" is not saved by the content's expansion: its entry lacks the SaveFile flag.";
            return false;
        }
        if (info.UnpackedSizeTooLarge || static_cast<uint32_t>(info.UnpackedSize) > PACKED_ASSEMBLY_LIMIT)
        {
            error = L"The program " + Quoted(name) + L" in the content pack is larger than 512 MiB, more than a program can be.";
            return false;
        }
        bytes.assign(static_cast<size_t>(info.UnpackedSize), 0);
        uint32_t result = ExtractChunk(archive.get(), index, bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (result != ZR_OK)
        {
            error = L"The program " + Quoted(name) + L" could not be read from the content pack. " + ResultText(result);
            return false;
        }
        return true;
    }
    error = L"The content pack " + Quoted(packPath) + L" holds no file " + Quoted(name) + L" (names as LauncherPack list shows them).";
    return false;
}

bool ReadProgramFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::wstring& problem, unsigned long& error)
{
    bytes.clear();
    problem.clear();
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.get(), &size))
    {
        error = ::GetLastError();
        return false;
    }
    if (static_cast<uint64_t>(size.QuadPart) > PACKED_ASSEMBLY_LIMIT)
    {
        problem = L"The program " + Quoted(path) + L" is " + std::to_wstring(size.QuadPart) +
                  L" bytes, larger than 512 MiB, more than a program can be.";
        return false;
    }
    // Only the DOS header's "MZ" is looked at here; the metadata reader says what else is wrong.
    DWORD first = static_cast<DWORD>(std::min<LONGLONG>(size.QuadPart, 4096));
    bytes.resize(first);
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), first, &read, nullptr) || read != first)
    {
        error = read != first ? ERROR_HANDLE_EOF : ::GetLastError();
        return false;
    }
    if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z')
        return true;
    try
    {
        bytes.resize(static_cast<size_t>(size.QuadPart));
    }
    catch (const std::bad_alloc&)
    {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    for (size_t done = first; done < bytes.size(); done += read)
    {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
        if (!::ReadFile(file.get(), bytes.data() + done, chunk, &read, nullptr) || read == 0)
        {
            error = read == 0 ? ERROR_HANDLE_EOF : ::GetLastError();
            return false;
        }
    }
    return true;
}

std::wstring FindRepeatedEntryKey(const std::vector<std::wstring>& added)
{
    static const wchar_t* const decided[] = {L"Mode", L"AssemblyName", L"ClassName", L"MethodName", L"NetfxRequiredVersion",
                                             L"NetfxClientProfile", L"ExpandProductContent", L"AssemblyFile", L"Target"};
    for (const std::wstring& argument : added)
    {
        CommandKey key = ParseCommandKey(argument);
        if (!EqualsIgnoreCase(key.Namespace, L"Launcher"))
            continue;
        for (const wchar_t* name : decided)
        {
            if (EqualsIgnoreCase(key.Name, name))
                return argument;
        }
    }
    return L"";
}
