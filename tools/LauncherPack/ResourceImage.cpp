#include "tools/LauncherPack/ResourceImage.h"

#include "base/Messages.h"
#include "base/Owners.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>

namespace
{

struct Collection
{
    std::vector<Resource> Resources;
    std::wstring Unreadable; // the first resource the system did not give, described
};

BOOL CALLBACK CollectLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR context)
{
    auto& collection = *reinterpret_cast<Collection*>(context);
    Resource resource;
    resource.Type = ResourceName::FromApi(type);
    resource.Name = ResourceName::FromApi(name);
    resource.Language = language;
    HRSRC found = ::FindResourceExW(module, type, name, language);
    HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
    const uint8_t* bytes = loaded != nullptr ? static_cast<const uint8_t*>(::LockResource(loaded)) : nullptr;
    DWORD size = found != nullptr ? ::SizeofResource(module, found) : 0;
    if (bytes != nullptr)
        resource.Bytes.assign(bytes, bytes + size);
    else if (collection.Unreadable.empty())
        collection.Unreadable = resource.Describe();
    collection.Resources.push_back(std::move(resource));
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context)
{
    ::EnumResourceLanguagesW(module, type, name, CollectLanguage, context);
    return TRUE;
}

BOOL CALLBACK CollectType(HMODULE module, LPWSTR type, LONG_PTR context)
{
    ::EnumResourceNamesW(module, type, CollectName, context);
    return TRUE;
}

bool ResourceOrder(const Resource& a, const Resource& b)
{
    return std::tie(a.Type, a.Name, a.Language) < std::tie(b.Type, b.Name, b.Language);
}

enum class ImageCheck
{
    Good,
    Damaged, // no image the system's functions can safely be given
    Unreadable, // a resource's data lies outside the file
};

// The bytes of a mapped image file, for the few header fields read here.
class CImageFile
{
public:
    bool Open(const std::wstring& path, bool writable)
    {
        m_file.reset(::CreateFileW(path.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0), FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size = {};
        if (!m_file || !::GetFileSizeEx(m_file.get(), &size) || size.QuadPart < 64 || size.QuadPart > 0x7FFFFFFF)
            return false;
        try
        {
            m_bytes.resize(static_cast<size_t>(size.QuadPart));
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        DWORD read = 0;
        return ::ReadFile(m_file.get(), m_bytes.data(), static_cast<DWORD>(m_bytes.size()), &read, nullptr) && read == m_bytes.size();
    }

    template <typename T>
    bool Read(size_t offset, T& value) const
    {
        if (offset > m_bytes.size() || m_bytes.size() - offset < sizeof(T))
            return false;
        memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return true;
    }

    bool Write(size_t offset, const void* data, DWORD length)
    {
        LARGE_INTEGER position = {};
        position.QuadPart = static_cast<LONGLONG>(offset);
        DWORD written = 0;
        return ::SetFilePointerEx(m_file.get(), position, nullptr, FILE_BEGIN) && ::WriteFile(m_file.get(), data, length, &written, nullptr) &&
               written == length;
    }

    // The NT headers' offset, the machine, and the resource directory as a file offset with the
    // section's RVA base.
    bool Locate(WORD& machine, size_t& resourceOffset, uint32_t& resourceRva) const
    {
        IMAGE_DOS_HEADER dos = {};
        DWORD signature = 0;
        IMAGE_FILE_HEADER header = {};
        if (!Read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || !Read(dos.e_lfanew, signature) || signature != IMAGE_NT_SIGNATURE ||
            !Read(dos.e_lfanew + 4, header))
            return false;
        machine = header.Machine;
        size_t optional = dos.e_lfanew + 4 + sizeof(IMAGE_FILE_HEADER);
        WORD magic = 0;
        if (!Read(optional, magic))
            return false;
        size_t directories = optional + (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                                                                 : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
        IMAGE_DATA_DIRECTORY resources = {};
        if (!Read(directories + IMAGE_DIRECTORY_ENTRY_RESOURCE * sizeof(IMAGE_DATA_DIRECTORY), resources))
            return false;
        m_sections = optional + header.SizeOfOptionalHeader;
        m_sectionCount = header.NumberOfSections;
        resourceRva = resources.VirtualAddress;
        return RvaToOffset(resources.VirtualAddress, resourceOffset);
    }

    bool RvaToOffset(uint32_t rva, size_t& offset) const
    {
        for (WORD i = 0; i < m_sectionCount; ++i)
        {
            IMAGE_SECTION_HEADER section = {};
            if (!Read(m_sections + i * sizeof(section), section))
                return false;
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
            {
                offset = section.PointerToRawData + (rva - section.VirtualAddress);
                return true;
            }
        }
        return false;
    }

    // The structures the system's resource functions read, checked against the file: section
    // table, resource directory, every directory, name and data entry. They would follow a
    // damaged image wherever it points.
    ImageCheck Check(std::wstring& unreadable) const
    {
        IMAGE_DOS_HEADER dos = {};
        DWORD signature = 0;
        IMAGE_FILE_HEADER header = {};
        if (!Read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 || !Read(dos.e_lfanew, signature) ||
            signature != IMAGE_NT_SIGNATURE || !Read(dos.e_lfanew + 4, header))
            return ImageCheck::Damaged;
        size_t optional = dos.e_lfanew + 4 + sizeof(IMAGE_FILE_HEADER);
        WORD magic = 0;
        if (!Read(optional, magic) || (magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC))
            return ImageCheck::Damaged;
        bool wide = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
        size_t directories = wide ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
        DWORD directoryCount = 0;
        IMAGE_DATA_DIRECTORY resources = {};
        size_t resourceEntry = directories + IMAGE_DIRECTORY_ENTRY_RESOURCE * sizeof(IMAGE_DATA_DIRECTORY);
        if (!Read(optional + (wide ? offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes) : offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes)),
                  directoryCount) ||
            directoryCount <= IMAGE_DIRECTORY_ENTRY_RESOURCE || header.SizeOfOptionalHeader < resourceEntry + sizeof(resources) ||
            !Read(optional + resourceEntry, resources))
            return ImageCheck::Damaged;
        m_sections = optional + header.SizeOfOptionalHeader;
        m_sectionCount = header.NumberOfSections;
        if (!Within(m_sections, static_cast<uint64_t>(m_sectionCount) * sizeof(IMAGE_SECTION_HEADER), 0, m_bytes.size()))
            return ImageCheck::Damaged;
        for (WORD i = 0; i < m_sectionCount; ++i)
        {
            IMAGE_SECTION_HEADER section = {};
            Read(m_sections + i * sizeof(section), section);
            if (section.SizeOfRawData > 0 && !Within(section.PointerToRawData, section.SizeOfRawData, 0, m_bytes.size()))
                return ImageCheck::Damaged;
        }
        if (resources.VirtualAddress == 0 && resources.Size == 0)
            return ImageCheck::Good;
        size_t root = 0;
        if (resources.Size < sizeof(IMAGE_RESOURCE_DIRECTORY) || !RvaRangeToOffset(resources.VirtualAddress, resources.Size, root))
            return ImageCheck::Damaged;
        CTreeWalk walk{*this, root, root + resources.Size};
        return walk.Directory(root, 0, unreadable);
    }

private:
    static bool Within(uint64_t offset, uint64_t length, uint64_t begin, uint64_t end)
    {
        return offset >= begin && offset <= end && end - offset >= length;
    }

    bool RvaRangeToOffset(uint32_t rva, uint32_t size, size_t& offset) const
    {
        for (WORD i = 0; i < m_sectionCount; ++i)
        {
            IMAGE_SECTION_HEADER section = {};
            if (!Read(m_sections + i * sizeof(section), section))
                return false;
            if (rva >= section.VirtualAddress && Within(rva - section.VirtualAddress, size, 0, section.SizeOfRawData))
            {
                offset = section.PointerToRawData + (rva - section.VirtualAddress);
                return true;
            }
        }
        return false;
    }

    // The three levels of type, name and language below the resource directory's root.
    struct CTreeWalk
    {
        const CImageFile& Image;
        size_t Root;
        size_t End;
        // Entries seen so far: directories pointing at each other can't make the walk endless.
        size_t Budget = 1 << 20;
        Resource Path;

        bool Inside(size_t offset, size_t length) const { return Within(offset, length, Root, End); }

        ImageCheck Directory(size_t offset, int level, std::wstring& unreadable)
        {
            IMAGE_RESOURCE_DIRECTORY header = {};
            if (!Inside(offset, sizeof(header)) || !Image.Read(offset, header))
                return ImageCheck::Damaged;
            size_t count = static_cast<size_t>(header.NumberOfNamedEntries) + header.NumberOfIdEntries;
            if (count > Budget || !Inside(offset + sizeof(header), count * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY)))
                return ImageCheck::Damaged;
            Budget -= count;
            for (size_t i = 0; i < count; ++i)
            {
                IMAGE_RESOURCE_DIRECTORY_ENTRY entry = {};
                Image.Read(offset + sizeof(header) + i * sizeof(entry), entry);
                ResourceName name;
                if (entry.NameIsString)
                {
                    size_t at = Root + entry.NameOffset;
                    WORD length = 0;
                    if (!Inside(at, sizeof(length)) || !Image.Read(at, length) || !Inside(at + sizeof(length), length * sizeof(wchar_t)))
                        return ImageCheck::Damaged;
                    name.Text.resize(length);
                    memcpy(name.Text.data(), Image.m_bytes.data() + at + sizeof(length), length * sizeof(wchar_t));
                }
                else
                {
                    name.Id = entry.Id;
                }
                if (level == 0)
                    Path.Type = name;
                else if (level == 1)
                    Path.Name = name;
                if (level < 2)
                {
                    if (!entry.DataIsDirectory)
                        return ImageCheck::Damaged;
                    ImageCheck child = Directory(Root + entry.OffsetToDirectory, level + 1, unreadable);
                    if (child != ImageCheck::Good)
                        return child;
                    continue;
                }
                Path.Language = entry.Id;
                IMAGE_RESOURCE_DATA_ENTRY data = {};
                size_t dataOffset = 0;
                if (entry.DataIsDirectory || !Inside(Root + entry.OffsetToData, sizeof(data)) || !Image.Read(Root + entry.OffsetToData, data))
                    return ImageCheck::Damaged;
                if (!Image.RvaRangeToOffset(data.OffsetToData, data.Size, dataOffset))
                {
                    unreadable = Path.Describe();
                    return ImageCheck::Unreadable;
                }
            }
            return ImageCheck::Good;
        }
    };

    UniqueHandle m_file;
    std::vector<uint8_t> m_bytes;
    mutable size_t m_sections = 0;
    mutable WORD m_sectionCount = 0;
};

// The file offset of the data of an integer-named resource in a resource directory.
bool FindDataOffset(const CImageFile& image, size_t root, const Resource& resource, size_t& dataOffset)
{
    const WORD path[2] = {resource.Type.Id, resource.Name.Id};
    size_t directory = root;
    for (int level = 0; level < 3; ++level)
    {
        IMAGE_RESOURCE_DIRECTORY header = {};
        if (!image.Read(directory, header))
            return false;
        WORD wanted = level < 2 ? path[level] : resource.Language;
        size_t count = static_cast<size_t>(header.NumberOfNamedEntries) + header.NumberOfIdEntries;
        bool found = false;
        for (size_t i = 0; i < count && !found; ++i)
        {
            IMAGE_RESOURCE_DIRECTORY_ENTRY entry = {};
            if (!image.Read(directory + sizeof(header) + i * sizeof(entry), entry))
                return false;
            if (entry.NameIsString || entry.Id != wanted)
                continue;
            found = true;
            if (level < 2)
            {
                directory = root + entry.OffsetToDirectory;
            }
            else
            {
                IMAGE_RESOURCE_DATA_ENTRY data = {};
                if (!image.Read(root + entry.OffsetToData, data) || !image.RvaToOffset(data.OffsetToData, dataOffset))
                    return false;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

bool Starts(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 2 && bytes[0] == 0 && bytes[1] == 0;
}

// Wine's resource writer loses the data of a resource whose first two bytes are zero. Such a
// resource is written with a stand-in first pair, and the real pair is put into the file after.
bool RestoreLeadingZeros(const std::wstring& path, const std::vector<Resource>& resources)
{
    CImageFile image;
    WORD machine = 0;
    size_t root = 0;
    uint32_t rva = 0;
    if (!image.Open(path, true) || !image.Locate(machine, root, rva))
        return false;
    for (const Resource& resource : resources)
    {
        if (!Starts(resource.Bytes))
            continue;
        size_t offset = 0;
        if (!resource.Type.Text.empty() || !resource.Name.Text.empty() || !FindDataOffset(image, root, resource, offset) ||
            !image.Write(offset, resource.Bytes.data(), 2))
            return false;
    }
    return true;
}

} // namespace

ResourceName ResourceName::FromApi(LPCWSTR name)
{
    ResourceName result;
    if (IS_INTRESOURCE(name))
        result.Id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    else
        result.Text = name;
    return result;
}

std::wstring ResourceName::Describe() const
{
    return Text.empty() ? std::to_wstring(Id) : L"\u201C" + Text + L"\u201D";
}

bool ResourceName::operator<(const ResourceName& other) const
{
    // Named resources sort before numbered ones, as a resource directory stores them.
    if (Text.empty() != other.Text.empty())
        return !Text.empty();
    return Text.empty() ? Id < other.Id : Text < other.Text;
}

std::wstring Resource::Describe() const
{
    return L"type " + Type.Describe() + L", name " + Name.Describe() + L", language " + std::to_wstring(Language);
}

bool ReadResources(const std::wstring& path, std::vector<Resource>& resources, DWORD& error, std::wstring* unreadable)
{
    resources.clear();
    CImageFile image;
    std::wstring described;
    ImageCheck check = image.Open(path, false) ? image.Check(described) : ImageCheck::Damaged;
    Collection collection;
    if (check == ImageCheck::Good)
    {
        UniqueModule module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE));
        if (!module)
        {
            error = ::GetLastError();
            return false;
        }
        ::EnumResourceTypesW(module.get(), CollectType, reinterpret_cast<LONG_PTR>(&collection));
        if (!collection.Unreadable.empty())
        {
            described = collection.Unreadable;
            check = ImageCheck::Unreadable;
        }
    }
    if (check != ImageCheck::Good)
    {
        error = ERROR_BAD_EXE_FORMAT;
        if (check == ImageCheck::Unreadable && unreadable != nullptr)
            *unreadable = L"The resource (" + described + L") of \u201C" + path + L"\u201D can't be read: its data lies outside the file.";
        return false;
    }
    resources = std::move(collection.Resources);
    std::sort(resources.begin(), resources.end(), ResourceOrder);
    return true;
}

bool WriteResources(const std::wstring& path, const std::vector<Resource>& wanted)
{
    std::vector<Resource> resources = wanted;
    std::sort(resources.begin(), resources.end(), ResourceOrder);
    HANDLE update = ::BeginUpdateResourceW(path.c_str(), TRUE);
    if (update == nullptr)
    {
        ShowWin32Error(::GetLastError(), L"Could not open \u201C" + path + L"\u201D to write its resources.");
        return false;
    }
    for (const Resource& resource : resources)
    {
        std::vector<uint8_t> bytes = resource.Bytes;
        if (Starts(bytes))
            bytes[0] = bytes[1] = 0xFF;
        if (bytes.empty() || !::UpdateResourceW(update, resource.Type.ForApi(), resource.Name.ForApi(), resource.Language, bytes.data(),
                                                static_cast<DWORD>(bytes.size())))
        {
            DWORD error = bytes.empty() ? ERROR_INVALID_DATA : ::GetLastError();
            ::EndUpdateResourceW(update, TRUE);
            ShowWin32Error(error, L"Could not write the resource (" + resource.Describe() + L") of \u201C" + path + L"\u201D.");
            return false;
        }
    }
    if (!::EndUpdateResourceW(update, FALSE))
    {
        ShowWin32Error(::GetLastError(), L"Could not write the resources of \u201C" + path + L"\u201D.");
        return false;
    }
    if (!RestoreLeadingZeros(path, resources))
    {
        ShowError(L"Could not put the leading zero bytes into a resource of \u201C" + path + L"\u201D.", MESSAGE_CAPTION_SUFFIX);
        return false;
    }

    std::vector<Resource> written;
    DWORD error = ERROR_SUCCESS;
    if (!ReadResources(path, written, error))
    {
        ShowWin32Error(error, L"Could not read back the resources of \u201C" + path + L"\u201D.");
        return false;
    }
    for (size_t i = 0; i < std::max(resources.size(), written.size()); ++i)
    {
        const Resource* expected = i < resources.size() ? &resources[i] : nullptr;
        const Resource* found = i < written.size() ? &written[i] : nullptr;
        if (expected != nullptr && found != nullptr && !ResourceOrder(*expected, *found) && !ResourceOrder(*found, *expected) &&
            expected->Bytes == found->Bytes)
            continue;
        const Resource& named = expected != nullptr ? *expected : *found;
        std::wstring what = found == nullptr || (expected != nullptr && ResourceOrder(*expected, *found)) ? L" is missing"
                            : expected == nullptr || ResourceOrder(*found, *expected)                     ? L" was not written but is there"
                                                                                                          : L" holds other bytes than were written";
        ShowError(L"The resource (" + named.Describe() + L") of \u201C" + path + L"\u201D" + what +
                      L" when read back. The system's resource writer lost it; nothing was branded.",
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    return true;
}

WORD ReadImageMachine(const std::wstring& path)
{
    CImageFile image;
    WORD machine = 0;
    size_t root = 0;
    uint32_t rva = 0;
    if (!image.Open(path, false))
        return 0;
    image.Locate(machine, root, rva);
    return machine;
}

const Resource* FindResourceIn(const std::vector<Resource>& resources, WORD type, WORD id)
{
    for (const Resource& resource : resources)
    {
        if (resource.Type.Is(type) && resource.Name.Is(id))
            return &resource;
    }
    return nullptr;
}
