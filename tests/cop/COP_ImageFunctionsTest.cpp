// The image lookup functions pic, picni and res, their constants, and the
// image source that resolves "op:" names to cooked COP images.
#include "tests/cop/CopTestFixture.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "cop/COP_ImageFunctions.h"
#include "img/IMG_RasterIO.h"
#include "img/IMG_TextureCache.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"

namespace {

using coptest::CopFixture;
using coptest::TestGen;

class COP_ImageFunctionsTest : public CopFixture {
protected:
    std::string run(const std::string &line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line.c_str(), 0, &out, &err,
                                               1);
        return out.str();
    }
    float eval(const std::string &expr)
    {
        return std::strtof(run("echo `" + expr + "`").c_str(), nullptr);
    }
};

TEST_F(COP_ImageFunctionsTest, PicniAnswersEveryChannelOfTheTexel)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    ASSERT_NE(gen, nullptr);
    gen->width = 8;
    gen->height = 6;
    // Texel (column 5, row 3) of frame 1 is (3, 5, 1, 255) / 255; the HSV
    // and luminance values come from Python's colorsys and the weights
    // 0.3 / 0.59 / 0.11.
    struct Case {
        const char *channel;
        float expect;
    } cases[] = {
        {"D_CR", 3 / 255.0f},      {"D_CG", 5 / 255.0f},
        {"D_CB", 1 / 255.0f},      {"D_CA", 1.0f},
        {"D_CHUE", 90.0f},         {"D_CSAT", 0.8f},
        {"D_CVAL", 5 / 255.0f},    {"D_CLUM", 0.0155294117f},
        {"8", 0.0f},               {"-1", 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        const float v = eval(std::string("picni(\"/comp/img1/gen1\", ") +
                             "5.5/8, 3.5/6, " + c.channel + ")");
        EXPECT_NEAR(v, c.expect, 1e-5f + 1e-5f * c.expect);
    }
}

TEST_F(COP_ImageFunctionsTest, PicFiltersAndPicniDoesNot)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->width = 8;
    gen->height = 6;
    // The filtered lookup blends columns (texel centres at u (w - 1):
    // 5/8 lies 0.375 of the way from column 4 to 5); the unfiltered one
    // takes column floor(u w) = 5.
    EXPECT_NEAR(eval("pic(\"/comp/img1/gen1\", 5/8, 3.5/6, D_CG)"),
                4.375f / 255, 1e-5f);
    EXPECT_NEAR(eval("picni(\"/comp/img1/gen1\", 5/8, 3.5/6, D_CG)"),
                5.0f / 255, 1e-5f);
    // A path relative to the current network of the command language.
    run("opcf /comp/img1");
    EXPECT_NEAR(eval("picni(\"gen1\", 5/8, 3.5/6, D_CG)"), 5.0f / 255,
                1e-5f);

    // The lookups go through the texture entry "_pic_function_texture",
    // which shows the COP's 8 x 6 image.
    std::vector<IMG_TextureStat> rows(size_t(IMG_TextureCache::getEntryCount()) + 1);
    const int n = IMG_TextureCache::getStatistics(rows.data());
    bool found = false;
    for (int i = 0; i < n; i++)
        if (std::string(rows[size_t(i)].name) == "_pic_function_texture") {
            found = true;
            EXPECT_EQ(rows[size_t(i)].width, 8);
            EXPECT_EQ(rows[size_t(i)].height, 6);
        }
    EXPECT_TRUE(found);
}

// pic reads the COP at the evaluation's frame held inside the COP's frame
// range: before the first frame it reads the first, after the last the last.
TEST_F(COP_ImageFunctionsTest, PicHoldsTheFrameInsideTheCopsRange)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    ASSERT_NE(gen, nullptr);
    gen->width = 4;
    gen->height = 2;
    gen->setFrameRange(3, 10);
    const struct {
        int current;
        int cooked;
    } cases[] = {{1, 3}, {3, 3}, {7, 7}, {10, 10}, {25, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        run("fcur " + std::to_string(c.current));
        gen->touch();
        gen->requests.clear();
        // The generator's blue is its frame number.
        EXPECT_NEAR(eval("picni(\"/comp/img1/gen1\", 0.1, 0.1, D_CB)"),
                    c.cooked / 255.0f, 1e-5f);
        ASSERT_FALSE(gen->requests.empty());
        EXPECT_EQ(gen->requests.back().frame, c.cooked);
    }
    run("fcur 1");
}

TEST_F(COP_ImageFunctionsTest, ResAnswersTheResolution)
{
    TestGen *sized = add<TestGen>("testgen", "sized");
    sized->width = 320;
    sized->height = 200;
    add<TestGen>("testgen", "plain");
    struct Case {
        const char *expr;
        float expect;
    } cases[] = {
        {"res(\"/comp/img1/sized\", D_XRES)", 320},
        {"res(\"/comp/img1/sized\", D_YRES)", 200},
        {"res(\"/comp/img1/sized\", 2)", 0},
        // Nothing decides the size: the default.
        {"res(\"/comp/img1/plain\", D_XRES)", 640},
        {"res(\"/comp/img1/plain\", D_YRES)", 486},
        {"res(\"/comp/img1/none\", D_XRES)", 0},
        // A network is not a COP.
        {"res(\"/comp/img1\", D_XRES)", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(eval(c.expr), c.expect);
    }
}

TEST_F(COP_ImageFunctionsTest, FailuresAnswerZero)
{
    TestGen *bad = add<TestGen>("testgen", "bad");
    bad->fail = true;
    ASSERT_NE(objects->createNode("geo", "geo1"), nullptr);
    for (const char *path :
         {"/comp/img1/bad", "/comp/img1/missing", "/obj/geo1", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(eval(std::string("pic(\"") + path + "\", 0.5, 0.5, D_CA)"),
                  0.0f);
    }
}

TEST_F(COP_ImageFunctionsTest, CoordinatesFarOutsideTheImageAreSafe)
{
    // Coordinates come from expressions of any origin: huge, negative and
    // not-a-number values sample safely (repeating or bordered) on both
    // lookups.
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->width = 5;
    gen->height = 3;
    for (const char *fn : {"pic", "picni"})
        for (const char *uv : {"1e30, -1e30", "-0.5, 7.25", "sqrt(-1), 0.5",
                               "0.5, 1/0"}) {
            SCOPED_TRACE(std::string(fn) + " " + uv);
            const float v = eval(std::string(fn) + "(\"/comp/img1/gen1\", " +
                                 uv + ", D_CA)");
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
}

TEST_F(COP_ImageFunctionsTest, PicRemembersWhetherTheCopIsTimeDependent)
{
    TestGen *a = add<TestGen>("testgen", "a");
    TestGen *b = add<TestGen>("testgen", "b");
    auto *shifted = add<coptest::TestBinary>("testbinary", "shifted");
    ASSERT_NE(shifted, nullptr);
    a->setFrameRange(1, 10);
    b->setFrameRange(1, 10);
    ASSERT_EQ(shifted->setInput(0, a), 0);
    ASSERT_EQ(shifted->setInput(1, b), 0);
    eval("pic(\"/comp/img1/a\", 0.5, 0.5, D_CR)");
    EXPECT_EQ(COPlastPicTimeDependent(), 0);
    // Inputs read at different frames make the node time-dependent.
    shifted->setFloat("shiftl", 3, 0, 0.0f);
    eval("pic(\"/comp/img1/shifted\", 0.5, 0.5, D_CR)");
    EXPECT_EQ(int(shifted->flags().timeDependent), 1);
    EXPECT_EQ(COPlastPicTimeDependent(), 1);

    // A parameter whose expression reads a COP through pic is
    // time-dependent exactly when that COP is, so that it is evaluated
    // again when the time moves only then.
    OP_Node *geo1 = objects->createNode("geo", "geo1");
    ASSERT_NE(geo1, nullptr);
    const struct
    {
        const char *path;
        bool timeDependent;
    } cases[] = {{"/comp/img1/a", false},
                 {"/comp/img1/shifted", true},
                 {"/comp/img1/a", false},
                 {"/comp/img1/shifted", true},
                 // A path that finds no COP reads nothing that moves.
                 {"/comp/img1/missing", false},
                 {"/comp/img1/shifted", true},
                 {"/obj/geo1", false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::string expr =
            std::string("pic(\"") + c.path + "\", 0.5, 0.5, D_CR)";
        geo1->setString(UT_String(expr.c_str()), "t", 0, 0.0f);
        geo1->evalFloat("t", 0, 0.0f);
        PRM_Parm *t = geo1->getParmList()->getParm("t");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getValue()->isTimeDependent() != 0, c.timeDependent);
    }
}

// A lookup makes the node it was resolved from depend on the name of the
// network holding the COP: run by a command, the current network; in a
// parameter, the parameter's node. Another network gets nothing.
TEST_F(COP_ImageFunctionsTest, TheCurrentNodeDependsOnTheNetworkOfTheCopItRead)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    ASSERT_NE(gen, nullptr);
    OP_Network *img2 = static_cast<OP_Network *>(
        director->getManager(OP_MANAGER_COMP)->createNode("comp", "img2"));
    ASSERT_NE(img2, nullptr);
    ASSERT_NE(img2->createNode("testgen", "gen2"), nullptr);
    OP_Node *geo1 = objects->createNode("geo", "geo1");
    ASSERT_NE(geo1, nullptr);
    run("opcf /obj");
    for (const char *expr :
         {"pic(\"/comp/img1/gen1\", 0.5, 0.5, D_CR)",
          "picni(\"/comp/img1/gen1\", 0.5, 0.5, D_CR)",
          "res(\"/comp/img1/gen1\", D_XRES)"}) {
        SCOPED_TRACE(expr);
        objects->deleteExtraInputs();
        geo1->deleteExtraInputs();
        eval(expr);
        EXPECT_TRUE(objects->hasExtraInput(comp, OP_DEP_NAME, nullptr));
        EXPECT_EQ(objects->findExtraInput(img2), nullptr);
        EXPECT_EQ(geo1->findExtraInput(comp), nullptr);

        objects->deleteExtraInputs();
        geo1->setString(UT_String(expr), "t", 0, 0.0f);
        geo1->evalFloat("t", 0, 0.0f);
        EXPECT_TRUE(geo1->hasExtraInput(comp, OP_DEP_NAME, nullptr));
        EXPECT_EQ(geo1->findExtraInput(img2), nullptr);
        EXPECT_EQ(objects->findExtraInput(comp), nullptr);
    }
}

TEST_F(COP_ImageFunctionsTest, OpNamesResolveOnlyInsideComp)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->width = 4;
    gen->height = 2;
    gen->setFrameRange(1, 20);
    IMG_RasterSource *source = IMGgetRasterSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->findSource("op:/comp/img1/gen1"), gen->getUniqueId());
    EXPECT_EQ(source->findSource("/comp/img1/gen1"), gen->getUniqueId());
    // The network itself, a missing node and a node outside "comp".
    ASSERT_NE(objects->createNode("geo", "geo1"), nullptr);
    for (const char *name : std::initializer_list<const char *>{
             "op:/comp/img1", "op:/comp/img1/none",
                             "op:/obj/geo1", "op:", nullptr})
        EXPECT_EQ(source->findSource(name), -1) << (name ? name : "null");
    EXPECT_EQ(source->getRaster(-1, 3.0f), nullptr);
    EXPECT_EQ(source->getRaster(-1), nullptr);

    // Without a frame: the current time (frame 1).
    char plain[] = "op:/comp/img1/gen1";
    IMG_Raster *image = IMGfindSourceRaster(plain);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getXres(), 4);
    EXPECT_EQ(image->getPixel(0, 0)->b, 1);
    // A frame in brackets gives that frame of the COP (the generator is
    // not time-dependent: a change makes it cook again).
    gen->touch();
    char framed[] = "op:/comp/img1/gen1[12]";
    image = IMGfindSourceRaster(framed);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixel(0, 0)->b, 12);
    EXPECT_EQ(gen->requests.back().frame, 12);
}

} // namespace

