#pragma once
// LauncherPack build FOLDER PACK [--flags PATTERN=Flag,...]... [--level 0-9]: a ZIP content pack
// of every file below FOLDER with encoded names, the same bytes for the same folder.

#include <string>
#include <vector>

int RunBuild(const std::vector<std::wstring>& arguments);
