// The splash thread's life as the startup flow sees it: started only for interactive launches,
// ended by RequestStop however early it comes, its handle still valid for the final wait. This
// test program has no splash images, so the thread runs without a window, as with a product that
// ships none.

#include "base/Environment.h"
#include "splash/Splash.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class CountingPredictor final : public ITimePredictor
{
public:
    bool Predict(uint32_t& ms) override
    {
        ++predicted;
        ms = 1000;
        return true;
    }
    void Record(uint32_t) override { ++recorded; }
    int predicted = 0;
    int recorded = 0;
};

class SplashThread : public testing::Test
{
protected:
    void SetUp() override { saved = Environment(); }
    void TearDown() override { Environment() = saved; }
    CEnvironment saved;
};

TEST_F(SplashThread, NotStartedWithoutAnInteractiveLaunchOrWithNoSplash)
{
    struct Case
    {
        const char* name;
        bool interactive, noSplash;
    };
    const Case cases[] = {{"non-interactive", false, false}, {"NoSplash", true, true}, {"both", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Environment().IsInteractive = c.interactive;
        Environment().IsNoSplash = c.noSplash;
        auto predictor = std::make_shared<CountingPredictor>();
        auto splash = std::make_shared<CSplash>();
        splash->Start(predictor);
        EXPECT_EQ(splash->ThreadHandle(), nullptr);
        EXPECT_EQ(predictor.use_count(), 1) << "the predictor reference is dropped";
        splash->RequestStop();
        EXPECT_EQ(splash->Window(), nullptr);
    }
}

TEST_F(SplashThread, EndsOnRequestStopHoweverEarlyAndRecordsNothing)
{
    Environment().IsInteractive = true;
    Environment().IsNoSplash = false;
    // Stop at once (the thread may not have a message queue yet) and after it has settled.
    for (DWORD delayMs : {0u, 0u, 0u, 1u, 5u, 50u, 300u})
    {
        SCOPED_TRACE("stopped after " + std::to_string(delayMs) + " ms");
        auto predictor = std::make_shared<CountingPredictor>();
        auto splash = std::make_shared<CSplash>();
        splash->Start(predictor);
        ASSERT_NE(splash->ThreadHandle(), nullptr);
        ::Sleep(delayMs);
        splash->RequestStop();
        ASSERT_EQ(::WaitForSingleObject(splash->ThreadHandle(), 5000), WAIT_OBJECT_0) << "the splash thread did not end";
        DWORD exitCode = 1234;
        EXPECT_TRUE(::GetExitCodeThread(splash->ThreadHandle(), &exitCode));
        EXPECT_EQ(exitCode, 0u);
        // No image, no window: nothing predicted, and nothing measured to record.
        EXPECT_EQ(predictor->predicted, 0);
        EXPECT_EQ(predictor->recorded, 0);
        // Waiting again on the ended thread is still a wait on a valid handle.
        EXPECT_EQ(::WaitForSingleObject(splash->ThreadHandle(), 0), WAIT_OBJECT_0);
        splash->RequestStop();
    }
}

TEST_F(SplashThread, HandleOutlivesTheThreadForWhoeverHoldsTheSplash)
{
    Environment().IsInteractive = true;
    Environment().IsNoSplash = false;
    auto splash = std::make_shared<CSplash>();
    std::weak_ptr<CSplash> watch = splash;
    splash->Start(std::make_shared<CountingPredictor>());
    HANDLE handle = splash->ThreadHandle();
    splash->RequestStop();
    ASSERT_EQ(::WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);
    ::Sleep(50);
    // The thread has dropped its reference; this one keeps the object and its handle.
    EXPECT_FALSE(watch.expired());
    DWORD flags = 0;
    EXPECT_TRUE(::GetHandleInformation(handle, &flags)) << "the thread closed the handle the flow waits on";
    splash.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace

namespace
{

TEST_F(SplashThread, OthersGetTheLiveWindowOrNull)
{
    SetCurrentSplash(nullptr);
    EXPECT_EQ(GetCurrentSplashWindow(), nullptr) << "no current splash";
    Environment().IsInteractive = true;
    Environment().IsNoSplash = false;
    auto splash = std::make_shared<CSplash>();
    SetCurrentSplash(splash);
    splash->Start(std::make_shared<CountingPredictor>());
    // Without an image there is never a window: message boxes get no owner, managed code 0.
    ::Sleep(100);
    EXPECT_EQ(GetCurrentSplashWindow(), nullptr);
    splash->RequestStop();
    EXPECT_EQ(::WaitForSingleObject(splash->ThreadHandle(), 5000), WAIT_OBJECT_0);
    SetCurrentSplash(nullptr);
    EXPECT_EQ(GetCurrentSplash(), nullptr);
}

} // namespace
