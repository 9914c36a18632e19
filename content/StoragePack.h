#pragma once
// Structured-storage packs: an InfoTech ("ITSF") storage whose streams become files and whose
// sub-storages become folders under the content folder.

#include <objidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

class ExpandedTargets;

inline constexpr wchar_t STORAGE_PACK_CACHE_FILE_NAME[] = L"ProductContent.chm";

// Nothing, silently, when the pack is no storage; nothing after a report when it can't be opened.
// `targets` holds the files written or kept, the cache copy among them, and says whether a file of
// the right size is kept.
Microsoft::WRL::ComPtr<IStorage> OpenStoragePack(const void* pack, uint32_t length, const std::wstring& cacheFolder,
                                                 ExpandedTargets& targets);
bool ExpandStorage(IStorage* storage, const std::wstring& folder, ExpandedTargets& targets);
bool ExpandStream(const std::wstring& name, uint64_t size, const std::wstring& folder, IStorage* parentStorage,
                  ExpandedTargets& targets);
bool ExpandSubStorage(const std::wstring& name, const std::wstring& folder, IStorage* parentStorage, ExpandedTargets& targets);

// The element's own name: Wine's itss gives the elements of a sub-storage with their path
// ("sub/b.bin"), Windows the bare name; the last component is the same on both.
std::wstring StorageElementName(const std::wstring& enumeratedName);
