#pragma once
// Folders the content tests expand into, removed with everything in them between cases.

#include <string>

void RemoveTree(const std::wstring& folder);
