// The scale operator: its resolution, the request (size and filter) it
// hands its input, and "In Place" resampling against Pillow's box filter.
#include "tests/cop/CopLayoutFixture.h"

#include <cstdint>
#include <cstring>

#include "cop/COP_Scale.h"
#include "cop/COP_Sizes.h"
#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "math/UT_FilterKernel.h"
#include "prm/PRM_Range.h"

namespace {

using coptest::LayoutFixture;
using coptest::TestGen;

class COP_ScaleTest : public LayoutFixture {};

TEST_F(COP_ScaleTest, Layout)
{
    coptest::expectCopLayout("scale", {5},
                 {{"scale", PRM_WORD_FLOAT, 2, "0.5,0.5", ""},
                  {"pixels", PRM_WORD_INT, 1, "0", ""},
                  {"respixels", PRM_WORD_INT, 2, "0,0", ""},
                  {"filtered", PRM_WORD_MENU, 1, "1",
                   "off;on;gauss;bartlett;sinc;catrom;hanning;blackman"},
                  {"inplace", PRM_WORD_TOGGLE, 1, "0", ""}});
    const PRM_Template &scale =
        COPgetOperatorTable()->getOperatorType("scale")->getTemplates()[1];
    ASSERT_NE(scale.getRangePtr(), nullptr);
    EXPECT_TRUE(scale.getRangePtr()->isMinRestricted());
    EXPECT_FLOAT_EQ(scale.getRangePtr()->getMin(), 0.0001f);
}

TEST_F(COP_ScaleTest, ResolutionScalesTheInputs)
{
    struct Case {
        int inW, inH;
        const char *scale;
        int w, h; // computed, before the 640 x 486 default
    };
    const Case cases[] = {
        {640, 486, "0.5 0.5", 320, 243},
        {100, 100, "0.0001 0.0001", 0, 0}, // trunc(0.01 + 0.5)
        {100, 100, "2 0.25", 200, 25},
        {30000, 100, "3 1", COP_MAX_SIDE, 100},
    };
    run("opadd scale s1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        if (node("gen1"))
            run("oprm gen1");
        gen("gen1", c.inW, c.inH);
        run(std::string("opwire gen1 -0 s1\nopparm s1 scale ") + c.scale);
        OP_Context ctx = request(1, 0, 0);
        node("s1")->computeResolution(ctx);
        EXPECT_EQ(ctx.xres, c.w);
        EXPECT_EQ(ctx.yres, c.h);
    }
    run("oprm gen1");
    OP_Context ctx = request(1, 0, 0);
    node("s1")->computeResolution(ctx);
    EXPECT_EQ(ctx.xres, 0);
}

TEST_F(COP_ScaleTest, TheInputIsAskedAtTheScaledSizeWithTheFilter)
{
    TestGen *g = gen("gen1", 640, 486);
    run("opadd scale s1\nopwire gen1 -0 s1");
    struct Case {
        const char *filter;
        int value;
    };
    const Case cases[] = {{"on", 1}, {"off", 0}, {"gauss", 2},
                          {"catrom", 5}, {"blackman", 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        run(std::string("opparm s1 filtered ") + c.filter);
        g->requests.clear();
        IMG_Raster *out = cook("s1", 1, 320, 243);
        ASSERT_NE(out, nullptr) << errors("s1");
        ASSERT_EQ(g->requests.size(), 1u);
        EXPECT_EQ(g->requests[0].w, 320);
        EXPECT_EQ(g->requests[0].h, 243);
        // The generator's image is cached under the filter it was asked
        // with; the per-pixel step changes nothing.
        OP_Context key = request(1, 320, 243);
        key.filter = c.value;
        EXPECT_NE(g->findCachedData(key), nullptr);
        EXPECT_EQ(out->getPixel(7, 9)->g, 7);
        EXPECT_EQ(out->getPixel(7, 9)->r, 9);
        // Asked again with the default filter, the image made with this
        // filter is found without cooking the input again.
        g->requests.clear();
        OP_Context again = request(1, 320, 243);
        ASSERT_NE(cookImage(node("s1"), again), nullptr);
        EXPECT_TRUE(g->requests.empty());
    }
}

// In place, the input's image is resampled with the raster's own resizing
// at both depths, the box filter included: halving an image of arbitrary
// channel values gives what IMG_Raster::resize gives, channel for channel.
TEST_F(COP_ScaleTest, InPlaceResamplesThroughTheRastersResize)
{
    TestGen *g = gen("gen1", 64, 48);
    run("opadd scale s1\nopwire gen1 -0 s1\nopparm s1 inplace 1 scale 0.5 0.5");
    for (int deep : {0, 1}) {
        SCOPED_TRACE(deep);
        g->clearImageCaches(0);
        node("s1")->clearImageCaches(0);
        g->requests.clear();
        ASSERT_NE(cook("s1", 1, 32, 24, 0, 0, deep), nullptr) << errors("s1");
        ASSERT_EQ(g->requests.size(), 1u);
        // The input's image, as the scale asked for it, gets channel values
        // off the 8-bit grid; the scale is then cooked again from it.
        OP_Context key = request(1, 64, 48, g->requests[0].deep);
        IMG_Raster *in = static_cast<IMG_Raster *>(g->findCachedData(key));
        ASSERT_NE(in, nullptr);
        // The generator answers 8 bits to a request for the input's own
        // depth; for the 16-bit case its image stands for a 16-bit one.
        in->setDepth(deep);
        uint32_t seed = 7;
        const size_t channels = size_t(64) * 48 * 4;
        for (size_t i = 0; i < channels; i++) {
            seed = seed * 1664525u + 1013904223u;
            if (in->getDepth() == 1)
                static_cast<uint16_t *>(in->getPixels())[i] = uint16_t(seed >> 16);
            else
                static_cast<uint8_t *>(in->getPixels())[i] = uint8_t(seed >> 24);
        }
        IMG_Raster want;
        want.setDepth(deep);
        want.resize(in, 32, 24, UT_FILTER_BOX, 0.0f, UT_FILTER_BOX, 0.0f);
        node("s1")->clearImageCaches(0);
        IMG_Raster *out = cook("s1", 1, 32, 24, 0, 0, deep);
        ASSERT_NE(out, nullptr) << errors("s1");
        ASSERT_EQ(g->requests.size(), 1u); // the input was not cooked again
        ASSERT_EQ(out->getDepth(), deep);
        ASSERT_EQ(out->getXres(), 32);
        ASSERT_EQ(out->getYres(), 24);
        const size_t bytes = size_t(32) * 24 * out->getBytesPerPixel();
        EXPECT_EQ(0, std::memcmp(out->getPixels(), want.getPixels(), bytes));
    }
}

TEST_F(COP_ScaleTest, InPlaceResamplesAtMostTheInputsOwnSize)
{
    TestGen *g = gen("gen1", 8, 8);
    run("opadd scale s1\nopwire gen1 -0 s1\nopparm s1 inplace 1");
    IMG_Raster *in = cook("gen1", 1, 8, 8);
    ASSERT_NE(in, nullptr);
    const std::string inPath = dump(in, "in");
    struct Case {
        const char *scale;
        int w, h;     // asked of the scale
        int inW, inH; // asked of the input
    };
    const Case cases[] = {
        {"0.5 0.5", 4, 4, 8, 8},
        {"0.5 0.25", 4, 2, 8, 8},
        {"2 2", 16, 16, 8, 8},
        {"3 3", 16, 16, 5, 5},   // trunc(16 / 3)
        {"0.5 0.5", 2, 2, 4, 4}, // a smaller request: the input at 4 x 4
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        run(std::string("opparm s1 scale ") + c.scale);
        g->clearImageCaches(0);
        g->requests.clear();
        IMG_Raster *out = cook("s1", 1, c.w, c.h);
        ASSERT_NE(out, nullptr) << errors("s1");
        EXPECT_EQ(out->getXres(), c.w);
        EXPECT_EQ(out->getYres(), c.h);
        ASSERT_EQ(g->requests.size(), 1u);
        EXPECT_EQ(g->requests[0].w, c.inW);
        EXPECT_EQ(g->requests[0].h, c.inH);
        if (c.inW == 8 && c.inH == 8 && c.w <= 8) {
            std::string report;
            EXPECT_EQ(reference("boxresize " + inPath + " " +
                                    dump(out, "out") + " 1",
                                &report),
                      0)
                << report;
        }
    }
    // "No filter" keeps whole pixels: the enlarged image repeats them.
    run("opparm s1 scale 2 2 filtered off");
    IMG_Raster *out = cook("s1", 1, 16, 16);
    ASSERT_NE(out, nullptr);
    for (int x = 0; x < 16; x++) {
        SCOPED_TRACE(x);
        EXPECT_EQ(out->getPixel(short(x), 5)->g, x / 2);
    }
}

// In place, a band is cut from the full frame, cooked at the full height
// (rows 2 .. 5 of 8 are the input's rows 2 .. 5 at scale 1 with no filter),
// and an input that fails names itself in the error: "Cook error in
// input: %s" with the input's name, for a whole frame and for a band; the
// band, whose full frame could not be made, adds "Insufficient memory: %s"
// with the node's full path.
TEST_F(COP_ScaleTest, InPlaceBandsComeFromTheFullFrameAndInputErrorsNameTheInput)
{
    TestGen *g = gen("gen1", 8, 8);
    run("opadd scale s1\nopwire gen1 -0 s1\nopparm s1 inplace 1 scale 1 1 filtered off");
    g->requests.clear();
    IMG_Raster *band = cook("s1", 1, 8, 4, 2, 2);
    ASSERT_NE(band, nullptr) << errors("s1");
    ASSERT_EQ(g->requests.size(), 1u);
    EXPECT_EQ(g->requests[0].h, 8);
    EXPECT_EQ(g->requests[0].below, 0);
    EXPECT_EQ(g->requests[0].above, 0);
    ASSERT_EQ(band->getYres(), 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) {
            SCOPED_TRACE(x + 8 * y);
            EXPECT_EQ(band->getPixel(short(x), short(y))->g, x);
            EXPECT_EQ(band->getPixel(short(x), short(y))->r, y + 2);
        }

    TestGen *bad = gen("bad", 8, 8);
    bad->fail = true;
    run("opwire bad -0 s1");
    struct Case {
        const char *what;
        int h, below, above;
        bool memory; // the band's full frame is missing too
    } cases[] = {{"whole frame", 8, 0, 0, false}, {"band", 4, 2, 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        node("s1")->clearImageCaches(0);
        EXPECT_EQ(cook("s1", 2, 8, c.h, c.below, c.above), nullptr);
        EXPECT_NE(errors("s1").find("Cook error in input: bad"), std::string::npos)
            << errors("s1");
        EXPECT_EQ(errors("s1").find("Insufficient memory: /comp/img1/s1") != std::string::npos,
                  c.memory)
            << errors("s1");
    }
}

// A resize the read budget refuses fails the cook with "Insufficient
// memory" and the node's path, whether the scale makes its own image or
// writes into the caller's: a destination keeps its former pixels, which
// are not handed on as the scaled image.
TEST_F(COP_ScaleTest, InPlaceResizeRefusedByTheBudgetFailsTheCook)
{
    gen("gen1", 8, 8);
    run("opadd scale s1\nopwire gen1 -0 s1\nopparm s1 inplace 1 scale 0.5 0.5");
    for (bool intoDest : {false, true}) {
        SCOPED_TRACE(intoDest ? "destination" : "own image");
        IMG_Raster dest(4, 4, 0);
        std::memset(dest.getPixels(), 0xab, 4 * 4 * 4);
        OP_Context c = request(1, 4, 4);
        if (intoDest)
            c.data = &dest;
        node("s1")->clearImageCaches(0);
        const unsigned long long old = IMGsetReadBudget(1);
        const int cooked = node("s1")->cook(c);
        IMGsetReadBudget(old);
        EXPECT_FALSE(cooked);
        EXPECT_NE(errors("s1").find("Insufficient memory: /comp/img1/s1"), std::string::npos)
            << errors("s1");
        EXPECT_EQ(dest.getPixel(2, 2)->g, 0xab);

        // Within the budget the same request is scaled.
        node("s1")->clearImageCaches(0);
        OP_Context again = request(1, 4, 4);
        if (intoDest)
            again.data = &dest;
        ASSERT_TRUE(node("s1")->cook(again)) << errors("s1");
        const IMG_Raster *out =
            intoDest ? &dest : static_cast<IMG_Raster *>(node("s1")->findCachedData(again));
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out->getPixel(2, 2)->g, 0xab);
    }
}

} // namespace
