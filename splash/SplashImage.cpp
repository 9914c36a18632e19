// The splash image: the DPI of the monitor that chooses between the two images, and the decode
// of the chosen one into the bitmap the layered window shows.

#include "splash/Splash.h"

#include "base/PngImage.h"
#include "splash/SplashShared.h"

#include <algorithm>

using namespace splashdetail;

namespace
{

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

// The display DC's logical pixels per inch; false without a display DC.
bool DisplayDpi(const splashlib::Gdi& gdi, UINT& dpiX, UINT& dpiY)
{
    splashlib::UniqueDc display(gdi.CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
    if (!display)
        return false;
    dpiX = static_cast<UINT>(gdi.GetDeviceCaps(display.get(), LOGPIXELSX));
    dpiY = static_cast<UINT>(gdi.GetDeviceCaps(display.get(), LOGPIXELSY));
    return true;
}

bool FitsSplash(UINT width, UINT height, SIZE largest)
{
    return width != 0 && height != 0 && width <= static_cast<UINT>(largest.cx) && height <= static_cast<UINT>(largest.cy);
}

} // namespace

SIZE splashdetail::LargestSplashImage(SIZE highDpiImage, SIZE primaryMonitor)
{
    return SIZE{std::max(highDpiImage.cx, primaryMonitor.cx), std::max(highDpiImage.cy, primaryMonitor.cy)};
}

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
        UINT dpiX = 0;
        UINT dpiY = 0;
        if (DisplayDpi(*gdi, dpiX, dpiY))
        {
            RECT rect = MonitorRect(monitor);
            if (!IsEmptyRect(rect))
                return MonitorDpi{rect, dpiX, dpiY};
        }
    }

    result.monitor = PrimaryScreenRect();
    return result;
}

HRESULT CSplash::LoadSplashBitmap(WORD resourceId)
{
    RcDataView resource = FindImageResource(resourceId);
    if (!resource)
        return resource.code == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(resource.code);

    // The size from the header first: a PNG of a few KB can claim a gigabyte of pixels, and the
    // decoder may decode them all as it opens the image.
    const RECT screen = PrimaryScreenRect();
    const SIZE largest = LargestSplashImage(SPLASH_HIGH_DPI_SIZE, SIZE{screen.right, screen.bottom});
    UINT width = 0;
    UINT height = 0;
    if (!ReadPngHeaderSize(resource.data, resource.size, width, height))
        return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    if (!FitsSplash(width, height, largest))
        return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;

    // Premultiplied, so that the layered window needs no conversion per frame; bottom-up, as the
    // DIB below holds it.
    CPngImage image;
    HRESULT hr = image.Open(resource.data, resource.size, PngRowOrder::BottomUp);
    if (FAILED(hr))
        return hr;
    width = image.Width();
    height = image.Height();
    if (!FitsSplash(width, height, largest))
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
    splashlib::UniqueGdiObject dib(gdi.CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib)
        return LastWin32Error();
    if (FAILED(hr = image.CopyPixels(static_cast<uint8_t*>(bits), width * 4 * height)))
        return hr;
    bitmap = std::move(dib);
    imageSize = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
    return S_OK;
}
