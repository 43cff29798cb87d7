// The per-pixel operators (gamma, contrast, HSV, edges, mono, posterize,
// channel swaps, chroma key, bump, bright, odd, noise, null) cooked from
// command-built networks: their results against numpy and colorsys
// (tests/cop/pixel_ref.py), the edge cases of each, and their layouts.
#include "tests/cop/CopPixelFixture.h"

#include <cmath>
#include <cstdlib>
#include <random>

#include "cop/COP_Gamma.h"
#include "cop/COP_Table.h"
#include "op/OP_OperatorType.h"
#include "util/UT_Env.h"

namespace {

using coppix::Pixels;

// A 4 x 2 8-bit fixture: colours, greys, half transparency, extremes.
const Pixels theImage = {
    0,   64,  128, 255, 255, 200, 10, 128, 30, 60, 90, 200, 12, 34, 56, 78,
    100, 100, 100, 255, 200, 50,  25, 128, 64, 64, 0,  64,  1,  2,  3,  4,
};

class COP_PixelOpsTest : public coppix::PixelFixture {
protected:
    void SetUp() override
    {
        PixelFixture::SetUp();
        source("src", 4, 2, 0, theImage);
    }
    // A node of type t called "op" on src with the parameter lines.
    Pixels apply(const std::string &type, const std::string &parms,
                 int frame = 1)
    {
        if (node("op"))
            run("oprm op");
        run("opadd " + type + " op\nopwire src -0 op");
        if (!parms.empty())
            run("opparm op " + parms);
        return cook("op", frame);
    }
};

TEST_F(COP_PixelOpsTest, ResultsMatchNumpyAndColorsys)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *type, *parms, *ref;
        int tolerance;
        int deep = 0;
    };
    const Case cases[] = {
        {"gamma", "gamma 2", "gamma 2 15", 0},
        // 16-bit: the same curves and tables at full scale 65535.
        {"gamma", "gamma 2", "gamma 2 15", 0, 1},
        {"gamma", "gamma 0.7 mask 7", "gamma 0.7 7", 0, 1},
        {"posterize", "posterize 3", "posterize 3 15", 0, 1},
        {"bright", "bright 0.5 mask 15", "bright 0.5 15", 0, 1},
        {"bright", "bright 1.7", "bright 1.7 7", 0, 1},
        {"bright", "bright 1 mask 15", "bright 1 15", 0, 1}, // 65535 stays
        {"swap", "chanr luminance chana off", "swap 6 1 2 4", 0, 1},
        {"gamma", "gamma 0.45 mask 5", "gamma 0.45 5", 0},
        {"gamma", "", "gamma 1.7 15", 0},
        {"contrast", "red 0 1", "contrast 0 1 1 0 1 0 1 0", 0},
        {"contrast", "green 0.75 0.25 alpha 0.5 0.5",
         "contrast 1 0 0.75 0.25 1 0 0.5 0.5", 0},
        {"mono", "", "mono 1", 0},
        {"mono", "mono 0.5", "mono 0.5", 0},
        {"mono", "mono 0", "mono 0", 0},
        // 16-bit: S = trunc(s x 65535) and the luminance rounded.
        {"mono", "", "mono 1", 0, 1},
        {"mono", "mono 0.3", "mono 0.3", 0, 1},
        // More levels than values: as many levels as values.
        {"posterize", "posterize 300", "posterize 300 15", 0},
        {"posterize", "posterize 70000", "posterize 70000 15", 0, 1},
        {"posterize", "posterize 2", "posterize 2 15", 0},
        {"posterize", "posterize 5 channel_mask 3", "posterize 5 3", 0},
        {"swap", "chanr luminance chang luminance chanb luminance "
                 "chana luminance",
         "swap 6 6 6 6", 0},
        {"swap", "chanr blue chanb red chana on", "swap 2 1 0 5", 0},
        {"swap", "chang off", "swap 0 4 2 3", 0},
        {"bright", "bright 2", "bright 2 7", 0},
        {"bright", "bright 0.5 mask 8", "bright 0.5 8", 0},
        // Seeded with 1 (constant time) or the frame (1 here).
        {"noise", "time 1", "noise 0.25 0 1", 0},
        {"noise", "noise 0.6 value 1 alpha 1", "noise 0.6 12 1", 0},
        {"noise", "noise 0.1 alpha 1", "noise 0.1 8 1", 0, 1},
        // Grain on the HSV value, alone and with alpha, value-relative.
        {"noise", "noise 0.3 huesat 1", "noise 0.3 2 1", 0},
        {"noise", "noise 0.3 huesat 1 alpha 1 value 1", "noise 0.3 14 1", 0},
        {"noise", "noise 0.2 huesat 1 alpha 1", "noise 0.2 10 1", 0, 1},
        {"hsv", "hue 120", "hsv 120", 2},
        {"hsv", "hue 200", "hsv 200", 2},
        // The fixed-point correction itself, colour pixels included: a
        // saturation gain above one takes the form that keeps the product
        // in range; a low level lends saturation to the greys.
        {"hsv", "sat 1.5 0", "hsvfix 0 1.5 0 1 0", 0},
        {"hsv", "sat 0.5 0 val 0.8 0.1", "hsvfix 0 0.5 0 0.8 0.1", 0},
        {"hsv", "hue 75 sat 0.9 0.3 val 1.4 0", "hsvfix 75 0.9 0.3 1.4 0", 0},
        {"hsv", "hue -30 sat 2 0.1", "hsvfix -30 2 0.1 1 0", 0, 1},
        {"hsv", "sat 0.7 0 val 0.6 0.2", "hsvfix 0 0.7 0 0.6 0.2", 0, 1},
    };
    kvtest::ScratchDir dir;
    std::string lines;
    std::vector<Pixels> got;
    Pixels deepImage = theImage;
    for (uint16_t &v : deepImage)
        v = uint16_t(v * 257 + (v & 1) * 100); // not only multiples of 257
    for (const Case &c : cases) {
        const Pixels &image = c.deep ? deepImage : theImage;
        source("src", 4, 2, c.deep, image);
        got.push_back(apply(c.type, std::string(c.parms) +
                                        (c.deep ? " rasterdepth 1" : "")));
        lines += std::string(c.ref).insert(std::string(c.ref).find(' '),
                                           c.deep ? " 4 2 1" : " 4 2 0") +
                 " ;";
        for (uint16_t v : image)
            lines += " " + std::to_string(v);
        lines += "\n";
    }
    ASSERT_TRUE(kvtest::writeFile(dir.file("cases.txt"), lines));
    ASSERT_TRUE(coppix::runReference("pixel_ref.py", dir.path()));
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream in(out);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message() << c.type << " " << c.parms
                                        << (c.deep ? " 16-bit" : ""));
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream words(line);
        Pixels want;
        int v;
        while (words >> v)
            want.push_back(uint16_t(v));
        ASSERT_EQ(got[i].size(), want.size()) << errors("op");
        for (size_t k = 0; k < want.size(); k++) {
            // Hue rotation keeps alpha exactly; colour within rounding of
            // the 15-bit hue and saturation.
            const int tol = k % 4 == 3 ? 0 : c.tolerance;
            EXPECT_LE(std::abs(int(got[i][k]) - int(want[k])), tol)
                << "value " << k << " got " << got[i][k] << " want "
                << want[k];
        }
    }
}

TEST_F(COP_PixelOpsTest, GammaContrastMonoPosterizeBrightCorners)
{
    source("src", 2, 2, 0,
           {64, 0, 255, 64, 127, 128, 255, 10, 200, 100, 50, 255, 0, 0, 0, 0});
    struct Case {
        const char *type, *parms;
        Pixels want;
    };
    const Case cases[] = {
        // sqrt(64 / 255) x 255 = 127.7
        {"gamma", "gamma 2", {128, 0, 255, 128, 180, 181, 255, 50,
                              226, 160, 113, 255, 0, 0, 0, 0}},
        {"gamma", "gamma 2 mask 8", {64, 0, 255, 128, 127, 128, 255, 50,
                                     200, 100, 50, 255, 0, 0, 0, 0}},
        {"gamma", "gamma 1", {64, 0, 255, 64, 127, 128, 255, 10,
                              200, 100, 50, 255, 0, 0, 0, 0}},
        // v x -256 + 65535 + 128, >> 8
        {"contrast", "red 0 1", {192, 0, 255, 64, 129, 128, 255, 10,
                                 56, 100, 50, 255, 255, 0, 0, 0}},
        {"contrast", "alpha 0.5 0.5", {64, 0, 255, 128, 127, 128, 255, 128,
                                       200, 100, 50, 128, 0, 0, 0, 128}},
        // (76 R + 151 G + 29 B) >> 8
        {"mono", "", {47, 47, 47, 64, 142, 142, 142, 10,
                      124, 124, 124, 255, 0, 0, 0, 0}},
        {"posterize", "posterize 2", {64, 64, 191, 64, 64, 191, 191, 64,
                                      191, 64, 64, 191, 64, 64, 64, 64}},
        {"bright", "bright 2", {128, 0, 255, 64, 254, 255, 255, 10,
                                255, 200, 100, 255, 0, 0, 0, 0}},
        {"bright", "bright 0.5 mask 8", {64, 0, 255, 32, 127, 128, 255, 5,
                                         200, 100, 50, 128, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.parms);
        EXPECT_EQ(apply(c.type, c.parms), c.want) << errors("op");
    }
}

TEST_F(COP_PixelOpsTest, HueSaturationAndValue)
{
    const Pixels image = apply("null", "");
    // The defaults and a full turn leave the image as it is.
    EXPECT_EQ(apply("hsv", ""), image);
    EXPECT_EQ(apply("hsv", "hue 360"), image);
    EXPECT_EQ(apply("hsv", "hue -90"), apply("hsv", "hue 270"));
    EXPECT_EQ(apply("hsv", "hue 720.5"), apply("hsv", "hue 0.5"));
    // No saturation: every pixel grey, alpha kept.
    const Pixels grey = apply("hsv", "sat 0 0");
    for (size_t i = 0; i < grey.size(); i += 4) {
        SCOPED_TRACE(i / 4);
        EXPECT_EQ(grey[i], grey[i + 1]);
        EXPECT_EQ(grey[i], grey[i + 2]);
        EXPECT_EQ(grey[i + 3], theImage[i + 3]);
    }
    // Value 0.5: the largest channel halves (within a unit).
    const Pixels half = apply("hsv", "val 0.5 0");
    EXPECT_NEAR(half[4], 127, 1);
    // NaN and infinite settings change nothing and never crash.
    apply("hsv", "");
    node("op")->setFloat("hue", std::nanf(""), 0, 0.0f);
    EXPECT_EQ(cook("op"), image);
    node("op")->setFloat("sat", HUGE_VALF, 0, 0.0f);
    node("op")->setFloat("val", -HUGE_VALF, 1, 0.0f);
    EXPECT_EQ(cook("op").size(), image.size());
}

// Value gains on grey pixels, where hue and saturation play no part: the
// 14-bit fixed-point forms worked from the operator's rule (a gain above one
// takes the form that keeps the product in range), 8-bit channels widened by
// 257 and narrowed to their high byte.
TEST_F(COP_PixelOpsTest, ValueGainsOnGreyPixels)
{
    const uint16_t greys[] = {0, 1, 100, 128, 200, 255};
    Pixels image;
    for (uint16_t g : greys)
        image.insert(image.end(), {g, g, g, 255});
    struct Case {
        const char *parms;
        uint16_t want[6];
    } cases[] = {
        {"val 2 0", {0, 1, 199, 254, 255, 255}},
        {"val 1 0.5", {127, 128, 178, 192, 228, 255}},
        {"val 0.5 0", {0, 0, 50, 64, 100, 127}},
        {"val 1.5 0.25", {63, 65, 187, 222, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        source("src", 6, 1, 0, image);
        const Pixels got = apply("hsv", c.parms);
        ASSERT_EQ(got.size(), image.size());
        for (size_t k = 0; k < 6; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(got[4 * k], c.want[k]);
            EXPECT_EQ(got[4 * k + 1], c.want[k]);
            EXPECT_EQ(got[4 * k + 2], c.want[k]);
            EXPECT_EQ(got[4 * k + 3], 255);
        }
    }
}

TEST_F(COP_PixelOpsTest, CompatibleHsvTreatsColourAsPremultiplied)
{
    // A half-transparent pixel: the compatible mode works on its
    // unpremultiplied colour, the default on the stored one.
    source("src", 1, 1, 0, {100, 20, 10, 128});
    UTunsetEnv("KELVO_HSVCOP_COMPAT");
    const Pixels plain = apply("hsv", "val 1 0.2");
    UTsetEnv("KELVO_HSVCOP_COMPAT", "1");
    const Pixels compat = apply("hsv", "val 1 0.2");
    UTunsetEnv("KELVO_HSVCOP_COMPAT");
    EXPECT_NE(plain, compat);
    EXPECT_EQ(plain[3], 128);
    EXPECT_EQ(compat[3], 128);
    // The mode goes back after the cook.
    EXPECT_EQ(UTsetHSVPremultiplied(1), 1);
}

TEST_F(COP_PixelOpsTest, EdgesOfAFlatImage)
{
    source("src", 3, 3, 0, Pixels(36, 90));
    struct Case {
        const char *parms;
        uint16_t value;
    };
    const Case cases[] = {
        {"", 0},             // threshold 153: nothing
        {"edge 1", 0},       // threshold 0: d = 0 is no edge
        {"edge 1.5", 255},   // threshold -255: every pixel white
        {"edge 1.5 lowside 1", 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        EXPECT_EQ(apply("edges", c.parms), Pixels(36, c.value));
    }
    // A bright centre on black: d = 8 x 255 at the centre.
    Pixels dot(36, 0);
    for (int k = 0; k < 4; k++)
        dot[4 * 4 + k] = 255;
    source("src", 3, 3, 0, dot);
    const Pixels e = apply("edges", "edgechannel red");
    EXPECT_EQ(Pixels(e.begin() + 16, e.begin() + 20), Pixels(4, 255));
    EXPECT_EQ(Pixels(e.begin(), e.begin() + 4), Pixels(4, 0));
    // The one input is labelled; no other index has a label.
    EXPECT_STREQ(COP_Edges::inputLabel(0), "Edge Detect Source");
    EXPECT_EQ(COP_Edges::inputLabel(1), nullptr);
}

// The three toggles choose the output by lowside x 4 + color x 2 + soft. A
// red centre of 200 on a ground of 40 (3 x 3, edges repeated): d = 1280 at
// the centre and -160 around it; edge value 0.9 gives the threshold
// trunc(0.1 x 510) = 51. Values worked by hand from the output table; the
// soft colour scales each channel by 160 / 255 in the 8-bit fixed-point form.
TEST_F(COP_PixelOpsTest, EdgeOptionsChooseTheOutput)
{
    const Pixels ground = {40, 80, 120, 160}, centre = {200, 100, 50, 255};
    Pixels image;
    for (int k = 0; k < 9; k++)
        image.insert(image.end(), k == 4 ? centre.begin() : ground.begin(),
                     k == 4 ? centre.end() : ground.end());
    source("src", 3, 3, 0, image);
    struct Case {
        const char *parms;
        Pixels atCentre, around;
    };
    const Case cases[] = {
        {"", {255, 255, 255, 255}, {0, 0, 0, 0}},
        {"soft 1", {255, 255, 255, 255}, {0, 0, 0, 0}},
        {"color 1", {200, 100, 50, 255}, {0, 0, 0, 0}},
        {"color 1 soft 1", {200, 100, 50, 255}, {0, 0, 0, 0}},
        {"lowside 1", {0, 0, 0, 0}, {255, 255, 255, 255}},
        {"lowside 1 soft 1", {0, 0, 0, 0}, {160, 160, 160, 160}},
        {"lowside 1 color 1", {0, 0, 0, 0}, {40, 80, 120, 160}},
        {"lowside 1 color 1 soft 1", {0, 0, 0, 0}, {25, 50, 75, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        const Pixels got =
            apply("edges", std::string("edge 0.9 edgechannel red ") + c.parms);
        ASSERT_EQ(got.size(), image.size()) << errors("op");
        for (int k = 0; k < 9; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(Pixels(got.begin() + 4 * k, got.begin() + 4 * k + 4),
                      k == 4 ? c.atCentre : c.around);
        }
    }
}

TEST_F(COP_PixelOpsTest, BumpSlopes)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Luminance rising by 2 a column (greys) and by 3 a row, alpha random;
    // the 16-bit image is the same x 257 with red raised on odd columns
    // so that the value (largest channel) differs from the luminance.
    const int W = 6, H = 4;
    std::mt19937 rng(5);
    Pixels img(W * H * 4), deep(W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            for (int c = 0; c < 3; c++)
                img[(y * W + x) * 4 + c] = uint16_t(2 * x + 3 * y);
            img[(y * W + x) * 4 + 3] = uint16_t(rng() % 256);
            for (int c = 0; c < 4; c++)
                deep[(y * W + x) * 4 + c] =
                    uint16_t(img[(y * W + x) * 4 + c] * 257 +
                             (c == 0 && (x & 1) ? 1000 * y + 7 : 0));
        }
    struct Case {
        const char *parms, *ref;
        int deep = 0;
    };
    const Case cases[] = {
        {"", "bump 1 7"},
        {"bumpchannel Alpha", "bump 1 3"},
        {"bumpscale 0.5", "bump 0.5 7"},
        {"bumpscale 0.005", "bump 0.005 7"},
        {"bumpchannel Value", "bump 1 6"},
        {"smooth 1 bumpchannel Alpha", "bump 1 3 1"},
        // 16 bits: the factor trunc(scale x 32767), two 32-bit slopes.
        {"", "bump 1 7", 1},
        {"bumpscale 0.01 bumpchannel Value", "bump 0.01 6", 1},
        {"smooth 1 bumpchannel Red bumpscale 0.5", "bump 0.5 0 1", 1},
    };
    kvtest::ScratchDir dir;
    std::string lines;
    std::vector<std::vector<int>> got;
    for (const Case &c : cases) {
        const Pixels &image = c.deep ? deep : img;
        source("src", W, H, c.deep, image);
        std::string parms = c.parms;
        if (c.deep)
            parms += " rasterdepth 1";
        const Pixels p = apply("bump", parms);
        ASSERT_EQ(p.size(), image.size()) << errors("op");
        std::vector<int> slopes;
        for (size_t i = 0; i < p.size(); i += 4) {
            if (c.deep) {
                slopes.push_back(int32_t(uint32_t(p[i]) | (uint32_t(p[i + 1]) << 16)));
                slopes.push_back(int32_t(uint32_t(p[i + 2]) | (uint32_t(p[i + 3]) << 16)));
            } else {
                slopes.push_back(int16_t(p[i] | (p[i + 1] << 8)));
                slopes.push_back(int16_t(p[i + 2] | (p[i + 3] << 8)));
            }
        }
        got.push_back(slopes);
        lines += std::string(c.ref).insert(4, c.deep ? " 6 4 1" : " 6 4 0") + " ;";
        for (uint16_t v : image)
            lines += " " + std::to_string(v);
        lines += "\n";
    }
    ASSERT_TRUE(kvtest::writeFile(dir.file("cases.txt"), lines));
    ASSERT_TRUE(coppix::runReference("pixel_ref.py", dir.path()));
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream in(out);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(testing::Message() << cases[i].parms
                                        << (cases[i].deep ? " 16-bit" : ""));
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream words(line);
        std::vector<int> want;
        int v;
        while (words >> v)
            want.push_back(v);
        EXPECT_EQ(got[i], want);
    }
    // The example of the luminance ramp: 254 inside, 127 at the sides.
    EXPECT_EQ(got[0][2 * (1 * W + 2)], 254);
    EXPECT_EQ(got[0][2 * (1 * W + 0)], 127);
    EXPECT_EQ(got[0][2 * (1 * W + W - 1)], 127);
    // A constant image has no slope.
    source("src", W, H, 0, Pixels(W * H * 4, 77));
    EXPECT_EQ(apply("bump", ""), Pixels(W * H * 4, 0));
}

TEST_F(COP_PixelOpsTest, BumpOnHueAndSaturationUsesTheByteScale)
{
    // One 8-bit row, worked by hand: hue and saturation are the 16-bit HSV
    // values (32767 a turn, 32767 full) divided by 128.
    //   yellow, green, cyan: hue 5461 -> 42, 10922 -> 85, 16383 -> 127
    //   red, pink (255,128,128), grey: saturation 255, 16319 -> 127, 0
    // Slopes (right - left) / 2 truncated toward zero, x 127, the pixel
    // itself standing for the missing neighbour at the ends.
    struct Case {
        const char *channel;
        Pixels row;
        std::vector<int> horizontal;
    };
    const Case cases[] = {
        {"Hue", {255, 255, 0, 255, 0, 255, 0, 255, 0, 255, 255, 255},
         {21 * 127, 42 * 127, 21 * 127}},
        {"Saturation", {255, 0, 0, 255, 255, 128, 128, 255, 128, 128, 128, 255},
         {-64 * 127, -127 * 127, -63 * 127}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        source("src", 3, 1, 0, c.row);
        const Pixels p = apply("bump", std::string("bumpchannel ") + c.channel);
        ASSERT_EQ(p.size(), 12u) << errors("op");
        for (int x = 0; x < 3; x++) {
            SCOPED_TRACE(x);
            EXPECT_EQ(int16_t(p[4 * x] | (p[4 * x + 1] << 8)), c.horizontal[size_t(x)]);
            EXPECT_EQ(int16_t(p[4 * x + 2] | (p[4 * x + 3] << 8)), 0);
        }
    }
}

TEST_F(COP_PixelOpsTest, ChromaKeySoftness)
{
    // 16-bit pixels at the edges of the softness (4095, 4095, 8191):
    // hue and luminance open, saturation 0.5..1: red with saturation
    // 12289 is 4095 outside and stays; 12290 is inside the soft border.
    // Then saturation open and luminance 0.5..1: greys 8191 and 8190
    // below 32768.
    struct Case {
        const char *parms;
        Pixels in, want;
    };
    const Case cases[] = {
        {"huesat 0 360 0.5 1", {65535, 40956, 40956, 65535},
         {65535, 40956, 40956, 65535}},
        // m = 4094 scaled to 16 bits: ((4094 << 15) / 4095) << 1 | >> 14
        // = 65519; channels x 65520 >> 16.
        {"huesat 0 360 0.5 1", {65535, 40954, 40954, 65535},
         {65519, 40944, 40944, 65519}},
        {"huesat 0 360 0 1 lum 0.5 1", {24577, 24577, 24577, 65535},
         {24577, 24577, 24577, 65535}},
        // m = ((8190 << 16) / 8191) | >> 16 = 65527; x 65528 >> 16
        {"huesat 0 360 0 1 lum 0.5 1", {24578, 24578, 24578, 65535},
         {24574, 24574, 24574, 65527}},
        // Inside every range: transparent black; with generate alpha the
        // pixels outside become opaque.
        {"huesat 0 360 0 1", {3000, 2000, 1000, 40000}, {0, 0, 0, 0}},
        {"huesat 0 360 0.9 1 gen 1", {3000, 2000, 1000, 40000},
         {3000, 2000, 1000, 65535}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.parms << " " << c.in[1]);
        source("src", 1, 1, 1, c.in);
        if (node("op"))
            run("oprm op");
        run("opadd chromakey op\nopwire src -0 op\nopparm op rasterdepth 1");
        run("opparm op " + std::string(c.parms));
        EXPECT_EQ(cook("op"), c.want) << errors("op");
    }
    // The defaults key blue (hue 220..240, saturation 0.5..1).
    source("src", 2, 1, 0, {40, 90, 200, 255, 200, 40, 40, 255});
    const Pixels keyed = apply("chromakey", "");
    EXPECT_EQ(Pixels(keyed.begin(), keyed.begin() + 4), Pixels(4, 0));
    EXPECT_EQ(Pixels(keyed.begin() + 4, keyed.end()),
              Pixels({200, 40, 40, 255}));
}

TEST_F(COP_PixelOpsTest, OddReplacesEveryOtherRow)
{
    // Rows 0..4 of red 10, 20, 30, 40, 50; the top row (4) is replaced
    // first.
    Pixels rows;
    for (int y = 0; y < 5; y++)
        rows.insert(rows.end(), {uint16_t(10 * (y + 1)), 0, 0, 255});
    source("src", 1, 5, 0, rows);
    const auto reds = [](const Pixels &p) {
        std::vector<int> r;
        for (size_t i = 0; i < p.size(); i += 4)
            r.push_back(p[i]);
        return r;
    };
    const Pixels blacked = apply("odd", "");
    EXPECT_EQ(reds(blacked), (std::vector<int>{0, 20, 0, 40, 0}));
    EXPECT_EQ(blacked[19], 0);
    EXPECT_EQ(blacked[15], 255);
    // Averaged: the top row copies the row below it, row 0 the one above.
    EXPECT_EQ(reds(apply("odd", "average 1")),
              (std::vector<int>{20, 20, 30, 40, 40}));
    // A band with one row above it replaces the other field; its topmost
    // replaced row copies the row below it, though a row above exists.
    const std::vector<int> band = reds(cookBand("op", 0, 4));
    EXPECT_EQ(band, (std::vector<int>{20, 20, 20, 40}));
}

TEST_F(COP_PixelOpsTest, NoiseGrain)
{
    source("src", 8, 8, 0, Pixels(256, 128));
    EXPECT_EQ(apply("null", ""), Pixels(256, 128));
    // Constant time: the same grain every frame, and no time dependence.
    const Pixels f1 = apply("noise", "time 1", 1);
    EXPECT_NE(f1, Pixels(256, 128));
    EXPECT_EQ(cook("op", 2), f1);
    EXPECT_FALSE(node("op")->flags().timeDependent);
    // Otherwise each frame its own grain.
    const Pixels g1 = apply("noise", "", 1);
    EXPECT_TRUE(node("op")->flags().timeDependent);
    EXPECT_NE(cook("op", 2), g1);
    // Alpha keeps still unless asked for.
    for (size_t i = 3; i < g1.size(); i += 4)
        EXPECT_EQ(g1[i], 128);
    // Too little noise for one step of 8 bits changes nothing.
    EXPECT_EQ(apply("noise", "noise 0.001"), Pixels(256, 128));
    // Any amount is safe.
    EXPECT_EQ(apply("noise", "noise 1e30").size(), 256u);
}

// Hue and saturation of swap2 come from the 16-bit HSV form (hue 0 to
// 32767 round the circle, saturation to 32767), shifted right by 7 for an
// 8-bit destination and whole for a 16-bit one; an 8-bit source meets a
// 16-bit destination widened (x 257).
TEST_F(COP_PixelOpsTest, ChannelSwap2HueAndSaturation)
{
    // A: red, blue (8-bit).
    source("a", 2, 1, 0, {255, 0, 0, 255, 0, 0, 255, 255});
    const auto swap2 = [&](int depth) {
        source("b", 2, 1, depth, Pixels(8, 0));
        if (node("op"))
            run("oprm op");
        run("opadd swap2 op\nopwire a -0 op\nopwire b -1 op\nopparm op noscale 1"
            "\nopparm op chanr hue chang sat chanb val chana lum");
        int got = -1;
        Pixels out = cook("op", 1, &got);
        EXPECT_EQ(got, depth);
        return out;
    };
    // Worked in the six-sector fixed point: red is largest with green
    // smallest, h6 = 5 x 32767 + 32767, hue = h6 / 6 = 32767; blue is
    // largest with red smallest, h6 = 3 x 32767 + 32767, hue = 21844.
    Pixels p8 = swap2(0);
    ASSERT_EQ(p8.size(), 8u) << errors("op");
    EXPECT_EQ(p8, (Pixels{32767 >> 7, 255, 255, (255 * 76) >> 8, 170, 255, 255, (255 * 29) >> 8}));
    Pixels p16 = swap2(1);
    ASSERT_EQ(p16.size(), 8u) << errors("op");
    EXPECT_EQ(p16[0], 32767);
    EXPECT_EQ(p16[1], 32767);
    EXPECT_EQ(p16[2], 65535);
    EXPECT_EQ(p16[3], (65535 * 76) >> 8);
    EXPECT_EQ(p16[4], 21844);
    EXPECT_EQ(p16[5], 32767);
    EXPECT_EQ(p16[6], 65535);
    EXPECT_EQ(p16[7], (65535 * 29) >> 8);
}

// A grey pixel has no hue of its own: its HSV form keeps the hue of the
// last conversion made. So only a pixel whose hue or saturation a
// selection names is converted, and a grey pixel of one input takes the
// hue of that input's previous pixel, never one of the other input's.
TEST_F(COP_PixelOpsTest, ChannelSwap2GreyTakesTheHueOfItsOwnInput)
{
    const Pixels blue = {0, 0, 255, 255}, green = {0, 255, 0, 255},
                 grey = {128, 128, 128, 255};
    const auto join = [](const Pixels &p, const Pixels &q) {
        Pixels r = p;
        r.insert(r.end(), q.begin(), q.end());
        return r;
    };
    // Hue of blue 21844 and of green 10922 (a third of the circle), both
    // shifted right by 7 for the 8-bit destination.
    struct Case {
        const char *what;
        Pixels a, b;
        const char *select;
        int secondRed;
    } cases[] = {
        {"grey A after blue A", join(blue, grey), join(green, blue),
         "chanr hue chang green2 chanb blue2 chana alpha2", 21844 >> 7},
        {"grey B after green B", join(blue, blue), join(green, grey),
         "chanr hue2 chang green2 chanb blue2 chana alpha2", 10922 >> 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        source("a", 2, 1, 0, c.a);
        source("b", 2, 1, 0, c.b);
        if (node("op"))
            run("oprm op");
        run("opadd swap2 op\nopwire a -0 op\nopwire b -1 op\nopparm op noscale 1"
            "\nopparm op " + std::string(c.select));
        Pixels out = cook("op");
        ASSERT_EQ(out.size(), 8u) << errors("op");
        EXPECT_EQ(out[4], c.secondRed);
        EXPECT_EQ(out[5], c.b[5]);
    }
}

TEST_F(COP_PixelOpsTest, ChannelSwap2)
{
    // A (input 0) 2 x 1, B (input 1) 3 x 2.
    source("a", 2, 1, 0, {10, 20, 30, 40, 50, 60, 70, 80});
    Pixels b(24);
    for (size_t i = 0; i < b.size(); i++)
        b[i] = uint16_t(100 + i);
    source("b", 3, 2, 0, b);
    const auto swap2 = [&](const std::string &parms) {
        if (node("op"))
            run("oprm op");
        run("opadd swap2 op\nopwire a -0 op\nopwire b -1 op\nopparm op noscale 1");
        if (!parms.empty())
            run("opparm op " + parms);
        return cook("op");
    };
    // The defaults copy A's channels where A covers B.
    Pixels want = b;
    for (int i = 0; i < 8; i++)
        want[i] = uint16_t(10 * (i + 1));
    EXPECT_EQ(swap2(""), want) << errors("op");
    // B's own channels: B unchanged.
    EXPECT_EQ(swap2("chanr red2 chang green2 chanb blue2 chana alpha2"), b);
    // Placed half outside: only the overlap changes.
    want = b;
    for (int k = 0; k < 4; k++)
        want[8 + k] = uint16_t(10 * (k + 1));
    EXPECT_EQ(swap2("off 0.67 0"), want);
    // Value, luminance and constants.
    want = b;
    want[0] = 30;                               // A's value
    want[1] = (20 * 151 + 30 * 29 + 10 * 76) >> 8; // A's luminance
    want[2] = 0;
    want[3] = 255;
    want[4] = 70;
    want[5] = (60 * 151 + 70 * 29 + 50 * 76) >> 8;
    want[6] = 0;
    want[7] = 255;
    EXPECT_EQ(swap2("chanr val chang lum chanb off chana on"), want);
    // Selections beyond the menus (a number a saved file may hold) name no
    // source: they give zero rather than reading past the candidates, and
    // for swap rather than spilling into the next channel's bits of the
    // packed filter code.
    EXPECT_EQ(swap2("chanr 40 chang lum chanb off chana on")[0], 0);
    source("src", 1, 1, 0, {9, 8, 7, 6});
    EXPECT_EQ(apply("swap", "chanr 9 chang -3"), Pixels({0, 0, 7, 6}));
}

TEST_F(COP_PixelOpsTest, Layouts)
{
    using coppix::ParmRow;
    const unsigned MASK = PRM_TYPE_ORDINAL | PRM_TYPE_BITMASK;
    const char *channels = "red;green;blue;alpha;hue;saturation;value;luminance";
    expectLayout("gamma", {2, 3},
                 {{"gamma", 0x202, 1, "1.7", nullptr},
                  {"mask", MASK, 1, "15", nullptr}},
                 "rasterdepth");
    expectLayout("contrast", {5, 3},
                 {{"red", 0x200252, 2, "1,0", nullptr},
                  {"green", 0x400252, 2, "1,0", nullptr},
                  {"blue", 0x600252, 2, "1,0", nullptr},
                  {"alpha", 0x800252, 2, "1,0", nullptr},
                  {"rgba", 0xa00052, 2, "1,0", nullptr}},
                 "rasterdepth");
    expectLayout("hsv", {3, 3},
                 {{"hue", 0x1242, 1, "0", nullptr},
                  {"sat", 0x800252, 2, "1,0", nullptr},
                  {"val", 0x800252, 2, "1,0", nullptr}},
                 "rasterdepth");
    expectLayout("edges", {5, 3},
                 {{"edge", 0x202, 1, "0.7", nullptr},
                  {"edgechannel", 0x1, 1, "7", channels},
                  {"soft", 0x101, 1, "0", nullptr},
                  {"color", 0x101, 1, "0", nullptr},
                  {"lowside", 0x101, 1, "0", nullptr}},
                 "rasterdepth");
    expectLayout("mono", {1, 3},
                 {{"mono", 0x202, 1, "1", nullptr}},
                 "rasterdepth");
    expectLayout("posterize", {2, 3},
                 {{"posterize", 0x302, 1, "4", nullptr},
                  {"channel_mask", MASK, 1, "15", nullptr}},
                 "rasterdepth");
    expectLayout("odd", {1, 3},
                 {{"average", 0x101, 1, "0.7", nullptr}},
                 "rasterdepth");
    expectLayout("noise", {5, 3},
                 {{"noise", 0x202, 1, "0.25", nullptr},
                  {"time", 0x101, 1, "0", nullptr},
                  {"huesat", 0x101, 1, "0", nullptr},
                  {"value", 0x101, 1, "0", nullptr},
                  {"alpha", 0x101, 1, "0", nullptr}},
                 "rasterdepth");
    expectLayout("null", {0, 3}, {}, "rasterdepth");
    const char *swapMenu = "red;green;blue;alpha;off;on;luminance";
    expectLayout("swap", {4, 3},
                 {{"chanr", 0x1, 1, "red", swapMenu},
                  {"chang", 0x1, 1, "green", swapMenu},
                  {"chanb", 0x1, 1, "blue", swapMenu},
                  {"chana", 0x1, 1, "alpha", swapMenu}},
                 "rasterdepth");
    const char *swap2Menu =
        "red;green;blue;alpha;hue;sat;val;lum;red2;green2;blue2;alpha2;hue2;sat2;val2;lum2;off;on";
    expectLayout("swap2", {4, 3, 5, 3},
                 {{"chanr", 0x1, 1, "red", swap2Menu},
                  {"chang", 0x1, 1, "green", swap2Menu},
                  {"chanb", 0x1, 1, "blue", swap2Menu},
                  {"chana", 0x1, 1, "alpha", swap2Menu}},
                 "shiftl");
    expectLayout("chromakey", {6, 3},
                 {{"monitor", 0x1009, 1, "0", nullptr},
                  {"res", 0x1, 1, "half", "eighth;quarter;half;natural;two;three;four"},
                  {"huesat", 0x10202, 4, "220,240,0.5,1", nullptr},
                  {"lum", 0x20262, 2, "0,1", nullptr},
                  {"soft", 0x202, 1, "0.25", nullptr},
                  {"gen", 0x101, 1, "0", nullptr}},
                 "rasterdepth");
    // The chroma key's See image menu carries export level 9.
    OP_OperatorType *chromakey = COPgetOperatorTable()->getOperatorType("chromakey");
    ASSERT_NE(chromakey, nullptr);
    EXPECT_EQ(chromakey->getTemplates()[1].getExtendedType(), 9);
    expectLayout("bump", {3, 3},
                 {{"bumpscale", 0x202, 1, "1", nullptr},
                  {"bumpchannel", 0x1, 1, "7",
                   "Red;Green;Blue;Alpha;Hue;Saturation;Value;Luminance"},
                  {"smooth", 0x101, 1, "0", nullptr}},
                 "rasterdepth");
    expectLayout("bright", {2, 3},
                 {{"bright", 0x202, 1, "1", nullptr},
                  {"mask", MASK, 1, "7", nullptr}},
                 "rasterdepth");
    // The compositing types have no parameters of their own.
    for (const char *t : {"over", "under", "atop", "inside", "outside",
                          "plus", "minus", "multiply", "diff"})
        expectLayout(t, {3, 5, 3},
                     {}, "shiftl");
    // Menu defaults land on their items.
    run("opadd bump b1\nopadd chromakey k1");
    EXPECT_EQ(node("b1")->evalInt("bumpchannel", 0, 0.0f), 7);
    EXPECT_EQ(node("k1")->evalInt("res", 0, 0.0f), 2);
}

TEST_F(COP_PixelOpsTest, BandsEqualTheRowsOfTheFullImage)
{
    // 16-bit operators on a 5 x 7 image with rows that differ; the
    // operators that read neighbouring rows (edges, bump, odd with
    // averaging) see a band's edge rows as the image's edges, so they get
    // an image whose rows repeat.
    const int W = 5, H = 7;
    std::mt19937 rng(11);
    Pixels varied(W * H * 4), columns(W * H * 4);
    for (size_t i = 0; i < varied.size(); i++) {
        varied[i] = uint16_t(rng() % 256);
        columns[i] = uint16_t((i % (W * 4)) * 9 % 256);
    }
    struct Case {
        const char *type, *parms;
        bool rowsRepeat;
    };
    const Case cases[] = {
        {"gamma", "gamma 2.2", false},
        {"contrast", "red 0 1", false},
        {"hsv", "hue 90 sat 0.5 0", false},
        {"edges", "edge 0.99", true},
        {"mono", "mono 0.3", false},
        {"posterize", "posterize 3", false},
        {"odd", "", false},
        {"odd", "average 1", true},
        {"noise", "", false},
        {"noise", "alpha 1 value 1", false},
        {"null", "", false},
        {"swap", "chanr luminance chana on", false},
        {"chromakey", "huesat 0 180 0.2 1", false},
        {"bump", "", true},
        {"bright", "bright 1.5", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.parms);
        source("src", W, H, 0, c.rowsRepeat ? columns : varied);
        const Pixels full = apply(c.type, c.parms);
        ASSERT_EQ(full.size(), size_t(W * H * 4)) << errors("op");
        for (int below : {0, 2, 4}) {
            SCOPED_TRACE(below);
            EXPECT_EQ(cookBand("op", below, 3),
                      Pixels(full.begin() + below * W * 4,
                             full.begin() + (below + 3) * W * 4));
        }
    }
}

} // namespace
