// A movie frame drawn into the current viewport under a private X server:
// rows bottom-up, blue-green-red bytes, filling the area asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "img/IMG_MovieDecoder.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"
#include "tests/render/RE_TestContext.h"

namespace {

// A 4 x 2 frame with alpha: its bottom row (first in memory) is red, its
// top row blue.
class TwoRowDecoder : public IMG_MovieDecoder
{
public:
    double getTimeScale() const override { return 1; }
    int64_t getDuration() const override { return 1; }
    int getWidth() const override { return 4; }
    int getHeight() const override { return 2; }
    const std::vector<int64_t> &getFrameTimes() const override
    {
        return myTimes;
    }
    bool readFrame(int64_t, int width, int height, int bpp,
                   unsigned char *pixels, std::string *) override
    {
        int rowBytes = IMGmovieRowBytes(width, bpp);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
            {
                unsigned char *p = pixels + y * rowBytes + x * bpp;
                p[0] = y == 0 ? 0 : 255;   // blue
                p[1] = 0;                  // green
                p[2] = y == 0 ? 255 : 0;   // red
                if (bpp == 4)
                    p[3] = 255;
            }
        return true;
    }

private:
    std::vector<int64_t> myTimes{0};
};

class MovieDrawTest : public kvtest::RenderContextTest
{
protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        MVgetMovieCache().reset();
        MVgetMovieCache().setOpener(
            [](const char *, const VFS_Access &, std::string *) {
                return std::unique_ptr<IMG_MovieDecoder>(new TwoRowDecoder);
            });
    }
    void TearDown() override
    {
        MVgetMovieCache().reset();
        RenderContextTest::TearDown();
    }
};

TEST_F(MovieDrawTest, FrameFillsTheAreaBottomRowDown)
{
    for (int alpha : {0, 1})
    {
        SCOPED_TRACE(alpha);
        glClear(GL_COLOR_BUFFER_BIT);
        MV_MovieHandle h;
        ASSERT_EQ(0, h.load("two.mov", 0, 0, "", alpha, 0));
        h.displayFrame(0, 0, 100, 100);
        std::vector<unsigned char> bottom = pixel(50, 10);
        std::vector<unsigned char> top = pixel(50, 90);
        EXPECT_EQ(255, bottom[0]);
        EXPECT_EQ(0, bottom[2]);
        EXPECT_EQ(0, top[0]);
        EXPECT_EQ(255, top[2]);
        // Drawing first does not fix the frame at three bytes a pixel: a
        // frame of an entry loaded with alpha stays four bytes a pixel for
        // getFrame, which its readers step through by getAlpha(); a
        // three-byte frame read that way would overrun its rows.
        int w = 0, ht = 0;
        const unsigned char *p = h.getFrame(w, ht);
        ASSERT_NE(nullptr, p);
        ASSERT_EQ(4, w);
        ASSERT_EQ(2, ht);
        const int bpp = h.getAlpha() ? 4 : 3;
        EXPECT_EQ(alpha ? 4 : 3, bpp);
        const unsigned char *topRow = p + IMGmovieRowBytes(w, bpp);
        EXPECT_EQ(255, topRow[(w - 1) * bpp]);
        EXPECT_EQ(0, topRow[(w - 1) * bpp + 2]);
        if (alpha) {
            EXPECT_EQ(255, topRow[(w - 1) * bpp + 3]);
        }
    }
    // Without an entry nothing is drawn.
    glClear(GL_COLOR_BUFFER_BIT);
    MV_MovieHandle none;
    none.displayFrame(0, 0, 100, 100);
    EXPECT_EQ(0, pixel(50, 50)[0]);
}

} // namespace
