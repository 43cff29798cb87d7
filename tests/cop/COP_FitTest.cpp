// Corner pin: the layout, identity and mirror corners, quads against a
// transcription of the pin engine, a magnifying parallelogram against
// OpenCV's warpAffine, the size taken from the input, bands, and corners
// or sample counts a synth should not be able to hang or crash it with.
#include "tests/cop/CopWarpFixture.h"

#include <algorithm>

#include "cop/COP_Fit.h"
#include "util/UT_Interrupt.h"

namespace copfittest {

using copwarptest::fmt;
using copwarptest::Px;
using copwarptest::WarpFixture;

class COP_FitTest : public WarpFixture {
protected:
    COP_Node *pin = nullptr;
    void makePin(int w, int h, int deep = 0, unsigned seed = 7)
    {
        pin = wire("pin", "pin1", w, h, deep, seed);
        ASSERT_NE(pin, nullptr);
    }
    void corners(const float c[8])
    {
        for (int k = 0; k < 4; k++)
            run("opparm pin1 corner" + std::to_string(k + 1) + " " +
                fmt(c[2 * k]) + " " + fmt(c[2 * k + 1]));
    }
};

TEST_F(COP_FitTest, LayoutFollowsTheTable)
{
    coptest::expectCopLayout("pin", {9},
        {{"monitor", 0x1009, 1, "0", nullptr},
         {"res", 0x1, 1, "half", "eighth;quarter;half;natural;two;three;four"},
         {"shape", 0x1, 1, "level", "level;rectangle;unconstrain"},
         {"nsamples", 0x3, 1, "1", "1;2;3;4;5;6"},
         {"size", 0x302, 2, "640,480", nullptr},
         {"corner1", 0x212, 2, "0.1,0.1", nullptr},
         {"corner2", 0x212, 2, "0.9,0.1", nullptr},
         {"corner3", 0x212, 2, "0.9,0.9", nullptr},
         {"corner4", 0x212, 2, "0.1,0.9", nullptr}});
    OP_OperatorType *t = COPgetOperatorTable()->getOperatorType("pin");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getMinInputs(), 1);
    EXPECT_EQ(t->getMaxInputs(), 1);
}

TEST_F(COP_FitTest, IdentityAndMirrorCornersCopyTheInput)
{
    struct Case {
        const char *name;
        float c[8];
        bool mirror;
        int deep;
        const char *aa;
    };
    const Case cases[] = {
        {"identity", {0, 0, 1, 0, 1, 1, 0, 1}, false, 0, "1"},
        {"identity AA 6", {0, 0, 1, 0, 1, 1, 0, 1}, false, 0, "6"},
        {"identity 16-bit", {0, 0, 1, 0, 1, 1, 0, 1}, false, 1, "3"},
        {"mirrored", {1, 0, 0, 0, 0, 1, 1, 1}, true, 0, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makePin(13, 9, c.deep);
        corners(c.c);
        run(std::string("opparm pin1 size 13 9 nsamples ") + c.aa);
        std::vector<Px> want = srcPixels;
        if (c.mirror)
            for (int y = 0; y < 9; y++)
                std::reverse(want.begin() + y * 13,
                             want.begin() + (y + 1) * 13);
        EXPECT_EQ(cook(pin, 13, 9, c.deep), want);
        run("oprm pin1");
        run("oprm src");
    }
}

TEST_F(COP_FitTest, QuadsMatchTheTranscription)
{
    struct Case {
        const char *name;
        float c[8]; // corners 1, 2, 3, 4
        int aa, deepIn, deepOut;
    };
    const Case cases[] = {
        {"defaults", {0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f}, 1, 0, 0},
        {"general quad", {0.05f, 0.1f, 0.9f, 0.0f, 1.1f, 0.95f, 0.2f, 0.8f},
         3, 0, 0},
        {"shrunk, AA 6", {0.3f, 0.2f, 0.6f, 0.25f, 0.7f, 0.6f, 0.25f, 0.7f},
         6, 0, 0},
        {"crossed (1 and 2 exchanged)",
         {0.9f, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f}, 1, 0, 0},
        {"8-bit into 16-bit", {0.05f, 0.1f, 0.9f, 0.0f, 1.1f, 0.95f, 0.2f, 0.8f},
         2, 0, 1},
        {"16-bit", {-0.2f, 0.1f, 0.8f, -0.1f, 1.0f, 1.3f, 0.1f, 0.7f}, 2, 1, 1},
        {"16-bit into 8-bit", {0.1f, 0.3f, 0.8f, 0.1f, 0.9f, 0.8f, 0.3f, 0.9f},
         4, 1, 0},
    };
    const int W = 12, H = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makePin(W, H, c.deepIn, 11);
        corners(c.c);
        run("opparm pin1 size 12 10 nsamples " + std::to_string(c.aa));
        // Engine order: corners 1, 2, 4, 3.
        const float e[8] = {c.c[0], c.c[1], c.c[2], c.c[3],
                            c.c[6], c.c[7], c.c[4], c.c[5]};
        std::string list;
        for (int k = 0; k < 8; k++)
            list += (k ? "," : "") + fmt(e[k]);
        const std::vector<Px> want = reference(
            "\"op\": \"pin\", \"w\": 12, \"h\": 10, \"ow\": 12, \"oh\": 10, "
            "\"n\": " + std::to_string(c.aa + 1) +
                ", \"inmax\": " + (c.deepIn ? "65535" : "255") +
                ", \"outmax\": " + (c.deepOut ? "65535" : "255") +
                ", \"corners\": [" + list + "]",
            srcPixels);
        ASSERT_EQ(want.size(), size_t(W * H));
        if (c.deepIn && !c.deepOut) {
            // A project asks an input for 8 bits when it wants 8 bits: the
            // engine itself takes this pair.
            auto in = copwarptest::rasterOf(W, H, 1, srcPixels);
            IMG_Raster out(short(W), short(H), 0);
            COP_CornerPinEngine engine(short(c.aa + 1));
            engine.setCorners(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
            engine.apply(*in, out, nullptr);
            EXPECT_EQ(copedgetest::pixelsOf(&out), want);
        } else {
            EXPECT_EQ(cook(pin, W, H, c.deepOut), want);
        }
        run("oprm pin1");
        run("oprm src");
    }
}

TEST_F(COP_FitTest, MagnifyingParallelogramMatchesWarpAffineInside)
{
    // Corners 1, 2, 4 (and 3 = 2 + 4 - 1) enlarge the input about 2.2
    // times, turned and sheared; output pixels lying inside one input
    // pixel's image take that pixel, as OpenCV's nearest inverse warp does.
    const int W = 16, H = 12;
    makePin(W, H);
    const double c1[2] = {-0.3, -0.6}, c2[2] = {1.7, -0.2}, c4[2] = {-0.6, 1.2};
    const float c[8] = {float(c1[0]), float(c1[1]), float(c2[0]), float(c2[1]),
                        float(c2[0] + c4[0] - c1[0]), float(c2[1] + c4[1] - c1[1]),
                        float(c4[0]), float(c4[1])};
    corners(c);
    run("opparm pin1 size 16 12");
    // Input pixel (u, v) -> output: C1 + u/W (C2 - C1) + v/H (C4 - C1), in
    // output pixels; the inverse as a 2 x 3 matrix.
    const double ax = (c2[0] - c1[0]) * W / W, ay = (c2[1] - c1[1]) * H / W;
    const double bx = (c4[0] - c1[0]) * W / H, by = (c4[1] - c1[1]) * H / H;
    const double ox = c1[0] * W, oy = c1[1] * H;
    const double det = ax * by - bx * ay;
    const double m[6] = {by / det, -bx / det, -(by * ox - bx * oy) / det,
                         -ay / det, ax / det, -(-ay * ox + ax * oy) / det};
    std::string matrix;
    for (int k = 0; k < 6; k++)
        matrix += (k ? "," : "") + fmt(m[k]);
    const std::string common = "\"w\": 16, \"h\": 12, \"ow\": 16, \"oh\": 12, "
                               "\"inmax\": 255, \"matrix\": [" + matrix + "]";
    const std::vector<Px> cv =
        reference("\"op\": \"affine\", \"centre\": 1, " + common, srcPixels);
    const std::vector<Px> inside =
        reference("\"op\": \"mask\", " + common, srcPixels);
    const std::vector<Px> got = cook(pin, W, H);
    ASSERT_EQ(cv.size(), got.size());
    ASSERT_EQ(inside.size(), got.size());
    int compared = 0;
    for (size_t i = 0; i < got.size(); i++)
        if (inside[i].r) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i], cv[i]);
            compared++;
        }
    EXPECT_GT(compared, W * H / 8);
}

TEST_F(COP_FitTest, ConnectingAnInputTakesItsSize)
{
    makePin(32, 24);
    EXPECT_EQ(pin->evalInt("size", 0, 0.0f), 32);
    EXPECT_EQ(pin->evalInt("size", 1, 0.0f), 24);
    run("opparm pin1 size 20 10");
    OP_Context c = request(1, 0, 0);
    pin->getResolution(c);
    EXPECT_EQ(c.xres, 20);
    EXPECT_EQ(c.yres, 10);
    EXPECT_FLOAT_EQ(pin->evalFloat("corner2", 0, 0.0f), 0.9f);
}

// A folded patch: quadrilaterals of two input pixels both cover some
// output pixels whole. The sum is clamped there as on the sampled path; a
// plain add of 200 + 200 would wrap to 144 in 8 bits.
TEST_F(COP_FitTest, OverlappingWholeCoversClampInsteadOfWrapping)
{
    const int W = 4, H = 4, OW = 40, OH = 40;
    const std::vector<Px> flat(size_t(W * H), Px{200, 200, 200, 200});
    // Engine order: corners 1, 2, 4, 3.
    const float e[8] = {0.13436424f, 0.84743374f, 0.76377462f, 0.25506903f,
                        0.49543509f, 0.44949106f, 0.65159297f, 0.78872335f};
    auto in = copwarptest::rasterOf(W, H, 0, flat);
    IMG_Raster out(short(OW), short(OH), 0);
    COP_CornerPinEngine engine(2);
    engine.setCorners(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
    engine.apply(*in, out, nullptr);
    const std::vector<Px> got = copedgetest::pixelsOf(&out);
    std::string list;
    for (int k = 0; k < 8; k++)
        list += (k ? "," : "") + fmt(e[k]);
    EXPECT_EQ(got, reference("\"op\": \"pin\", \"w\": 4, \"h\": 4, \"ow\": 40, "
                             "\"oh\": 40, \"n\": 2, \"inmax\": 255, \"outmax\": 255, "
                             "\"corners\": [" + list + "]",
                             flat));
    for (int at : {19 + 21 * OW, 16 + 23 * OW}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(got[size_t(at)].r, 255);
    }
}

TEST_F(COP_FitTest, BandsEqualTheRowsOfTheFullImage)
{
    makePin(17, 13);
    const float c[8] = {0.05f, 0.1f, 0.9f, 0.0f, 1.1f, 0.95f, 0.2f, 0.8f};
    corners(c);
    run("opparm pin1 size 17 13 nsamples 2");
    expectBandsMatch(pin, 17, 13);
}

TEST_F(COP_FitTest, HostileCornersAndSampleCountsStayBounded)
{
    struct Case {
        const char *name;
        const char *parms;
        bool clear; // the whole output stays transparent black
    };
    const Case cases[] = {
        {"infinite corner", "corner1 1e39 0", true},
        {"not a number", "corner3 0 0 corner1 0 0 corner2 0 0 corner4 0 0",
         true},
        {"far corners", "corner1 -1e7 -1e7 corner3 1e7 3e7", false},
        {"sliver", "corner1 0 0 corner2 1e4 1e4 corner3 1e4 1e4 corner4 1e-4 0",
         false},
        {"huge AA level", "nsamples 99999999999", false},
        {"AA text", "nsamples abc", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makePin(40, 30);
        run(std::string("opparm pin1 ") + c.parms);
        const std::vector<Px> got = cook(pin, 40, 30);
        ASSERT_EQ(got.size(), size_t(40 * 30));
        if (c.clear) {
            for (const Px &p : got)
                EXPECT_EQ(p, (Px{0, 0, 0, 0}));
        }
        for (const Px &p : got)
            EXPECT_LE(p.a, 255);
        run("oprm pin1");
        run("oprm src");
    }
    // Below 1 counts as 1; past the menu's most the count is held at
    // MAX_SAMPLES, since each edge pixel costs its square (1000 would be a
    // million samples a pixel).
    COP_CornerPinEngine zero(0), many(1000);
    EXPECT_EQ(zero.getSamples(), 1);
    EXPECT_EQ(many.getSamples(), COP_CornerPinEngine::MAX_SAMPLES);
}

// The engine polls at every 32nd input row; a stop reported at the poll of
// row 32 leaves rows 0 .. 31 spread (identity corners: equal to the input)
// and every later row transparent black, and closes its interrupt scope.
int pollsSeen = 0;
void stopAtSecondPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++pollsSeen == 2)
        me->interrupt(0);
}

TEST_F(COP_FitTest, InterruptKeepsTheRowsAlreadySpread)
{
    const int W = 5, H = 70;
    std::vector<Px> src;
    for (int i = 0; i < W * H; i++)
        src.push_back(Px{i % 251, (3 * i) % 256, 7, 255});
    auto in = copwarptest::rasterOf(W, H, 0, src);
    IMG_Raster out(short(W), short(H), 0);
    COP_CornerPinEngine engine(2);
    engine.setCorners(0, 0, 1, 0, 0, 1, 1, 1);
    UT_Interrupt stop;
    stop.setEnabled(1, 0);
    stop.setCallback(stopAtSecondPoll);
    pollsSeen = 0;
    engine.apply(*in, out, &stop);
    EXPECT_EQ(pollsSeen, 2);
    EXPECT_EQ(stop.getDepth(), 0);
    const std::vector<Px> got = copedgetest::pixelsOf(&out);
    ASSERT_EQ(got.size(), size_t(W * H));
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const Px want = y < 32 ? src[size_t(y * W + x)] : Px{0, 0, 0, 0};
            EXPECT_EQ(got[size_t(y * W + x)], want);
        }
}

} // namespace copfittest
