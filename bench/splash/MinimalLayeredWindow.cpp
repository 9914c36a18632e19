#include "MinimalLayeredWindow.h"

#include <objbase.h>
#include <wincodec.h>

HWND CreateMinimalLayeredWindow(HINSTANCE instance)
{
    WNDCLASSEXW windowClass = {sizeof(windowClass)};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"QuorMinimalSplash";
    ::RegisterClassExW(&windowClass);
    return ::CreateWindowExW(WS_EX_LAYERED, L"QuorMinimalSplash", L"Minimal splash", WS_POPUP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

void ShowMinimalLayeredWindow(HWND window, const void* png, DWORD size)
{
    IWICImagingFactory* factory = nullptr;
    ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    IWICStream* stream = nullptr;
    factory->CreateStream(&stream);
    stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(png)), size);
    IWICBitmapDecoder* decoder = nullptr;
    factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
    IWICBitmapFrameDecode* frame = nullptr;
    decoder->GetFrame(0, &frame);
    IWICFormatConverter* converter = nullptr;
    factory->CreateFormatConverter(&converter);
    converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom);
    IWICBitmapFlipRotator* flipped = nullptr;
    factory->CreateBitmapFlipRotator(&flipped);
    flipped->Initialize(converter, WICBitmapTransformFlipVertical);
    UINT w = 0, h = 0;
    flipped->GetSize(&w, &h);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), static_cast<LONG>(w), static_cast<LONG>(h), 1, 32, BI_RGB, w * 4 * h};
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    WICRect all = {0, 0, static_cast<INT>(w), static_cast<INT>(h)};
    flipped->CopyPixels(&all, w * 4, w * 4 * h, static_cast<BYTE*>(bits));

    HDC screen = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    ::SelectObject(memory, bitmap);
    POINT origin = {(::GetSystemMetrics(SM_CXSCREEN) - static_cast<int>(w)) / 2, (::GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(h)) / 2};
    SIZE extent = {static_cast<LONG>(w), static_cast<LONG>(h)};
    POINT source = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 229, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(window, screen, &origin, &extent, memory, &source, 0, &blend, ULW_ALPHA);
    ::SetWindowPos(window, HWND_TOP, origin.x, origin.y, extent.cx, extent.cy, SWP_SHOWWINDOW);

}
