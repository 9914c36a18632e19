// Two tests that need the session's desktop: with a desktop that makes no windows, the program
// must end with one sentence naming the desktop and run neither (test_desktop_watch.sh). With
// QUOR_DESKTOP_WATCH_END=1 the first test ends the desktop process and fails as a window test
// would then: the program must end there, naming the desktop, before the two.

#include <gtest/gtest.h>
#include <windows.h>

namespace
{

HWND MakeWindow()
{
    return ::CreateWindowExW(0, L"STATIC", L"watched", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                             nullptr);
}

} // namespace

TEST(DesktopWatch, DesktopEndsMidway)
{
    if (::GetEnvironmentVariableW(L"QUOR_DESKTOP_WATCH_END", nullptr, 0) == 0)
        GTEST_SKIP() << "QUOR_DESKTOP_WATCH_END is not set";
    DWORD desktopProcess = 0;
    ::GetWindowThreadProcessId(::GetDesktopWindow(), &desktopProcess);
    HANDLE desktop = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, desktopProcess);
    ASSERT_NE(desktop, nullptr) << "cannot open the desktop process " << desktopProcess;
    ASSERT_TRUE(::TerminateProcess(desktop, 1));
    ::WaitForSingleObject(desktop, 10000);
    ::CloseHandle(desktop);
    ADD_FAILURE() << "a window test failing after its desktop ended";
}

TEST(DesktopWatch, FirstWindowAppears)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr) << "no window appeared";
    ::DestroyWindow(window);
}

TEST(DesktopWatch, SecondWindowAppears)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr) << "no window appeared";
    ::DestroyWindow(window);
}
