// Glow edges: the layout, the glow against a transcription of the nearest
// shape pixel search (its distances checked by scipy's transform),
// the width of narrower requests, the alpha rules, the colour lookups and
// the inputs it passes the image on without.
#include "tests/cop/CopEdgeFixture.h"

#include <cmath>

#include "ch/CH_Expression.h"
#include "cop/COP_GlowEdge.h"
#include "expr/EXPR.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"

namespace copglowtest {

using copedgetest::EdgeFixture;
using copedgetest::pixelsOf;
using copedgetest::Px;

class COP_GlowEdgeTest : public EdgeFixture {
protected:
    static int scale(int v, int full) { return v * full / 255; }
    // The main image: a half-transparent gradient.
    static std::vector<Px> mainPixels(int full)
    {
        std::vector<Px> p;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                p.push_back({scale(10 * x, full), scale(20 + 5 * y, full),
                             scale(30, full), scale(128, full)});
        return p;
    }
    // The colour source: a different colour in every pixel.
    static std::vector<Px> colorPixels(int full)
    {
        std::vector<Px> p;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                p.push_back({scale(255 - 20 * x, full),
                             scale(100 + 10 * y, full),
                             scale(40 * ((x + y) % 4), full),
                             scale(200 + 5 * x, full)});
        return p;
    }
    // The matte: one pixel of alpha a at (2, 3), so every pixel's nearest
    // shape pixel is unique, and a faint pixel at (6, 6) below any
    // threshold used here.
    static std::vector<Px> mattePixels(int full, int a)
    {
        std::vector<Px> p(64, Px{0, 0, 0, 0});
        p[3 * 8 + 2] = {0, 0, 0, scale(a, full)};
        p[6 * 8 + 6] = {0, 0, 0, scale(20, full)};
        return p;
    }
    // A matte of shape pixels of several alphas placed so that many pixels
    // have two or more nearest shape pixels: in one row, in the rows d
    // above and below, or at offsets (1, 2) and (2, 1) ((6, 4) has (4, 5),
    // (7, 2) and (5, 6) all at the square root of 5).
    static std::vector<Px> tiedMattePixels(int full)
    {
        std::vector<Px> p(64, Px{0, 0, 0, 0});
        const int shape[][3] = {{5, 7, 255}, {7, 7, 150}, {5, 6, 200},
                                {4, 5, 230}, {7, 2, 180}, {1, 1, 210},
                                {4, 1, 170}, {4, 0, 240}};
        for (const auto &s : shape)
            p[size_t(s[1]) * 8 + size_t(s[0])] = {0, 0, 0, scale(s[2], full)};
        return p;
    }
    void makeGlow(int deep = 0, int matteAlpha = 255, bool tied = false)
    {
        const int full = deep ? 65535 : 255;
        source("main", 8, 8, mainPixels(full), deep);
        source("matte", 8, 8,
               tied ? tiedMattePixels(full) : mattePixels(full, matteAlpha), deep);
        source("color", 8, 8, colorPixels(full), deep);
        run("opadd glowedge glow1");
        run("opwire main -0 glow1");
        run("opwire matte -1 glow1");
        run("opwire color -2 glow1");
        glow = node("glow1");
        ASSERT_NE(glow, nullptr);
    }
    COP_Node *glow = nullptr;
};

TEST_F(COP_GlowEdgeTest, LayoutFollowsTheTable)
{
    OP_OperatorType *type = COPgetOperatorTable()->getOperatorType("glowedge");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 3);
    EXPECT_EQ(type->getMaxInputs(), 3);
    ASSERT_NE(type->getVariable("DIST"), nullptr);
    EXPECT_EQ(type->getVariable("DIST")->id, 200);
    struct Case {
        const char *token;
        unsigned type;
        float def;
        const char *text;
        const char *menu[4];
    };
    const Case cases[] = {
        {"stdswitcher", PRM_WORD_SWITCHER, 4, nullptr, {}},
        {"filter", 0x10000302, 0, nullptr, {}},
        {"width", PRM_WORD_INT, 10, nullptr, {}},
        {"function", PRM_WORD_STRING, 0, "1 - $DIST",
         {"1 - $DIST", "cos($DIST * 180) * 0.5 + 0.5", "cos($DIST * 90)",
          "sqrt(1 - $DIST * $DIST)"}},
        {"shape", PRM_WORD_FLOAT, 2, nullptr, {}},
        {"thresh", PRM_WORD_FLOAT, 1, nullptr, {}},
        {"lookup", PRM_WORD_MENU, 0, nullptr, {"image", "matte", "hramp"}},
        {"soften", PRM_WORD_INT, 0, nullptr, {}},
        {"type", PRM_WORD_MENU, 0, nullptr, {"rgb", "val"}},
        {"alpha", PRM_WORD_MENU, 0, nullptr, {"glow", "noglow", "genglow"}},
        {"fullglow", PRM_WORD_TOGGLE, 0, nullptr, {}},
        {"rasterdepth", 0, 0, nullptr, {}},
    };
    PRM_Template *t = type->getTemplates();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.token);
        ASSERT_TRUE(t[i].getType());
        EXPECT_STREQ(t[i].getToken(), c.token);
        if (!c.type)
            continue;
        EXPECT_EQ(t[i].getType(), c.type);
        ASSERT_NE(t[i].getDefault(0), nullptr);
        EXPECT_EQ(t[i].getDefault(0)->getFloat(), c.def);
        if (c.text) {
            EXPECT_STREQ(t[i].getDefault(0)->getString(), c.text);
        }
        for (int k = 0; k < 4 && c.menu[k]; k++) {
            ASSERT_NE(t[i].getChoiceListPtr(), nullptr);
            EXPECT_STREQ(t[i].getChoiceListPtr()->getItems()[k].getToken(), c.menu[k]);
        }
    }
    // Menu tokens and kinds.
    EXPECT_EQ(t[3].getChoiceListPtr()->getType(), PRM_CHOICELIST_REPLACE);
    EXPECT_STREQ(t[3].getChoiceListPtr()->getItems()[1].getToken(),
                 "cos($DIST * 180) * 0.5 + 0.5");
    EXPECT_STREQ(t[3].getChoiceListPtr()->getItems()[3].getToken(),
                 "sqrt(1 - $DIST * $DIST)");
    EXPECT_EQ(t[6].getChoiceListPtr()->getType(), PRM_CHOICELIST_SINGLE);
    EXPECT_STREQ(t[6].getChoiceListPtr()->getItems()[2].getToken(), "hramp");
    EXPECT_STREQ(t[8].getChoiceListPtr()->getItems()[1].getToken(), "val");
    EXPECT_STREQ(t[9].getChoiceListPtr()->getItems()[2].getToken(),
                 "genglow");
    // Parameters on each folder.
    const float counts[] = {4, 1, 5, 3};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(t[0].getDefault(k)->getFloat(), counts[k]);
    }
    // The threshold is held to 0..1; width to at least 0 (slider 50).
    EXPECT_TRUE(t[5].getRangePtr()->isMinRestricted());
    EXPECT_TRUE(t[5].getRangePtr()->isMaxRestricted());
    EXPECT_TRUE(t[2].getRangePtr()->isMinRestricted());
    EXPECT_EQ(t[2].getRangePtr()->getMaxValue(), 50.0f);
}

TEST_F(COP_GlowEdgeTest, GlowMatchesTheNearestShapePixelSearch)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *name;
        int deep, matteAlpha;
        const char *parms;
        int width;
        float shape, thresh;
        int lookup, alpha, fullglow;
        const char *fn;
        bool tied = false;
    };
    const Case cases[] = {
        {"defaults", 0, 255, "", 10, 2, 1, 0, 0, 0, "one_minus"},
        {"linear width 3, matte relative", 0, 255,
         "width 3 shape 1 lookup matte", 3, 1, 1, 1, 0, 0, "one_minus"},
        {"threshold below the matte's alpha", 0, 180,
         "width 4 thresh 0.5 lookup matte", 4, 2, 0.5f, 1, 0, 0,
         "one_minus"},
        {"glow matte within the shape", 0, 255,
         "width 5 alpha genglow fullglow 1", 5, 2, 1, 0, 2, 1, "one_minus"},
        {"no glow alpha", 0, 255, "width 2 alpha noglow", 2, 2, 1, 0, 1, 0,
         "one_minus"},
        {"16-bit defaults", 1, 255, "", 10, 2, 1, 0, 0, 0, "one_minus"},
        {"16-bit matte relative", 1, 200, "width 6 thresh 0.7 lookup matte",
         6, 2, 0.7f, 1, 0, 0, "one_minus"},
        // Of equally near shape pixels the search's own is taken: its
        // alpha weighs the glow and its colour is the one looked up.
        {"equally near shape pixels, matte relative", 0, 0,
         "width 6 shape 1 thresh 0.5 lookup matte", 6, 1, 0.5f, 1, 0, 0,
         "one_minus", true},
        {"16-bit equally near shape pixels", 1, 0,
         "width 4 thresh 0.5 lookup matte alpha genglow", 4, 2, 0.5f, 1, 2, 0,
         "one_minus", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeGlow(c.deep, c.matteAlpha, c.tied);
        if (*c.parms)
            run(std::string("opparm glow1 ") + c.parms);
        IMG_Raster *out = cookFull(glow, 8, 8, c.deep);
        ASSERT_NE(out, nullptr) << errorsOf(glow);
        const int full = c.deep ? 65535 : 255;
        std::ostringstream js;
        js << "{\"op\":\"glow\",\"w\":8,\"h\":8,\"deep\":" << c.deep
           << ",\"width\":" << c.width << ",\"shape\":" << c.shape
           << ",\"thresh\":" << c.thresh << ",\"lookup\":" << c.lookup
           << ",\"alpha\":" << c.alpha << ",\"fullglow\":" << c.fullglow
           << ",\"fn\":\"" << c.fn << "\",\"pixels\":"
           << json(mainPixels(full))
           << ",\"matte\":"
           << json(c.tied ? tiedMattePixels(full) : mattePixels(full, c.matteAlpha))
           << ",\"color\":" << json(colorPixels(full)) << "}";
        std::vector<long long> ref;
        ASSERT_TRUE(python("edge_ref.py", js.str(), ref));
        const std::vector<Px> got = pixelsOf(out);
        ASSERT_EQ(ref.size(), got.size() * 4);
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(::testing::Message() << "pixel " << i % 8 << ","
                                              << i / 8);
            EXPECT_EQ(got[i], (Px{int(ref[4 * i]), int(ref[4 * i + 1]),
                                  int(ref[4 * i + 2]), int(ref[4 * i + 3])}));
        }
        for (const char *n : {"glow1", "main", "matte", "color"})
            run(std::string("oprm ") + n);
    }
}

TEST_F(COP_GlowEdgeTest, DefaultsAddTheColourByTheSquaredLinearRolloff)
{
    makeGlow();
    IMG_Raster *out = cookFull(glow, 8, 8);
    ASSERT_NE(out, nullptr);
    // (5, 3) lies 3 pixels from the shape: (1 - 3/11)^2 = 0.5289 of
    // 32767 is 17331; g = 255 x 17331 >> 8 = 17263; red 50 + (155 x
    // 17263 >> 15) = 131.
    const Px p = pixelsOf(out)[3 * 8 + 5];
    EXPECT_EQ(p.r, 50 + ((155 * 17263) >> 15));
    EXPECT_EQ(p.a, 128 + ((225 * 17263) >> 15));
    // The shape's own pixel is left as it is; a pixel beyond 10 pixels
    // there is none on 8 x 8) keeps its colour.
    EXPECT_EQ(pixelsOf(out)[3 * 8 + 2], mainPixels(255)[3 * 8 + 2]);
}

TEST_F(COP_GlowEdgeTest, AHalfWidthRequestHalvesTheGlowWidth)
{
    makeGlow();
    auto *edge = dynamic_cast<COP_GlowEdge *>(glow);
    ASSERT_NE(edge, nullptr);
    struct Case {
        int w, h, width, side;
    } cases[] = {{8, 8, 10, 21}, {4, 4, 10, 11}, {2, 2, 3, 3},
                 {1, 1, 1, 3}, {16, 16, 10, 41}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " wide, width "
                                          << c.width);
        run("opparm glow1 width " + std::to_string(c.width));
        ASSERT_NE(cookFull(glow, c.w, c.h), nullptr) << errorsOf(glow);
        EXPECT_EQ(edge->getRolloff().getSide(), c.side);
    }
}

TEST_F(COP_GlowEdgeTest, ValueScaleRaisesTheValueAndKeepsTheHue)
{
    makeGlow();
    auto *main = dynamic_cast<copedgetest::PixelSource *>(node("main"));
    auto *color = dynamic_cast<copedgetest::PixelSource *>(node("color"));
    main->setPixels(8, 8, 0, std::vector<Px>(64, Px{200, 100, 50, 255}));
    color->setPixels(8, 8, 0, std::vector<Px>(64, Px{0, 0, 60, 255}));
    run("opparm glow1 width 3 type val fullglow 1");
    IMG_Raster *out = cookFull(glow, 8, 8);
    ASSERT_NE(out, nullptr) << errorsOf(glow);
    // Within the shape the full glow g = 32639 adds 60 x 257 x g >> 15 to
    // the value 200 x 257: 66764, held at 65535. colorsys: (200, 100, 50)
    // has hue 20 degrees and saturation 0.75; at value 1 that is
    // (255, 127.5, 63.75).
    const Px p = pixelsOf(out)[3 * 8 + 2];
    EXPECT_EQ(p.r, 255);
    EXPECT_NEAR(p.g, 127.5, 1.0);
    EXPECT_NEAR(p.b, 63.75, 1.0);
    EXPECT_EQ(p.a, 255);
    // Three pixels away: g = 255 x trunc((1 - 3/4)^2 x 32767) >> 8 = 2039;
    // value 51400 + (15420 x 2039 >> 15) = 52359, so red 52359 >> 8.
    const Px q = pixelsOf(out)[3 * 8 + 5];
    EXPECT_NEAR(q.r, 52359 / 257.0, 1.0);
    EXPECT_NEAR(double(q.g) / q.r, 0.5, 0.02);
}

TEST_F(COP_GlowEdgeTest, KernelQueryAndTableFollowTheFunction)
{
    makeGlow();
    auto *edge = dynamic_cast<COP_GlowEdge *>(glow);
    run("opparm glow1 width 3");
    EXPECT_EQ(glow->getFilterWidth(0.0f), 3);
    const float *k = glow->getFilterKernel(0.0f);
    ASSERT_NE(k, nullptr);
    for (int i = 0; i < 3; i++) {
        const float d = 1.0f - float(i + 1) / 4.0f;
        EXPECT_FLOAT_EQ(k[i], d * d);
    }
    // Table entry (dx, dy) = (2, 0): trunc((1 - 2/4)^2 x 32767).
    EXPECT_EQ(edge->getRolloff().getTable()[3 * 7 + 5], 8191);
    // A new function rebuilds the table though the shape stays.
    run("opparm glow1 function '0.5'");
    ASSERT_NE(cookFull(glow, 8, 8), nullptr);
    EXPECT_EQ(edge->getRolloff().getTable()[3 * 7 + 5], 8191);
    EXPECT_EQ(edge->getRolloff().getTable()[3 * 7 + 3], 8191);
    run("opparm glow1 width 0");
    EXPECT_EQ(glow->getFilterKernel(0.0f), nullptr);
}

TEST_F(COP_GlowEdgeTest, AlphaRulesAwayFromAndInsideTheShape)
{
    makeGlow();
    struct Case {
        const char *parms;
        int farAlpha, insideAlpha; // of (7, 0) and of (2, 3)
    } cases[] = {
        {"width 2 alpha glow", 0, 128},
        {"width 2 alpha noglow", 128, 128},
        {"width 2 alpha genglow", 0, 0},
        // Within the shape with fullglow: its own distance 0, full glow:
        // g = 255 x 32767 >> 8 = 32639, alpha 32639 x 255 >> 15.
        {"width 2 alpha genglow fullglow 1", 0, (32639 * 255) >> 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm glow1 fullglow 0 ") + c.parms);
        IMG_Raster *out = cookFull(glow, 8, 8);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(pixelsOf(out)[7].a, c.farAlpha);
        EXPECT_EQ(pixelsOf(out)[3 * 8 + 2].a, c.insideAlpha);
        // Away from the shape the colour stays.
        EXPECT_EQ(pixelsOf(out)[7].r, mainPixels(255)[7].r);
    }
    // A matte with nothing at the threshold: every alpha 0, or nothing
    // changed with "No glow".
    auto *matte = dynamic_cast<copedgetest::PixelSource *>(node("matte"));
    matte->setPixels(8, 8, 0, std::vector<Px>(64, Px{0, 0, 0, 254}));
    run("opparm glow1 alpha glow");
    IMG_Raster *out = cookFull(glow, 8, 8);
    ASSERT_NE(out, nullptr);
    for (const Px &p : pixelsOf(out))
        EXPECT_EQ(p.a, 0);
    run("opparm glow1 alpha noglow");
    out = cookFull(glow, 8, 8);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pixelsOf(out), mainPixels(255));
}

TEST_F(COP_GlowEdgeTest, HorizontalRampAndSoftenedLookups)
{
    makeGlow();
    // Full strength within the shape reads the last column of the ramp's
    // bottom row: (32639 x 8) >> 15 = 7.
    run("opparm glow1 width 3 lookup hramp fullglow 1");
    IMG_Raster *out = cookFull(glow, 8, 8);
    ASSERT_NE(out, nullptr);
    const Px ramp = colorPixels(255)[7];
    const Px before = mainPixels(255)[3 * 8 + 2];
    EXPECT_EQ(pixelsOf(out)[3 * 8 + 2].r,
              std::min(255, before.r + ((ramp.r * 32639) >> 15)));
    // Image relative, softened by 1: the 3 x 3 average around the pixel
    // (integer division); at the image's corner only 2 x 2 pixels count.
    run("opparm glow1 width 10 lookup image fullglow 0 soften 1");
    out = cookFull(glow, 8, 8);
    ASSERT_NE(out, nullptr);
    const std::vector<Px> c = colorPixels(255);
    int sum = 0;
    for (int y = 0; y <= 1; y++)
        for (int x = 0; x <= 1; x++)
            sum += c[size_t(y) * 8 + x].g;
    // (0, 0) lies sqrt(13) from (2, 3): trunc((1 - d/11)^2 x 32767).
    const double d = std::sqrt(13.0);
    const float v = 1.0f - float(std::sqrt(13.0f)) / 11.0f;
    const int t = int(double(v * v) * 32767.0);
    const int g = (255 * t) >> 8;
    (void)d;
    EXPECT_EQ(pixelsOf(out)[0].g,
              std::min(255, mainPixels(255)[0].g + (((sum / 4) * g) >> 15)));
    // Matte relative, softened: only the shape's pixels count, so the
    // average is the colour at the shape pixel itself.
    run("opparm glow1 lookup matte soften 2");
    out = cookFull(glow, 8, 8);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pixelsOf(out)[0].g,
              std::min(255, mainPixels(255)[0].g +
                                ((c[3 * 8 + 2].g * g) >> 15)));
}

TEST_F(COP_GlowEdgeTest, WithoutSideInputsOrWidthTheImagePassesOnSilently)
{
    makeGlow();
    run("opparm glow1 width 0");
    IMG_Raster *out = cookFull(glow, 8, 8);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pixelsOf(out), mainPixels(255));
    run("opparm glow1 width 10");
    // Kept as it was: the filter itself passes the image on, without an
    // error, when a side input is missing ...
    auto *edge = dynamic_cast<COP_GlowEdge *>(glow);
    for (int input : {2, 1}) {
        SCOPED_TRACE(input);
        glow->setInput(input, nullptr);
        IMG_Raster image(8, 8, 0);
        std::vector<Px> before = mainPixels(255);
        for (size_t i = 0; i < before.size(); i++)
            image.getRaster()[i] = UT_RGBA{(unsigned char)before[i].r,
                                           (unsigned char)before[i].g,
                                           (unsigned char)before[i].b,
                                           (unsigned char)before[i].a};
        OP_Context ctx = request(1, 8, 8);
        UTgetErrorManager()->clearErrors();
        edge->processImage(&image, ctx);
        EXPECT_EQ(pixelsOf(&image), before);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
        // ... while the engine's cook of a node short of its three inputs
        // stops first with its own error.
        EXPECT_EQ(cookFull(glow, 8, 8), nullptr);
        EXPECT_NE(errorsOf(glow).find("Not enough sources"),
                  std::string::npos);
    }
}

TEST_F(COP_GlowEdgeTest, BadRolloffsAndHugeWidths)
{
    makeGlow();
    // Rolloffs that are no numbers add nothing, whatever their shape.
    for (const char *fn : {"sqrt(-1 - $DIST)", "1 / ($DIST - $DIST)"}) {
        SCOPED_TRACE(fn);
        run(std::string("opparm glow1 width 3 function '") + fn + "'");
        IMG_Raster *out = cookFull(glow, 8, 8);
        ASSERT_NE(out, nullptr) << errorsOf(glow);
        EXPECT_EQ(pixelsOf(out)[3 * 8 + 4], mainPixels(255)[3 * 8 + 4]);
    }
    // A rolloff that does not parse weighs by the value the evaluator
    // answers for it, and the cook goes on without an error: the centre
    // entry ($DIST 0) holds that value squared, scaled to 32767.
    run("opparm glow1 function '1 - $DIST # 1'");
    IMG_Raster *failed = cookFull(glow, 8, 8);
    ASSERT_NE(failed, nullptr) << errorsOf(glow);
    EXPECT_EQ(errorsOf(glow).find("Channel evaluation error"), std::string::npos)
        << errorsOf(glow);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_NONE);
    {
        CH_Expression fallback("1 - 0 # 1");
        const double v = fallback.evaluate();
        EXPRclearError();
        const double r = std::pow(v, 2.0) * 32767.0;
        const int32_t want = std::isfinite(r) ? int32_t(std::trunc(r)) : 0;
        auto *edge = dynamic_cast<COP_GlowEdge *>(glow);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->getRolloff().getTable()[3 * 7 + 3], want);
        // The table is kept: the next cook adds no error either.
        ASSERT_NE(cookFull(glow, 8, 8), nullptr);
        EXPECT_EQ(edge->getRolloff().getShape(), 2.0f);
    }
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 4 * 1024 * 1024);
    run("opparm glow1 function '1 - $DIST' width 1100");
    EXPECT_EQ(cookFull(glow, 8, 8), nullptr);
    EXPECT_NE(errorsOf(glow).find("Insufficient memory"), std::string::npos)
        << errorsOf(glow);
    UT_MemoryBudget::setLimit(saved);
}

} // namespace copglowtest
