#include "launcher/Resources.h"

#include "launcher/Messages.h"

#include <windows.h>

#include <cstring>

namespace
{

bool FailResourceLoad(uint16_t id, const wchar_t* ending, bool quiet)
{
    if (quiet)
        return false;
    DWORD code = ::GetLastError();
    ShowWin32Error(code, L"The resource #" + std::to_wstring(id) + ending);
    return false;
}

} // namespace

bool LoadRcDataResource(uint16_t id, std::vector<uint8_t>& bytes, bool quiet)
{
    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
    if (found == nullptr)
        return FailResourceLoad(id, L" could not be found.", quiet);
    HGLOBAL loaded = ::LoadResource(nullptr, found);
    if (loaded == nullptr)
        return FailResourceLoad(id, L" could not be loaded.", quiet);
    const void* data = ::LockResource(loaded);
    if (data == nullptr)
        return FailResourceLoad(id, L" could not be locked to memory.", quiet);
    DWORD size = ::SizeofResource(nullptr, found);
    if (size == 0)
        return FailResourceLoad(id, L" could not be measured for size.", quiet);

    // The resource memory belongs to the module image and is never freed.
    bytes.resize(size);
    std::memcpy(bytes.data(), data, size);
    return true;
}

std::wstring ResourceBytesToText(const std::vector<uint8_t>& bytes)
{
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        wchar_t unit = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == L'\0')
            break;
        text += unit;
    }
    return text;
}

std::wstring ReadResourceText(uint16_t id)
{
    std::vector<uint8_t> bytes;
    if (!LoadRcDataResource(id, bytes, false))
        return {};
    return ResourceBytesToText(bytes);
}
