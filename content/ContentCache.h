#pragma once
// The per-user content cache folder under the TEMP folder.

#include <string>

// The cache folder's path, or an empty text when there is none.
std::wstring GetContentFolderPath();
