// Runs the product's splash the way the startup flow does, with the registry predictor that a
// managed launch chooses once its content folder exists:
//   QuorSplashDriver.exe VALUE_NAME WAIT_MS RECORD_FILE
// It shows the splash for WAIT_MS (or until it closed and notified), writes the close
// notifications it receives to RECORD_FILE, then stops the splash and waits for its thread.

#include "base/Environment.h"
#include "splash/Splash.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

int wmain(int count, wchar_t** arguments)
{
    if (count < 4)
        return 2;
    CEnvironment& environment = Environment();
    environment.IsInteractive = true;
    environment.CompanyName = L"Quorvex";
    environment.ProductName = L"StavrikTestRunner";
    environment.CompanyAndProductName = L"Quorvex StavrikTestRunner";
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    auto predictor = std::make_shared<RegistryTimePredictor>(std::wstring(arguments[1]), 10000);
    auto splash = std::make_shared<CSplash>();
    SetCurrentSplash(splash);
    splash->Start(predictor);

    FILE* record = _wfopen(arguments[3], L"wb");
    ULONGLONG deadline = ::GetTickCount64() + std::wcstoul(arguments[2], nullptr, 10);
    for (ULONGLONG now = ::GetTickCount64(); now < deadline; now = ::GetTickCount64())
    {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.hwnd == nullptr && message.message == WM_SPLASH_CLOSED && record != nullptr)
            {
                std::fprintf(record, "closed %llu\n", static_cast<unsigned long long>(message.wParam));
                std::fflush(record);
            }
        }
    }
    splash->RequestStop();
    DWORD waited = splash->ThreadHandle() != nullptr ? ::WaitForSingleObject(splash->ThreadHandle(), 1000) : WAIT_FAILED;
    if (record != nullptr)
    {
        std::fprintf(record, "thread %s\n", waited == WAIT_OBJECT_0 ? "ended" : "still running");
        std::fclose(record);
    }
    SetCurrentSplash(nullptr);
    return 0;
}
