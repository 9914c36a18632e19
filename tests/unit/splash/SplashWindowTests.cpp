// The splash of this process with a real window (the program carries the launcher's images): the
// live window is what others get, WM_FINISH_SPLASH closes it and notifies this thread, the
// predictor is asked once and told the measured time once.

#include "base/Environment.h"
#include "base/PngImage.h"
#include "resources/ResourceIds.h"
#include "splash/Splash.h"
#include "splash/SplashShared.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

class CountingPredictor final : public ITimePredictor
{
public:
    bool Predict(uint32_t& ms) override
    {
        ++predicted;
        ms = 15000;
        return false;
    }
    void Record(uint32_t ms) override
    {
        ++recorded;
        recordedMs = ms;
    }
    int predicted = 0;
    int recorded = 0;
    uint32_t recordedMs = 0;
};

bool HaveDisplay()
{
    wchar_t display[256];
    return ::GetEnvironmentVariableW(L"DISPLAY", display, 256) > 0;
}

HWND WaitForLiveSplashWindow(DWORD timeoutMs)
{
    for (ULONGLONG end = ::GetTickCount64() + timeoutMs; ::GetTickCount64() < end; ::Sleep(10))
    {
        HWND window = GetCurrentSplashWindow();
        if (window != nullptr && ::IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// The first WM_SPLASH_CLOSED posted to this thread, or -1.
long long WaitForCloseNotification(DWORD timeoutMs)
{
    for (ULONGLONG end = ::GetTickCount64() + timeoutMs; ::GetTickCount64() < end;)
    {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.hwnd == nullptr && message.message == WM_SPLASH_CLOSED)
                return static_cast<long long>(message.wParam);
        }
    }
    return -1;
}

TEST(SplashImages, TheShippedImagesFitOnAnyMonitorAndTheHighDpiOneIsTheLimit)
{
    const SIZE anyMonitor = splashdetail::LargestSplashImage(splashdetail::SPLASH_HIGH_DPI_SIZE, SIZE{0, 0});
    struct Case
    {
        WORD id;
        UINT width, height;
    } cases[] = {{IDB_SPLASH, 589, 274}, {IDB_SPLASH_HIGH_DPI, static_cast<UINT>(anyMonitor.cx), static_cast<UINT>(anyMonitor.cy)}};
    for (const Case& c : cases)
    {
        RcDataView image = splashdetail::FindImageResource(c.id);
        ASSERT_TRUE(image) << "image resource " << c.id;
        UINT width = 0, height = 0;
        ASSERT_TRUE(ReadPngHeaderSize(image.data, image.size, width, height)) << "image resource " << c.id;
        EXPECT_EQ(width, c.width) << "image resource " << c.id;
        EXPECT_EQ(height, c.height) << "image resource " << c.id;
    }
}

TEST(SplashWindow, LiveWindowThenFinishNotifiesAndRecordsOnce)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: the splash window cannot be shown";
    CEnvironment saved = Environment();
    Environment().IsInteractive = true;
    Environment().IsNoSplash = false;
    Environment().CompanyAndProductName = L"Quorvex Window Test";

    auto predictor = std::make_shared<CountingPredictor>();
    auto splash = std::make_shared<CSplash>();
    SetCurrentSplash(splash);
    splash->Start(predictor);
    HWND window = WaitForLiveSplashWindow(10000);
    ASSERT_NE(window, nullptr) << "no splash window appeared";

    wchar_t text[128] = {};
    ::GetClassNameW(window, text, 128);
    EXPECT_EQ(std::wstring(text), L"QuorvexLauncherSplash");
    ::GetWindowTextW(window, text, 128);
    EXPECT_EQ(std::wstring(text), L"Starting Quorvex Window Test");
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 589);
    EXPECT_EQ(rect.bottom - rect.top, 274);

    ::Sleep(300);
    ASSERT_TRUE(::PostMessageW(window, WM_FINISH_SPLASH, 5, 0));
    ::PostMessageW(window, WM_FINISH_SPLASH, 6, 0);
    EXPECT_EQ(WaitForCloseNotification(10000), 6) << "the second WM_FINISH_SPLASH's value is the one posted back";
    EXPECT_EQ(WaitForCloseNotification(300), -1) << "the notification is posted once";
    ASSERT_EQ(::WaitForSingleObject(splash->ThreadHandle(), 5000), WAIT_OBJECT_0);
    DWORD exitCode = 1234;
    ::GetExitCodeThread(splash->ThreadHandle(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(GetCurrentSplashWindow(), nullptr) << "a closed splash is nobody's owner";

    EXPECT_EQ(predictor->predicted, 1);
    EXPECT_EQ(predictor->recorded, 1);
    EXPECT_GE(predictor->recordedMs, 250u);
    EXPECT_LT(predictor->recordedMs, 60000u);

    splash->RequestStop();
    SetCurrentSplash(nullptr);
    Environment() = saved;
}

TEST(SplashWindow, OthersAskingWhileTheWindowIsBeingMadeGetTheWindowThatShows)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY: the splash window cannot be shown";
    CEnvironment saved = Environment();
    Environment().IsInteractive = true;
    Environment().IsNoSplash = false;
    // A runtime that starts faster than the splash asks at once: it must not get NULL (no
    // progress would ever be shown, and its message boxes would have no owner).
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        auto splash = std::make_shared<CSplash>();
        SetCurrentSplash(splash);
        splash->Start(std::make_shared<CountingPredictor>());
        HWND window = GetCurrentSplashWindow();
        ASSERT_NE(window, nullptr) << "NULL from a splash that was about to show";
        EXPECT_EQ(WaitForLiveSplashWindow(10000), window) << "the window handed out is not the one that shows";
        splash->RequestStop();
        ASSERT_EQ(::WaitForSingleObject(splash->ThreadHandle(), 5000), WAIT_OBJECT_0);
        EXPECT_EQ(GetCurrentSplashWindow(), nullptr) << "an ended splash is nobody's owner";
        SetCurrentSplash(nullptr);
    }
    Environment() = saved;
}

} // namespace
