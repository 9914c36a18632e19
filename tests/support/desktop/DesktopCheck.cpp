/*
 * Tests the desktop in two steps: the process owning the desktop window must still run, then a 1x1
 * popup must be creatable. The first failure supplies the returned sentence.
 */
#include "tests/support/desktop/DesktopCheck.h"

#include <windows.h>

namespace quortest
{

namespace
{

std::string Display()
{
    char value[256] = {};
    DWORD length = ::GetEnvironmentVariableA("DISPLAY", value, sizeof(value));
    // A 300-character value makes the call return 301, the size needed, so it gives an empty
    // string, as an unset variable (0) does.
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

bool ProcessIsRunning(DWORD processId)
{
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process)
        return false;
    // The zero timeout polls without blocking: a process handle is signalled once its process
    // ends, so WAIT_TIMEOUT means it still runs.
    bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

} // namespace

std::string DesktopProblem()
{
    DWORD desktopProcess = 0;
    ::GetWindowThreadProcessId(::GetDesktopWindow(), &desktopProcess);
    if (desktopProcess == 0 || !ProcessIsRunning(desktopProcess))
        return "the Wine desktop process (explorer.exe /desktop) of this session has ended: no window can be shown "
               "until the session is started again (wineserver -k)";
    // A desktop started by a program without DISPLAY refuses every top-level window of the session,
    // whatever display the asking program has.
    HWND probe = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"desktop check", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   nullptr, nullptr);
    // The probe is created without WS_VISIBLE, so a passing check puts nothing on screen.
    if (!probe)
        return "the Wine desktop process (explorer.exe /desktop, pid " + std::to_string(desktopProcess) +
               ") makes no windows on DISPLAY=" + Display() +
               ": the Wine session was started by a program without that display; end it (wineserver -k) and start "
               "its first program with DISPLAY set";
    ::DestroyWindow(probe);
    return {};
}

} // namespace quortest
