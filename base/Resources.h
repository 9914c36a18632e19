#pragma once
// The RT_RCDATA resources of a module: one lookup, read in place or copied out.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The step of the lookup that gave no bytes.
enum class RcDataFault
{
    None,
    NotFound,  // FindResourceW
    NotLoaded, // LoadResource
    NotLocked, // LockResource
    Empty,     // SizeofResource gave 0
};

// The bytes of an RT_RCDATA resource inside its module's image, which owns them for as long as
// the module stays loaded: nothing to free.
struct RcDataView
{
    const uint8_t* data = nullptr;
    DWORD size = 0;
    RcDataFault fault = RcDataFault::NotFound;
    // The last-error code that the failing call itself set; 0 when it set none.
    DWORD code = ERROR_SUCCESS;

    explicit operator bool() const noexcept { return fault == RcDataFault::None; }
};

// Finds, loads, locks and measures resource `id` of type RT_RCDATA in `module` (NULL: the
// executable); reports nothing.
RcDataView FindRcDataResource(HMODULE module, uint16_t id);

// True when `bytes` holds the resource (at least one byte); otherwise reports unless `quiet`.
bool LoadRcDataResource(uint16_t id, std::vector<uint8_t>& bytes, bool quiet);

// The resource as UTF-16LE text up to its first NUL; empty after a reported failure.
std::wstring ReadResourceText(uint16_t id);

// The UTF-16LE text of raw resource bytes up to the first NUL (an odd last byte is ignored).
std::wstring ResourceBytesToText(const std::vector<uint8_t>& bytes);
