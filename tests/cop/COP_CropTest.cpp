// The crop and tile operator: windows against numpy.roll, numpy.tile and
// slicing, the input cooked at the scale the window needs, its variables,
// its guards on sizes; and, for every layout operator (crop, scale, mosaic,
// stretch), a band cooked alone against the same rows of the full image.
#include "tests/cop/CopLayoutFixture.h"

#include "cop/COP_Crop.h"
#include "cop/COP_Sizes.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Budget.h"

namespace {

using coptest::LayoutFixture;
using coptest::TestGen;

class COP_CropTest : public LayoutFixture {};

TEST_F(COP_CropTest, Layout)
{
    coptest::expectCopLayout("crop", {6},
        {{"monitor", 0x1009, 1, "0", nullptr},
         {"res", PRM_WORD_MENU, 1, "half", "eighth;quarter;half;natural;two;three;four"},
         {"crop", 0x4282, 4, "0,0,1,1", ""},
         {"cropoffpixel", 0x10000302, 2, "0,0", ""},
         {"croprespixel", 0x10000302, 2, "0,0", ""},
         {"cropressrc", 0x10000302, 2, "$IW,$IH", ""}});
    OP_OperatorType *type = COPgetOperatorTable()->getOperatorType("crop");
    EXPECT_EQ(type->getTemplates()[1].getExtendedType(), 13);
    ASSERT_NE(type->getVariable("IW"), nullptr);
    EXPECT_EQ(type->getVariable("IW")->id, COP_VAR_IW);
    EXPECT_EQ(type->getVariable("IH")->id, COP_VAR_IH);
    EXPECT_NE(type->getVariable("CFRAMES"), nullptr);
    run("opadd crop c1");
    EXPECT_EQ(node("c1")->evalInt("res", 0, 0.0f), 2);
}

TEST_F(COP_CropTest, WindowsAgainstNumpy)
{
    // A 100 x 100 input; each window against numpy on the input's pixels.
    struct Case {
        const char *what;
        const char *window;
        int w, h;          // the output's resolution
        const char *check; // layout_ref.py command and its numbers
    };
    const Case cases[] = {
        {"whole input", "0 0 1 1", 100, 100, "wrap 0 0"},
        {"wrapped by 50 columns", "0.5 0 1 1", 100, 100, "wrap 50 0"},
        {"wrapped by 30 rows", "0 0.3 1 1", 100, 100, "wrap 0 30"},
        {"four times", "0 0 2 2", 200, 200, "wrap 0 0"},
        {"negative offset starts at column 75", "-0.25 0 1 1", 100, 100,
         "wrap 75 0"},
        {"both ways past the edges", "0.75 -0.5 1.5 1.2", 150, 120,
         "wrap 75 50"},
        {"centre quarter", "0.25 0.25 0.5 0.5", 50, 50, "window 25 25"},
    };
    TestGen *g = gen("gen1", 100, 100);
    ASSERT_NE(g, nullptr);
    run("opadd crop c1\nopwire gen1 -0 c1");
    IMG_Raster *in = cook("gen1", 1, 100, 100);
    ASSERT_NE(in, nullptr);
    const std::string inPath = dump(in, "in");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(std::string("opparm c1 crop ") + c.window);
        EXPECT_EQ(resolution("c1"), std::make_pair(c.w, c.h));
        g->clearImageCaches(0);
        g->requests.clear();
        IMG_Raster *out = cook("c1", 1, c.w, c.h);
        ASSERT_NE(out, nullptr) << errors("c1");
        // The window never needs more of the input than its own size.
        ASSERT_EQ(g->requests.size(), 1u);
        EXPECT_EQ(g->requests[0].w, 100);
        EXPECT_EQ(g->requests[0].h, 100);
        std::string report;
        const std::string check(c.check);
        const size_t space = check.find(' ');
        EXPECT_EQ(reference(check.substr(0, space) + " " + inPath + " " +
                                dump(out, "out") + check.substr(space),
                            &report),
                  0)
            << report;
    }
}

TEST_F(COP_CropTest, TheInputIsCookedAtTheScaleTheOutputNeeds)
{
    TestGen *g = gen("gen1", 200, 100);
    run("opadd crop c1\nopwire gen1 -0 c1\nopparm c1 crop 0.5 0 0.5 1");
    EXPECT_EQ(resolution("c1"), std::make_pair(100, 100));
    struct Case {
        const char *what;
        int w, h;     // asked of the crop
        int inW, inH; // asked of the input
    };
    const Case cases[] = {
        {"the window's own size", 100, 100, 200, 100},
        {"half the window", 50, 25, 100, 25},
        // Larger than the window: tiled at its own size, then scaled up.
        {"twice the window", 200, 200, 200, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g->clearImageCaches(0);
        g->requests.clear();
        IMG_Raster *out = cook("c1", 1, c.w, c.h);
        ASSERT_NE(out, nullptr) << errors("c1");
        EXPECT_EQ(out->getXres(), c.w);
        EXPECT_EQ(out->getYres(), c.h);
        ASSERT_EQ(g->requests.size(), 1u);
        EXPECT_EQ(g->requests[0].w, c.inW);
        EXPECT_EQ(g->requests[0].h, c.inH);
    }
    // Scaled up twice, each pixel of the 100 x 100 window covers 2 x 2
    // output pixels: column 2x of the output shows window column x, which
    // is input column 100 + x (green holds the column).
    IMG_Raster *out = cook("c1", 1, 200, 200);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getPixel(20, 40)->g, (100 + 10) & 255);
    EXPECT_EQ(out->getPixel(20, 40)->r, 20);
}

TEST_F(COP_CropTest, VariablesWithoutInputAndZeroSizes)
{
    run("opadd crop c1");
    // Without input: 640 x 486, and no image (the engine names the missing
    // input).
    EXPECT_EQ(resolution("c1"), std::make_pair(640, 486));
    EXPECT_EQ(cook("c1", 1, 64, 48), nullptr);
    EXPECT_EQ(errors("c1").find("COP"), std::string::npos);
    // IW and IH are the node's own size without input...
    COP_Node *c1 = node("c1");
    EXPECT_EQ(c1->evalInt("cropressrc", 0, 0.0f), 640);
    EXPECT_EQ(c1->evalInt("cropressrc", 1, 0.0f), 486);
    // ... and the input's with one.
    gen("gen1", 120, 80);
    run("opwire gen1 -0 c1\nopparm c1 crop 0 0 0.5 0.5");
    EXPECT_EQ(c1->evalInt("cropressrc", 0, 0.0f), 120);
    EXPECT_EQ(c1->evalInt("cropressrc", 1, 0.0f), 80);
    EXPECT_EQ(c1->evalVariableValue(COP_VAR_IW), 120.0f);

    // An input without a size of its own cooks at 640 x 486: the window is
    // a fraction of that. Windows of no pixels and fractions that are not
    // numbers make no image of a zero or negative side.
    gen("free", 0, 0);
    run("opwire free -0 c1");
    EXPECT_EQ(resolution("c1"), std::make_pair(320, 243));
    struct Case {
        const char *window;
        int w, h;
    };
    const Case cases[] = {
        {"0 0 0.0001 0.0001", 640, 486}, // 0 x 0: the default size
        {"0 0 -1 -1", 640, 486},
        // A window of 100 times the input is held at the largest side a
        // raster keeps in its 16 bits, not wrapped to another size.
        {"0 0 100 100", COP_MAX_SIDE, COP_MAX_SIDE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        run(std::string("opparm c1 crop ") + c.window);
        EXPECT_EQ(resolution("c1"), std::make_pair(c.w, c.h));
    }
    run("opparm c1 crop 0 0 0.0001 0.0001");
    IMG_Raster *out = cook("c1", 1, 8, 6);
    ASSERT_NE(out, nullptr) << errors("c1");
    EXPECT_EQ(out->getXres(), 8);
    EXPECT_EQ(COPscaledSide(std::nan(""), 100), 0);
    EXPECT_EQ(COPscaledSide(1e30, 100), COP_MAX_SIDE);
}

// A synth may chain layout operators as deep as its node budget allows:
// asking the top of a chain for its size nests no call per node. Each
// chain keeps the size along it; its top node changes it.
TEST_F(COP_CropTest, DeepChainsAnswerWithAFlatStack)
{
    TestGen *g = gen("gen1", 120, 80);
    ASSERT_NE(g, nullptr);
    struct Case {
        const char *type, *parm;
        float along, top;
        int component, w, h;
    } cases[] = {
        {"crop", "crop", 1.0f, 0.5f, 2, 60, 80},
        {"scale", "scale", 1.0f, 0.25f, 1, 120, 20},
        {"mosaic", "tiles", 1.0f, 3.0f, 0, 360, 80},
        {"qel", nullptr, 0, 0, 0, 120, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<COP_Node *> chain;
        COP_Node *below = g;
        for (int i = 0; i < 20000; i++) {
            COP_Node *n = COPcast(comp->createNode(c.type, nullptr));
            ASSERT_NE(n, nullptr);
            n->setInput(0, below);
            if (c.parm)
                for (int k = 0; k < 2; k++)
                    n->setFloat(c.parm, c.along, k, 0.0f);
            chain.push_back(n);
            below = n;
        }
        if (c.parm)
            below->setFloat(c.parm, c.top, c.component, 0.0f);
        EXPECT_EQ(coptest::flatResolution(below, g), std::make_pair(c.w, c.h));
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            comp->destroyNode(*it);
    }
}

TEST_F(COP_CropTest, AnInputPastTheBudgetIsRefusedBeforeItCooks)
{
    // A small window of a huge input asks for the whole input: the budget
    // refuses it with "Insufficient memory" before the input cooks.
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (8 << 20));
    TestGen *g = gen("gen1", 30000, 30000);
    run("opadd crop c1\nopwire gen1 -0 c1\nopparm c1 crop 0 0 0.01 0.01");
    EXPECT_EQ(resolution("c1"), std::make_pair(300, 300));
    EXPECT_EQ(cook("c1", 1, 300, 300), nullptr);
    EXPECT_NE(errors("c1").find("Insufficient memory: /comp/img1/c1"),
              std::string::npos)
        << errors("c1");
    EXPECT_TRUE(g->requests.empty());
    UT_MemoryBudget::setLimit(saved);
}

// Every layout operator: a band cooked alone holds the same rows as the
// full image.
TEST_F(COP_CropTest, BandsEqualTheRowsOfTheFullImage)
{
    gen("gen1", 40, 30, 1, 10);
    struct Case {
        const char *what;
        const char *setup; // commands making node "op" wired to gen1
        int w, h;          // the full image
        int below, above;
        int deep;
    };
    const Case cases[] = {
        {"crop wrapping", "opadd crop op\nopparm op crop 0.3 0.6 1.5 1.2",
         60, 36, 7, 11, 0},
        {"crop wrapping, 16 bits",
         "opadd crop op\nopparm op crop 0.3 0.6 1.5 1.2", 60, 36, 7, 11, 1},
        {"crop scaled up", "opadd crop op\nopparm op crop 0.3 0.6 0.5 0.5", 40,
         30, 10, 5, 0},
        {"scale", "opadd scale op", 20, 15, 4, 5, 0},
        {"scale in place", "opadd scale op\nopparm op inplace 1", 20, 15, 4,
         5, 0},
        {"scale in place, 16 bits", "opadd scale op\nopparm op inplace 1", 20,
         15, 4, 5, 1},
        {"mosaic with margins",
         "opadd mosaic op\nopparm op tiles 2 3 margin 2 1", 88, 96, 30, 41, 0},
        {"mosaic, 16 bits", "opadd mosaic op\nopparm op tiles 2 3 margin 2 1",
         88, 96, 30, 41, 1},
        {"stretch", "opadd stretch op\nopparm op stretch 2 filterw 3", 40, 30,
         12, 3, 0},
        {"stretch, 16 bits", "opadd stretch op\nopparm op stretch 2 filterw 3",
         40, 30, 12, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(std::string(c.setup) + "\nopwire gen1 -0 op");
        IMG_Raster *full = cook("op", 3, c.w, c.h, 0, 0, c.deep);
        ASSERT_NE(full, nullptr) << errors("op");
        EXPECT_EQ(full->getDepth(), c.deep);
        IMG_Raster fullCopy(*full);
        const int bh = c.h - c.below - c.above;
        IMG_Raster *band = cook("op", 3, c.w, bh, c.below, c.above, c.deep);
        ASSERT_NE(band, nullptr) << errors("op");
        EXPECT_EQ(band->getYres(), bh);
        EXPECT_TRUE(sameRows(&fullCopy, band, c.below));
        // Cooked afresh (nothing cached), the band is the same.
        node("op")->clearImageCaches(0);
        node("gen1")->clearImageCaches(0);
        band = cook("op", 3, c.w, bh, c.below, c.above, c.deep);
        ASSERT_NE(band, nullptr) << errors("op");
        EXPECT_TRUE(sameRows(&fullCopy, band, c.below));
        // Tiles and pictures are copies: 16 bits hold the 8-bit pixels
        // widened (x 257). (Scale and stretch average at 16 bits.)
        const std::string what(c.what);
        if (c.deep && (what.rfind("crop", 0) == 0 || what.rfind("mosaic", 0) == 0)) {
            IMG_Raster *narrow = cook("op", 3, c.w, c.h, 0, 0, 0);
            ASSERT_NE(narrow, nullptr) << errors("op");
            EXPECT_EQ(fullCopy.getPixel16(5, 9)->r, narrow->getPixel(5, 9)->r * 257);
            EXPECT_EQ(fullCopy.getPixel16(5, 9)->b, narrow->getPixel(5, 9)->b * 257);
        }
        run("oprm op");
    }
}

} // namespace

namespace {

// Values a synth may give the layout operators' parameters: not numbers,
// infinite, negative, huge. Each cooks (or refuses with an error) without
// an image of a side outside 1..32767.
TEST_F(COP_CropTest, HostileParametersCookSafely)
{
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        const char *type;
        const char *parm;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"crop", "crop", {nan, nan, nan, nan}},
        {"crop", "crop", {inf, -inf, inf, 0.5f}},
        {"crop", "crop", {1e30f, -1e30f, -3, 1e-30f}},
        {"scale", "scale", {nan, inf}},
        {"scale", "scale", {-1, 1e30f}},
        {"mosaic", "tiles", {1e9f, -5}},
        {"mosaic", "margin", {-1e9f, 1e9f}},
        {"stretch", "stretch", {nan}},
        {"stretch", "stretch", {inf}},
        {"stretch", "stretch", {1e-38f}},
        {"stretch", "gain", {inf}},
        {"stretch", "offset", {nan}},
        {"stretch", "filterw", {-2e9f}},
    };
    gen("gen1", 12, 10, 1, 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.parm);
        run(std::string("opadd ") + c.type + " op\nopwire gen1 -0 op");
        COP_Node *op = node("op");
        const int index = op->getParmList()->getParmIndex(c.parm);
        ASSERT_GE(index, 0);
        for (size_t i = 0; i < c.values.size(); i++)
            op->setFloat(index, c.values[i], int(i), 0.0f);
        if (std::string(c.type) == "scale")
            run("opparm op inplace 1");
        OP_Context res = request(2, 0, 0);
        op->getResolution(res);
        EXPECT_GE(res.xres, 1);
        EXPECT_GE(res.yres, 1);
        for (int frame : {1, 3}) {
            if (IMG_Raster *full = cook("op", frame, 16, 12)) {
                EXPECT_EQ(full->getXres(), 16);
                EXPECT_EQ(full->getYres(), 12);
            }
            if (IMG_Raster *band = cook("op", frame, 16, 5, 4, 3)) {
                EXPECT_EQ(band->getYres(), 5);
            }
        }
        run("oprm op");
    }
}

} // namespace
