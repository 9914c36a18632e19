#include "splash/Splash.h"

#include "launcher/Environment.h"

namespace
{

std::shared_ptr<CSplash> g_currentSplash;

} // namespace

void CSplash::Start(std::shared_ptr<ITimePredictor> startPredictor)
{
    const CEnvironment& environment = Environment();
    if (!environment.IsInteractive || environment.IsNoSplash)
        return;
    // The splash window and its thread are not built yet: an interactive launch shows no splash
    // until then, and the predictor is kept only for the thread that will use it.
    predictor = std::move(startPredictor);
}

void CSplash::RequestStop()
{
}

std::shared_ptr<CSplash> GetCurrentSplash()
{
    return g_currentSplash;
}

void SetCurrentSplash(std::shared_ptr<CSplash> splash)
{
    g_currentSplash = std::move(splash);
}

HWND GetCurrentSplashWindow()
{
    if (!g_currentSplash)
        return nullptr;
    HWND window = g_currentSplash->Window();
    return window != nullptr && ::IsWindow(window) ? window : nullptr;
}
