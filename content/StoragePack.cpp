#include "content/StoragePack.h"

#include "base/Messages.h"
#include "base/Owners.h"
#include "base/SystemLibrary.h"
#include "content/ContentNames.h"
#include "content/StagedFile.h"
#include "content/ZipExpansion.h"

#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

// The InfoTech storage class of the system's itss.dll. Only StgOpenStorage is called; the
// methods before it are declared to keep the method order of the published interface. The
// interface has external linkage: the compiler must not conclude that no object can implement it.
const CLSID CLSID_ITStorage = {0x5D02926A, 0x212E, 0x11D0, {0x9D, 0xF9, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC}};
const IID IID_ITStorage = {0x88CC31DE, 0x27AB, 0x11D0, {0x9D, 0xF9, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC}};

struct ITStorage : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE StgCreateDocfile(const WCHAR* name, DWORD mode, DWORD reserved, IStorage** storage) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgCreateDocfileOnILockBytes(ILockBytes* bytes, DWORD mode, DWORD reserved,
                                                                   IStorage** storage) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgIsStorageFile(const WCHAR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgIsStorageILockBytes(ILockBytes* bytes) = 0;
    // COM calls go by slot: after the three methods of IUnknown and the four above, this is the
    // eighth. Removing or reordering a declaration would make the call land on another method.
    virtual HRESULT STDMETHODCALLTYPE StgOpenStorage(const WCHAR* name, IStorage* priority, DWORD mode, SNB exclude,
                                                     DWORD reserved, IStorage** storage) = 0;
};

namespace
{

// Also used for sub-storages and streams: the IStorage contract requires STGM_SHARE_EXCLUSIVE when
// a child element is opened.
constexpr DWORD STORAGE_OPEN_MODE = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr ULONG STREAM_COPY_BUFFER_SIZE = 65536;

// The object's error information when it says it gives some for `iid`.
ComPtr<IErrorInfo> GetObjectErrorInfo(IUnknown* object, REFIID iid)
{
    ComPtr<ISupportErrorInfo> support;
    ComPtr<IErrorInfo> errorInfo;
    // InterfaceSupportsErrorInfo answers "no" with S_FALSE, which SUCCEEDED would accept, hence
    // the comparison with S_OK. GetErrorInfo also takes the error object off the thread, so a
    // second call for the same failure finds nothing.
    if (object != nullptr && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(&support))) &&
        support->InterfaceSupportsErrorInfo(iid) == S_OK)
        ::GetErrorInfo(0, &errorInfo);
    return errorInfo;
}

// A report that carries no error information, not even a stale one of the thread.
void ShowComErrorWithoutInfo(HRESULT hr, const std::wstring& text)
{
    ::SetErrorInfo(0, nullptr);
    ShowComError(hr, nullptr, text);
}

// A folder that is already there counts as success, since a later run meets the folders of an
// earlier one.
bool IsCreatedOrExisting(int result)
{
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS;
}

// The storage class opens its file by a path of at most MAX_PATH characters: the short form is
// asked for the whole path, with the buffer it needs.
std::wstring OpenStoragePack_ShortPath(const std::wstring& path)
{
    // With no buffer the call returns the size including the terminator, and 0 on failure. The
    // second call returns the length without it: for a short form of 20 characters, 21 and then
    // 20. A second result of 21 or more means the path no longer fits the buffer, and the long
    // path is used instead.
    DWORD needed = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring shortPath(needed, L'\0');
    DWORD length = ::GetShortPathNameW(path.c_str(), shortPath.data(), needed);
    if (length == 0 || length >= needed)
        return path;
    shortPath.resize(length);
    return shortPath;
}

bool OpenStoragePack_WriteCacheCopy(const void* pack, uint32_t length, const std::wstring& path, ExpandedTargets& targets)
{
    if (!CheckPathFits(path))
        return false;
    uint64_t size = 0;
    DWORD attributes = QueryFile(path, size);
    if (IsReparsePoint(attributes))
    {
        ShowLinkRefused(path, path);
        return false;
    }
    targets.Insert(path);
    if (targets.TrustsSizes() && HasFileSize(attributes, size, length))
        return true;
    targets.BeforeWrite();
    CStagedFile file(path);
    DWORD written = 0;
    if (!file.Create(attributes) || !::WriteFile(file.Handle(), pack, length, &written, nullptr) || written != length ||
        !file.Commit(length))
    {
        ShowWin32Error(::GetLastError(), L"Could not open the product content cache file for writing.");
        return false;
    }
    return true;
}

// Copies until the stream ends, or until it has given more than its declared `size`.
bool ExpandStream_Copy(IStream* stream, HANDLE file, const std::wstring& name, IStorage* parentStorage, uint64_t size,
                       uint64_t& copied)
{
    std::vector<uint8_t> buffer(STREAM_COPY_BUFFER_SIZE);
    for (;;)
    {
        ULONG read = 0;
        HRESULT hr = stream->Read(buffer.data(), STREAM_COPY_BUFFER_SIZE, &read);
        if (FAILED(hr))
        {
            ShowComError(hr, GetObjectErrorInfo(parentStorage, IID_IStorage), L"Error reading content stream \u201C" + name + L"\u201D.");
            return false;
        }
        // The end is recognised by the byte count, not by the HRESULT: a short read may come with
        // S_FALSE, which FAILED lets through.
        if (read == 0)
            return true;
        DWORD written = 0;
        if (!::WriteFile(file, buffer.data(), read, &written, nullptr))
        {
            ShowWin32Error(::GetLastError(), L"Could not write to a disk file while extracting the product content pack.");
            return false;
        }
        if (written != read)
        {
            ShowError(L"Could not write all of the bytes available to the output file.", MESSAGE_CAPTION_SUFFIX);
            return false;
        }
        copied += read;
        // True here only means that no call failed; the caller compares `copied` with `size`. A
        // stream declared and filled with 100000 bytes is read as 65536 and 34464, and the third
        // read gives 0. One declared with 10 bytes that yields a full buffer stops after that
        // block, so at most one buffer is written beyond the declared size.
        if (copied > size)
            return true;
    }
}

} // namespace

std::wstring StorageElementName(const std::wstring& enumeratedName)
{
    size_t separator = enumeratedName.find_last_of(L"/\\");
    // For "sub/b.bin" the separator is at 3 and the result is "b.bin". A name that ends in a
    // separator has no last component and is returned whole; ExpandStorage then refuses it because
    // of the separator.
    if (separator == std::wstring::npos || separator + 1 == enumeratedName.size())
        return enumeratedName;
    return enumeratedName.substr(separator + 1);
}

ComPtr<IStorage> OpenStoragePack(const void* pack, uint32_t length, const std::wstring& cacheFolder, ExpandedTargets& targets)
{
    if (pack == nullptr || length < 4 || std::memcmp(pack, "ITSF", 4) != 0)
        return nullptr;
    std::wstring path = cacheFolder + L"\\" + STORAGE_PACK_CACHE_FILE_NAME;
    if (!OpenStoragePack_WriteCacheCopy(pack, length, path, targets))
        return nullptr;

    ComPtr<ITStorage> itss;
    HRESULT hr = ::CoCreateInstance(CLSID_ITStorage, nullptr, CLSCTX_ALL, IID_ITStorage, reinterpret_cast<void**>(itss.GetAddressOf()));
    if (FAILED(hr))
    {
        ShowComErrorWithoutInfo(hr, L"Could not create an ITStorage instance to read the product pack.");
        return nullptr;
    }
    ComPtr<IStorage> storage;
    hr = itss->StgOpenStorage(OpenStoragePack_ShortPath(path).c_str(), nullptr, STORAGE_OPEN_MODE, nullptr, 0, &storage);
    if (FAILED(hr) || !storage)
    {
        // The path the user knows, not the short form that was opened.
        ShowComErrorWithoutInfo(FAILED(hr) ? hr : E_FAIL, L"Could not open the structured document storage on the product pack at \u201C" +
                                                              path + L"\u201D.");
        return nullptr;
    }
    return storage;
}

bool ExpandStorage(IStorage* storage, const std::wstring& folder, ExpandedTargets& targets)
{
    ComPtr<IEnumSTATSTG> elements;
    HRESULT hr = storage->EnumElements(0, nullptr, 0, &elements);
    if (FAILED(hr) || !elements)
    {
        ShowComError(FAILED(hr) ? hr : E_FAIL, GetObjectErrorInfo(storage, IID_IStorage), L"Could not start enumeration of the storage contents.");
        return false;
    }
    for (;;)
    {
        STATSTG element = {};
        ULONG fetched = 0;
        hr = elements->Next(1, &element, &fetched);
        if (FAILED(hr))
        {
            ShowComError(hr, GetObjectErrorInfo(storage, IID_IStorage), L"Could not enumerate the storage contents.");
            return false;
        }
        if (fetched == 0)
            return true;
        std::wstring name = StorageElementName(element.pwcsName != nullptr ? element.pwcsName : L"");
        ::CoTaskMemFree(element.pwcsName);
        if (element.type != STGTY_STORAGE && element.type != STGTY_STREAM)
            continue;
        if (!IsSafeRelativePath(name) || name.find_first_of(L"\\/") != std::wstring::npos)
        {
            ShowUnsafeEntryName(name);
            continue;
        }
        bool expanded = element.type == STGTY_STORAGE ? ExpandSubStorage(name, folder, storage, targets)
                                                      : ExpandStream(name, element.cbSize.QuadPart, folder, storage, targets);
        if (!expanded)
            return false;
    }
}

bool ExpandStream(const std::wstring& name, uint64_t size, const std::wstring& folder, IStorage* parentStorage,
                  ExpandedTargets& targets)
{
    std::wstring path = folder + L"\\" + name;
    if (!CheckPathFits(path))
        return false;
    uint64_t existingSize = 0;
    DWORD attributes = QueryFile(path, existingSize);
    // Its folder was looked at when the expansion entered it; the file itself is looked at here.
    if (IsReparsePoint(attributes))
    {
        ShowLinkRefused(path, path);
        return false;
    }
    targets.Insert(path);
    if (targets.TrustsSizes() && HasFileSize(attributes, existingSize, size))
        return true;
    ComPtr<IStream> stream;
    HRESULT hr = parentStorage->OpenStream(name.c_str(), nullptr, STORAGE_OPEN_MODE, 0, &stream);
    if (FAILED(hr) || !stream)
    {
        ShowComError(FAILED(hr) ? hr : E_FAIL, GetObjectErrorInfo(parentStorage, IID_IStorage),
                     L"Could not open product content stream \u201C" + name + L"\u201D for reading.");
        return false;
    }
    targets.BeforeWrite();
    CStagedFile file(path);
    if (!file.Create(attributes))
    {
        ShowWin32Error(::GetLastError(), L"Could not open the product content file \u201C" + path + L"\u201D for writing.");
        return false;
    }
    uint64_t copied = 0;
    if (!ExpandStream_Copy(stream.Get(), file.Handle(), name, parentStorage, size, copied))
        return false;
    // A damaged storage gives its streams short, empty or long; such a file is never put in place.
    if (copied != size)
    {
        std::wstring told = copied < size ? L"\u201D ended after " + std::to_wstring(copied) + L" bytes, but the storage declares " +
                                                std::to_wstring(size) + L" bytes for it"
                                          : L"\u201D gave more than the " + std::to_wstring(size) + L" bytes the storage declares for it";
        ShowError(L"The product content stream \u201C" + name + told + L", so the product pack is damaged.", MESSAGE_CAPTION_SUFFIX);
        return false;
    }
    if (!file.Commit(copied))
    {
        ShowWin32Error(::GetLastError(), L"Could not open the product content file \u201C" + path + L"\u201D for writing.");
        return false;
    }
    return true;
}

bool ExpandSubStorage(const std::wstring& name, const std::wstring& folder, IStorage* parentStorage, ExpandedTargets& targets)
{
    std::wstring path = folder + L"\\" + name;
    if (path.size() > MAX_FOLDER_PATH_LENGTH)
    {
        ShowPathTooLong(path, path.size(), MAX_FOLDER_PATH_LENGTH);
        return false;
    }
    // A link planted in the content folder is never entered: everything below it would be written through it.
    if (IsReparsePoint(::GetFileAttributesW(path.c_str())))
    {
        ShowLinkRefused(std::wstring(), path);
        return false;
    }
    int result = CreateDirectoryTree(path.c_str());
    if (!IsCreatedOrExisting(result))
    {
        ShowComError(HRESULT_FROM_WIN32(static_cast<DWORD>(result)), nullptr,
                     L"Could not create the product content cache subfolder at \u201C" + path + L"\u201D.");
        return false;
    }
    ComPtr<IStorage> subStorage;
    HRESULT hr = parentStorage->OpenStorage(name.c_str(), nullptr, STORAGE_OPEN_MODE, nullptr, 0, &subStorage);
    if (FAILED(hr) || !subStorage)
    {
        ShowComError(FAILED(hr) ? hr : E_FAIL, nullptr,
                     L"Could not open the structured storage over the product content cache subfolder \u201C" + name + L"\u201D.");
        return false;
    }
    return ExpandStorage(subStorage.Get(), path, targets);
}
