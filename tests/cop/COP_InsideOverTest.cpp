// Inside over: A masked by one channel of the matte, laid over B; its
// layout, the channels a matte is read from, the fill of A's alpha and a
// missing matte.
#include "tests/cop/CopEdgeFixture.h"

#include "cop/COP_InsideOver.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"

namespace copinsidetest {

using copedgetest::EdgeFixture;
using copedgetest::pixelsOf;
using copedgetest::Px;

class COP_InsideOverTest : public EdgeFixture {
protected:
    // A: opaque colours in the left half, half-transparent on the right;
    // B: a constant half-grey.
    static std::vector<Px> aPixels(int full)
    {
        std::vector<Px> p;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                p.push_back(x < 2 ? Px{full, (40 * y) * full / 255, 0, full}
                                  : Px{60 * full / 255, 0, 60 * full / 255,
                                       128 * full / 255});
        return p;
    }
    static std::vector<Px> bPixels(int full)
    {
        return std::vector<Px>(16, Px{100 * full / 255, 100 * full / 255,
                                      100 * full / 255, full});
    }
    void make(const std::vector<Px> &matte, int deep = 0)
    {
        const int full = deep ? 65535 : 255;
        source("a", 4, 4, aPixels(full), deep);
        source("b", 4, 4, bPixels(full), deep);
        source("m", 4, 4, matte, deep);
        run("opadd insideover io1");
        run("opwire a -0 io1");
        run("opwire b -1 io1");
        run("opwire m -2 io1");
        io = node("io1");
        ASSERT_NE(io, nullptr);
    }
    COP_Node *io = nullptr;
};

TEST_F(COP_InsideOverTest, LayoutFollowsTheTable)
{
    OP_OperatorType *type =
        COPgetOperatorTable()->getOperatorType("insideover");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 3);
    EXPECT_EQ(type->getMaxInputs(), 3);
    EXPECT_NE(type->getVariable("PW"), nullptr);
    PRM_Template *t = type->getTemplates();
    std::vector<std::string> tokens;
    for (PRM_Template *p = t; p->getType(); p++)
        tokens.push_back(p->getToken());
    EXPECT_EQ(tokens, (std::vector<std::string>{
                          "stdswitcher", "matte_channel", "fill_fg_alpha",
                          "shiftl", "overlap", "shiftr", "noscale", "off",
                          "offressrc", "offoffpixel", "offratio",
                          "rasterdepth", "naturaldepth", "cachesize"}));
    const float counts[] = {2, 3, 5, 3};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(t[0].getDefault(k)->getFloat(), counts[k]);
    EXPECT_EQ(t[1].getType(), PRM_WORD_MENU);
    EXPECT_EQ(t[1].getDefault(0)->getFloat(), 3.0f);
    ASSERT_NE(t[1].getChoiceListPtr(), nullptr);
    EXPECT_EQ(t[1].getChoiceListPtr()->getType(), PRM_CHOICELIST_SINGLE);
    const char *items[] = {"Red", "Green", "Blue", "Alpha", "Hue",
                           "Saturation", "Value", "Luminance"};
    for (int k = 0; k < 8; k++)
        EXPECT_STREQ(t[1].getChoiceListPtr()->getItems()[k].getToken(), items[k]);
    EXPECT_EQ(t[2].getType(), PRM_WORD_TOGGLE);
    EXPECT_EQ(t[2].getDefault(0)->getFloat(), 0.0f);
}

TEST_F(COP_InsideOverTest, FullMatteIsOverAndEmptyMatteIsB)
{
    for (int deep : {0, 1}) {
        SCOPED_TRACE(deep);
        const int full = deep ? 65535 : 255;
        struct Case {
            const char *name;
            Px matte;
            const char *channel;
            bool over; // A over B, else B
        } cases[] = {
            {"alpha 255", {0, 0, 0, full}, "Alpha", true},
            {"red 255", {full, 0, 0, 0}, "Red", true},
            {"value 255", {0, 0, full, 0}, "Value", true},
            {"alpha 0", {full, full, full, 0}, "Alpha", false},
            {"saturation of grey",
             {200 * full / 255, 200 * full / 255, 200 * full / 255, full},
             "Saturation", false},
            {"hue of grey", {full, full, full, full}, "Hue", false},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            make(std::vector<Px>(16, c.matte), deep);
            run(std::string("opparm io1 matte_channel ") + c.channel);
            IMG_Raster *out = cookFull(io, 4, 4, deep);
            ASSERT_NE(out, nullptr) << errorsOf(io);
            const std::vector<Px> got = pixelsOf(out);
            const bool over = c.over;
            for (int i = 0; i < 16; i++) {
                SCOPED_TRACE(i);
                const Px a = aPixels(full)[size_t(i)];
                const Px b = bPixels(full)[size_t(i)];
                if (!over) {
                    EXPECT_EQ(got[size_t(i)], b);
                } else if (a.a == full) {
                    EXPECT_EQ(got[size_t(i)], a);
                } else {
                    // A over B: a + b (1 - a.alpha), within rounding.
                    const double k = 1.0 - double(a.a) / full;
                    EXPECT_NEAR(got[size_t(i)].r, a.r + b.r * k, 1.0);
                    EXPECT_NEAR(got[size_t(i)].a, a.a + b.a * k, 1.0);
                }
            }
            for (const char *n : {"io1", "a", "b", "m"})
                run(std::string("oprm ") + n);
        }
    }
}

TEST_F(COP_InsideOverTest, MatteChannelsBecomeTheMask)
{
    // One matte pixel, each channel read as the operator's integer rules give
    // it (colorsys: (200, 100, 50) has hue 20 degrees, saturation 0.75,
    // value 200).
    const Px m = {200, 100, 50, 90};
    struct Case {
        int channel;
        unsigned expect;
    } cases[] = {
        {0, 200}, {1, 100}, {2, 50}, {3, 90},
        {4, unsigned(20.0 / 360.0 * 32767) >> 7},
        {5, unsigned(0.75 * 32767) >> 7},
        {6, 200}, {7, (76 * 200 + 151 * 100 + 29 * 50) >> 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        IMG_Raster r(1, 1, 0);
        r.getRaster()[0] = UT_RGBA{200, 100, 50, 90};
        COP_InsideOver::selectMatteChannel(&r, c.channel);
        EXPECT_NEAR(r.getRaster()[0].a, c.expect, c.channel == 4 ? 1 : 0);
        EXPECT_EQ(r.getRaster()[0].r, m.r);
    }
    // A grey matte pixel has no saturation, so "Saturation" masks A out
    // there. Its hue counts 0 as well: the colour conversion leaves a grey
    // pixel with the hue of the last pixel it converted anywhere in the
    // process, which would make the mask depend on the order (and thread)
    // of earlier conversions; here it would be the 20-degree hue (14) of the
    // coloured pixel before it.
    for (int channel : {4, 5}) {
        SCOPED_TRACE(channel);
        IMG_Raster grey(2, 1, 0);
        grey.getRaster()[0] = UT_RGBA{200, 100, 50, 90};
        grey.getRaster()[1] = UT_RGBA{90, 90, 90, 255};
        COP_InsideOver::selectMatteChannel(&grey, channel);
        EXPECT_EQ(grey.getRaster()[1].a, 0);
        EXPECT_EQ(grey.getRaster()[1].r, 90);
    }
    // At 16 bits hue and saturation keep their 15-bit values.
    IMG_Raster r16(1, 1, 1);
    r16.getRaster16()[0] = UT_RGBA16{200 * 257, 100 * 257, 50 * 257, 0};
    COP_InsideOver::selectMatteChannel(&r16, 5);
    EXPECT_EQ(r16.getRaster16()[0].a, unsigned(0.75 * 32767));
}

// A matte between empty and full: A is scaled by the chosen channel,
// (channel x alpha + 255) >> 8 on all four channels, and the scaled A is
// laid over B by the 8-bit over rule, d = (d x (65535 - a x 257) +
// (s << 16) + 32768) >> 16. Worked by hand for A (200, 80, 40, 255) over
// B (100, 100, 100, 255) with the luminance (76 r + 151 g + 29 b) >> 8
// of the matte as the mask.
TEST_F(COP_InsideOverTest, PartialMatteScalesABeforeTheOver)
{
    struct Case {
        const char *name;
        Px matte, expect;
    } cases[] = {
        // Luminance 128: A becomes (100, 40, 20, 128).
        {"grey 128", {128, 128, 128, 0}, {150, 90, 70, 255}},
        // Luminance 75: A becomes (59, 24, 12, 75).
        {"pure red", {255, 0, 0, 7}, {130, 95, 83, 255}},
        // Luminance 0 whatever the matte's own alpha: B alone.
        {"black", {0, 0, 0, 255}, {100, 100, 100, 255}},
    };
    std::vector<Px> matte;
    for (int i = 0; i < 16; i++)
        matte.push_back(cases[i % 3].matte);
    make(matte);
    dynamic_cast<copedgetest::PixelSource *>(node("a"))
        ->setPixels(4, 4, 0, std::vector<Px>(16, Px{200, 80, 40, 255}));
    run("opparm io1 matte_channel Luminance");
    IMG_Raster *out = cookFull(io, 4, 4);
    ASSERT_NE(out, nullptr) << errorsOf(io);
    const std::vector<Px> got = pixelsOf(out);
    ASSERT_EQ(got.size(), 16u);
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(::testing::Message() << cases[i % 3].name << " at " << i);
        EXPECT_EQ(got[size_t(i)], cases[i % 3].expect);
    }
}

// A matte that follows time makes the node follow time: its image is not
// kept for later frames.
TEST_F(COP_InsideOverTest, ATimeDependentMatteMakesTheNodeTimeDependent)
{
    make(std::vector<Px>(16, Px{0, 0, 0, 255}));
    ASSERT_NE(cookFull(io, 4, 4), nullptr) << errorsOf(io);
    EXPECT_FALSE(io->flags().timeDependent);
    run("opadd color m2");
    run("opparm m2 size 4 4 noiselevel 0.1 noisetype noisev");
    run("opwire m2 -2 io1");
    ASSERT_NE(cookFull(io, 4, 4), nullptr) << errorsOf(io);
    EXPECT_TRUE(node("m2")->flags().timeDependent);
    EXPECT_TRUE(io->flags().timeDependent);
}

TEST_F(COP_InsideOverTest, FillingAlphaMakesATransparentAOpaqueInside)
{
    std::vector<Px> matte(16, Px{0, 0, 0, 0});
    matte[0] = {0, 0, 0, 255};
    make(matte);
    auto *a = dynamic_cast<copedgetest::PixelSource *>(node("a"));
    a->setPixels(4, 4, 0, std::vector<Px>(16, Px{30, 60, 90, 0}));
    run("opparm io1 fill_fg_alpha 1");
    IMG_Raster *out = cookFull(io, 4, 4);
    ASSERT_NE(out, nullptr) << errorsOf(io);
    EXPECT_EQ(pixelsOf(out)[0], (Px{30, 60, 90, 255}));
    EXPECT_EQ(pixelsOf(out)[5], bPixels(255)[5]);
    run("opparm io1 fill_fg_alpha 0");
    out = cookFull(io, 4, 4);
    ASSERT_NE(out, nullptr);
    // Without the fill the colour still adds (premultiplied A over B).
    EXPECT_EQ(pixelsOf(out)[0], (Px{130, 160, 190, 255}));
}

TEST_F(COP_InsideOverTest, AMissingMatteIsAnError)
{
    make(std::vector<Px>(16, Px{0, 0, 0, 255}));
    // The node's own check, past the engine's count of inputs.
    auto *inside = dynamic_cast<COP_InsideOver *>(io);
    io->setInput(2, nullptr);
    IMG_Raster a(4, 4, 0);
    OP_Context ctx = request(1, 4, 4);
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(inside->prepareA(&a, ctx), 0);
    UT_String text;
    UTgetErrorManager()->getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "")
                  .find("Cook error in input: Missing matte input"),
              std::string::npos);
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(cookFull(io, 4, 4), nullptr);
}

} // namespace copinsidetest
