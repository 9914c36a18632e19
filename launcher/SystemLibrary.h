#pragma once
// Windows' own DLLs are loaded from the system folder only, so that a DLL of the same name planted
// beside the launcher (its application folder comes first in the standard search) is never used.

#include <windows.h>

HMODULE LoadSystemLibrary(const wchar_t* fileName);
