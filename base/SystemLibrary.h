#pragma once
// Windows' own DLLs are loaded from the system folder only, so that a DLL of the same name planted
// beside the launcher (its application folder comes first in the standard search) is never used.

#include <windows.h>

#include <optional>
#include <string>

HMODULE LoadSystemLibrary(const wchar_t* fileName);

// SHCreateDirectoryExW of the system's shell32, loaded on first use. The launcher does not import
// shell32: its own imports (shcore, shlwapi) would then be looked up in the application folder
// first wherever they are not known DLLs. Gives ERROR_MOD_NOT_FOUND or ERROR_PROC_NOT_FOUND
// when shell32 cannot be had.
int CreateDirectoryTree(const wchar_t* path);

// ShellExecuteW of the system's shell32 (loaded on first use, as above) with the default verb, no
// owner window, parameters or directory; false when shell32 cannot be had or the shell refused.
bool OpenWithShell(const wchar_t* file);

// The executable's full path, growing the buffer while it is too small; none on any other failure.
std::optional<std::wstring> GetLauncherPath();

// True while the process of that id runs, and when it can't be asked about: only a process known to
// have ended gives false.
bool IsProcessRunning(DWORD processId);
