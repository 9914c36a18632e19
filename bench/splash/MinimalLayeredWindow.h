#pragma once
// The least a program can do to show the launcher's splash image: decode the PNG the way the splash
// does (WIC, premultiplied BGRA, flipped into a bottom-up DIB) and show it in a layered popup with
// UpdateLayeredWindow at 229/255. The peer of the splash benchmark, and the window of the managed-road
// benchmark's minimal host.
#include <windows.h>

// The layered popup, not yet shown.
HWND CreateMinimalLayeredWindow(HINSTANCE instance);
// The image decoded and shown in the window; the caller's thread must be in a COM apartment.
void ShowMinimalLayeredWindow(HWND window, const void* png, DWORD size);
