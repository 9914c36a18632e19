#include "splash/SplashProgress.h"

#include <algorithm>
#include <cmath>

SplashGeometry ComputeSplashGeometry(int32_t imageWidth, int32_t imageHeight, bool highDpi)
{
    SplashGeometry geometry;
    geometry.barWidth = static_cast<uint32_t>(std::max(imageWidth, 0));
    geometry.imageHeight = imageHeight;
    geometry.barHeight = highDpi ? 4 : 3;
    geometry.barTop = imageHeight - geometry.barHeight;
    geometry.finishSpan = geometry.barWidth * 5 / 100;
    geometry.mainSpan = geometry.barWidth - geometry.finishSpan;
    return geometry;
}

int64_t ElapsedMs(int64_t now, int64_t start, int64_t frequency)
{
    if (frequency <= 0)
        return 0;
    return (now - start) * 1000 / frequency;
}

int64_t ElapsedMsWithoutExpansion(int64_t now, int64_t start, int64_t expandStart, int64_t expandEnd, int64_t frequency)
{
    int64_t excluded = 0;
    if (expandStart != 0)
        excluded = (expandEnd != 0 ? expandEnd : now) - expandStart;
    return ElapsedMs(now - excluded, start, frequency);
}

uint32_t SolidBarLength(ProgressMode mode, int64_t ms, const SplashGeometry& geometry, uint32_t predictedMs)
{
    const int64_t mainSpan = geometry.mainSpan;
    const int64_t t = std::max<int64_t>(ms, 0);
    switch (mode)
    {
    case ProgressMode::Linear:
        // A prediction of 0 ms means the bar is already where the prediction ends.
        if (predictedMs == 0)
            return geometry.mainSpan;
        return static_cast<uint32_t>(std::min(mainSpan, t * mainSpan / predictedMs));
    case ProgressMode::Asymptotic:
    {
        if (predictedMs == 0)
            return mainSpan > 0 ? geometry.mainSpan - 1 : 0;
        // One pixel short of the prediction's end at twice the predicted time, and never further.
        // Far past that point the power rounds to 0 in floating point: the bar still stops one short.
        double exponent = (static_cast<double>(predictedMs) - static_cast<double>(t / 2)) / predictedMs;
        double length = static_cast<double>(mainSpan) - std::pow(static_cast<double>(mainSpan), exponent);
        return static_cast<uint32_t>(std::clamp(length, 0.0, static_cast<double>(std::max<int64_t>(mainSpan - 1, 0))));
    }
    case ProgressMode::Finishing:
        return static_cast<uint32_t>(
            std::min<int64_t>(geometry.barWidth, mainSpan + t * geometry.finishSpan / SPLASH_FINISH_MS));
    case ProgressMode::None:
    default:
        return 0;
    }
}

uint32_t HatchedBarLength(uint32_t barWidth, uint32_t solidLength, double expandFraction)
{
    if (solidLength >= barWidth)
        return 0;
    return static_cast<uint32_t>((barWidth - solidLength) * std::clamp(expandFraction, 0.0, 1.0));
}

double ExpandFractionFromPosition(uint64_t position)
{
    return std::min(static_cast<double>(position) / 65535.0, 1.0);
}

int32_t CenteredOrigin(int32_t screen, int32_t size)
{
    return (screen - size) / 2;
}
