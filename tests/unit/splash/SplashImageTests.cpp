// The largest splash image, as a table of high-DPI image and monitor sizes.

#include "splash/SplashShared.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using splashdetail::LargestSplashImage;

TEST(LargestSplashImage, TheHighDpiImageOrTheMonitorWhereLarger)
{
    struct Case
    {
        const char* name;
        SIZE highDpi, monitor, largest;
    };
    const Case cases[] = {
        {"a monitor smaller than the image", {1179, 549}, {1024, 768}, {1179, 768}},
        {"the suite's screen", {1179, 549}, {1280, 1024}, {1280, 1024}},
        {"a 4K monitor", {1179, 549}, {3840, 2160}, {3840, 2160}},
        {"a portrait monitor", {1179, 549}, {1080, 1920}, {1179, 1920}},
        {"a tiny monitor", {1179, 549}, {640, 480}, {1179, 549}},
        {"no monitor size", {1179, 549}, {0, 0}, {1179, 549}},
    };
    for (const Case& c : cases)
    {
        SIZE largest = LargestSplashImage(c.highDpi, c.monitor);
        EXPECT_EQ(largest.cx, c.largest.cx) << c.name;
        EXPECT_EQ(largest.cy, c.largest.cy) << c.name;
    }
}

} // namespace
