#pragma once
// The splash screen of a launch and the process-wide current splash.

#include "splash/TimePredictor.h"

#include <windows.h>

#include <memory>

class CSplash : public std::enable_shared_from_this<CSplash>
{
public:
    CSplash() = default;
    CSplash(const CSplash&) = delete;
    CSplash& operator=(const CSplash&) = delete;

    // Shows nothing in a non-interactive launch or with NoSplash.
    void Start(std::shared_ptr<ITimePredictor> predictor);
    void RequestStop();

    HANDLE ThreadHandle() const { return threadHandle; }
    HWND Window() const { return hwnd; }

private:
    std::shared_ptr<ITimePredictor> predictor;
    HANDLE threadHandle = nullptr;
    HWND hwnd = nullptr;
};

std::shared_ptr<CSplash> GetCurrentSplash();
void SetCurrentSplash(std::shared_ptr<CSplash> splash);

// The current splash's window while it is a window, NULL otherwise: the owner for message boxes.
HWND GetCurrentSplashWindow();
