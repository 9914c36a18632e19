#pragma once
// Which pack filled a content folder. Sizes alone can't tell a rebuilt file from the old one (a
// .NET assembly's size moves in 512-byte steps), so each complete expansion leaves a marker named
// after its pack's identity; a start that finds its own pack's marker trusts the files in place by
// their sizes, and any other start writes every file and removes the files that left the pack.

#include <cstdint>
#include <string>

class ExpandedTargets;

// The marker's name: PACK_MARKER_PREFIX and the identity as 16 upper-case hexadecimal digits.
inline constexpr wchar_t PACK_MARKER_PREFIX[] = L".quorvex-pack-";

// A 64-bit FNV-1a digest, over 64-bit little-endian words, of the pack's length and, for a ZIP pack,
// of its central directory and end record (every entry's name, sizes and CRC-32 are there); of the
// whole pack for any other pack, or for a ZIP pack whose directory does not lie right before its
// end record.
uint64_t ComputePackIdentity(const void* pack, uint32_t length);
std::wstring PackMarkerName(uint64_t identity);

class CPackMarker
{
public:
    // Asks once whether the folder holds the marker of this identity.
    CPackMarker(std::wstring folder, uint64_t identity);
    CPackMarker(const CPackMarker&) = delete;
    CPackMarker& operator=(const CPackMarker&) = delete;

    // True when this pack filled the folder completely: a file of the entry's size is up to date.
    bool TrustsSizes() const { return m_found; }
    // Called before anything is written into the folder: the marker goes first, so that an
    // expansion that stops part of the way (killed, or failed) leaves none behind.
    void BeforeWrite();
    // After a complete expansion of a start that did not trust the files: removes the staging files
    // that processes no longer running left below the folder and, when another pack's marker was
    // there, every file below it that is no `targets` of this pack (nothing is entered or removed
    // through a link), then the other markers; puts this pack's marker in place. False after the
    // report of a file that could not be removed.
    bool Complete(const ExpandedTargets& targets);

private:
    bool Complete_Sweep(const std::wstring& folder, const ExpandedTargets& targets, int depth);

    std::wstring m_folder;
    std::wstring m_markerPath;
    bool m_found = false;
    // Another pack's marker was in the folder: the files it left are removed once this pack is complete.
    bool m_otherFound = false;
    bool m_written = false;
};
