#pragma once
// The per-user content cache folder under the TEMP folder, and the expansion of the product
// content pack into it.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr wchar_t CONTENT_FOLDER_CACHE_NAME[] = L"ProductContentCache";

// The bytes of IDR_IDENTITY that name the managed core's content folder.
inline constexpr size_t IDENTITY_FOLDER_BYTES = 8;

// TEMP, company, product, "v" and the four-part version, and CONTENT_FOLDER_CACHE_NAME; empty
// when the TEMP folder is unknown, reported unless `quiet`. Creates nothing.
std::wstring GetContentFolderPath(bool quiet = false);
// The folder the managed core expands into, by its rules: TEMP, company, product, "v" and the
// first two version components, CONTENT_FOLDER_CACHE_NAME and the identity folder. Empty when
// the TEMP folder is unknown, reported unless `quiet`. Creates nothing.
std::wstring GetManagedContentFolderPath(bool quiet);

// The TEMP folder path ending in "\"; empty when the system gives none or one too long for
// MAX_PATH (reported unless `quiet`).
std::wstring GetTempFolderPath(bool quiet);
// A company or product name as one folder name: separators, reserved and control characters,
// and trailing dots and blanks (so also a "." or ".." name) become "_".
std::wstring ToSafeFolderName(std::wstring name);
// The first IDENTITY_FOLDER_BYTES bytes as upper-case hexadecimal digits, missing bytes as zeros.
std::wstring FormatIdentityFolderName(const std::vector<uint8_t>& identity);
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
