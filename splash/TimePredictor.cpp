#include "splash/TimePredictor.h"

#include "base/Owners.h"

#include <windows.h>

#include <algorithm>

bool ConstTimePredictor::Predict(uint32_t& ms)
{
    ms = durationMs;
    return false;
}

void ConstTimePredictor::Record(uint32_t)
{
}

uint32_t PredictFromSamples(const uint32_t* samples, uint32_t sampleCount)
{
    if (sampleCount == 1)
        return samples[0];
    if (sampleCount == 2)
        return std::min(samples[0], samples[1]);
    // Up to six samples of up to 2^32 - 1 each: the sum needs more than 32 bits.
    uint64_t sum = 0;
    uint32_t smallest = samples[0];
    uint32_t largest = samples[0];
    for (uint32_t i = 0; i < sampleCount; ++i)
    {
        sum += samples[i];
        smallest = std::min(smallest, samples[i]);
        largest = std::max(largest, samples[i]);
    }
    return static_cast<uint32_t>((sum - smallest - largest) / (sampleCount - 2));
}

bool RegistryTimePredictor::Predict(uint32_t& ms)
{
    DWORD bytes = sizeof(samples);
    LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, TIME_PREDICTOR_REGISTRY_KEY,
                                    valueName ? valueName->c_str() : nullptr, RRF_RT_REG_BINARY, nullptr, samples, &bytes);
    sampleCount = status == ERROR_SUCCESS ? bytes / sizeof(uint32_t) : 0;
    if (sampleCount == 0)
    {
        ms = defaultMs;
        return false;
    }
    ms = PredictFromSamples(samples, sampleCount);
    return true;
}

void RegistryTimePredictor::Record(uint32_t ms)
{
    if (sampleCount >= 6)
        sampleCount = 5;
    samples[sampleCount++] = ms;

    UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, TIME_PREDICTOR_REGISTRY_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                          nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return;
    // Six samples: the oldest is dropped, so at most five are ever stored.
    const uint32_t* first = sampleCount == 6 ? samples + 1 : samples;
    DWORD count = sampleCount == 6 ? 5 : sampleCount;
    ::RegSetValueExW(key.get(), valueName ? valueName->c_str() : nullptr, 0, REG_BINARY,
                     reinterpret_cast<const BYTE*>(first), count * sizeof(uint32_t));
}
