#pragma once
// FNV-1a, 64 bits: the test runtime logs it for the bytes it was given, and the tests compute it
// for the file they expect those bytes to be.

#include <cstddef>
#include <cstdint>

namespace testclr
{

inline uint64_t Fnv1a64(const uint8_t* bytes, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace testclr
