#pragma once
// The main flow of a launch; its HRESULT is the process exit code.

#include <windows.h>

#include <optional>
#include <string>

HRESULT Run();

// The executable's full path, growing the buffer while it is too small; none on any other failure.
std::optional<std::wstring> GetLauncherPath();
