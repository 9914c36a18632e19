#pragma once
// The drawing libraries of the splash, loaded from the system folder when the splash thread first
// needs them: GDI, the flat GDI+ interface and Shcore's DPI query. The launcher imports none of
// them, so a launch without a splash never maps them and a DLL planted beside the launcher under
// one of their names is never used.

#include "base/Owners.h"

#include <windows.h>

namespace splashlib
{

// The flat GDI+ interface as documented; only what the splash uses.
using GpStatus = int;
struct GpGraphics;
struct GpBrush;

struct GdiplusStartupInput
{
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

inline constexpr int HATCH_STYLE_DARK_VERTICAL = 28;

struct Gdi
{
    decltype(&::CreateDCW) CreateDCW = nullptr;
    decltype(&::DeleteDC) DeleteDC = nullptr;
    decltype(&::GetDeviceCaps) GetDeviceCaps = nullptr;
    decltype(&::CreateCompatibleDC) CreateCompatibleDC = nullptr;
    decltype(&::SelectObject) SelectObject = nullptr;
    decltype(&::DeleteObject) DeleteObject = nullptr;
    decltype(&::CreateDIBSection) CreateDIBSection = nullptr;
    decltype(&::GdiFlush) GdiFlush = nullptr;
};

struct Gdiplus
{
    GpStatus(WINAPI* GdiplusStartup)(ULONG_PTR* token, const GdiplusStartupInput* input, void* output) = nullptr;
    void(WINAPI* GdiplusShutdown)(ULONG_PTR token) = nullptr;
    GpStatus(WINAPI* GdipCreateSolidFill)(DWORD argb, GpBrush** brush) = nullptr;
    GpStatus(WINAPI* GdipCreateHatchBrush)(int style, DWORD foreground, DWORD background, GpBrush** brush) = nullptr;
    GpStatus(WINAPI* GdipDeleteBrush)(GpBrush* brush) = nullptr;
    GpStatus(WINAPI* GdipCreateFromHDC)(HDC dc, GpGraphics** graphics) = nullptr;
    GpStatus(WINAPI* GdipDeleteGraphics)(GpGraphics* graphics) = nullptr;
    GpStatus(WINAPI* GdipFillRectangleI)(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height) = nullptr;
};

using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR monitor, int dpiType, UINT* dpiX, UINT* dpiY);

// Each is loaded once for the life of the process and never freed; NULL when the library or one
// of its functions is missing.
const Gdi* GetGdi();
const Gdiplus* GetGdiplus();
GetDpiForMonitorFunction GetDpiForMonitorEntry();

// Owners of the splash's GDI and GDI+ objects, freed through the libraries loaded above.
struct GdiObjectTraits
{
    using Type = HGDIOBJ;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { GetGdi()->DeleteObject(h); }
};

struct DcTraits
{
    using Type = HDC;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { GetGdi()->DeleteDC(h); }
};

struct GpBrushTraits
{
    using Type = GpBrush*;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { GetGdiplus()->GdipDeleteBrush(h); }
};

struct GpGraphicsTraits
{
    using Type = GpGraphics*;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { GetGdiplus()->GdipDeleteGraphics(h); }
};

// The token of a started GDI+, shut down with it.
struct GdiplusTokenTraits
{
    using Type = ULONG_PTR;
    static Type Empty() noexcept { return 0; }
    static bool IsValid(Type h) noexcept { return h != 0; }
    static void Close(Type h) noexcept { GetGdiplus()->GdiplusShutdown(h); }
};

using UniqueGdiObject = CUniqueResource<GdiObjectTraits>;
using UniqueDc = CUniqueResource<DcTraits>;
using UniqueGpBrush = CUniqueResource<GpBrushTraits>;
using UniqueGpGraphics = CUniqueResource<GpGraphicsTraits>;
using UniqueGdiplusToken = CUniqueResource<GdiplusTokenTraits>;

// An object selected into a DC: the one it replaced goes back in when this ends, so that the
// object leaves the DC before either is deleted.
class CDcSelection
{
public:
    CDcSelection() noexcept = default;
    CDcSelection(const CDcSelection&) = delete;
    CDcSelection& operator=(const CDcSelection&) = delete;
    ~CDcSelection() { reset(); }

    void Select(HDC dc, HGDIOBJ object) noexcept
    {
        reset();
        m_previous = GetGdi()->SelectObject(dc, object);
        m_dc = m_previous != nullptr ? dc : nullptr;
    }

    void reset() noexcept
    {
        if (m_dc != nullptr)
            GetGdi()->SelectObject(m_dc, m_previous);
        m_dc = nullptr;
        m_previous = nullptr;
    }

private:
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

} // namespace splashlib
