#pragma once
// The arithmetic of the splash progress bar: geometry from the image size, the time that counts,
// and the solid and hatched lengths in each mode. Values in, values out.

#include <cstdint>

enum class ProgressMode : int32_t
{
    None = 0,
    Linear = 1,
    Asymptotic = 2,
    Finishing = 3,
};

struct SplashGeometry
{
    uint32_t barWidth = 0;   // the whole bar: the image width
    int32_t imageHeight = 0;
    int32_t barTop = 0;      // the bar takes the bottom barHeight rows
    int32_t barHeight = 0;   // 3 pixels, 4 on the high-DPI image
    uint32_t finishSpan = 0; // the last 5 %, filled while finishing
    uint32_t mainSpan = 0;   // the part the prediction covers
};

inline constexpr uint32_t SPLASH_FINISH_MS = 500;
inline constexpr int32_t HIGH_DPI_THRESHOLD = 150;

SplashGeometry ComputeSplashGeometry(int32_t imageWidth, int32_t imageHeight, bool highDpi);

// Milliseconds from start to now as counter values, truncated; 0 for a counter without frequency.
int64_t ElapsedMs(int64_t now, int64_t start, int64_t frequency);

// The time since start without the content expansion, which began at expandStart (0: never) and
// ended at expandEnd (0: not yet).
int64_t ElapsedMsWithoutExpansion(int64_t now, int64_t start, int64_t expandStart, int64_t expandEnd, int64_t frequency);

// The solid length after `ms` of the current phase: the prediction's phase for Linear and
// Asymptotic, the finishing phase for Finishing.
uint32_t SolidBarLength(ProgressMode mode, int64_t ms, const SplashGeometry& geometry, uint32_t predictedMs);

// The hatched stretch right of the solid bar: the expanded fraction of what is left.
uint32_t HatchedBarLength(uint32_t barWidth, uint32_t solidLength, double expandFraction);

// The expansion progress message's wParam (65535 = done) as a fraction 0.0 to 1.0.
double ExpandFractionFromPosition(uint64_t position);

// The origin that centres `size` on `screen`, truncating toward zero.
int32_t CenteredOrigin(int32_t screen, int32_t size);
