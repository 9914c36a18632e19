#include "splash/SplashLibraries.h"

#include "base/SystemLibrary.h"

namespace splashlib
{
namespace
{

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function& function)
{
    function = module != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
    return function != nullptr;
}

Gdi LoadGdi(bool& complete)
{
    HMODULE module = LoadSystemLibrary(L"gdi32.dll");
    Gdi gdi;
    complete = Resolve(module, "CreateDCW", gdi.CreateDCW) && Resolve(module, "DeleteDC", gdi.DeleteDC) &&
               Resolve(module, "GetDeviceCaps", gdi.GetDeviceCaps) &&
               Resolve(module, "CreateCompatibleDC", gdi.CreateCompatibleDC) &&
               Resolve(module, "SelectObject", gdi.SelectObject) && Resolve(module, "DeleteObject", gdi.DeleteObject) &&
               Resolve(module, "CreateDIBSection", gdi.CreateDIBSection) && Resolve(module, "GdiFlush", gdi.GdiFlush);
    return gdi;
}

Gdiplus LoadGdiplus(bool& complete)
{
    HMODULE module = LoadSystemLibrary(L"gdiplus.dll");
    Gdiplus gdiplus;
    complete = Resolve(module, "GdiplusStartup", gdiplus.GdiplusStartup) &&
               Resolve(module, "GdiplusShutdown", gdiplus.GdiplusShutdown) &&
               Resolve(module, "GdipCreateSolidFill", gdiplus.GdipCreateSolidFill) &&
               Resolve(module, "GdipCreateHatchBrush", gdiplus.GdipCreateHatchBrush) &&
               Resolve(module, "GdipDeleteBrush", gdiplus.GdipDeleteBrush) &&
               Resolve(module, "GdipCreateFromHDC", gdiplus.GdipCreateFromHDC) &&
               Resolve(module, "GdipDeleteGraphics", gdiplus.GdipDeleteGraphics) &&
               Resolve(module, "GdipFillRectangleI", gdiplus.GdipFillRectangleI);
    return gdiplus;
}

} // namespace

const Gdi* GetGdi()
{
    static bool complete = false;
    static const Gdi gdi = LoadGdi(complete);
    return complete ? &gdi : nullptr;
}

const Gdiplus* GetGdiplus()
{
    static bool complete = false;
    static const Gdiplus gdiplus = LoadGdiplus(complete);
    return complete ? &gdiplus : nullptr;
}

GetDpiForMonitorFunction GetDpiForMonitorEntry()
{
    static const GetDpiForMonitorFunction entry = [] {
        GetDpiForMonitorFunction function = nullptr;
        Resolve(LoadSystemLibrary(L"shcore.dll"), "GetDpiForMonitor", function);
        return function;
    }();
    return entry;
}

} // namespace splashlib
