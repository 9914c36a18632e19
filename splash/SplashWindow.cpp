// The splash window: its class and creation, its messages, the search for the application's
// window, and the finishing phase that closes it.

#include "splash/Splash.h"

#include "base/Environment.h"
#include "resources/ResourceIds.h"
#include "splash/SplashShared.h"

#include <string>

using namespace splashdetail;

HRESULT CSplash::CreateSplashWindow(std::optional<CComApartment>& apartment)
{
    // Which image shows depends on the monitor's DPI, but whether one shows at all is known
    // before asking, unless only the high-DPI image is there: the window is made first, so that
    // others waiting for it (SettledWindow) wait no longer than that.
    const bool hasImage = HasImageResource(IDB_SPLASH);
    const bool hasHighDpiImage = HasImageResource(IDB_SPLASH_HIGH_DPI);
    const UINT threshold = static_cast<UINT>(HIGH_DPI_THRESHOLD);
    MonitorDpi dpi;
    if (!hasImage)
    {
        if (!hasHighDpiImage)
            return S_FALSE;
        dpi = QueryMonitorDpi();
        if (dpi.dpiX < threshold)
            return S_FALSE;
    }
    if (splashlib::GetGdi() == nullptr)
        return E_FAIL;

    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DROPSHADOW;
    windowClass.lpfnWndProc = &CSplash::WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_LAUNCHER));
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_WAIT);
    windowClass.lpszClassName = SPLASH_WINDOW_CLASS;
    // A class this module registered before (an earlier splash of the process) serves again.
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return E_FAIL;

    std::wstring title = L"Starting " + Environment().CompanyAndProductName;
    if (::CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, SPLASH_WINDOW_CLASS, title.c_str(), WS_POPUP, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this) == nullptr)
        return E_FAIL;
    // Settled since WM_NCCREATE. Messages posted to the window wait in its queue until it is
    // shown; should it fail from here on, it is destroyed, and a message box of another thread
    // that it owned loses its owner.

    // The apartment for the image decoder. Entered after the window: its own hidden window is
    // the thread's first otherwise, and Wine makes the thread's input-method window with it,
    // which others would wait for.
    // It is left when the thread ends, after everything of the splash is gone.
    apartment.emplace(COINIT_APARTMENTTHREADED);
    if (FAILED(apartment->Result()))
        return E_FAIL;

    // The DPI only chooses between two images.
    if (hasImage && hasHighDpiImage)
        dpi = QueryMonitorDpi();
    highDpi = hasHighDpiImage && dpi.dpiX >= threshold;

    HRESULT hr = LoadSplashBitmap(highDpi ? IDB_SPLASH_HIGH_DPI : IDB_SPLASH);
    if (FAILED(hr))
        return hr;
    hr = PlaceSplashWindow();
    if (FAILED(hr))
        return hr;
    ::SetTimer(hwnd.load(), TIMER_SEARCH, SEARCH_PERIOD_MS, nullptr);
    // GDI+ draws only the bar: started once the image is on screen, its library load and
    // background thread do not delay the window.
    if (const splashlib::Gdiplus* gdiplus = splashlib::GetGdiplus())
    {
        splashlib::GdiplusStartupInput input;
        gdiplus->GdiplusStartup(gdiplusToken.put(), &input, nullptr);
    }
    InitProgress();
    ::SetTimer(hwnd.load(), TIMER_PAINT, PAINT_PERIOD_MS, nullptr);
    return S_OK;
}

LRESULT CALLBACK CSplash::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        auto* splash = static_cast<CSplash*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(splash));
        splash->hwnd.store(window);
        // A handle from here on: others waiting for the window may have it (SettledWindow).
        splash->SettleWindow();
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    auto* splash = reinterpret_cast<CSplash*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (splash == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return splash->HandleMessage(message, wParam, lParam);
}

LRESULT CSplash::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = hwnd.load();
    switch (message)
    {
    case WM_DESTROY:
        ::KillTimer(window, TIMER_SEARCH);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        hwnd.store(nullptr);
        return ::DefWindowProcW(window, message, wParam, lParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            SearchApplicationWindow();
        return ::DefWindowProcW(window, message, wParam, lParam);
    case WM_NCHITTEST:
        return HTCAPTION;
    case WM_TIMER:
        if (wParam == TIMER_SEARCH)
            SearchApplicationWindow();
        else if (wParam == TIMER_CLOSE)
            CloseSplash();
        else if (wParam == TIMER_PAINT)
            PaintProgress(false);
        return 0;
    case WM_FINISH_SPLASH:
        ::KillTimer(window, TIMER_SEARCH);
        notifyValue.store(wParam);
        if (lParam != 0)
            ownerAtClose = reinterpret_cast<HWND>(lParam);
        BeginFinishing();
        return 0;
    case WM_SET_EXPAND_PROGRESS_POS:
        progress.expandFraction = ExpandFractionFromPosition(static_cast<uint64_t>(wParam));
        if (progress.expandStart == 0)
            progress.expandStart = Now();
        if (progress.expandFraction > 0.999)
            progress.expandEnd = Now();
        PaintProgress(true);
        return ::DefWindowProcW(window, message, wParam, lParam);
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

BOOL CALLBACK CSplash::SearchApplicationWindow_Visit(HWND window, LPARAM context)
{
    auto* splash = reinterpret_cast<CSplash*>(context);
    // Message boxes owned by the splash are the launcher's own: they never end it.
    if (!::IsWindowVisible(window) || ::GetAncestor(window, GA_ROOTOWNER) == splash->hwnd.load())
        return TRUE;
    splash->ownerAtClose = window;
    splash->foundApplicationWindow = true;
    return FALSE;
}

void CSplash::SearchApplicationWindow()
{
    HWND window = hwnd.load();
    ::KillTimer(window, TIMER_SEARCH);
    if (finishing != 0)
        return;
    foundApplicationWindow = false;
    ::EnumThreadWindows(mainThreadId, &CSplash::SearchApplicationWindow_Visit, reinterpret_cast<LPARAM>(this));
    // A main thread without any window has not shown the application yet: keep looking.
    if (foundApplicationWindow)
        BeginFinishing();
    else
        ::SetTimer(window, TIMER_SEARCH, SEARCH_PERIOD_MS, nullptr);
}

void CSplash::BeginFinishing()
{
    if (finishing != 0)
        return;
    finishing = 1;
    progress.mode = ProgressMode::Finishing;
    int64_t now = Now();
    progress.measuredMs = static_cast<uint32_t>(
        ElapsedMsWithoutExpansion(now, progress.start, progress.expandStart, progress.expandEnd, progress.frequency));
    progress.start = now;
    PaintProgress(true);
    ::SetTimer(hwnd.load(), TIMER_CLOSE, SPLASH_FINISH_MS, nullptr);
}

void CSplash::CloseSplash()
{
    HWND window = hwnd.load();
    ::KillTimer(window, TIMER_CLOSE);
    ::KillTimer(window, TIMER_PAINT);
    HWND owner = ownerAtClose;
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (::GetGUIThreadInfo(mainThreadId, &info) && info.hwndActive != nullptr)
        owner = info.hwndActive;
    // Destroying an owned window hands activation to its owner: the application's window.
    ::SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    ::DestroyWindow(window);
    RequestStop();
}
