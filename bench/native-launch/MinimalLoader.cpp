// The least a program can do to call a native export: QuorMinimalLoader.exe LIBRARY EXPORT.

#include <windows.h>

#include <cstdlib>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (__argc != 3)
        return 2;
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
