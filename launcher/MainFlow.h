#pragma once
// The main flow of a launch; its HRESULT is the process exit code.

#include "splash/TimePredictor.h"

#include <windows.h>

#include <memory>
#include <string>

HRESULT Run();

// The registry predictor for a managed launch whose content folder exists (the native fallback's
// or the managed core's), else the fixed one.
std::shared_ptr<ITimePredictor> Run_ChoosePredictor(bool isManaged);
