#pragma once
// LauncherPack brand LAUNCHER OUT [options]: a copy of a launcher with a product's resources,
// read back before it takes its name.

#include <string>
#include <vector>

int RunBrand(const std::vector<std::wstring>& arguments);
