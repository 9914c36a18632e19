// Two tests that need the session's desktop: with a desktop that makes no windows, the program
// must end with one sentence naming the desktop and run neither (test_desktop_watch.sh).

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
