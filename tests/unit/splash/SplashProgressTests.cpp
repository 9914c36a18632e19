// The progress bar's arithmetic, as tables of the values the bar must reach.

#include "splash/SplashProgress.h"

#include <gtest/gtest.h>

namespace
{

constexpr int64_t FREQUENCY = 10000000; // 100 ns ticks, as Windows reports them
constexpr int64_t MS = FREQUENCY / 1000;

TEST(SplashGeometry, OfBothShippedImages)
{
    struct Case
    {
        int32_t width, height;
        bool highDpi;
        uint32_t finishSpan, mainSpan;
        int32_t barTop, barHeight;
    };
    const Case cases[] = {
        {589, 274, false, 29, 560, 271, 3},
        {1179, 549, true, 58, 1121, 545, 4},
        {1179, 549, false, 58, 1121, 546, 3},
        {19, 10, false, 0, 19, 7, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.highDpi ? " high DPI" : ""));
        SplashGeometry geometry = ComputeSplashGeometry(c.width, c.height, c.highDpi);
        EXPECT_EQ(geometry.barWidth, static_cast<uint32_t>(c.width));
        EXPECT_EQ(geometry.imageHeight, c.height);
        EXPECT_EQ(geometry.finishSpan, c.finishSpan);
        EXPECT_EQ(geometry.mainSpan, c.mainSpan);
        EXPECT_EQ(geometry.barTop, c.barTop);
        EXPECT_EQ(geometry.barHeight, c.barHeight);
    }
}

TEST(SplashElapsed, LeavesContentExpansionOut)
{
    struct Case
    {
        const char* name;
        int64_t now, start, expandStart, expandEnd;
        int64_t expected;
    };
    const Case cases[] = {
        {"no expansion", 1500 * MS, 500 * MS, 0, 0, 1000},
        {"truncated", 500 * MS + MS - 1, 500 * MS, 0, 0, 0},
        {"expansion still running", 3000 * MS, 1000 * MS, 1500 * MS, 0, 500},
        {"expansion ended", 5000 * MS, 1000 * MS, 1500 * MS, 2500 * MS, 3000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ElapsedMsWithoutExpansion(c.now, c.start, c.expandStart, c.expandEnd, FREQUENCY), c.expected);
    }
    EXPECT_EQ(ElapsedMs(2000 * MS, 1000 * MS, FREQUENCY), 1000);
    EXPECT_EQ(ElapsedMs(2000, 1000, 0), 0) << "a counter without frequency";
}

TEST(SplashSolidBar, InEveryMode)
{
    const SplashGeometry normal = ComputeSplashGeometry(589, 274, false);
    const SplashGeometry high = ComputeSplashGeometry(1179, 549, true);
    struct Case
    {
        const char* name;
        ProgressMode mode;
        int64_t ms;
        uint32_t predictedMs;
        const SplashGeometry& geometry;
        uint32_t expected;
    };
    const Case cases[] = {
        {"linear at the start", ProgressMode::Linear, 0, 2000, normal, 0},
        {"linear half way", ProgressMode::Linear, 1000, 2000, normal, 280},
        {"linear at the prediction", ProgressMode::Linear, 2000, 2000, normal, 560},
        {"linear past the prediction", ProgressMode::Linear, 60000, 2000, normal, 560},
        {"linear, prediction 0", ProgressMode::Linear, 0, 0, normal, 560},
        {"linear, prediction 0, later", ProgressMode::Linear, 5000, 0, normal, 560},
        {"linear on the high-DPI image", ProgressMode::Linear, 1000, 2000, high, 560},
        {"asymptotic at the start", ProgressMode::Asymptotic, 0, 15000, normal, 0},
        {"asymptotic at half the prediction", ProgressMode::Asymptotic, 7500, 15000, normal, 444},
        {"asymptotic at the prediction", ProgressMode::Asymptotic, 15000, 15000, normal, 536},
        {"asymptotic at twice the prediction", ProgressMode::Asymptotic, 30000, 15000, normal, 559},
        {"asymptotic long after", ProgressMode::Asymptotic, 3600000, 15000, normal, 559},
        {"asymptotic, prediction 0", ProgressMode::Asymptotic, 0, 0, normal, 559},
        {"finishing begins", ProgressMode::Finishing, 0, 2000, normal, 560},
        {"finishing half way", ProgressMode::Finishing, 250, 2000, normal, 574},
        {"finishing ends", ProgressMode::Finishing, 500, 2000, normal, 589},
        {"finishing later", ProgressMode::Finishing, 900, 2000, normal, 589},
        {"finishing on the high-DPI image", ProgressMode::Finishing, 500, 2000, high, 1179},
        {"no mode", ProgressMode::None, 1000, 2000, normal, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SolidBarLength(c.mode, c.ms, c.geometry, c.predictedMs), c.expected);
    }
}

TEST(SplashSolidBar, NeverGoesBackInTime)
{
    const SplashGeometry normal = ComputeSplashGeometry(589, 274, false);
    for (ProgressMode mode : {ProgressMode::Linear, ProgressMode::Asymptotic, ProgressMode::Finishing})
    {
        uint32_t previous = 0;
        for (int64_t ms = 0; ms <= 40000; ms += 7)
        {
            uint32_t length = SolidBarLength(mode, ms, normal, 15000);
            ASSERT_GE(length, previous) << "mode " << static_cast<int>(mode) << " at " << ms << " ms";
            ASSERT_LE(length, normal.barWidth);
            previous = length;
        }
    }
}

TEST(SplashHatchedBar, IsTheExpandedFractionOfWhatIsLeft)
{
    struct Case
    {
        uint32_t solid;
        double fraction;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0.0, 0}, {0, 0.5, 294}, {0, 1.0, 589}, {280, 0.5, 154}, {280, 1.0, 309}, {589, 1.0, 0}, {100, 2.0, 489},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("solid " + std::to_string(c.solid) + ", fraction " + std::to_string(c.fraction));
        EXPECT_EQ(HatchedBarLength(589, c.solid, c.fraction), c.expected);
    }
}

TEST(SplashExpandProgress, PositionIsClampedToDone)
{
    EXPECT_EQ(ExpandFractionFromPosition(0), 0.0);
    EXPECT_EQ(ExpandFractionFromPosition(65535), 1.0);
    EXPECT_EQ(ExpandFractionFromPosition(70000), 1.0);
    EXPECT_DOUBLE_EQ(ExpandFractionFromPosition(32768), 32768 / 65535.0);
    EXPECT_GT(ExpandFractionFromPosition(65470), 0.999) << "the last report above 0.999 ends the expansion";
    EXPECT_LT(ExpandFractionFromPosition(65469), 0.999 + 1e-9);
}

TEST(SplashPlacement, CentresTruncatingTowardZero)
{
    EXPECT_EQ(CenteredOrigin(1280, 589), 345);
    EXPECT_EQ(CenteredOrigin(1024, 274), 375);
    EXPECT_EQ(CenteredOrigin(1280, 1179), 50);
    EXPECT_EQ(CenteredOrigin(1024, 549), 237);
    EXPECT_EQ(CenteredOrigin(800, 1179), -189) << "an image wider than the screen";
}

} // namespace
