// Stamp: the layout, the two RGB modes against a Python transcription, the
// strength of a full control pixel, the HSV modes, borders, sizes and the
// inputs it passes the background on without.
#include "tests/cop/CopEdgeFixture.h"

#include <algorithm>

#include "cop/COP_Stamp.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"

namespace copstamptest {

using copedgetest::EdgeFixture;
using copedgetest::pixelsOf;
using copedgetest::Px;

class COP_StampTest : public EdgeFixture {
protected:
    static std::vector<Px> back(int full)
    {
        std::vector<Px> p;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                p.push_back({(x * 20) * full / 255, (y * 20) * full / 255,
                             50 * full / 255, 100 * full / 255});
        return p;
    }
    // A 2 x 2 control with four strengths.
    static std::vector<Px> control(int full)
    {
        return {{0, 0, 0, 255 * full / 255},
                {0, 0, 0, 128 * full / 255},
                {0, 0, 0, 0},
                {0, 0, 0, 60 * full / 255}};
    }
    // A 3 x 3 brush.
    static std::vector<Px> brush(int full)
    {
        std::vector<Px> p;
        for (int i = 0; i < 9; i++)
            p.push_back({(20 * i) * full / 255, (255 - 10 * i) * full / 255,
                         (i % 2 ? 200 : 10) * full / 255,
                         (100 + 15 * i) * full / 255});
        return p;
    }
    void make(int deep = 0)
    {
        const int full = deep ? 65535 : 255;
        source("bg", 8, 8, back(full), deep);
        source("ctl", 2, 2, control(full), deep);
        source("br", 3, 3, brush(full), deep);
        run("opadd stamp st1");
        run("opwire bg -0 st1");
        run("opwire ctl -1 st1");
        run("opwire br -2 st1");
        st = node("st1");
        ASSERT_NE(st, nullptr);
    }
    COP_Node *st = nullptr;
};

TEST_F(COP_StampTest, LayoutFollowsTheTable)
{
    OP_OperatorType *type = COPgetOperatorTable()->getOperatorType("stamp");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 3);
    EXPECT_EQ(type->getMaxInputs(), 3);
    PRM_Template *t = type->getTemplates();
    EXPECT_STREQ(t[0].getToken(), "stdswitcher");
    EXPECT_EQ(t[0].getDefault(0)->getFloat(), 3.0f);
    struct Case {
        const char *token;
        unsigned type;
        float def;
    } cases[] = {{"weight", PRM_WORD_FLOAT, 0.5f},
                 {"apply", PRM_WORD_MENU, 0},
                 {"alpha", PRM_WORD_TOGGLE, 0},
                 {"rasterdepth", 0, 0}};
    for (int i = 0; i < 4; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.token);
        EXPECT_STREQ(t[i + 1].getToken(), c.token);
        if (!c.type)
            continue;
        EXPECT_EQ(t[i + 1].getType(), c.type);
        EXPECT_EQ(t[i + 1].getDefault(0)->getFloat(), c.def);
    }
    EXPECT_TRUE(t[1].getRangePtr()->isMinRestricted());
    EXPECT_FALSE(t[1].getRangePtr()->isMaxRestricted());
    EXPECT_EQ(t[1].getRangePtr()->getMaxValue(), 1.0f);
    const char *items[] = {"rgb", "srcrgb", "sat", "val"};
    for (int k = 0; k < 4; k++)
        EXPECT_STREQ(t[2].getChoiceListPtr()->getItems()[k].getToken(), items[k]);
}

TEST_F(COP_StampTest, RgbModesMatchTheTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        int deep;
        float weight;
        const char *apply;
        int mode, alpha;
    } cases[] = {
        {0, 0.5f, "rgb", 0, 0}, {0, 1.0f, "rgb", 0, 1},
        {0, 0.8f, "srcrgb", 1, 0}, {0, 3.0f, "srcrgb", 1, 1},
        {1, 0.5f, "rgb", 0, 0}, {1, 0.9f, "srcrgb", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.apply << " weight " << c.weight
                                          << " deep " << c.deep);
        make(c.deep);
        run("opparm st1 weight " + std::to_string(c.weight) + " apply " +
            c.apply + " alpha " + std::to_string(c.alpha));
        IMG_Raster *out = cookFull(st, 8, 8, c.deep);
        ASSERT_NE(out, nullptr) << errorsOf(st);
        const int full = c.deep ? 65535 : 255;
        std::ostringstream js;
        js << "{\"deep\":" << c.deep << ",\"wo\":8,\"ho\":8,\"wc\":2,"
           << "\"hc\":2,\"wb\":3,\"hb\":3,\"weight\":" << c.weight
           << ",\"apply\":" << c.mode << ",\"alpha\":" << c.alpha
           << ",\"out\":" << json(back(full))
           << ",\"control\":" << json(control(full))
           << ",\"brush\":" << json(brush(full)) << "}";
        std::vector<long long> ref;
        ASSERT_TRUE(python("stamp_ref.py", js.str(), ref));
        const std::vector<Px> got = pixelsOf(out);
        ASSERT_EQ(ref.size(), got.size() * 4);
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i], (Px{int(ref[4 * i]), int(ref[4 * i + 1]),
                                  int(ref[4 * i + 2]), int(ref[4 * i + 3])}));
        }
        for (const char *n : {"st1", "bg", "ctl", "br"})
            run(std::string("oprm ") + n);
    }
}

TEST_F(COP_StampTest, WeightOneAtFullAlphaAdds253)
{
    // trunc(255 x 1 x 255) >> 8 = 254; a brush value of 255 adds
    // 255 x 254 >> 8 = 253.
    source("bg", 1, 1, {{0, 0, 0, 0}});
    source("ctl", 1, 1, {{0, 0, 0, 255}});
    source("br", 1, 1, {{255, 255, 255, 255}});
    run("opadd stamp st1");
    run("opwire bg -0 st1");
    run("opwire ctl -1 st1");
    run("opwire br -2 st1");
    run("opparm st1 weight 1");
    IMG_Raster *out = cookFull(node("st1"), 1, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pixelsOf(out)[0], (Px{253, 253, 253, 253}));
}

// Strong weights at 16 bits, worked with exact integers: a full control
// alpha at weight 100000 gives w = trunc(65535 x 100000 x 255) >> 8 =
// 6527900390, and a brush channel of 1 adds 1 x w >> 16 = 99607, limited to
// 65535. At weight 10^7, w = 652790039062; "Source RGB" over a background
// of 257 with a brush alpha of 1 adds ((257 x w) >> 16) x 1 >> 16 = 39061.
TEST_F(COP_StampTest, StrongWeightsKeepTheirWholeStrength)
{
    struct Case {
        const char *apply, *weight;
        Px back, brush, expect;
    } cases[] = {
        {"rgb", "100000", {0, 0, 0, 0}, {1, 1, 1, 1}, {65535, 65535, 65535, 65535}},
        {"srcrgb", "10000000", {257, 257, 257, 257}, {0, 0, 0, 1}, {39318, 39318, 39318, 39318}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.apply);
        source("bg", 1, 1, {c.back}, 1);
        source("ctl", 1, 1, {{0, 0, 0, 65535}}, 1);
        source("br", 1, 1, {c.brush}, 1);
        run("opadd stamp st1");
        run("opwire bg -0 st1");
        run("opwire ctl -1 st1");
        run("opwire br -2 st1");
        run(std::string("opparm st1 weight ") + c.weight + " apply " + c.apply);
        IMG_Raster *out = cookFull(node("st1"), 1, 1, 1);
        ASSERT_NE(out, nullptr) << errorsOf(node("st1"));
        EXPECT_EQ(pixelsOf(out)[0], c.expect);
        for (const char *n : {"st1", "bg", "ctl", "br"})
            run(std::string("oprm ") + n);
    }
}

TEST_F(COP_StampTest, HsvModesRaiseSaturationOrValueAndKeepAlpha)
{
    make();
    auto *bg = dynamic_cast<copedgetest::PixelSource *>(node("bg"));
    // A grey opaque background: value 128, saturation 0.
    bg->setPixels(8, 8, 0, std::vector<Px>(64, Px{128, 128, 128, 255}));
    run("opparm st1 weight 1 apply val");
    IMG_Raster *out = cookFull(st, 8, 8);
    ASSERT_NE(out, nullptr);
    // The control pixel (0, 0) (alpha 255, w = 254) prints at (2, 2) with
    // the brush's centre (alpha 160): value 128 x 257 + (160 x 65535 >> 8)
    // x 254 >> 8 goes past full: 255. The grey stays grey; alpha stays.
    EXPECT_EQ(pixelsOf(out)[2 * 8 + 2], (Px{255, 255, 255, 255}));
    // A pixel no brush covers is unchanged.
    EXPECT_EQ(pixelsOf(out)[7 * 8 + 0], (Px{128, 128, 128, 255}));
    run("opparm st1 apply sat weight 0.1");
    out = cookFull(st, 8, 8);
    ASSERT_NE(out, nullptr);
    // Saturation only: value (the largest channel) stays 128, the others
    // fall, alpha stays. Which channel is the largest follows the hue a grey
    // is given, that of the thread's last coloured conversion.
    const Px p = pixelsOf(out)[2 * 8 + 2];
    EXPECT_EQ(std::max({p.r, p.g, p.b}), 128);
    EXPECT_LT(std::min({p.r, p.g, p.b}), 128);
    EXPECT_EQ(p.a, 255);
}

TEST_F(COP_StampTest, ValueRisesByTheBrushAlphasShare)
{
    // Weight 0.5 at control alpha 255: w = trunc(255 x 0.5 x 255) >> 8 =
    // 127. A brush alpha of 20 adds ((20 x 65535) >> 8) x 127 >> 8 = 2539
    // to the value 100 x 257 = 25700: 28239, whose high byte 110 is the new
    // red (the largest channel). Saturation stays 24575, so blue, the
    // smallest, is 28239 x (32767 - 24575) / 32767 = 7059.9, high byte 27.
    source("bg", 1, 1, {{100, 50, 25, 255}});
    source("ctl", 1, 1, {{0, 0, 0, 255}});
    source("br", 1, 1, {{0, 0, 0, 20}});
    run("opadd stamp st1");
    run("opwire bg -0 st1");
    run("opwire ctl -1 st1");
    run("opwire br -2 st1");
    run("opparm st1 weight 0.5 apply val");
    IMG_Raster *out = cookFull(node("st1"), 1, 1);
    ASSERT_NE(out, nullptr) << errorsOf(node("st1"));
    const Px p = pixelsOf(out)[0];
    EXPECT_EQ(p.r, 110);
    EXPECT_EQ(p.b, 27);
    EXPECT_EQ(p.a, 255);
}

// Saturation by hand, at both depths: the background (100, 50, 25) widens
// to (25700, 12850, 6425), saturation 19275 x 32767 / 25700 = 24575, value
// 25700. 8-bit: w = 127, the brush alpha 20 adds ((20 x 32767) >> 8) x 127
// >> 8 = 1269; the smallest channel becomes 25700 x (32767 - 25844) / 32767
// = 5429.9, high byte 21, the middle one (a third of the way up, as the hue
// keeps it) 5430 + 20270 / 3 = 12186, high byte 47. 16-bit: w =
// trunc(65535 x 0.5 x 255) >> 8 = 32639 and the brush alpha 5140 adds
// ((5140 x 32767) >> 16) x 32639 >> 16 = 1279: the smallest channel is
// 25700 x (32767 - 25854) / 32767 = 5422.0. Value and alpha stay.
TEST_F(COP_StampTest, SaturationRisesByTheBrushAlphasShare)
{
    struct Case {
        int deep;
        Px expect;
        int tolerance; // of the 16-bit conversion's rounding
    } cases[] = {{0, {100, 47, 21, 255}, 0}, {1, {25700, 0, 5422, 65535}, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deep);
        const int k = c.deep ? 257 : 1;
        source("bg", 1, 1, {{100 * k, 50 * k, 25 * k, 255 * k}}, c.deep);
        source("ctl", 1, 1, {{0, 0, 0, 255 * k}}, c.deep);
        source("br", 1, 1, {{0, 0, 0, 20 * k}}, c.deep);
        run("opadd stamp st1");
        run("opwire bg -0 st1");
        run("opwire ctl -1 st1");
        run("opwire br -2 st1");
        run("opparm st1 weight 0.5 apply sat");
        IMG_Raster *out = cookFull(node("st1"), 1, 1, c.deep);
        ASSERT_NE(out, nullptr) << errorsOf(node("st1"));
        const Px p = pixelsOf(out)[0];
        EXPECT_EQ(p.r, c.expect.r);
        if (!c.deep) {
            EXPECT_EQ(p.g, c.expect.g);
        }
        EXPECT_NEAR(p.b, c.expect.b, c.tolerance);
        EXPECT_EQ(p.a, c.expect.a);
        for (const char *n : {"st1", "bg", "ctl", "br"})
            run(std::string("oprm ") + n);
    }
}

TEST_F(COP_StampTest, BordersSizesAndMissingInputs)
{
    make();
    // A brush twice the output's size covers only the overlap.
    auto *br = dynamic_cast<copedgetest::PixelSource *>(node("br"));
    br->setPixels(16, 16, 0, std::vector<Px>(256, Px{10, 10, 10, 10}));
    run("opparm st1 weight 1");
    IMG_Raster *out = cookFull(st, 8, 8);
    ASSERT_NE(out, nullptr) << errorsOf(st);
    // Three control pixels print over every output pixel: strengths 254,
    // 127 and 59 add 9 + 4 + 2.
    EXPECT_EQ(pixelsOf(out)[0].r, back(255)[0].r + 9 + 4 + 2);
    // A brush that a request scales to nothing is not printed.
    br->setPixels(1, 1, 0, {{255, 255, 255, 255}});
    out = cookFull(st, 4, 4);
    ASSERT_NE(out, nullptr) << errorsOf(st);
    const std::vector<Px> stamped = pixelsOf(out);
    EXPECT_EQ(stamped, pixelsOf(cookFull(node("bg"), 4, 4)));
    // Kept as it was: the filter passes the background on, without an
    // error, when the control or the brush is missing.
    auto *stamp = dynamic_cast<COP_Stamp *>(st);
    for (int input : {2, 1}) {
        SCOPED_TRACE(input);
        st->setInput(input, nullptr);
        IMG_Raster image(2, 2, 0);
        for (int i = 0; i < 4; i++)
            image.getRaster()[i] = UT_RGBA{1, 2, 3, 4};
        OP_Context ctx = request(1, 2, 2);
        UTgetErrorManager()->clearErrors();
        stamp->processImage(&image, ctx);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(pixelsOf(&image)[size_t(i)], (Px{1, 2, 3, 4}));
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
    }
}

} // namespace copstamptest
