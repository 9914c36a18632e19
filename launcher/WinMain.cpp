// The process entry of the launcher.

#include "base/Environment.h"
#include "base/StartupTiming.h"
#include "launcher/MainFlow.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    MarkStartupStep("process entry");
    try
    {
        InitEnvironment();
    }
    catch (...)
    {
        return static_cast<int>(E_FAIL);
    }
    MarkStartupStep("environment read");
    HRESULT hr = Run();
    WriteStartupSteps();
    return static_cast<int>(hr);
}
