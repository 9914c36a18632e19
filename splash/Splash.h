#pragma once
// The splash screen of a launch and the process-wide current splash.

#include "base/Owners.h"
#include "splash/SplashLibraries.h"
#include "splash/SplashProgress.h"
#include "splash/TimePredictor.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// Messages of the splash window, accepted from any thread or process that holds its handle.
inline constexpr UINT WM_FINISH_SPLASH = WM_USER + 1;
inline constexpr UINT WM_SET_EXPAND_PROGRESS_POS = WM_USER + 2;
// Posted to the main thread when the splash closes and WM_FINISH_SPLASH asked for it.
inline constexpr UINT WM_SPLASH_CLOSED = WM_USER + 2;

inline constexpr wchar_t SPLASH_WINDOW_CLASS[] = L"QuorvexLauncherSplash";

struct MonitorDpi
{
    RECT monitor = {};
    UINT dpiX = 96;
    UINT dpiY = 96;
};

// The effective DPI of the monitor under the mouse: Shcore's per-monitor query, then the display
// DC, then 96.
MonitorDpi QueryMonitorDpi();

struct SplashProgress
{
    ProgressMode mode = ProgressMode::None;
    splashlib::UniqueGpBrush solidBrush;
    splashlib::UniqueGpBrush hatchBrush;
    splashlib::UniqueGpGraphics graphics;
    SplashGeometry geometry;
    uint32_t predictedMs = 0xFFFFFFFF;
    uint32_t measuredMs = 0xFFFFFFFF;
    int64_t start = 0;
    int64_t frequency = 0;
    int64_t expandStart = 0;
    int64_t expandEnd = 0;
    double expandFraction = 0.0;
    std::shared_ptr<ITimePredictor> predictor;
    // What the window shows now, so that a frame with nothing new is not pushed again.
    uint32_t shownSolid = 0xFFFFFFFF;
    uint32_t shownHatch = 0xFFFFFFFF;
    int64_t shownAt = 0;
};

class CSplash : public std::enable_shared_from_this<CSplash>
{
public:
    CSplash();
    CSplash(const CSplash&) = delete;
    CSplash& operator=(const CSplash&) = delete;
    ~CSplash();

    // Starts the splash thread; shows nothing in a non-interactive launch or with NoSplash.
    void Start(std::shared_ptr<ITimePredictor> predictor);
    // Either thread: posts the pending close notification once, and ends the splash thread.
    void RequestStop();

    // Valid for the life of this object: the startup flow may wait on it after the thread ended.
    HANDLE ThreadHandle() const { return threadHandle.get(); }
    HWND Window() const { return hwnd.load(); }
    // The window as others get it: while the thread is still making it, waits (at most
    // SPLASH_WINDOW_WAIT_MS) until it is on screen or the thread gave it up.
    HWND SettledWindow() const;

private:
    static DWORD WINAPI ThreadMain(void* parameter);
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static BOOL CALLBACK SearchApplicationWindow_Visit(HWND window, LPARAM context);

    DWORD RunThread();
    void SettleWindow();
    // Enters `apartment` for the image decoder once the window exists.
    HRESULT CreateSplashWindow(std::optional<CComApartment>& apartment);
    HRESULT LoadSplashBitmap(WORD resourceId);
    HRESULT PlaceSplashWindow();
    void InitProgress();
    // Paints and pushes the bar when it changed; a timer frame waits for the push interval.
    void PaintProgress(bool atOnce);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void SearchApplicationWindow();
    void BeginFinishing();
    void CloseSplash();
    void CleanUp();
    int64_t Now() const;

    std::shared_ptr<ITimePredictor> predictor;
    SIZE imageSize = {};
    bool highDpi = false;
    std::atomic<HWND> hwnd{nullptr};
    HWND ownerAtClose = nullptr;
    std::atomic<WPARAM> notifyValue{0};
    std::shared_ptr<CSplash> keepAlive;
    UniqueHandle threadHandle;
    // Set once the window is shown or will not be: others wait on it rather than get NULL
    // from a splash that is about to show.
    UniqueHandle windowSettled;
    std::atomic<DWORD> splashThreadId{0};
    DWORD mainThreadId = 0;
    int32_t finishing = 0;
    // Declared before the GDI+ objects of the progress: GDI+ shuts down after they are gone.
    splashlib::UniqueGdiplusToken gdiplusToken;
    SplashProgress progress;
    splashlib::UniqueGdiObject bitmap;
    splashlib::UniqueDc screenDC;
    splashlib::UniqueDc memoryDC;
    // Declared after the DC and the bitmap: the bitmap leaves the DC before either is deleted.
    splashlib::CDcSelection selectedBitmap;
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 229, AC_SRC_ALPHA};
    // Set before WM_QUIT is posted: a stop that came before the thread had a message queue still ends it.
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> threadEnded{false};
    bool foundApplicationWindow = false;
};

std::shared_ptr<CSplash> GetCurrentSplash();
void SetCurrentSplash(std::shared_ptr<CSplash> splash);

// How long others wait for a splash that is still making its window.
inline constexpr DWORD SPLASH_WINDOW_WAIT_MS = 1000;

// The current splash's window while it is a window, NULL otherwise: the owner for message boxes
// and the splash handle given to a target and to the managed core. A splash still making its
// window is waited for (SettledWindow).
HWND GetCurrentSplashWindow();
