// The frame counter switched on through its environment variable: the
// first drawing of a whole window is announced once, a report comes after a second with the
// frames drawn and stepped, and a cook run inside drawing counts as
// cooking, not drawing.
#include "util/UT_Env.h"
#include "util/UT_FrameCounter.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

void busy(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
    }
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + 1))
        n++;
    return n;
}

} // namespace

TEST(UT_FrameCounterTest, ReportsFramesAndAnExclusiveCookDrawSplit)
{
    UTsetEnv("KELVO_FRAME_COUNTER", "1");
    ASSERT_EQ(UTframeCounterEnabled(), 1)
        << "the counter was asked before the variable was set";
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    // Step 1 drawn twice (one drawn frame), step 2 drawn once, step 3 not.
    UTframeStepped();
    {
        UT_FrameScope draw(UT_FRAME_DRAW);
        busy(10);
        UT_FrameScope cook(UT_FRAME_COOK);
        busy(200);
    }
    // Part of a window is not yet the first frame; a whole window is.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    {
        UT_FrameScope draw(UT_FRAME_DRAW, 1);
    }
    UTframeStepped();
    // The period started with the first step: a machine that stalled past
    // its second by now has written the report early, over other counts.
    const bool stalled =
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(950);
    {
        UT_FrameScope draw(UT_FRAME_DRAW, 1);
    }
    // A cook outside drawing draws nothing.
    {
        UT_FrameScope cook(UT_FRAME_COOK);
    }
    // The report comes with the first step after a second.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1100))
        busy(10);
    UTframeStepped();
    const std::string out = testing::internal::GetCapturedStderr();
    if (stalled)
        GTEST_SKIP() << "the machine stalled for a second within the period";

    EXPECT_EQ(countOf(out, "frame counter: first frame drawn\n"), 1u) << out;
    ASSERT_EQ(countOf(out, "drawn/s"), 1u) << out;
    const size_t at = out.find("frame counter: ", out.find("drawn\n") + 1);
    ASSERT_NE(at, std::string::npos) << out;
    double drawnRate, steppedRate, cookPer, drawPer, cookMs, drawMs, seconds;
    ASSERT_EQ(std::sscanf(out.c_str() + at,
                          "frame counter: %lf drawn/s, %lf stepped/s; per frame "
                          "cook %lf ms, draw %lf ms (cook %lf ms, draw %lf ms in "
                          "%lf s)",
                          &drawnRate, &steppedRate, &cookPer, &drawPer, &cookMs,
                          &drawMs, &seconds),
              7)
        << out;
    ASSERT_GE(seconds, 1.0);
    // The rates are written to a tenth: the counts come back rounded.
    EXPECT_EQ(std::lround(drawnRate * seconds), 2);
    EXPECT_EQ(std::lround(steppedRate * seconds), 3);
    EXPECT_GE(cookMs, 200.0);
    // The 200 ms of cooking inside the drawing are not drawing.
    EXPECT_GE(drawMs, 10.0);
    EXPECT_LT(drawMs, 150.0);
    // Per frame: over the two drawn frames.
    EXPECT_NEAR(cookPer, cookMs / 2.0, 0.05);
    EXPECT_NEAR(drawPer, drawMs / 2.0, 0.05);
}
