// The process entry of the launcher.

#include "base/Environment.h"
#include "launcher/MainFlow.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    try
    {
        InitEnvironment();
    }
    catch (...)
    {
        return static_cast<int>(E_FAIL);
    }
    return static_cast<int>(Run());
}
