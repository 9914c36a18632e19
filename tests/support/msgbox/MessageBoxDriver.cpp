/*
 * Drives another process's message box purely through window messages and enumeration. A caller
 * first polls for the dialog with the process id, then passes the returned handle on to read its
 * texts, press a button and wait for it to disappear. The enumeration callbacks receive their
 * state through the LPARAM, as a pointer to a struct or vector on the caller's stack, so nothing
 * is shared between calls.
 */
#include "tests/support/msgbox/MessageBoxDriver.h"

namespace quortest
{

namespace
{

constexpr DWORD POLL_INTERVAL_MS = 20;
constexpr UINT SEND_TIMEOUT_MS = 2000;

struct DialogSearch
{
    DWORD processId;
    HWND skip;
    HWND found;
};

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    int length = ::GetClassNameW(window, name, 256);
    // A failed call gives length 0 and so an empty string, which matches no class name.
    return std::wstring(name, length > 0 ? length : 0);
}

DWORD OwnerProcess(HWND window)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    return processId;
}

// The window belongs to another process: GetWindowTextW does not ask it for a control's text,
// WM_GETTEXT does, with a timeout so a hung child cannot hang the test.
std::wstring WindowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &length))
        return {};
    // WM_GETTEXT counts the terminator in the buffer size but not in its result: for "OK" the
    // length is 2, the buffer 3 and the copied count 2, so the resize below drops the terminator.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                               SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &copied))
        return {};
    text.resize(copied);
    return text;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<DialogSearch*>(context);
    if (window != search->skip && OwnerProcess(window) == search->processId && ::IsWindowVisible(window) &&
        ClassOf(window) == L"#32770")
    {
        search->found = window;
        // FALSE ends the enumeration, so the first match stays in `found`.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectButton(HWND child, LPARAM context)
{
    auto* buttons = reinterpret_cast<std::vector<DialogButton>*>(context);
    // The class name is compared without regard to case; hidden buttons are left out.
    if (::CompareStringOrdinal(ClassOf(child).c_str(), -1, L"Button", -1, TRUE) == CSTR_EQUAL && ::IsWindowVisible(child))
        buttons->push_back({::GetDlgCtrlID(child), WindowText(child)});
    return TRUE;
}

struct WindowList
{
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM context)
{
    auto* list = reinterpret_cast<WindowList*>(context);
    if (OwnerProcess(window) == list->processId && ::IsWindowVisible(window))
        list->windows.push_back(window);
    return TRUE;
}

} // namespace

HWND WaitForDialog(DWORD processId, DWORD timeoutMs, HANDLE process, HWND skip)
{
    ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;)
    {
        DialogSearch search = {processId, skip, nullptr};
        ::EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr)
            return search.found;
        if (process != nullptr && ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
            return nullptr;
        // Checked only after a search, so a timeout of 0 still looks once.
        if (::GetTickCount64() >= deadline)
            return nullptr;
        ::Sleep(POLL_INTERVAL_MS);
    }
}

DialogContent ReadDialog(HWND dialog)
{
    DialogContent content;
    content.caption = WindowText(dialog);
    if (HWND text = ::GetDlgItem(dialog, MESSAGE_BOX_TEXT_ID))
        content.text = WindowText(text);
    ::EnumChildWindows(dialog, CollectButton, reinterpret_cast<LPARAM>(&content.buttons));
    return content;
}

bool PressButton(HWND dialog, int buttonId)
{
    HWND button = ::GetDlgItem(dialog, buttonId);
    if (button == nullptr)
        return false;
    // Posted, not sent: the call returns before the dialog handles the command, and true means
    // only that it was queued. For IDYES the wParam is 6, as BN_CLICKED is 0.
    return ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != FALSE;
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs)
{
    ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    // A window that is merely hidden counts as gone too.
    while (::IsWindow(window) && ::IsWindowVisible(window))
    {
        if (::GetTickCount64() >= deadline)
            return false;
        ::Sleep(POLL_INTERVAL_MS);
    }
    return true;
}

std::vector<HWND> VisibleTopLevelWindows(DWORD processId)
{
    WindowList list = {processId, {}};
    ::EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&list));
    return list.windows;
}

} // namespace quortest
