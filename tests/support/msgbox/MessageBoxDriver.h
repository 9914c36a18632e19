#pragma once
// Finds the message box of another process, reads it and presses one of its buttons, as a user
// would: the dialog class #32770, its caption, the static text (id 65535) and its buttons.

#include <windows.h>

#include <string>
#include <vector>

namespace quortest
{

inline constexpr int MESSAGE_BOX_TEXT_ID = 65535;

struct DialogButton
{
    int id = 0;
    std::wstring text;
};

struct DialogContent
{
    std::wstring caption;
    std::wstring text;
    std::vector<DialogButton> buttons;
};

// The first visible top-level dialog of the process that is not `skip`, polled until the timeout
// or until `process` (when given) has ended; NULL when there is none.
HWND WaitForDialog(DWORD processId, DWORD timeoutMs, HANDLE process = nullptr, HWND skip = nullptr);
DialogContent ReadDialog(HWND dialog);
// Sends the button's command (IDOK 1, IDYES 6, IDNO 7) as the dialog's own button would.
bool PressButton(HWND dialog, int buttonId);
// True when the window is gone within the timeout.
bool WaitForWindowGone(HWND window, DWORD timeoutMs);
// Every visible top-level window of the process, of any class.
std::vector<HWND> VisibleTopLevelWindows(DWORD processId);

} // namespace quortest
