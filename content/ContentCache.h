#pragma once
// The per-user content cache folder under the TEMP folder, and the expansion of the product
// content pack into it.

#include <cstdint>
#include <string>

inline constexpr wchar_t CONTENT_FOLDER_CACHE_NAME[] = L"ProductContentCache";

// TEMP, company, product, "v" and the four-part version, and CONTENT_FOLDER_CACHE_NAME; empty
// when the TEMP folder is unknown. Creates nothing.
std::wstring GetContentFolderPath();
// The content folder once the pack in the executable was expanded completely; empty otherwise.
std::wstring ExpandIfNeeded();

// The pack bytes where the module's resource is mapped; false when there is none (silently) or
// after the report of a resource that can't be used.
bool TryGetProductContentResource(const void*& pack, uint32_t& length);

// Creates `folder` with its missing parents; false after the report.
bool ExpandIfNeeded_CreateFolder(const std::wstring& folder);
// Offers the pack to the storage reader, then to the ZIP reader; true when it was expanded
// completely, false after the reports.
bool ExpandIfNeeded_ExpandPack(const void* pack, uint32_t length, const std::wstring& folder);
