#include "launcher/MainFlow.h"

#include "base/Environment.h"
#include "base/Messages.h"
#include "base/Owners.h"
#include "base/StartupTiming.h"
#include "base/SystemLibrary.h"
#include "clrhost/RunClr.h"
#include "content/ContentCache.h"
#include "launcher/NativeTarget.h"
#include "splash/Splash.h"

#include <objbase.h>

#include <cstdint>
#include <memory>
#include <new>

namespace
{

constexpr DWORD SPLASH_STOP_WAIT_MS = 1000;
constexpr uint32_t CONST_PREDICTOR_MS = 15000;
constexpr uint32_t REGISTRY_PREDICTOR_DEFAULT_MS = 10000;

bool IsExistingDirectory(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

std::shared_ptr<ITimePredictor> Run_ChoosePredictor(bool isManaged)
{
    // Only the choice asks for TEMP here, and it needs no folder: it asks quietly. A launch through
    // the managed core expands into the managed core's folder, the native fallback into its own.
    if (isManaged)
    {
        for (const std::wstring& contentFolder : {GetContentFolderPath(true), GetManagedContentFolderPath(true)})
        {
            if (!contentFolder.empty() && IsExistingDirectory(contentFolder))
                return std::make_shared<RegistryTimePredictor>(GetLauncherPath(), REGISTRY_PREDICTOR_DEFAULT_MS);
        }
    }
    return std::make_shared<ConstTimePredictor>(CONST_PREDICTOR_MS);
}

namespace
{

void Run_StopSplash()
{
    std::shared_ptr<CSplash> splash = GetCurrentSplash();
    if (splash)
    {
        splash->RequestStop();
        if (splash->ThreadHandle() != nullptr)
            ::WaitForSingleObject(splash->ThreadHandle(), SPLASH_STOP_WAIT_MS);
    }
    SetCurrentSplash(nullptr);
}

HRESULT Run_Steps()
{
    // Message boxes shown from here on belong to the splash window while it is up.
    SetMessageOwnerSource(&GetCurrentSplashWindow);

    if (!IsWindowsVersionAtLeast(6, 0))
    {
        ShowError(Environment().CompanyAndProductName +
                      L" currently requires Windows NT 6.0 or higher to run. Your operating system version is not supported.",
                  L"System Requirements");
        return E_ABORT;
    }

    // Left when the steps end: the runtime has been stopped and every COM reference of the launch
    // released by then (RunClr_LoadAndRun), and the splash uses an apartment of its own.
    CComApartment apartment(COINIT_APARTMENTTHREADED);
    HRESULT hr = apartment.Result();
    if (FAILED(hr))
        return CannotRunTheProduct(hr, nullptr, L"Failed to initialize the COM library.");

    MarkStartupStep("apartment entered");
    bool isManaged = true;
    hr = VerifyCommandLineParameters(isManaged);
    if (FAILED(hr))
        return hr;
    MarkStartupStep("command line verified");

    std::shared_ptr<ITimePredictor> predictor = Run_ChoosePredictor(isManaged);
    // From here on every way out stops the splash, before the apartment is left.
    auto stopSplash = MakeScopeExit(&Run_StopSplash);
    auto splash = std::make_shared<CSplash>();
    SetCurrentSplash(splash);
    splash->Start(std::move(predictor));
    MarkStartupStep("splash started");

    return isManaged ? RunClr() : RunNativeTarget();
}

HRESULT NonZeroOrFail(HRESULT hr)
{
    return hr != 0 ? hr : E_FAIL;
}

} // namespace

HRESULT Run()
{
    // Whatever escapes a step becomes the exit code; the splash has been stopped by then.
    try
    {
        return Run_Steps();
    }
    catch (const CHresultException& e)
    {
        return NonZeroOrFail(e.Hr());
    }
    catch (int32_t code)
    {
        return NonZeroOrFail(static_cast<HRESULT>(code));
    }
    catch (uint32_t code)
    {
        return NonZeroOrFail(static_cast<HRESULT>(code));
    }
    catch (long code) // HRESULT itself; 32 bits on Windows
    {
        return NonZeroOrFail(static_cast<HRESULT>(code));
    }
    catch (unsigned long code)
    {
        return NonZeroOrFail(static_cast<HRESULT>(code));
    }
    catch (...)
    {
        return E_FAIL;
    }
}
