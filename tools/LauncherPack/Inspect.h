#pragma once
// LauncherPack inspect EXE: a launcher's identity, version block, stuffed command line, pack and
// images, one "Key: value" line each.

#include <string>
#include <vector>

int RunInspect(const std::vector<std::wstring>& arguments);
