/*
 * Looks up RT_RCDATA resources and hands them on in three forms: a view into the module's image, a
 * copied byte vector, or UTF-16LE text. The lookup finds, loads, locks and measures in that order
 * and reports nothing; it records the step that failed and that step's own last-error code. The
 * copying function turns this record into an error message unless told to be quiet, and the text
 * function builds on the copy.
 */
#include "base/Resources.h"

#include "base/Messages.h"

#include <windows.h>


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

RcDataView FindRcDataResource(HMODULE module, uint16_t id)
{
    RcDataView view;
    HRSRC found = CallWithOwnError([&] { return ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10)); }, view.code);
    if (found == nullptr)
        return view;
    // The fault is set ahead of the call it names, so an early return already carries the right
    // step; the view starts out as NotFound for the same reason.
    view.fault = RcDataFault::NotLoaded;
    HGLOBAL loaded = CallWithOwnError([&] { return ::LoadResource(module, found); }, view.code);
    if (loaded == nullptr)
        return view;
    view.fault = RcDataFault::NotLocked;
    const void* data = CallWithOwnError([&] { return ::LockResource(loaded); }, view.code);
    if (data == nullptr)
        return view;
    view.fault = RcDataFault::Empty;
    DWORD size = CallWithOwnError([&] { return ::SizeofResource(module, found); }, view.code);
    if (size == 0)
        return view;
    view.fault = RcDataFault::None;
    // A successful call may leave a nonzero last-error code too, and CallWithOwnError stores
    // whatever it finds.
    view.code = ERROR_SUCCESS;
    view.data = static_cast<const uint8_t*>(data);
    view.size = size;
    return view;
}

bool LoadRcDataResource(uint16_t id, std::vector<uint8_t>& bytes, bool quiet)
{
    RcDataView view = FindRcDataResource(nullptr, id);
    switch (view.fault)
    {
    case RcDataFault::None:
        bytes.assign(view.data, view.data + view.size);
        return true;
    case RcDataFault::NotFound:
        return FailResourceLoad(id, L" could not be found.", view.code, quiet);
    case RcDataFault::NotLoaded:
        return FailResourceLoad(id, L" could not be loaded.", view.code, quiet);
    case RcDataFault::NotLocked:
        return FailResourceLoad(id, L" could not be locked to memory.", view.code, quiet);
    case RcDataFault::Empty:
        return FailResourceLoad(id, L" could not be measured for size.", view.code, quiet);
    }
    return false;
}

std::wstring ResourceBytesToText(const std::vector<uint8_t>& bytes)
{
    std::wstring text;
    text.reserve(bytes.size() / 2);
    // The bound i + 1 drops an odd last byte and also holds for an empty vector, where size() - 1
    // would wrap around.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        // Low byte first: 0x41 0x00 gives 0x0041, the letter A.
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
