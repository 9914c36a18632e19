#pragma once
// What the splash's own files share: its timers and colours, and the image resources. Not for
// use outside the splash.

#include "base/Resources.h"

#include <windows.h>

#include <cstdint>

namespace splashdetail
{

inline constexpr UINT_PTR TIMER_SEARCH = 111;
inline constexpr UINT_PTR TIMER_CLOSE = 112;
inline constexpr UINT_PTR TIMER_PAINT = 113;
inline constexpr UINT SEARCH_PERIOD_MS = 500;
// Twenty frames a second: the bar moves a few pixels between two, and each push costs the system
// a window update (about 2 ms of the process's time under Wine, however few pixels changed).
inline constexpr UINT PAINT_PERIOD_MS = 50;
// A frame this soon after the last push (an expansion report's) waits for the next tick.
inline constexpr int64_t MIN_PUSH_INTERVAL_MS = PAINT_PERIOD_MS / 2;
inline constexpr DWORD BAR_ARGB = 0xFFF87206;
inline constexpr DWORD HATCH_BACKGROUND_ARGB = 0x00808080;

// The high-DPI image a product's splash is made at: the largest one it is drawn for.
inline constexpr SIZE SPLASH_HIGH_DPI_SIZE = {1179, 549};

// The largest image a splash can show: the high-DPI image's size, or the primary monitor's in a
// dimension where that is larger. A larger one is refused before it is decoded, so that a small
// PNG of huge dimensions never becomes a huge bitmap.
SIZE LargestSplashImage(SIZE highDpiImage, SIZE primaryMonitor);

// The calling thread's last Win32 error as an HRESULT; E_FAIL when it is 0.
inline HRESULT LastWin32Error()
{
    DWORD error = ::GetLastError();
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// An image resource of the executable; none when it is missing or empty.
inline RcDataView FindImageResource(WORD id)
{
    return FindRcDataResource(::GetModuleHandleW(nullptr), id);
}

inline bool HasImageResource(WORD id)
{
    return static_cast<bool>(FindImageResource(id));
}

} // namespace splashdetail
