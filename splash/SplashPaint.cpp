// The splash on screen: the layered window over the image's memory DC, and the progress bar
// painted into that image and pushed frame by frame.

#include "splash/Splash.h"

#include "splash/SplashShared.h"

using namespace splashdetail;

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
    selectedBitmap.Select(memoryDC.get(), bitmap.get());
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
        gdiplus->GdipCreateSolidFill(BAR_ARGB, progress.solidBrush.put());
        gdiplus->GdipCreateHatchBrush(splashlib::HATCH_STYLE_DARK_VERTICAL, BAR_ARGB, HATCH_BACKGROUND_ARGB,
                                      progress.hatchBrush.put());
        gdiplus->GdipCreateFromHDC(memoryDC.get(), progress.graphics.put());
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
    if (gdiplus != nullptr && progress.graphics && progress.solidBrush)
    {
        gdiplus->GdipFillRectangleI(progress.graphics.get(), progress.solidBrush.get(), 0, geometry.barTop,
                                    static_cast<INT>(solid), geometry.barHeight);
        if (hatch != 0 && progress.hatchBrush)
            gdiplus->GdipFillRectangleI(progress.graphics.get(), progress.hatchBrush.get(), static_cast<INT>(solid),
                                        geometry.barTop, static_cast<INT>(hatch), geometry.barHeight);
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
