#include "splash/Splash.h"

#include "base/Environment.h"
#include "resources/ResourceIds.h"

#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace
{

constexpr UINT_PTR TIMER_SEARCH = 111;
constexpr UINT_PTR TIMER_CLOSE = 112;
constexpr UINT_PTR TIMER_PAINT = 113;
constexpr UINT SEARCH_PERIOD_MS = 500;
// Twenty frames a second: the bar moves a few pixels between two, and each push costs the system
// a window update (about 2 ms of the process's time under Wine, however few pixels changed).
constexpr UINT PAINT_PERIOD_MS = 50;
// A frame this soon after the last push (an expansion report's) waits for the next tick.
constexpr int64_t MIN_PUSH_INTERVAL_MS = PAINT_PERIOD_MS / 2;
constexpr DWORD BAR_ARGB = 0xFFF87206;
constexpr DWORD HATCH_BACKGROUND_ARGB = 0x00808080;

// {CACAF262-9370-4615-A13B-9F5539DA4C0A}
constexpr CLSID CLSID_SPLASH_WIC_IMAGING_FACTORY = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
// 32 bits per pixel, premultiplied alpha, BGRA byte order.
constexpr GUID PIXEL_FORMAT_32BPP_PBGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

std::shared_ptr<CSplash> g_currentSplash;

HRESULT LastWin32Error()
{
    DWORD error = ::GetLastError();
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

bool IsEmptyRect(const RECT& rect)
{
    return rect.left == rect.right || rect.top == rect.bottom;
}

RECT PrimaryScreenRect()
{
    return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

RECT MonitorRect(HMONITOR monitor)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    return ::GetMonitorInfoW(monitor, &info) ? info.rcMonitor : RECT{};
}

// The bytes of an RT_RCDATA resource of the executable; none when it is missing or empty.
const void* FindImageResource(WORD id, DWORD& size)
{
    size = 0;
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
    if (resource == nullptr)
        return nullptr;
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    size = bytes != nullptr ? ::SizeofResource(module, resource) : 0;
    return size != 0 ? bytes : nullptr;
}

bool HasImageResource(WORD id)
{
    DWORD size = 0;
    return FindImageResource(id, size) != nullptr;
}

} // namespace

MonitorDpi QueryMonitorDpi()
{
    MonitorDpi result;
    CURSORINFO cursor = {};
    cursor.cbSize = sizeof(cursor);
    POINT point = {0, 0};
    if (::GetCursorInfo(&cursor))
        point = cursor.ptScreenPos;
    HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr)
        monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (monitor == nullptr)
    {
        result.monitor = PrimaryScreenRect();
        return result;
    }

    if (splashlib::GetDpiForMonitorFunction getDpi = splashlib::GetDpiForMonitorEntry())
    {
        UINT dpiX = 0;
        UINT dpiY = 0;
        // MDT_EFFECTIVE_DPI: the launcher is per-monitor aware, so this is the monitor's own setting.
        if (SUCCEEDED(getDpi(monitor, 0, &dpiX, &dpiY)))
        {
            RECT rect = MonitorRect(monitor);
            if (!IsEmptyRect(rect))
                return MonitorDpi{rect, dpiX, dpiY};
        }
    }

    if (const splashlib::Gdi* gdi = splashlib::GetGdi())
    {
        if (HDC display = gdi->CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr))
        {
            UINT dpiX = static_cast<UINT>(gdi->GetDeviceCaps(display, LOGPIXELSX));
            UINT dpiY = static_cast<UINT>(gdi->GetDeviceCaps(display, LOGPIXELSY));
            gdi->DeleteDC(display);
            RECT rect = MonitorRect(monitor);
            if (!IsEmptyRect(rect))
                return MonitorDpi{rect, dpiX, dpiY};
        }
    }

    result.monitor = PrimaryScreenRect();
    return result;
}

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

    HRESULT hr = CreateSplashWindow();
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

HRESULT CSplash::CreateSplashWindow()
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
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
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
        gdiplus->GdiplusStartup(&gdiplusToken, &input, nullptr);
    }
    InitProgress();
    ::SetTimer(hwnd.load(), TIMER_PAINT, PAINT_PERIOD_MS, nullptr);
    return S_OK;
}

HRESULT CSplash::LoadSplashBitmap(WORD resourceId)
{
    DWORD size = 0;
    const void* bytes = FindImageResource(resourceId, size);
    if (bytes == nullptr)
        return LastWin32Error();

    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_SPLASH_WIC_IMAGING_FACTORY, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&factory));
    if (FAILED(hr))
        return hr;
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(&stream)))
        return hr;
    if (FAILED(hr = stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), size)))
        return hr;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)))
        return hr;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(0, &frame)))
        return hr;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(&converter)))
        return hr;
    if (FAILED(hr = converter->Initialize(frame.Get(), PIXEL_FORMAT_32BPP_PBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                          WICBitmapPaletteTypeCustom)))
        return hr;
    // The DIB below is bottom-up: its first row is the image's last.
    ComPtr<IWICBitmapFlipRotator> flipped;
    if (FAILED(hr = factory->CreateBitmapFlipRotator(&flipped)))
        return hr;
    if (FAILED(hr = flipped->Initialize(converter.Get(), WICBitmapTransformFlipVertical)))
        return hr;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(hr = flipped->GetSize(&width, &height)))
        return hr;
    if (width == 0 || height == 0 || width > 0x4000 || height > 0x4000)
        return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;

    const splashlib::Gdi& gdi = *splashlib::GetGdi();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = width * 4 * height;
    void* bits = nullptr;
    CUniqueResource<splashlib::GdiObjectTraits> dib(gdi.CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib)
        return LastWin32Error();
    WICRect all = {0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    if (FAILED(hr = flipped->CopyPixels(&all, width * 4, width * 4 * height, static_cast<BYTE*>(bits))))
        return hr;
    bitmap = std::move(dib);
    imageSize = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
    return S_OK;
}

HRESULT CSplash::PlaceSplashWindow()
{
    const splashlib::Gdi& gdi = *splashlib::GetGdi();
    POINT origin = {CenteredOrigin(::GetSystemMetrics(SM_CXSCREEN), imageSize.cx),
                    CenteredOrigin(::GetSystemMetrics(SM_CYSCREEN), imageSize.cy)};
    screenDC.reset(gdi.CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
    if (!screenDC)
        return LastWin32Error();
    memoryDC.reset(gdi.CreateCompatibleDC(screenDC.get()));
    if (!memoryDC)
        return LastWin32Error();
    previousBitmap = gdi.SelectObject(memoryDC.get(), bitmap.get());
    POINT source = {0, 0};
    if (!::UpdateLayeredWindow(hwnd.load(), screenDC.get(), &origin, &imageSize, memoryDC.get(), &source, 0, &blend,
                               ULW_ALPHA))
        return LastWin32Error();
    if (!::SetWindowPos(hwnd.load(), HWND_TOP, origin.x, origin.y, imageSize.cx, imageSize.cy,
                        SWP_SHOWWINDOW | SWP_FRAMECHANGED))
        return LastWin32Error();
    return S_OK;
}

void CSplash::InitProgress()
{
    progress.start = Now();
    if (const splashlib::Gdiplus* gdiplus = splashlib::GetGdiplus())
    {
        gdiplus->GdipCreateSolidFill(BAR_ARGB, &progress.solidBrush);
        gdiplus->GdipCreateHatchBrush(splashlib::HATCH_STYLE_DARK_VERTICAL, BAR_ARGB, HATCH_BACKGROUND_ARGB,
                                      &progress.hatchBrush);
        gdiplus->GdipCreateFromHDC(memoryDC.get(), &progress.graphics);
    }
    progress.geometry = ComputeSplashGeometry(imageSize.cx, imageSize.cy, highDpi);
    progress.predictor = predictor;
    uint32_t predictedMs = 0;
    bool measured = progress.predictor && progress.predictor->Predict(predictedMs);
    progress.predictedMs = predictedMs;
    progress.mode = measured ? ProgressMode::Linear : ProgressMode::Asymptotic;
}

int64_t CSplash::Now() const
{
    LARGE_INTEGER now = {};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void CSplash::PaintProgress(bool atOnce)
{
    HWND window = hwnd.load();
    if (window == nullptr)
        return;
    int64_t now = Now();
    if (!atOnce && progress.shownAt != 0 && ElapsedMs(now, progress.shownAt, progress.frequency) < MIN_PUSH_INTERVAL_MS)
        return;
    int64_t ms = progress.mode == ProgressMode::Finishing
                     ? ElapsedMs(now, progress.start, progress.frequency)
                     : ElapsedMsWithoutExpansion(now, progress.start, progress.expandStart, progress.expandEnd, progress.frequency);
    const SplashGeometry& geometry = progress.geometry;
    uint32_t solid = SolidBarLength(progress.mode, ms, geometry, progress.predictedMs);
    uint32_t hatch = HatchedBarLength(geometry.barWidth, solid, progress.expandFraction);
    // Nothing is erased between frames, so a frame with the same lengths would change no pixel.
    if (solid == progress.shownSolid && hatch == progress.shownHatch)
        return;

    const splashlib::Gdiplus* gdiplus = splashlib::GetGdiplus();
    if (gdiplus != nullptr && progress.graphics != nullptr && progress.solidBrush != nullptr)
    {
        gdiplus->GdipFillRectangleI(progress.graphics, progress.solidBrush, 0, geometry.barTop, static_cast<INT>(solid),
                                    geometry.barHeight);
        if (hatch != 0 && progress.hatchBrush != nullptr)
            gdiplus->GdipFillRectangleI(progress.graphics, progress.hatchBrush, static_cast<INT>(solid), geometry.barTop,
                                        static_cast<INT>(hatch), geometry.barHeight);
    }
    splashlib::GetGdi()->GdiFlush();
    // Only the bar's rows changed: naming them lets the system blend and send just those, not
    // the whole image, at every frame. No position or size: the window keeps both, and
    // the system need not move it again.
    POINT source = {0, 0};
    RECT dirty = {0, geometry.barTop, static_cast<LONG>(geometry.barWidth), geometry.imageHeight};
    UPDATELAYEREDWINDOWINFO update = {};
    update.cbSize = sizeof(update);
    update.hdcSrc = memoryDC.get();
    update.pptSrc = &source;
    update.pblend = &blend;
    update.dwFlags = ULW_ALPHA;
    update.prcDirty = &dirty;
    if (::UpdateLayeredWindowIndirect(window, &update))
    {
        progress.shownSolid = solid;
        progress.shownHatch = hatch;
        progress.shownAt = now;
    }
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

void CSplash::CleanUp()
{
    const splashlib::Gdiplus* gdiplus = splashlib::GetGdiplus();
    if (gdiplus != nullptr)
    {
        if (progress.solidBrush != nullptr)
            gdiplus->GdipDeleteBrush(progress.solidBrush);
        if (progress.hatchBrush != nullptr)
            gdiplus->GdipDeleteBrush(progress.hatchBrush);
        if (progress.graphics != nullptr)
            gdiplus->GdipDeleteGraphics(progress.graphics);
    }
    progress.solidBrush = nullptr;
    progress.hatchBrush = nullptr;
    progress.graphics = nullptr;

    // The predictor learns only when finishing began: a launch that ended first measured nothing.
    if (progress.measuredMs != 0xFFFFFFFF && progress.predictor)
        progress.predictor->Record(progress.measuredMs);

    if (gdiplus != nullptr && gdiplusToken != 0)
        gdiplus->GdiplusShutdown(gdiplusToken);
    gdiplusToken = 0;

    // The bitmap leaves the memory DC before either is deleted.
    if (memoryDC && previousBitmap != nullptr)
        splashlib::GetGdi()->SelectObject(memoryDC.get(), previousBitmap);
    previousBitmap = nullptr;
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
