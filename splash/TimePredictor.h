#pragma once
// How long a launch is expected to take, for the splash progress bar, and what it really took.

#include <cstdint>
#include <optional>
#include <string>

class ITimePredictor
{
public:
    // True when the prediction comes from measurements, false for a default.
    virtual bool Predict(uint32_t& ms) = 0;
    virtual void Record(uint32_t ms) = 0;
    virtual ~ITimePredictor() = default;
};

class ConstTimePredictor final : public ITimePredictor
{
public:
    explicit ConstTimePredictor(uint32_t durationMs) : durationMs(durationMs) {}
    bool Predict(uint32_t& ms) override;
    void Record(uint32_t ms) override;

private:
    uint32_t durationMs;
};

inline constexpr wchar_t TIME_PREDICTOR_REGISTRY_KEY[] = L"SOFTWARE\\Quorvex\\QuorLauncher";

// Keeps the last five durations of one executable in the current user's registry.
class RegistryTimePredictor final : public ITimePredictor
{
public:
    // No value name selects the key's default value.
    RegistryTimePredictor(std::optional<std::wstring> valueName, uint32_t defaultMs)
        : valueName(std::move(valueName)), defaultMs(defaultMs)
    {
    }
    bool Predict(uint32_t& ms) override;
    void Record(uint32_t ms) override;

private:
    std::optional<std::wstring> valueName;
    uint32_t defaultMs;
    uint32_t samples[6] = {};
    uint32_t sampleCount = 0;
};

// The mean of stored durations without the extremes; the smaller one of two.
uint32_t PredictFromSamples(const uint32_t* samples, uint32_t sampleCount);
