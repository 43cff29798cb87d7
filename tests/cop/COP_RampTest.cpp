// The ramp generators: layouts, the four fills with the default ramp
// against a numpy transcription (tests/cop/ramp_ref.py), one-pixel ramps,
// the ramp's project entry, time dependence and the grain.
#include "tests/cop/CopGenFixture.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "ch/CH_Manager.h"
#include "cop/COP_Generator.h"
#include "cop/COP_Ramp.h"
#include "math/UT_Ramp.h"
#include "tests/support/KvWiredTree.h"

namespace {

using coptest::CopGenFixture;

// A colour ramp that counts the grain calls of each depth and lets them
// add the grain as the ramp does.
class GrainProbe : public COP_Ramp {
public:
    using COP_Ramp::COP_Ramp;
    void addNoise8(IMG_Raster *image, const COP_GrainSettings &grain) override
    {
        calls8++;
        COP_Ramp::addNoise8(image, grain);
    }
    void addNoise16(IMG_Raster *image, const COP_GrainSettings &grain) override
    {
        calls16++;
        COP_Ramp::addNoise16(image, grain);
    }
    int calls8 = 0, calls16 = 0;
};

class COP_RampTest : public CopGenFixture {
protected:
    // The reference's red channel of a band, bottom row first.
    static std::vector<int> reference(const std::string &args)
    {
        std::vector<int> v;
        for (const std::string &line : python("ramp_ref.py", args)) {
            std::istringstream in(line);
            int x;
            while (in >> x)
                v.push_back(x);
        }
        return v;
    }
    static std::vector<int> red(const IMG_Raster *img)
    {
        std::vector<int> all = pixels8(img), v;
        for (size_t i = 0; i < all.size(); i += 4)
            v.push_back(all[i]);
        return v;
    }
};

TEST_F(COP_RampTest, Layouts)
{
    const char *noise = "noisec;noisev";
    coptest::expectCopLayout("ramp", {1, 4, 3},
        {{"rampcolor", 0x2000232, 4, "1,1,1,1", nullptr},
         {"ramptype", 0x1, 1, "0", "vertical;horizontal"},
         {"noiselevel", 0x202, 1, "0", nullptr},
         {"noisetype", 0x1, 1, "0", noise},
         {"noisealpha", 0x101, 1, "0", nullptr},
         {"size", 0x302, 2, "100,100", nullptr},
         {"startframe", 0x302, 1, "1", nullptr},
         {"length", 0x302, 1, "1", nullptr}});
    coptest::expectCopLayout("radial", {1, 8, 3},
        {{"rampcolor", 0x2000232, 4, "1,1,1,1", nullptr},
         {"ramptype", 0x1, 1, "0", "radial;concentric"},
         {"translate", 0x212, 2, "0,0", nullptr},
         {"phase", 0x202, 1, "0", nullptr},
         {"radius", 0x202, 1, "1", nullptr},
         {"repeat", 0x202, 1, "1", nullptr},
         {"noiselevel", 0x202, 1, "0", nullptr},
         {"noisetype", 0x1, 1, "0", noise},
         {"noisealpha", 0x101, 1, "0", nullptr},
         {"size", 0x302, 2, "100,100", nullptr},
         {"startframe", 0x302, 1, "1", nullptr},
         {"length", 0x302, 1, "1", nullptr}});
    const std::vector<float> positive{PRM_RANGE_HARD, 0.0001f,
                                      PRM_RANGE_UI, 5};
    EXPECT_EQ(coptest::copRange("radial", "radius"), positive);
    EXPECT_EQ(coptest::copRange("radial", "repeat"), positive);
    EXPECT_EQ(coptest::copRange("ramp", "length"),
              (std::vector<float>{PRM_RANGE_HARD, 1, PRM_RANGE_UI, 150}));
}

TEST_F(COP_RampTest, DefaultRunsFromBlackAtTheBottomToWhiteAtTheTop)
{
    run("opadd ramp r");
    EXPECT_EQ(resolution("r"), std::make_pair(100, 100));
    IMG_Raster *img = cook("r", 1, 100, 100);
    ASSERT_NE(img, nullptr) << errors("r");
    EXPECT_EQ(img->getPixel(37, 0)->r, 0);
    EXPECT_EQ(img->getPixel(37, 99)->r, 255);
    EXPECT_EQ(img->getPixel(0, 99)->a, 255);
    EXPECT_EQ(red(img), reference("vertical 100 100 0 0 0 0 0 1"));
}

TEST_F(COP_RampTest, FillsMatchTheReference)
{
    struct Case {
        const char *type, *parms, *args;
        int w, h, below, above;
        int tolerance; // quantisation steps allowed at rounding edges
    };
    const Case cases[] = {
        {"ramp", "ramptype horizontal", "horizontal 7 3 0 0 0 0 0 1", 7, 3,
         0, 0, 0},
        {"ramp", "ramptype vertical", "vertical 4 6 3 2 0 0 0 1", 4, 6, 3, 2,
         0},
        {"radial", "ramptype concentric radius 1",
         "concentric 100 100 0 0 0 0 0 1", 100, 100, 0, 0, 1},
        {"radial", "ramptype radial repeat 2", "angular 64 48 0 0 0 0 0 2", 64,
         48, 0, 0, 1},
        {"radial", "ramptype radial translate 0.25 -0.1 phase 1.3",
         "angular 16 12 2 4 0.25 -0.1 1.3 1", 16, 12, 2, 4, 1},
        {"radial", "ramptype concentric radius 0.5 phase -0.25",
         "concentric 9 7 1 1 0 0 -0.25 0.5", 9, 7, 1, 1, 1},
        // A phase of exactly 1 is not above 1: it stays 1.
        {"radial", "ramptype radial phase 1", "angular 5 5 0 0 0 0 1 1", 5, 5,
         0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.parms);
        run(std::string("opadd ") + c.type + " n; opparm n " + c.parms);
        IMG_Raster *img = cook("n", band(1, c.w, c.h, c.below, c.above));
        ASSERT_NE(img, nullptr) << errors("n");
        const std::vector<int> got = red(img), want = reference(c.args);
        ASSERT_EQ(got.size(), want.size());
        int off = 0;
        for (size_t i = 0; i < got.size(); i++) {
            // A position that lands on a rounding edge in single
            // precision may round the other way; it stays exceptional.
            if (got[i] != want[i]) {
                off++;
                EXPECT_LE(std::abs(got[i] - want[i]), c.tolerance) << i;
            }
        }
        EXPECT_LE(off, int(got.size() / 100)) << "pixels off by one";
        run("oprm n");
    }
}

TEST_F(COP_RampTest, ConcentricWrapsAtTheRadius)
{
    // Radius 1 on 100 x 100: the ramp runs from the centre to just inside
    // 50 pixels and starts again at 50.
    run("opadd radial r; opparm r ramptype concentric");
    IMG_Raster *img = cook("r", 1, 100, 100);
    ASSERT_NE(img, nullptr) << errors("r");
    // Pixel centres at distances 49.50 (the ramp's end), 0.71 (its start)
    // and 70.0 (past 50: 0.4 of the ramp again), from Python's math.hypot.
    EXPECT_EQ(img->getPixel(99, 50)->r, 252);
    EXPECT_EQ(img->getPixel(0, 50)->r, 252);
    EXPECT_EQ(img->getPixel(50, 50)->r, 4);
    EXPECT_EQ(img->getPixel(0, 0)->r, 102);
}

TEST_F(COP_RampTest, APhaseOfOneStaysOne)
{
    // A phase of exactly 1 is not above 1 and keeps its value: on a 5 x 5
    // radial ramp (centre 2.5, 2.5) the pixels of row 2 from the centre
    // rightwards lie at angle 0, position 0 - 1 = -1, which the lookup
    // wraps to -1 - trunc(-2) = 1: white. Pixel (1, 2) at angle pi gives
    // 0.5 - 1 = -0.5, wrapped to 0.5: trunc(127.5 + 0.5) = 128. Worked by
    // hand from the ramp's rules; a phase taken as 0 would give black.
    struct Case {
        const char *phase;
        int x, red;
    } cases[] = {{"1", 2, 255}, {"1", 3, 255}, {"1", 4, 255}, {"1", 1, 128},
                 {"2", 3, 0},   {"-1", 3, 0},  {"1.25", 1, 64}};
    run("opadd radial r; opparm r size 5 5");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("phase ") + c.phase + " x " +
                     std::to_string(c.x));
        run(std::string("opparm r phase ") + c.phase);
        IMG_Raster *img = cook("r", 1, 5, 5);
        ASSERT_NE(img, nullptr) << errors("r");
        EXPECT_EQ(int(img->getPixel(short(c.x), 2)->r), c.red);
    }
}

TEST_F(COP_RampTest, SinglePixelRampsTakeTheFirstColour)
{
    struct Case {
        const char *parms;
        int w, h;
    };
    const Case cases[] = {{"ramptype horizontal size 1 4", 1, 4},
                          {"ramptype vertical size 5 1", 5, 1}};
    run("opadd ramp r");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm r ") + c.parms);
        IMG_Raster *img = cook("r", 1, c.w, c.h);
        ASSERT_NE(img, nullptr) << errors("r");
        for (size_t i = 0; i < pixels8(img).size(); i += 4) {
            EXPECT_EQ(pixels8(img)[i], 0);
            EXPECT_EQ(pixels8(img)[i + 3], 255);
        }
    }
}

TEST_F(COP_RampTest, ProjectRampEntriesReplaceTheKeys)
{
    run("opadd ramp r");
    COP_Node *r = node("r");
    struct Case {
        const char *body;
        int keys;
    };
    // A count larger than the keys the body holds ends at the last key
    // read: nothing is set aside for the count.
    const Case cases[] = {
        {"2 0 1 0 0 1 1 0 0 1 1", 2},
        {"2000000000 0 0 0 1 1", 1},
        {"3 0 0 0 0 1 0.5 1 1 1 1 1 0 0 0 1", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        for (const char *entry : {"rmp", "brmp"}) {
            std::istringstream in(c.body);
            r->loadEntry(in, 0, entry, (long long)std::string(c.body).size(),
                         "r.rmp");
            ASSERT_NE(r->getRamp(), nullptr);
            EXPECT_EQ(r->getRamp()->getNodeCount(), c.keys);
        }
    }
    // The loaded ramp (black, white at 0.5, black at 1) is what cooks.
    run("opparm r size 2 3");
    r->opChanged(OP_PARM_CHANGED, -1);
    IMG_Raster *img = cook("r", 1, 2, 3);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getPixel(0, 0)->r, 0);
    EXPECT_EQ(img->getPixel(0, 1)->r, 255);
    EXPECT_EQ(img->getPixel(0, 2)->r, 0);
}

TEST_F(COP_RampTest, OprampEditsTheRampOfARampGenerator)
{
    run("opadd ramp r\nopadd color c");
    COP_Node *r = node("r");
    ASSERT_NE(r->getRamp(), nullptr);
    const int keys = r->getRamp()->getNodeCount();
    run("opramp r 0.5 1 0 0 1");
    EXPECT_EQ(r->getRamp()->getNodeCount(), keys + 1);
    run("opramp -r r 0.5");
    EXPECT_EQ(r->getRamp()->getNodeCount(), keys);
    // A generator without a ramp says so.
    EXPECT_EQ(runErrors("opramp c 0.5 1 0 0 1"),
              "Operator c does not have a ramp\n");
}

TEST_F(COP_RampTest, TimeDependenceFollowsRangeAndVariableGrain)
{
    OPgetRootManager()->setFrameCount(2);
    run("opadd ramp r; opparm r size 4 4 length 1");
    ASSERT_NE(cook("r", 1, 4, 4), nullptr);
    EXPECT_FALSE(node("r")->flags().timeDependent);
    run("opparm r noiselevel 0.1");
    ASSERT_NE(cook("r", 1, 4, 4), nullptr);
    EXPECT_FALSE(node("r")->flags().timeDependent);
    run("opparm r noisetype noisev");
    ASSERT_NE(cook("r", 1, 4, 4), nullptr);
    EXPECT_TRUE(node("r")->flags().timeDependent);
    run("opparm r noiselevel 0 length 3");
    ASSERT_NE(cook("r", 2, 4, 4), nullptr);
    EXPECT_TRUE(node("r")->flags().timeDependent);
    // Back to one frame and constant grain: the flag goes again.
    run("opparm r noiselevel 0.1 noisetype noisec length 1");
    ASSERT_NE(cook("r", 1, 4, 4), nullptr);
    EXPECT_FALSE(node("r")->flags().timeDependent);
}

TEST_F(COP_RampTest, GrainIsGreyAndClampedAtTheEnds)
{
    // A vertical ramp of 3 rows (0, 128, 255) with grain amplitude 26:
    // each pixel's channels move together and stay within 0..255.
    run("opadd ramp r; opparm r size 4 3 noiselevel 0.1");
    std::vector<int> ref;
    for (const std::string &l : python("grain_ref.py", "1 0 12 26"))
        ref.push_back(std::atoi(l.c_str()));
    ASSERT_EQ(ref.size(), 12u);
    const std::vector<int> got = pixels8(cook("r", 1, 4, 3));
    ASSERT_EQ(got.size(), 48u);
    const int base[3] = {0, 128, 255};
    for (size_t i = 0; i < 12; i++) {
        const int want = std::min(255, std::max(0, base[i / 4] + ref[i]));
        EXPECT_EQ(got[4 * i], want) << i;
        EXPECT_EQ(got[4 * i + 1], want);
        EXPECT_EQ(got[4 * i + 2], want);
        EXPECT_EQ(got[4 * i + 3], 255);
    }
}

// The grain goes through the override point of the image's depth, once a
// cook, and only when the level is above 0.
TEST_F(COP_RampTest, GrainGoesThroughTheCallOfTheImageDepth)
{
    OP_OperatorTable *t = COPgetOperatorTable();
    if (!t->getOperatorType("testgrainprobe"))
        kvtest::addTestType(
            t, new OP_OperatorType(
                   "testgrainprobe", "testgrainprobe",
                   [](OP_Network *net, const char *n, OP_OperatorType *type) -> OP_Node * {
                       return new GrainProbe(net, n, type);
                   },
                   COP_Ramp::getTemplateChain(), 0, 0, COP_Node::getBaseVariableChain(), 0));
    GrainProbe *p = add<GrainProbe>("testgrainprobe", "probe");
    ASSERT_NE(p, nullptr);
    struct Case {
        const char *level;
        int deep, calls8, calls16;
    } cases[] = {{"0", 0, 0, 0}, {"0.1", 0, 1, 0}, {"0.1", 1, 0, 1}, {"0", 1, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("level ") + c.level + " deep " + std::to_string(c.deep));
        p->calls8 = p->calls16 = 0;
        run(std::string("opparm probe size 4 4 noiselevel ") + c.level);
        ASSERT_NE(cook("probe", 1, 4, 4, c.deep), nullptr) << errors("probe");
        EXPECT_EQ(p->calls8, c.calls8);
        EXPECT_EQ(p->calls16, c.calls16);
    }
}

} // namespace
