// The splash's life: its thread, the start and stop that the startup flow asks for, the clean-up
// when the thread ends, and the process-wide current splash.

#include "splash/Splash.h"

#include "base/Environment.h"

namespace
{

std::shared_ptr<CSplash> g_currentSplash;

} // namespace

CSplash::CSplash()
{
    LARGE_INTEGER frequency = {};
    ::QueryPerformanceFrequency(&frequency);
    progress.frequency = frequency.QuadPart;
}

// The startup flow may wait on the thread handle until it drops its reference; the thread holds
// one of its own until it ends. So the last owner closes the handle, whichever of the two it is.
CSplash::~CSplash() = default;

void CSplash::Start(std::shared_ptr<ITimePredictor> startPredictor)
{
    const CEnvironment& environment = Environment();
    if (!environment.IsInteractive || environment.IsNoSplash)
        return;
    predictor = std::move(startPredictor);
    mainThreadId = ::GetCurrentThreadId();
    windowSettled.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    keepAlive = shared_from_this();
    DWORD threadId = 0;
    threadHandle.reset(::CreateThread(nullptr, 0, &CSplash::ThreadMain, this, 0, &threadId));
    if (!threadHandle)
    {
        // No thread, no splash: nothing is reported.
        keepAlive.reset();
        return;
    }
    // The thread may already have ended (and cleared its id) before this store.
    if (!threadEnded.load())
        splashThreadId.store(threadId);
}

void CSplash::RequestStop()
{
    WPARAM value = notifyValue.exchange(0);
    if (value != 0)
        ::PostThreadMessageW(mainThreadId, WM_SPLASH_CLOSED, value, 0);
    if (threadHandle)
    {
        stopRequested.store(true);
        DWORD threadId = splashThreadId.load();
        if (threadId != 0 && !threadEnded.load())
            ::PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    }
}

DWORD WINAPI CSplash::ThreadMain(void* parameter)
{
    std::shared_ptr<CSplash> self = std::move(static_cast<CSplash*>(parameter)->keepAlive);
    DWORD exitCode = 0;
    try
    {
        exitCode = self->RunThread();
    }
    catch (...)
    {
        exitCode = static_cast<DWORD>(E_FAIL);
    }
    self->threadEnded.store(true);
    self->splashThreadId.store(0);
    self->SettleWindow();
    return exitCode;
}

void CSplash::SettleWindow()
{
    if (windowSettled)
        ::SetEvent(windowSettled.get());
}

HWND CSplash::SettledWindow() const
{
    // No thread, or no event to wait on: the window is whatever it is now. The splash thread
    // itself never waits for its own window.
    if (threadHandle && windowSettled && splashThreadId.load() != ::GetCurrentThreadId())
        ::WaitForSingleObject(windowSettled.get(), SPLASH_WINDOW_WAIT_MS);
    return hwnd.load();
}

DWORD CSplash::RunThread()
{
    // Left last, once CleanUp has released everything of the splash; unwinding leaves it too.
    std::optional<CComApartment> apartment;

    // The id is stored here too: RequestStop on this thread (CloseSplash) must not depend on
    // whether the main thread has stored it yet.
    splashThreadId.store(::GetCurrentThreadId());

    // The message queue exists from here on; a stop requested before this point is seen below.
    MSG message = {};
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    if (stopRequested.load())
    {
        SettleWindow();
        CleanUp();
        return 0;
    }

    HRESULT hr = CreateSplashWindow(apartment);
    if (FAILED(hr))
    {
        // Silent: the launch goes on without a splash.
        if (HWND window = hwnd.load())
            ::DestroyWindow(window);
        SettleWindow();
        CleanUp();
        return 1;
    }
    // No image to show (a window settled when it was made).
    SettleWindow();

    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    CleanUp();
    return 0;
}

void CSplash::CleanUp()
{
    progress.solidBrush.reset();
    progress.hatchBrush.reset();
    progress.graphics.reset();

    // The predictor learns only when finishing began: a launch that ended first measured nothing.
    if (progress.measuredMs != 0xFFFFFFFF && progress.predictor)
        progress.predictor->Record(progress.measuredMs);

    gdiplusToken.reset();

    // The bitmap leaves the memory DC before either is deleted.
    selectedBitmap.reset();
    bitmap.reset();
    screenDC.reset();
    memoryDC.reset();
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
    HWND window = g_currentSplash->SettledWindow();
    return window != nullptr && ::IsWindow(window) ? window : nullptr;
}
