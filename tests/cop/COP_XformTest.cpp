// Transform: the layout, defaults reproducing the input, a 45-degree turn
// leaving transparent corners, tiling with and without mirroring against
// OpenCV's warpAffine borders, one image worker against all, bands, and
// frames squashed or thrown out of range.
#include "tests/cop/CopWarpFixture.h"

#include "cop/COP_Xform.h"
#include "util/UT_Env.h"
#include "util/UT_ThreadSet.h"

namespace copxformtest {

using copwarptest::fmt;
using copwarptest::Px;
using copwarptest::WarpFixture;

class COP_XformTest : public WarpFixture {
protected:
    COP_Node *xf = nullptr;
    void makeXform(int w, int h, int deep = 0, unsigned seed = 9)
    {
        xf = wire("xform", "xf1", w, h, deep, seed);
        ASSERT_NE(xf, nullptr);
    }
    void TearDown() override
    {
        UTunsetEnv("ZORB_THREAD_NOIMG");
        IMG_Raster::resetCompositeStateForTest();
        WarpFixture::TearDown();
    }
};

TEST_F(COP_XformTest, LayoutFollowsTheTable)
{
    coptest::expectCopLayout("xform", {6, 3},
        {{"rotate", 0x1242, 1, "0", nullptr},
         {"scale", 0x212, 2, "1,1", nullptr},
         {"translate", 0x212, 2, "0,0", nullptr},
         {"pivot", 0x212, 2, "0,0", nullptr},
         {"xformorder", 0x1, 1, "tsr", "trs;tsr;rts;rst;str;srt"},
         {"nsamples", 0x3, 1, "2", "1;2;3;4;5"},
         {"tile", 0x40262, 4, "0,0,1,1", nullptr},
         {"reflectx", 0x101, 1, "0", nullptr},
         {"reflecty", 0x101, 1, "0", nullptr}});
    EXPECT_EQ(coptest::copRange("xform", "rotate"),
              (std::vector<float>{float(PRM_RANGE_UI), 0, float(PRM_RANGE_UI), 360}));
    EXPECT_EQ(coptest::copRange("xform", "tile"),
              (std::vector<float>{float(PRM_RANGE_UI), -2, float(PRM_RANGE_UI), 3}));
    OP_OperatorType *t = COPgetOperatorTable()->getOperatorType("xform");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getTemplates()[5].getDefault(0)->getFloat(), 1.0f);
}

TEST_F(COP_XformTest, DefaultsReproduceTheInput)
{
    struct Case {
        const char *name;
        int w, h, deep;
        const char *parms;
    };
    const Case cases[] = {
        {"8-bit", 23, 17, 0, ""},
        {"16-bit", 23, 17, 1, ""},
        {"tall", 9, 31, 0, ""},
        {"zero scale counts as 1", 23, 17, 0, "scale 0 0"},
        {"AA 5", 23, 17, 0, "nsamples 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeXform(c.w, c.h, c.deep);
        if (*c.parms)
            run(std::string("opparm xf1 ") + c.parms);
        EXPECT_EQ(cook(xf, c.w, c.h, c.deep), srcPixels);
        run("oprm xf1");
        run("oprm src");
    }
}

TEST_F(COP_XformTest, QuarterTurnOfFortyFiveDegreesLeavesTransparentCorners)
{
    const int W = 21, H = 21;
    source("src", W, H, std::vector<Px>(W * H, Px{90, 40, 20, 200}));
    run("opadd xform xf1");
    run("opwire src -0 xf1");
    run("opparm xf1 rotate 45");
    const std::vector<Px> got = cook(node("xf1"), W, H);
    ASSERT_EQ(got.size(), size_t(W * H));
    for (int at : {0, W - 1, (H - 1) * W, H * W - 1}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(got[size_t(at)], (Px{0, 0, 0, 0}));
    }
    EXPECT_EQ(got[size_t(10 * W + 10)], (Px{90, 40, 20, 200}));
    // Along the middle row the turned square reaches both sides.
    EXPECT_EQ(got[size_t(10 * W + 1)], (Px{90, 40, 20, 200}));
}

TEST_F(COP_XformTest, TilesMatchWarpAffineWrapAndReflectAtOneSample)
{
    // Half size about the centre, shifted so that the corner samples
    // (column, row) read input positions 2 column - W/2 - 0.5 (and the
    // same for rows), the neighbouring copies repeated or mirrored.
    const int W = 20, H = 16;
    struct Case {
        int reflect;
        const char *border;
    };
    const Case cases[] = {{0, "wrap"}, {1, "reflect"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.border);
        makeXform(W, H);
        run("opparm xf1 scale 0.5 0.5 tile -1 -1 2 2 nsamples 1 translate " +
            fmt(0.5 / W) + " " + fmt(0.5 / H) + " reflectx " +
            std::to_string(c.reflect) + " reflecty " +
            std::to_string(c.reflect));
        const std::string matrix = "2,0," + fmt(-W / 2.0 - 0.5) + ",0,2," +
                                   fmt(-H / 2.0 - 0.5);
        const std::vector<Px> want = reference(
            "\"op\": \"affine\", \"w\": 20, \"h\": 16, \"ow\": 20, \"oh\": 16, "
            "\"inmax\": 255, \"border\": \"" + std::string(c.border) +
                "\", \"matrix\": [" + matrix + "]",
            srcPixels);
        EXPECT_EQ(cook(xf, W, H), want);
        run("oprm xf1");
        run("oprm src");
    }
}

TEST_F(COP_XformTest, EveryOrderTurnsScalesAndMovesAboutThePivotAtOneSample)
{
    // A wide input turned, scaled unevenly, moved and pivoted off centre,
    // in each of the six orders, tiled and mirrored in two cases: pixel for
    // pixel what warp_ref.py's transcription of the resampler gives.
    const int W = 20, H = 14;
    struct Case {
        const char *order;
        float tile[4];
        int reflectx, reflecty;
    };
    const Case cases[] = {
        {"trs", {0, 0, 1, 1}, 0, 0},   {"tsr", {0, 0, 1, 1}, 0, 0},
        {"rts", {0, 0, 1, 1}, 0, 0},   {"rst", {0, 0, 1, 1}, 0, 0},
        {"str", {0, 0, 1, 1}, 0, 0},   {"srt", {0, 0, 1, 1}, 0, 0},
        {"rst", {-1, -1, 2, 2}, 1, 0}, {"srt", {-2, -1, 3, 2}, 0, 1},
    };
    for (const Case &c : cases) {
        const std::string tile = fmt(c.tile[0]) + " " + fmt(c.tile[1]) +
                                 " " + fmt(c.tile[2]) + " " + fmt(c.tile[3]);
        SCOPED_TRACE(std::string(c.order) + " tile " + tile);
        makeXform(W, H);
        run(std::string("opparm xf1 nsamples 1 rotate 30 scale 1.5 0.7 ") +
            "translate 0.1 -0.05 pivot 0.1 0.2 xformorder " + c.order +
            " tile " + tile + " reflectx " + std::to_string(c.reflectx) +
            " reflecty " + std::to_string(c.reflecty));
        const std::vector<Px> want = reference(
            "\"op\": \"xform\", \"w\": 20, \"h\": 14, \"ow\": 20, "
            "\"oh\": 14, \"order\": \"" + std::string(c.order) +
                "\", \"rotate\": 30, \"scale\": [1.5, 0.7], "
                "\"translate\": [0.1, -0.05], \"pivot\": [0.1, 0.2], "
                "\"tile\": [" + fmt(c.tile[0]) + ", " + fmt(c.tile[1]) +
                ", " + fmt(c.tile[2]) + ", " + fmt(c.tile[3]) +
                "], \"reflectx\": " + std::to_string(c.reflectx) +
                ", \"reflecty\": " + std::to_string(c.reflecty),
            srcPixels);
        EXPECT_EQ(cook(xf, W, H), want);
        run("oprm xf1");
        run("oprm src");
    }
}

TEST_F(COP_XformTest, JitteredSamplesAverageTheirSubcellsWithIntegerDivision)
{
    // Scaled by 1/n about the centre, an output pixel of the middle covers
    // an n x n block of input pixels, one per subcell, whatever the jitter
    // inside the subcells: the output is the block's channel sums divided
    // by n * n with the remainder dropped, then converted to the output
    // depth (x 257 for a 16-bit output of an 8-bit input). The rest of the
    // frame maps outside the default tile region and stays transparent
    // black.
    const int W = 16, H = 16;
    struct Case {
        const char *name;
        int n, inDeep, outDeep;
    };
    const Case cases[] = {{"2 x 2 at 8 bits", 2, 0, 0},
                          {"4 x 4 at 8 bits", 4, 0, 0},
                          {"2 x 2, 8-bit input to 16-bit output", 2, 0, 1},
                          {"4 x 4 at 16 bits", 4, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeXform(W, H, c.inDeep, 21);
        const std::string s = fmt(1.0 / c.n);
        run("opparm xf1 nsamples " + std::to_string(c.n) + " scale " + s +
            " " + s);
        const int side = W / c.n, first = (W - side) / 2;
        std::vector<Px> want(size_t(W * H), Px{0, 0, 0, 0});
        for (int row = first; row < first + side; row++)
            for (int col = first; col < first + side; col++) {
                long sum[4] = {0, 0, 0, 0};
                for (int j = 0; j < c.n; j++)
                    for (int i = 0; i < c.n; i++) {
                        const Px &p = srcPixels[size_t(
                            ((row - first) * c.n + j) * W +
                            (col - first) * c.n + i)];
                        sum[0] += p.r, sum[1] += p.g, sum[2] += p.b,
                            sum[3] += p.a;
                    }
                int v[4];
                for (int k = 0; k < 4; k++) {
                    const long avg = sum[k] / (c.n * c.n);
                    v[k] = int(c.inDeep == c.outDeep ? avg : avg * 257);
                }
                want[size_t(row * W + col)] = Px{v[0], v[1], v[2], v[3]};
            }
        EXPECT_EQ(cook(xf, W, H, c.outDeep), want);
        run("oprm xf1");
        run("oprm src");
    }
}

TEST_F(COP_XformTest, OneWorkerEqualsAllAndBandsEqualTheFullImage)
{
    const int W = 150, H = 290;
    makeXform(W, H);
    run("opparm xf1 rotate 30 scale 0.8 1.1 nsamples 3 tile -1 -1 2 2 "
        "reflectx 1");
    const std::vector<Px> all = cook(xf, W, H);
    UTsetEnv("ZORB_THREAD_NOIMG", "1");
    IMG_Raster::resetCompositeStateForTest();
    ASSERT_EQ(COP_Node::getImageThreads()->getCount(), 1);
    run("opparm xf1 rotate 31");
    run("opparm xf1 rotate 30");
    EXPECT_EQ(cook(xf, W, H), all);
    UTunsetEnv("ZORB_THREAD_NOIMG");
    IMG_Raster::resetCompositeStateForTest();
    expectBandsMatch(xf, W, H);
}

TEST_F(COP_XformTest, SquashedOrRunawayFramesGiveTransparentBlack)
{
    // A pivot of 1e9 moves the half-size frame so far that its corners
    // coincide in single precision: no area is left.
    const char *cases[] = {"pivot 1e9 1e9 scale 0.5 0.5", "translate 1e39 0",
                           "scale 1e30 1e30 translate 1e30 1e30",
                           "rotate 1e39",
                           "tile -1e39 -1e39 1e39 1e39 pivot 1e9 0 scale 0.5 1"};
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        makeXform(24, 18);
        run(std::string("opparm xf1 ") + c);
        const std::vector<Px> got = cook(xf, 24, 18);
        ASSERT_EQ(got.size(), size_t(24 * 18));
        for (const Px &p : got)
            EXPECT_EQ(p, (Px{0, 0, 0, 0}));
        run("oprm xf1");
        run("oprm src");
    }
    // A huge sample count is held to the most the sampler takes.
    makeXform(24, 18);
    run("opparm xf1 nsamples 99999999999");
    EXPECT_EQ(cook(xf, 24, 18), srcPixels);
}

TEST_F(COP_XformTest, GivenCornersOfATrapezoidMapItsCornersToTheInputs)
{
    // Bottom edge wider than the top: the left and right edges meet.
    const int W = 8, H = 8;
    auto in = copwarptest::rasterOf(W, H, 0, copwarptest::randomPixels(W, H, 0, 4));
    IMG_Raster out(short(W), short(H), 0);
    COP_XformSampler s;
    s.setCorners(0.0f, 0.0f, 0.25f, 1.0f, 0.75f, 1.0f, 1.0f, 0.0f);
    ASSERT_EQ(s.resample(out, *in, 1), H);
    EXPECT_EQ(s.getQuadKind(), 2);
    const std::vector<Px> src = copedgetest::pixelsOf(in.get());
    const std::vector<Px> got = copedgetest::pixelsOf(&out);
    // The bottom-left corner reads the input's; the middle of the bottom
    // row reads the middle of the input's bottom row; above the slanted
    // sides is transparent.
    EXPECT_EQ(got[0], src[0]);
    EXPECT_EQ(got[4], src[4]);
    EXPECT_EQ(got[size_t(7 * W)], (Px{0, 0, 0, 0}));
    EXPECT_EQ(got[size_t(7 * W + 7)], (Px{0, 0, 0, 0}));
}

} // namespace copxformtest
