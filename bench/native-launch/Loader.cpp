// The least a program can do to call a native export: QuorMinimalLoader.exe LIBRARY EXPORT.
// Built again with the launcher's first start-up steps switched on, one at a time, so the benchmark
// shows what each costs before the export is called: QUOR_STEP_WINDOW_STATION, the window-station
// check (maps user32 and gdi32); QUOR_STEP_COM adds the single-threaded COM apartment (ole32).

#include <windows.h>

#include <cstdlib>
#ifdef QUOR_STEP_COM
#include <objbase.h>
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (__argc != 3)
        return 2;
#ifdef QUOR_STEP_WINDOW_STATION
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    ::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof(flags), &needed);
#endif
#ifdef QUOR_STEP_COM
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 6;
#endif
    HMODULE library = ::LoadLibraryW(__wargv[1]);
    if (library == nullptr)
        return 3;
    char name[256] = {};
    if (::WideCharToMultiByte(CP_ACP, 0, __wargv[2], -1, name, sizeof(name), nullptr, nullptr) == 0)
        return 4;
    auto entry = reinterpret_cast<void(WINAPI*)()>(::GetProcAddress(library, name));
    if (entry == nullptr)
        return 5;
    entry();
    ::FreeLibrary(library);
    return 0;
}
