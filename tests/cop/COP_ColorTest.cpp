// The colour generator: its layout, the stored colour (premultiplied,
// quantised, low byte kept), its size and frame range, and its grain
// against a Python transcription of 4.3BSD random on a 32-byte state
// (tests/cop/grain_ref.py).
#include "tests/cop/CopGenFixture.h"

#include <cstdlib>
#include <string>

#include "ch/CH_Manager.h"
#include "cop/COP_Color.h"
#include "cop/COP_Generator.h"

namespace {

using coptest::CopGenFixture;
using coptest::CopParmRow;

class COP_ColorTest : public CopGenFixture {
protected:
    // The grain offsets of the reference: count draws after skip.
    static std::vector<int> grain(int seed, int skip, int count, int amp)
    {
        std::vector<int> v;
        for (const std::string &line :
             python("grain_ref.py", std::to_string(seed) + " " +
                                        std::to_string(skip) + " " +
                                        std::to_string(count) + " " +
                                        std::to_string(amp)))
            v.push_back(std::atoi(line.c_str()));
        return v;
    }
};

TEST_F(COP_ColorTest, Layout)
{
    coptest::expectCopLayout("color", {7},
        {{"color", 0x2000232, 4, "1,1,1,1", nullptr},
         {"noiselevel", 0x202, 1, "0", nullptr},
         {"noisetype", 0x1, 1, "0", "noisec;noisev"},
         {"noisealpha", 0x101, 1, "0", nullptr},
         {"size", 0x302, 2, "100,100", nullptr},
         {"startframe", 0x302, 1, "1", nullptr},
         {"length", 0x302, 1, "1", nullptr}});
    EXPECT_EQ(coptest::copRange("color", "length"),
              (std::vector<float>{PRM_RANGE_HARD, 1, PRM_RANGE_UI, 150}));
    OP_OperatorType *t = COPgetOperatorTable()->getOperatorType("color");
    EXPECT_EQ(t->getMinInputs(), 0);
    EXPECT_EQ(t->getMaxInputs(), 0);
}

TEST_F(COP_ColorTest, DefaultIsAHundredSquareOfOpaqueWhite)
{
    // The global range (two frames at least) is the new node's length.
    OPgetRootManager()->setFrameCount(2);
    run("opadd color c");
    EXPECT_EQ(resolution("c"), std::make_pair(100, 100));
    EXPECT_EQ(node("c")->getStartFrame(), 1);
    EXPECT_EQ(node("c")->getEndFrame(), 2);
    IMG_Raster *img = cook("c", 1, 100, 100);
    ASSERT_NE(img, nullptr) << errors("c");
    for (int v : pixels8(img))
        ASSERT_EQ(v, 255);
    EXPECT_FALSE(node("c")->flags().timeDependent);
    OPgetRootManager()->setFrameCount(49);
    run("opadd color c2");
    EXPECT_EQ(node("c2")->getEndFrame(), 49);
    run("opparm c2 startframe 5 length 0");
    // The enforced minimum raises a length of 0 to 1.
    EXPECT_EQ(node("c2")->evalInt("length", 0, 0.0f), 1);
    EXPECT_EQ(node("c2")->getStartFrame(), 5);
    EXPECT_EQ(node("c2")->getEndFrame(), 5);
}

TEST_F(COP_ColorTest, ColoursArePremultipliedAndKeepTheirLowBits)
{
    struct Case {
        const char *color;
        int deep;
        unsigned r, g, b, a;
    };
    // Expected values: Python int(v * full + 0.5) & mask.
    const Case cases[] = {
        {"1 0 0 0.5", 0, 128, 0, 0, 128},
        {"1 0 0 0.5", 1, 32768, 0, 0, 32768},
        {"0.25 0.5 1 1", 0, 64, 128, 255, 255},
        {"0 0 0 0", 0, 0, 0, 0, 0},
        // Components outside 0..1 keep their low bits (kept as it is).
        {"1.2 0 0 1", 0, 50, 0, 0, 255},
        {"1.2 0 0 1", 1, 13106, 0, 0, 65535},
        {"-0.1 0 0 1", 0, 231, 0, 0, 255},
    };
    run("opadd color c; opparm c size 3 2");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.color) + (c.deep ? " 16-bit" : " 8-bit"));
        run(std::string("opparm c color ") + c.color + " rasterdepth " +
            (c.deep ? "1" : "0"));
        IMG_Raster *img = cook("c", 1, 3, 2, c.deep);
        ASSERT_NE(img, nullptr) << errors("c");
        ASSERT_EQ(img->getDepth(), c.deep);
        for (short y = 0; y < 2; y++)
            for (short x = 0; x < 3; x++) {
                unsigned p[4];
                if (c.deep) {
                    const UT_RGBA16 *q = img->getPixel16(x, y);
                    p[0] = q->r, p[1] = q->g, p[2] = q->b, p[3] = q->a;
                } else {
                    const UT_RGBA *q = img->getPixel(x, y);
                    p[0] = q->r, p[1] = q->g, p[2] = q->b, p[3] = q->a;
                }
                EXPECT_EQ(p[0], c.r);
                EXPECT_EQ(p[1], c.g);
                EXPECT_EQ(p[2], c.b);
                EXPECT_EQ(p[3], c.a);
            }
    }
}

TEST_F(COP_ColorTest, GrainFollowsTheBsdGenerator)
{
    EXPECT_EQ(COPgrainAmplitude(0.1f, 0), 26);
    EXPECT_EQ(COPgrainAmplitude(0.002f, 0), 1);
    EXPECT_EQ(COPgrainAmplitude(0.001f, 0), 0);
    // A grey of 128 takes the grain unclamped; alpha keeps 255 unless the
    // grain goes on alpha too, where only negative offsets show.
    run("opadd color c; opparm c size 8 6 color 0.50196 0.50196 0.50196 1 "
        "noiselevel 0.1");
    const std::vector<int> ref = grain(1, 0, 48, 26);
    ASSERT_EQ(ref.size(), 48u);
    int low = 0, high = 0;
    for (int v : ref)
        low = std::min(low, v), high = std::max(high, v);
    EXPECT_GE(low, -13);
    EXPECT_LE(high, 13);
    for (int frame : {1, 2, 7}) {
        SCOPED_TRACE(frame);
        std::vector<int> got = pixels8(cook("c", frame, 8, 6));
        ASSERT_EQ(got.size(), 48u * 4);
        for (size_t i = 0; i < 48; i++) {
            EXPECT_EQ(got[4 * i], 128 + ref[i]) << i;
            EXPECT_EQ(got[4 * i + 1], 128 + ref[i]);
            EXPECT_EQ(got[4 * i + 2], 128 + ref[i]);
            EXPECT_EQ(got[4 * i + 3], 255);
        }
    }
    // Constant grain does not make the node time-dependent.
    EXPECT_FALSE(node("c")->flags().timeDependent);

    run("opparm c noisealpha 1");
    std::vector<int> got = pixels8(cook("c", 1, 8, 6));
    ASSERT_EQ(got.size(), 48u * 4);
    for (size_t i = 0; i < 48; i++)
        EXPECT_EQ(got[4 * i + 3], std::min(255, 255 + ref[i])) << i;

    // Variable grain draws from the frame's seed and follows time.
    run("opparm c noisetype noisev noisealpha 0");
    const std::vector<int> frame3 = grain(3, 0, 48, 26);
    got = pixels8(cook("c", 3, 8, 6));
    ASSERT_EQ(got.size(), 48u * 4);
    for (size_t i = 0; i < 48; i++)
        EXPECT_EQ(got[4 * i], 128 + frame3[i]) << i;
    EXPECT_TRUE(node("c")->flags().timeDependent);
}

TEST_F(COP_ColorTest, SixteenBitGrainUsesTheWideAmplitude)
{
    // 16-bit: amplitude trunc(0.1 x 65535 + 0.5) = 6554, over a grey of
    // 32896 (0.50196 x 65535 + 0.5).
    run("opadd color c; opparm c size 4 3 rasterdepth 1 noiselevel 0.1 "
        "color 0.50196 0.50196 0.50196 1");
    const std::vector<int> ref = grain(1, 0, 12, 6554);
    IMG_Raster *img = cook("c", 1, 4, 3, 1);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->getDepth(), 1);
    const unsigned grey = COPcolorChannel(0.50196f, 1);
    for (short y = 0; y < 3; y++)
        for (short x = 0; x < 4; x++)
            EXPECT_EQ(img->getPixel16(x, y)->g,
                      int(grey) + ref[size_t(y) * 4 + size_t(x)]);
}

} // namespace

namespace {

// A colour that follows the frame is cooked again at every frame, not
// served from the image its first frame cooked: red is the frame in 8-bit
// steps, cooked forwards, backwards and again.
TEST_F(COP_ColorTest, AnimatedColourFollowsEveryFrame)
{
    run("opadd color c; opparm c size 2 2 length 100 color 0 0.5 0 1\n"
        "chadd c colorr\nchkey -t 0 -F '$F / 255' c/colorr");
    for (int frame : {1, 2, 3, 7, 2, 1, 7}) {
        SCOPED_TRACE(frame);
        const std::vector<int> got = pixels8(cook("c", frame, 2, 2));
        ASSERT_EQ(got.size(), 16u);
        EXPECT_EQ(got[0], frame);
        EXPECT_EQ(got[1], 128);
    }
    EXPECT_TRUE(node("c")->flags().timeDependent);
}

} // namespace

namespace {

// A band request with rows below it skips the draws of those rows, so the
// band carries the grain of the same rows of the full image: with 2 rows
// below on a 100-pixel-wide image the band's first pixel takes draw 201.
TEST_F(COP_ColorTest, BandGrainMatchesTheFullImageRows)
{
    run("opadd color c; opparm c size 100 5 noiselevel 0.1 "
        "color 0.50196 0.50196 0.50196 1");
    const std::vector<int> ref = grain(1, 200, 300, 26);
    ASSERT_EQ(ref.size(), 300u);
    std::vector<int> got = pixels8(cook("c", band(1, 100, 3, 2, 0)));
    ASSERT_EQ(got.size(), 300u * 4);
    for (size_t i = 0; i < 300; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[4 * i], 128 + ref[i]);
        EXPECT_EQ(got[4 * i + 3], 255);
    }
    // The full image's rows 2 to 4 hold the same grain.
    const std::vector<int> full = rows8(cook("c", 1, 100, 5), 2, 3);
    EXPECT_EQ(full, got);
}

} // namespace
