// The peer of the splash benchmark: the least a program can do to show the same splash
// (MinimalLayeredWindow.h), kept up for the milliseconds given as its argument. No thread, no bar,
// no checks.
#include "MinimalLayeredWindow.h"

#include <objbase.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    DWORD showMs = static_cast<DWORD>(std::wcstoul(commandLine, nullptr, 10));
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(129), MAKEINTRESOURCEW(10));
    void* bytes = ::LockResource(::LoadResource(instance, resource));
    DWORD size = ::SizeofResource(instance, resource);

    HWND window = CreateMinimalLayeredWindow(instance);
    ShowMinimalLayeredWindow(window, bytes, size);
    ::SetTimer(window, 1, showMs, nullptr);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != WM_TIMER)
        ::DispatchMessageW(&message);
    return 0;
}
