#include "tools/LauncherPack/ResourceImage.h"

#include "base/Messages.h"
#include "base/Owners.h"

#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>

namespace
{

// "type 10, name 666, language 1033", of a resource or of its view.
template <typename R>
std::wstring DescribeResource(const R& resource)
{
    Resource named;
    named.Type = resource.Type;
    named.Name = resource.Name;
    named.Language = resource.Language;
    return named.Describe();
}

struct Collection
{
    std::vector<ResourceView> Views;
    std::wstring Unreadable; // the first resource the system did not give, described
};

BOOL CALLBACK CollectLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR context)
{
    auto& collection = *reinterpret_cast<Collection*>(context);
    ResourceView view;
    view.Type = ResourceName::FromApi(type);
    view.Name = ResourceName::FromApi(name);
    view.Language = language;
    HRSRC found = ::FindResourceExW(module, type, name, language);
    HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
    view.Bytes = loaded != nullptr ? static_cast<const uint8_t*>(::LockResource(loaded)) : nullptr;
    view.Size = found != nullptr ? ::SizeofResource(module, found) : 0;
    if (view.Bytes == nullptr && collection.Unreadable.empty())
        collection.Unreadable = DescribeResource(view);
    collection.Views.push_back(std::move(view));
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

template <typename A, typename B>
bool ResourceOrder(const A& a, const B& b)
{
    return std::tie(a.Type, a.Name, a.Language) < std::tie(b.Type, b.Name, b.Language);
}

enum class ImageCheck
{
    Good,
    Damaged, // no image the system's functions can safely be given
    Unreadable, // a resource's data lies outside the file
    Overlapping, // the resources' data adds up to more than the file holds
};

// The bytes of an image file, mapped read-only, for the header fields and the resource tree read
// here; the file stays open without write sharing until the object goes.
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
        m_mapping.reset(::CreateFileMappingW(m_file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (m_mapping)
            m_view.reset(::MapViewOfFile(m_mapping.get(), FILE_MAP_READ, 0, 0, 0));
        m_data = static_cast<const uint8_t*>(m_view.get());
        m_size = m_data != nullptr ? static_cast<size_t>(size.QuadPart) : 0;
        return m_data != nullptr;
    }

    // Gives back the view's address space (the system maps the file again to load it); the file
    // stays open.
    void Unmap()
    {
        m_view.reset();
        m_mapping.reset();
        m_data = nullptr;
        m_size = 0;
    }

    uint64_t FileSize() const { return m_size; }

    template <typename T>
    bool Read(size_t offset, T& value) const
    {
        if (offset > m_size || m_size - offset < sizeof(T))
            return false;
        memcpy(&value, m_data + offset, sizeof(T));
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
    bool Locate(WORD& machine, size_t& resourceOffset, uint32_t& resourceRva)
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
        resourceRva = resources.VirtualAddress;
        return LoadSections(optional + header.SizeOfOptionalHeader, header.NumberOfSections) &&
               RvaToOffset(resources.VirtualAddress, resourceOffset);
    }

    bool RvaToOffset(uint32_t rva, size_t& offset) const { return RvaRangeToOffset(rva, 1, offset); }

    // The structures the system's resource functions read, checked against the file: section
    // table, resource directory, every directory, name and data entry. They would follow a
    // damaged image wherever it points.
    ImageCheck Check(std::wstring& unreadable)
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
        if (!LoadSections(optional + header.SizeOfOptionalHeader, header.NumberOfSections))
            return ImageCheck::Damaged;
        for (const Section& section : m_sections)
        {
            if (section.SizeOfRawData > 0 && !Within(section.PointerToRawData, section.SizeOfRawData, 0, m_size))
                return ImageCheck::Damaged;
        }
        if (resources.VirtualAddress == 0 && resources.Size == 0)
            return ImageCheck::Good;
        size_t root = 0;
        if (resources.Size < sizeof(IMAGE_RESOURCE_DIRECTORY) || !RvaRangeToOffset(resources.VirtualAddress, resources.Size, root))
            return ImageCheck::Damaged;
        // Each entry of a sound tree has bytes of its own in the directory, and each resource's data
        // too in the file: directories or data entries pointing at the same place can't make more.
        CTreeWalk walk{*this, root, root + resources.Size};
        walk.Budget = std::min<size_t>(walk.Budget, resources.Size / sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
        ImageCheck check = walk.Directory(root, 0, unreadable);
        if (check == ImageCheck::Good && walk.DataBytes > m_size)
        {
            unreadable = std::to_wstring(walk.DataBytes);
            return ImageCheck::Overlapping;
        }
        return check;
    }

private:
    static bool Within(uint64_t offset, uint64_t length, uint64_t begin, uint64_t end)
    {
        return offset >= begin && offset <= end && end - offset >= length;
    }

    struct Section
    {
        uint32_t VirtualAddress;
        uint32_t SizeOfRawData;
        uint32_t PointerToRawData;
    };

    // The section table in address order, read once: a lookup is a binary search, so that a table
    // of 65,535 sections costs no more than a few steps per resource.
    bool LoadSections(size_t offset, WORD count)
    {
        m_sections.clear();
        if (!Within(offset, static_cast<uint64_t>(count) * sizeof(IMAGE_SECTION_HEADER), 0, m_size))
            return false;
        m_sections.reserve(count);
        for (WORD i = 0; i < count; ++i)
        {
            IMAGE_SECTION_HEADER header = {};
            Read(offset + i * sizeof(header), header);
            m_sections.push_back({header.VirtualAddress, header.SizeOfRawData, header.PointerToRawData});
        }
        std::stable_sort(m_sections.begin(), m_sections.end(),
                         [](const Section& a, const Section& b) { return a.VirtualAddress < b.VirtualAddress; });
        return true;
    }

    // The file offset of an RVA range inside one section's raw data: the section that begins last
    // at or below the RVA.
    bool RvaRangeToOffset(uint32_t rva, uint32_t size, size_t& offset) const
    {
        auto after = std::upper_bound(m_sections.begin(), m_sections.end(), rva,
                                      [](uint32_t value, const Section& section) { return value < section.VirtualAddress; });
        if (after == m_sections.begin())
            return false;
        const Section& section = *(after - 1);
        if (!Within(rva - section.VirtualAddress, size, 0, section.SizeOfRawData))
            return false;
        offset = section.PointerToRawData + (rva - section.VirtualAddress);
        return true;
    }

    // The three levels of type, name and language below the resource directory's root.
    struct CTreeWalk
    {
        const CImageFile& Image;
        size_t Root;
        size_t End;
        // Entries seen so far: directories pointing at each other can't make the walk endless.
        size_t Budget = 1 << 20;
        // The bytes of every resource's data together, which ReadResources copies.
        uint64_t DataBytes = 0;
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
                    memcpy(name.Text.data(), Image.m_data + at + sizeof(length), length * sizeof(wchar_t));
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
                DataBytes += data.Size;
            }
            return ImageCheck::Good;
        }
    };

    UniqueHandle m_file;
    UniqueHandle m_mapping;
    UniqueMappedView m_view;
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    std::vector<Section> m_sections;
};

// The file offset of the data of an integer-named resource in a resource directory.
bool FindDataOffset(const CImageFile& image, size_t root, WORD type, WORD name, WORD language, size_t& dataOffset)
{
    const WORD path[2] = {type, name};
    size_t directory = root;
    for (int level = 0; level < 3; ++level)
    {
        IMAGE_RESOURCE_DIRECTORY header = {};
        if (!image.Read(directory, header))
            return false;
        WORD wanted = level < 2 ? path[level] : language;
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

// What the resource writer was given of one resource: its place in the order, its size and its
// SHA-256, so that its bytes can go once the writer holds its own copy.
struct WrittenResource
{
    ResourceName Type;
    ResourceName Name;
    WORD Language = 0;
    DWORD Size = 0;
    bool LeadingZeros = false;
    std::vector<uint8_t> Digest;
};

bool Sha256(const uint8_t* data, size_t size, std::vector<uint8_t>& digest)
{
    digest.assign(32, 0);
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return false;
    auto close = MakeScopeExit([algorithm] { ::BCryptCloseAlgorithmProvider(algorithm, 0); });
    static const uint8_t none = 0;
    return ::BCryptHash(algorithm, nullptr, 0, const_cast<PUCHAR>(size > 0 ? data : &none), static_cast<ULONG>(size), digest.data(),
                        static_cast<ULONG>(digest.size())) == 0;
}

// Wine's resource writer loses the data of a resource whose first two bytes are zero. Such a
// resource is written with a stand-in first pair, and the real pair is put into the file after.
bool RestoreLeadingZeros(const std::wstring& path, const std::vector<WrittenResource>& resources)
{
    CImageFile image;
    WORD machine = 0;
    size_t root = 0;
    uint32_t rva = 0;
    if (!image.Open(path, true) || !image.Locate(machine, root, rva))
        return false;
    static const uint8_t zeros[2] = {0, 0};
    for (const WrittenResource& resource : resources)
    {
        if (!resource.LeadingZeros)
            continue;
        size_t offset = 0;
        if (!resource.Type.Text.empty() || !resource.Name.Text.empty() ||
            !FindDataOffset(image, root, resource.Type.Id, resource.Name.Id, resource.Language, offset) || !image.Write(offset, zeros, 2))
            return false;
    }
    return true;
}

// The resources of an image file in place, in type, name and language order: the file is checked,
// then loaded as a data file, and the views stay valid while this object lives.
class CLoadedResources
{
public:
    // `problem` gets the resource or the byte count the refusal names.
    ImageCheck Load(const std::wstring& path, DWORD& error, std::wstring& problem)
    {
        ImageCheck check = m_image.Open(path, false) ? m_image.Check(problem) : ImageCheck::Damaged;
        m_fileSize = m_image.FileSize();
        m_image.Unmap();
        error = ERROR_BAD_EXE_FORMAT;
        if (check != ImageCheck::Good)
            return check;
        m_module.reset(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE));
        if (!m_module)
        {
            error = ::GetLastError();
            return ImageCheck::Damaged;
        }
        ::EnumResourceTypesW(m_module.get(), CollectType, reinterpret_cast<LONG_PTR>(&m_collection));
        if (!m_collection.Unreadable.empty())
        {
            problem = m_collection.Unreadable;
            return ImageCheck::Unreadable;
        }
        std::sort(m_collection.Views.begin(), m_collection.Views.end(), ResourceOrder<ResourceView, ResourceView>);
        return ImageCheck::Good;
    }

    const std::vector<ResourceView>& Views() const { return m_collection.Views; }
    uint64_t FileSize() const { return m_fileSize; }

private:
    CImageFile m_image;
    UniqueModule m_module;
    Collection m_collection;
    uint64_t m_fileSize = 0;
};

// The sentence for a refused image; empty when the system's error code says it.
std::wstring RefusalText(const std::wstring& path, ImageCheck check, const std::wstring& problem, uint64_t fileSize)
{
    if (check == ImageCheck::Unreadable)
        return L"The resource (" + problem + L") of \u201C" + path + L"\u201D can't be read: its data lies outside the file.";
    if (check == ImageCheck::Overlapping)
        return L"The resources of \u201C" + path + L"\u201D can't be read: their data adds up to " + problem +
               L" bytes, more than the file's " + std::to_wstring(fileSize) + L"; its resource directory is damaged.";
    return {};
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

struct CMappedResources::Loaded
{
    CLoadedResources Resources;
};

CMappedResources::CMappedResources() = default;
CMappedResources::~CMappedResources() = default;

bool CMappedResources::Load(const std::wstring& path, DWORD& error, std::wstring* unreadable)
{
    m_loaded = std::make_unique<Loaded>();
    std::wstring problem;
    ImageCheck check = m_loaded->Resources.Load(path, error, problem);
    if (check == ImageCheck::Good)
        return true;
    if (unreadable != nullptr)
        *unreadable = RefusalText(path, check, problem, m_loaded->Resources.FileSize());
    m_loaded.reset();
    return false;
}

const std::vector<ResourceView>& CMappedResources::All() const
{
    static const std::vector<ResourceView> none;
    return m_loaded ? m_loaded->Resources.Views() : none;
}

const ResourceView* CMappedResources::Find(WORD type, WORD id) const
{
    for (const ResourceView& view : All())
    {
        if (view.Type.Is(type) && view.Name.Is(id))
            return &view;
    }
    return nullptr;
}

bool ReadResources(const std::wstring& path, std::vector<Resource>& resources, DWORD& error, std::wstring* unreadable)
{
    resources.clear();
    CMappedResources loaded;
    if (!loaded.Load(path, error, unreadable))
        return false;
    try
    {
        resources.reserve(loaded.All().size());
        for (const ResourceView& view : loaded.All())
        {
            Resource resource;
            resource.Type = view.Type;
            resource.Name = view.Name;
            resource.Language = view.Language;
            resource.Bytes = view.Copy();
            resources.push_back(std::move(resource));
        }
    }
    catch (const std::bad_alloc&)
    {
        resources.clear();
        error = ERROR_NOT_ENOUGH_MEMORY;
        if (unreadable != nullptr)
            *unreadable = L"The resources of \u201C" + path + L"\u201D can't be read: this tool has no memory for their bytes.";
        return false;
    }
    return true;
}

namespace
{

// Wine's resource writer fails without an error code when it can't allocate its copy of the data.
DWORD WriterError()
{
    DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY;
}

// Hands every resource to the system's writer, which copies it; each resource's own bytes go as
// soon as it has, so that a content pack is held twice at most, never once per step.
bool WriteResources_Update(const std::wstring& path, std::vector<Resource>& resources, std::vector<WrittenResource>& written)
{
    HANDLE update = ::BeginUpdateResourceW(path.c_str(), TRUE);
    if (update == nullptr)
    {
        ShowWin32Error(::GetLastError(), L"Could not open \u201C" + path + L"\u201D to write its resources.");
        return false;
    }
    for (Resource& resource : resources)
    {
        WrittenResource record;
        record.Type = resource.Type;
        record.Name = resource.Name;
        record.Language = resource.Language;
        record.Size = static_cast<DWORD>(resource.Bytes.size());
        record.LeadingZeros = Starts(resource.Bytes);
        // Only a resource that starts with two zero bytes is copied, for its stand-in pair.
        std::vector<uint8_t> standIn;
        if (record.LeadingZeros)
        {
            standIn = resource.Bytes;
            standIn[0] = standIn[1] = 0xFF;
        }
        std::vector<uint8_t>& bytes = record.LeadingZeros ? standIn : resource.Bytes;
        if (bytes.empty() || !::UpdateResourceW(update, resource.Type.ForApi(), resource.Name.ForApi(), resource.Language, bytes.data(),
                                                static_cast<DWORD>(bytes.size())))
        {
            DWORD error = bytes.empty() ? ERROR_INVALID_DATA : WriterError();
            ::EndUpdateResourceW(update, TRUE);
            ShowWin32Error(error, L"Could not write the resource (" + resource.Describe() + L", " + std::to_wstring(bytes.size()) +
                                      L" bytes) of \u201C" + path + L"\u201D.");
            return false;
        }
        if (!Sha256(resource.Bytes.data(), resource.Bytes.size(), record.Digest))
        {
            ::EndUpdateResourceW(update, TRUE);
            ShowError(L"Could not compute the SHA-256 of the resource (" + resource.Describe() + L") of \u201C" + path + L"\u201D.",
                      MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        std::vector<uint8_t>().swap(resource.Bytes);
        written.push_back(std::move(record));
    }
    if (!::EndUpdateResourceW(update, FALSE))
    {
        ShowWin32Error(WriterError(), L"Could not write the resources of \u201C" + path + L"\u201D.");
        return false;
    }
    return true;
}

// Every resource read back where the system maps it: in its place, of its size and SHA-256.
bool WriteResources_Verify(const std::wstring& path, const std::vector<WrittenResource>& resources)
{
    CLoadedResources loaded;
    DWORD error = ERROR_SUCCESS;
    std::wstring problem;
    ImageCheck check = loaded.Load(path, error, problem);
    if (check != ImageCheck::Good)
    {
        std::wstring refusal = RefusalText(path, check, problem, loaded.FileSize());
        if (refusal.empty())
            ShowWin32Error(error, L"Could not read back the resources of \u201C" + path + L"\u201D.");
        else
            ShowError(refusal, MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    const std::vector<ResourceView>& written = loaded.Views();
    for (size_t i = 0; i < std::max(resources.size(), written.size()); ++i)
    {
        const WrittenResource* expected = i < resources.size() ? &resources[i] : nullptr;
        const ResourceView* found = i < written.size() ? &written[i] : nullptr;
        std::vector<uint8_t> digest;
        if (expected != nullptr && found != nullptr && !ResourceOrder(*expected, *found) && !ResourceOrder(*found, *expected) &&
            expected->Size == found->Size && Sha256(found->Bytes, found->Size, digest) && digest == expected->Digest)
            continue;
        std::wstring named = expected != nullptr ? DescribeResource(*expected) : DescribeResource(*found);
        std::wstring what = found == nullptr || (expected != nullptr && ResourceOrder(*expected, *found)) ? L" is missing"
                            : expected == nullptr || ResourceOrder(*found, *expected)                     ? L" was not written but is there"
                                                                                                          : L" holds other bytes than were written";
        ShowError(L"The resource (" + named + L") of \u201C" + path + L"\u201D" + what +
                      L" when read back. The system's resource writer lost it; nothing was branded.",
                  MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    return true;
}

} // namespace

bool WriteResources(const std::wstring& path, std::vector<Resource> resources)
{
    std::sort(resources.begin(), resources.end(), ResourceOrder<Resource, Resource>);
    std::vector<WrittenResource> written;
    if (!WriteResources_Update(path, resources, written))
        return false;
    if (!RestoreLeadingZeros(path, written))
    {
        ShowError(L"Could not put the leading zero bytes into a resource of \u201C" + path + L"\u201D.", MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    return WriteResources_Verify(path, written);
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
