#include "content/ContentCache.h"

#include "base/Environment.h"
#include "base/Messages.h"
#include "base/Resources.h"
#include "base/SystemLibrary.h"
#include "content/PackIdentity.h"
#include "content/StagedFile.h"
#include "content/StoragePack.h"
#include "content/ZipPack.h"
#include "resources/ResourceIds.h"

#include <windows.h>

#include <cwchar>

namespace
{

constexpr DWORD TEMP_PATH_CAPACITY = 260;
constexpr size_t TEMP_PATH_SCAN_LIMIT = 261;

} // namespace

std::wstring ToSafeFolderName(std::wstring name)
{
    // The names come from the product's resources; as path parts they must stay one folder each.
    for (wchar_t& c : name)
    {
        if (c < L' ' || wcschr(L"\\/<>:\"|?*", c) != nullptr)
            c = L'_';
    }
    // Windows drops trailing dots and blanks, which makes "." and ".." climb and "a." mean "a".
    for (size_t i = name.size(); i > 0 && (name[i - 1] == L'.' || name[i - 1] == L' '); --i)
        name[i - 1] = L'_';
    return name;
}

std::wstring GetTempFolderPath(bool quiet)
{
    wchar_t temp[TEMP_PATH_CAPACITY + 1] = {};
    ::SetLastError(ERROR_SUCCESS);
    DWORD length = ::GetTempPathW(TEMP_PATH_CAPACITY, temp);
    // A TEMP path longer than the buffer leaves it unfilled: treated as the failure it is here.
    if (length == 0 || length > TEMP_PATH_CAPACITY)
    {
        if (!quiet)
            ShowWin32Error(length == 0 ? ::GetLastError() : ERROR_INSUFFICIENT_BUFFER, L"Could not get the TEMP folder path.");
        return {};
    }
    std::wstring path(temp, wcsnlen(temp, TEMP_PATH_SCAN_LIMIT));
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

std::wstring GetContentFolderPath(bool quiet)
{
    std::wstring path = GetTempFolderPath(quiet);
    if (path.empty())
        return {};
    const CEnvironment& environment = Environment();
    return path + ToSafeFolderName(environment.CompanyName) + L"\\" + ToSafeFolderName(environment.ProductName) + L"\\v" +
           FormatVersion(environment.ProductVersion, 4) + L"\\" + CONTENT_FOLDER_CACHE_NAME;
}

std::wstring FormatIdentityFolderName(const std::vector<uint8_t>& identity)
{
    static const wchar_t DIGITS[] = L"0123456789ABCDEF";
    std::wstring name;
    for (size_t i = 0; i < IDENTITY_FOLDER_BYTES; ++i)
    {
        uint8_t value = i < identity.size() ? identity[i] : 0;
        name += DIGITS[value >> 4];
        name += DIGITS[value & 0xF];
    }
    return name;
}

std::wstring GetManagedContentFolderPath(bool quiet)
{
    std::wstring path = GetTempFolderPath(quiet);
    if (path.empty())
        return {};
    std::vector<uint8_t> identity;
    if (!LoadRcDataResource(IDR_IDENTITY, identity, true))
        identity.clear();
    // The managed core takes 1.0 for a missing version resource where this side takes 0.0.
    const CEnvironment& environment = Environment();
    bool versionMissing = FindRcDataResource(nullptr, IDR_PRODUCT_VERSION_4).fault == RcDataFault::NotFound;
    Version4 version = versionMissing ? Version4{1, 0, 0, 0} : environment.ProductVersion;
    return path + ToSafeFolderName(environment.CompanyName) + L"\\" + ToSafeFolderName(environment.ProductName) + L"\\v" +
           FormatVersion(version, 2) + L"\\" + CONTENT_FOLDER_CACHE_NAME + L"\\" +
           FormatIdentityFolderName(identity);
}

bool ExpandIfNeeded_CreateFolder(const std::wstring& folder)
{
    // The system's folder creation cuts a longer path short and makes that folder instead.
    if (folder.size() > MAX_FOLDER_PATH_LENGTH)
    {
        ShowPathTooLong(folder, folder.size(), MAX_FOLDER_PATH_LENGTH);
        return false;
    }
    // Nearly every start finds the folder in place: asking first spares loading the shell.
    DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    int result = CreateDirectoryTree(folder.c_str());
    if (result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS)
        return true;
    ShowComError(HRESULT_FROM_WIN32(static_cast<DWORD>(result)), nullptr,
                 L"Could not create the product content cache folder at \u201C" + folder + L"\u201D.");
    return false;
}

bool TryGetProductContentResource(const void*& pack, uint32_t& length)
{
    RcDataView view = FindRcDataResource(nullptr, IDR_PRODUCT_CONTENT);
    switch (view.fault)
    {
    case RcDataFault::None:
        pack = view.data;
        length = view.size;
        return true;
    case RcDataFault::NotFound:
        return false;
    case RcDataFault::NotLoaded:
        ShowWin32Error(view.code, L"The product pack resource could not be loaded.");
        return false;
    case RcDataFault::NotLocked:
        ShowWin32Error(view.code, L"The product pack resource could not be locked to memory.");
        return false;
    case RcDataFault::Empty:
        ShowWin32Error(view.code, L"The product pack resource could not be measured for size.");
        return false;
    }
    return false;
}

bool ExpandIfNeeded_ExpandPack(const void* pack, uint32_t length, const std::wstring& folder)
{
    CPackMarker marker(folder, ComputePackIdentity(pack, length));
    ExpandedTargets targets;
    targets.Marker = &marker;
    Microsoft::WRL::ComPtr<IStorage> storage = OpenStoragePack(pack, length, folder, targets);
    if (storage)
    {
        bool expanded = ExpandStorage(storage.Get(), folder, targets);
        // The storage holds its cache copy open until it is released.
        storage.Reset();
        return expanded && marker.Complete(targets);
    }
    bool opened = false;
    if (ExpandZipPack(pack, length, folder, opened, targets))
        return marker.Complete(targets);
    // A pack that opened has said what failed in it; the closing verdict is for one that did not.
    if (opened)
        return false;
    ShowError(L"There is the product content resource, but it could not be opened as either ITSS or ZIP containers. The "
              L"executable won't be able to run.",
              MESSAGE_CAPTION_SUFFIX);
    return false;
}

std::wstring ExpandIfNeeded()
{
    std::wstring folder = GetContentFolderPath();
    if (folder.empty() || !ExpandIfNeeded_CreateFolder(folder))
        return {};
    const void* pack = nullptr;
    uint32_t length = 0;
    if (!TryGetProductContentResource(pack, length))
        return {};
    return ExpandIfNeeded_ExpandPack(pack, length, folder) ? folder : std::wstring();
}
