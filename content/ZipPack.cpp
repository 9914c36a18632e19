#include "content/ZipPack.h"

#include "content/ContentNames.h"
#include "content/NugetPackage.h"
#include "content/StagedFile.h"
#include "launcher/Messages.h"

#include <cstring>
#include <vector>

CExpansionBuffer::CExpansionBuffer(size_t size)
{
    Grow(size);
}

CExpansionBuffer::~CExpansionBuffer()
{
    if (m_data != nullptr)
        ::VirtualFree(m_data, 0, MEM_RELEASE);
}

bool CExpansionBuffer::Grow(size_t size)
{
    void* data = ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (data == nullptr)
        return false;
    if (m_data != nullptr)
        ::VirtualFree(m_data, 0, MEM_RELEASE);
    m_data = static_cast<uint8_t*>(data);
    m_size = size;
    return true;
}

size_t TargetPathHash::operator()(const std::wstring& path) const
{
    // The sort key is what the case-ignoring comparison compares, so equal paths hash alike.
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    wchar_t shortKey[512];
    std::vector<wchar_t> longKey;
    const wchar_t* key = shortKey;
    int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, path.c_str(), static_cast<int>(path.size()), shortKey,
                                 static_cast<int>(sizeof(shortKey)), nullptr, nullptr, 0);
    if (length == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER)
    {
        length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, path.c_str(), static_cast<int>(path.size()), nullptr, 0,
                                 nullptr, nullptr, 0);
        longKey.resize(static_cast<size_t>(length) / sizeof(wchar_t) + 1);
        length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, path.c_str(), static_cast<int>(path.size()), longKey.data(),
                                 length, nullptr, nullptr, 0);
        key = longKey.data();
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    size_t hash = static_cast<size_t>(14695981039346656037ull);
    for (int i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * static_cast<size_t>(1099511628211ull);
    return hash;
}

bool TargetPathEqual::operator()(const std::wstring& left, const std::wstring& right) const
{
    return ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, left.c_str(), static_cast<int>(left.size()), right.c_str(),
                            static_cast<int>(right.size())) == CSTR_EQUAL;
}

void ShowUnsafeEntryName(const std::wstring& name)
{
    ShowError(L"The product content entry \u201C" + name +
                  L"\u201D does not name a file inside the product content folder, so it is skipped.",
              MESSAGE_CAPTION_SUFFIX);
}

namespace
{

// The full-chunk limit of one file.
constexpr uint32_t MAX_CHUNKS_PER_FILE = 16777216;

bool SaveZipEntry_WriteChunk(HANDLE file, const uint8_t* data, uint32_t length)
{
    DWORD written = 0;
    if (!::WriteFile(file, data, length, &written, nullptr))
    {
        ShowWin32Error(::GetLastError(), L"Could not write to a disk file while extracting the product content pack.");
        return false;
    }
    if (written != length)
    {
        ShowError(L"Could not write all of the bytes available to the output file.", MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    return true;
}

// The last chunk's length; for an entry without a size, the layer learns it during extraction.
bool SaveZipEntry_LastChunkLength(ZipHandle handle, int32_t index, int64_t unpackedSize, uint64_t written, uint32_t& length)
{
    if (unpackedSize < 0)
    {
        ZipEntryInfo fresh = {};
        uint32_t result = GetEntryInfo(handle, index, &fresh);
        if (result != ZR_OK)
        {
            ShowError(L"Could not re-query zip entry info on an entry which originally did not have a size. " + ResultText(result),
                      MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        if (fresh.UnpackedSize < 0)
        {
            ShowError(L"Cannot get the uncompressed size of the entry, even after it's been fully decompressed. Do not know how "
                      L"large the output file should be.",
                      MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        unpackedSize = fresh.UnpackedSize;
    }
    length = static_cast<uint32_t>(static_cast<uint64_t>(unpackedSize) - written);
    return true;
}

} // namespace

bool SaveZipEntry(ZipHandle handle, int32_t index, const std::wstring& targetPath, const ZipEntryInfo& info,
                  CExpansionBuffer& buffer, ExpandedTargets& targets)
{
    if (!targets.insert(targetPath).second)
    {
        ShowError(L"Error expanding the product content pack. The file name \u201C" + targetPath +
                      L"\u201D is targeted by more than one product content file.",
                  MESSAGE_CAPTION_SUFFIX);
        return true;
    }
    uint64_t size = 0;
    DWORD attributes = QueryFile(targetPath, size);
    if (info.UnpackedSize >= 0 && HasFileSize(attributes, size, static_cast<uint64_t>(info.UnpackedSize)))
        return true;

    CStagedFile file(targetPath);
    if (!file.Create(attributes))
    {
        ShowWin32Error(::GetLastError(), L"Could not open the product content file \u201C" + targetPath + L"\u201D for writing.");
        return false;
    }
    const auto capacity = static_cast<uint32_t>(buffer.Size());
    uint64_t written = 0;
    for (uint32_t chunks = 0; chunks < MAX_CHUNKS_PER_FILE; ++chunks)
    {
        uint32_t result = info.UnpackedSize == 0 ? ZR_OK : ExtractChunk(handle, index, buffer.Data(), capacity);
        if (result != ZR_OK && result != ZR_MORE)
        {
            ShowError(L"Error decompressing a zip entry while expanding the product content pack. " + ResultText(result),
                      MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        uint32_t length = capacity;
        if (result == ZR_OK && !SaveZipEntry_LastChunkLength(handle, index, info.UnpackedSize, written, length))
            return false;
        if (length > 0 && !SaveZipEntry_WriteChunk(file.Handle(), buffer.Data(), length))
            return false;
        written += length;
        if (result == ZR_OK)
            break;
    }
    if (!file.Commit(written))
    {
        ShowWin32Error(::GetLastError(), L"Could not open the product content file \u201C" + targetPath + L"\u201D for writing.");
        return false;
    }
    return true;
}

bool ExpandZipEntry(ZipHandle handle, int32_t index, const std::wstring& cacheFolder, const ZipEntryInfo& info,
                    CExpansionBuffer& chunkBuffer, CExpansionBuffer& packageBuffer, ExpandedTargets& targets)
{
    NameAndFlags parsed = ParseEncodedFileName(info.EntryName);
    if ((parsed.ExpansionFlags & (SaveFile | ExpandNuget)) != 0 && !IsSafeRelativePath(parsed.Name))
    {
        ShowUnsafeEntryName(parsed.Name);
        return true;
    }
    if (parsed.ExpansionFlags & SaveFile)
    {
        if (!SaveZipEntry(handle, index, cacheFolder + L"\\" + parsed.Name, info, chunkBuffer, targets))
            return false;
    }
    if (parsed.ExpansionFlags & ExpandNuget)
        return ExpandNugetEntry(handle, index, cacheFolder, parsed.Name, info, packageBuffer, chunkBuffer, targets);
    return true;
}

bool ExpandZipPack(const void* pack, uint32_t length, const std::wstring& cacheFolder)
{
    static const uint8_t LOCAL_HEADER_SIGNATURE[4] = {0x50, 0x4B, 0x03, 0x04};
    if (pack == nullptr || length < 4 || memcmp(pack, LOCAL_HEADER_SIGNATURE, 4) != 0)
        return false;
    CZipArchiveOwner archive(OpenFromMemory(pack, length));
    if (!archive)
    {
        ShowError(L"The Product Content resource has a ZIP header, but could not be opened as a ZIP container.", MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    CExpansionBuffer chunkBuffer(EXPANSION_BUFFER_SIZE);
    CExpansionBuffer packageBuffer(EXPANSION_BUFFER_SIZE);
    if (chunkBuffer.Data() == nullptr || packageBuffer.Data() == nullptr)
    {
        ShowError(L"Failed to extract the next ZIP item. " + ResultText(ZR_NOALLOC), MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    ExpandedTargets targets;
    bool sizeWarningShown = false;
    for (int32_t index = 0; index < MAX_PACK_ENTRIES; ++index)
    {
        ZipEntryInfo info = {};
        uint32_t result = GetEntryInfo(archive.get(), index, &info);
        if (result == ZR_ARGS)
            return true;
        if (result != ZR_OK)
        {
            ShowError(L"Failed to extract the next ZIP item. " + ResultText(result), MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (info.UnpackedSize < 0 && !sizeWarningShown)
        {
            ShowError(L"ZIP entries in this container do not have the uncompressed size information. This forces unpacking such "
                      L"entries on each start, so expect larger startup times.",
                      MESSAGE_CAPTION_SUFFIX);
            sizeWarningShown = true;
        }
        if (!ExpandZipEntry(archive.get(), index, cacheFolder, info, chunkBuffer, packageBuffer, targets))
            return false;
    }
    return true;
}
