#include "base/Resources.h"

#include "base/Messages.h"

#include <windows.h>

#include <cstring>

namespace
{

// `code` is what the failing call left, 0 when it set none (SizeofResource of an empty resource):
// the report then shows no system text, rather than the stale code of an earlier call.
bool FailResourceLoad(uint16_t id, const wchar_t* ending, DWORD code, bool quiet)
{
    if (quiet)
        return false;
    std::wstring text = L"The resource #" + std::to_wstring(id) + ending;
    if (code == ERROR_SUCCESS)
        ShowError(text, MESSAGE_CAPTION_SUFFIX);
    else
        ShowWin32Error(code, text);
    return false;
}

// The last-error code that the call itself set: cleared before it.
template <typename Call>
auto CallWithOwnError(Call call, DWORD& code)
{
    ::SetLastError(ERROR_SUCCESS);
    auto result = call();
    code = ::GetLastError();
    return result;
}

} // namespace

bool LoadRcDataResource(uint16_t id, std::vector<uint8_t>& bytes, bool quiet)
{
    DWORD code = ERROR_SUCCESS;
    HRSRC found = CallWithOwnError([&] { return ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10)); }, code);
    if (found == nullptr)
        return FailResourceLoad(id, L" could not be found.", code, quiet);
    HGLOBAL loaded = CallWithOwnError([&] { return ::LoadResource(nullptr, found); }, code);
    if (loaded == nullptr)
        return FailResourceLoad(id, L" could not be loaded.", code, quiet);
    const void* data = CallWithOwnError([&] { return ::LockResource(loaded); }, code);
    if (data == nullptr)
        return FailResourceLoad(id, L" could not be locked to memory.", code, quiet);
    DWORD size = CallWithOwnError([&] { return ::SizeofResource(nullptr, found); }, code);
    if (size == 0)
        return FailResourceLoad(id, L" could not be measured for size.", code, quiet);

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
