// The level-of-detail operator in a loaded project: the parameter layout,
// a keyed distance cooked at two frames (the cache is kept and only its
// threshold follows), rebuilds on shaping parameters and clamped values,
// a reference input that is reread only when it cooks again, and a failed
// input whose cleared output still gets its cache.
#include "sop/SOP_LOD.h"

#include <gtest/gtest.h>

#include <string>

#include "cmd/CMD_Manager.h"
#include "gu/poly/GU_LODMeshCache.h"
#include "tests/sop/SopReduceLoftProject.h"

using reduceloft::Layout;
using reduceloft::Members;

class SOP_LODTest : public reduceloft::ProjectFixture {
public:
    // sphere1 (and sphere2 for input 1 when reference) into lod1 in
    // /obj/geo1.
    static Members network(const std::string &lodParms, const std::string &channels = "",
                           bool reference = false)
    {
        const std::string sphere = "{\n    type\t( 1 )\n    freq\t( 8 )\n}\n";
        Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/sphere1.init", "type = sphere\n"},
            {"obj/geo1/sphere1.parm", sphere},
            {"obj/geo1/lod1.init", "type = lod\n"},
            {"obj/geo1/lod1.def", std::string("inputs\n{\n0\tsphere1\n") +
                                      (reference ? "1\tsphere2\n" : "") +
                                      "}\nflags = display on\nend\n"},
            {"obj/geo1/lod1.parm", "{\n" + lodParms + "}\n"},
        };
        if (reference) {
            m.push_back({"obj/geo1/sphere2.init", "type = sphere\n"});
            m.push_back({"obj/geo1/sphere2.parm", sphere});
        }
        if (!channels.empty())
            m.push_back({"obj/geo1/lod1.chn", channels});
        return m;
    }
    void run(const std::string &command)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(command.c_str(), 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << command;
    }
    SOP_LOD *lod() { return dynamic_cast<SOP_LOD *>(sop("/obj/geo1/lod1")); }
    static GU_LODMeshCache *cacheOf(GU_Detail *d)
    {
        return d ? dynamic_cast<GU_LODMeshCache *>(d->lodCache()) : nullptr;
    }
    // The levels a cache built directly on a copy of d holds, as
    // (percentage, count, strips) rows.
    static std::vector<std::vector<double>> levelsOf(const GU_LODMeshCache &c)
    {
        std::vector<std::vector<double>> rows;
        for (int i = 0; i < c.getLevelCount(); i++) {
            const GU_LODLevel &l = *c.getLevel(i);
            rows.push_back({l.percentage, double(l.count), double(l.pieces().strips.size()),
                            double(c.ownsLevel(i))});
        }
        return rows;
    }
    static std::vector<std::vector<double>> directLevels(const GU_Detail &src, float step,
                                                         float minimum, int noPadding)
    {
        GU_Detail copy;
        copy.copy(src, 0);
        GU_LODParms p;
        p.gdp = &copy;
        p.stepPercent = step;
        p.minPercent = minimum;
        p.noPadding = noPadding;
        GU_LODMeshCache c;
        EXPECT_EQ(c.build(p), GU_LOD_BUILT);
        c.buildStrips();
        return levelsOf(c);
    }
};

TEST_F(SOP_LODTest, ParameterLayout)
{
    const int R = PRM_RANGE_HARD;
    reduceloft::expectLayout(
        SOPgetLODTemplates(),
        {
            {"steppercent", 0x202, 1, 50, nullptr, R, 0, R, 100, {}},
            {"distance", 0x202, 1, 3, nullptr, R, 0, R, 100, {}},
            {"minpercent", 0x202, 1, 1, nullptr, R, 0, R, 100, {}},
            {"borderweight", 0x202, 1, 1, nullptr, R, 0, R, 1, {}},
            {"lengthweight", 0x202, 1, 0.1f, nullptr, R, 0, R, 1, {}},
            {"triangulate", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"tstrips", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"polysonly", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
        });
}

TEST_F(SOP_LODTest, KeyedDistanceOnlyMovesTheThresholdOfTheKeptCache)
{
    load(network("    steppercent\t( 50 )\n    minpercent\t( 10 )\n",
                 "{\n    channel distance\n    {\n      segment { length = 1 value = 3 10 "
                 "expr = linear() }\n    }\n}\n"));
    GU_Detail *sphere = cook("/obj/geo1/sphere1", 0);
    ASSERT_NE(sphere, nullptr) << loadErrors.str();
    ASSERT_GT(sphere->numPrimitives(), 400u);
    const auto want = directLevels(*sphere, 50, 10, 0);
    ASSERT_GT(want.size(), 3u);

    struct Frame {
        float t, distance;
    } frames[] = {{0.0f, 3.0f}, {1.0f, 10.0f}, {0.5f, 6.5f}};
    GU_LODMeshCache *first = nullptr;
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        GU_Detail *out = cook("/obj/geo1/lod1", f.t);
        ASSERT_NE(out, nullptr) << errorsOf(lod());
        // The output is the input, unchanged.
        ASSERT_EQ(out->numPoints(), sphere->numPoints());
        ASSERT_EQ(out->numPrimitives(), sphere->numPrimitives());
        for (unsigned i = 0; i < out->numPoints(); i++)
            ASSERT_EQ(out->point(i)->getPos(), sphere->point(i)->getPos());
        GU_LODMeshCache *cache = cacheOf(out);
        ASSERT_NE(cache, nullptr);
        if (!first)
            first = cache;
        // The same cache object, built once; the threshold follows.
        EXPECT_EQ(cache, first);
        EXPECT_EQ(lod()->buildCount(), 1);
        EXPECT_FLOAT_EQ(cache->squaredDistance(), f.distance * f.distance);
        EXPECT_EQ(levelsOf(*cache), want);
    }
}

TEST_F(SOP_LODTest, ShapingParametersRebuildWithClampedValues)
{
    load(network(""));
    GU_Detail *sphere = cook("/obj/geo1/sphere1", 0);
    ASSERT_NE(sphere, nullptr) << loadErrors.str();
    ASSERT_NE(cook("/obj/geo1/lod1", 0), nullptr) << errorsOf(lod());
    EXPECT_EQ(lod()->buildCount(), 1);
    struct Case {
        const char *parms;
        float step, minimum;
        int noPadding, strips;
        int builds;
    } cases[] = {
        {"steppercent 30", 30, 1, 0, 1, 2},
        {"steppercent 30", 30, 1, 0, 1, 2},     // unchanged: no build
        {"distance 50", 30, 1, 0, 1, 2},        // only the threshold
        {"steppercent 150", 100, 1, 0, 1, 3},   // clamped to the hard end
        {"steppercent 50 minpercent -5", 50, 0, 0, 1, 4},
        {"polysonly 1", 50, 0, 1, 1, 5},        // no padding levels
        {"tstrips 0", 50, 0, 1, 0, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm /obj/geo1/lod1 ") + c.parms);
        GU_Detail *out = cook("/obj/geo1/lod1", 0);
        ASSERT_NE(out, nullptr) << errorsOf(lod());
        EXPECT_EQ(lod()->buildCount(), c.builds);
        GU_LODMeshCache *cache = cacheOf(out);
        ASSERT_NE(cache, nullptr);
        auto want = directLevels(*sphere, c.step, c.minimum, c.noPadding);
        if (!c.strips)
            for (auto &row : want)
                row[2] = 0;
        EXPECT_EQ(levelsOf(*cache), want);
        EXPECT_EQ(cache->paddingSuppressed(), c.noPadding);
    }
    EXPECT_FLOAT_EQ(cacheOf(cook("/obj/geo1/lod1", 0))->squaredDistance(), 2500.0f);
}

TEST_F(SOP_LODTest, ReferenceInputIsReducedOnlyWhenItCooksAgain)
{
    load(network("    minpercent\t( 10 )\n", "", true));
    GU_Detail *out = cook("/obj/geo1/lod1", 0);
    ASSERT_NE(out, nullptr) << loadErrors.str() << errorsOf(lod());
    EXPECT_EQ(lod()->buildCount(), 1);
    ASSERT_NE(cacheOf(out), nullptr);
    EXPECT_GT(cacheOf(out)->getLevelCount(), 2);
    // Another frame with nothing changed reuses the cache.
    out = cook("/obj/geo1/lod1", 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(lod()->buildCount(), 1);
    // Input 1 cooks again: the reference is reduced again, from its new
    // shape (fewer triangles, so fewer levels).
    run("opparm /obj/geo1/sphere2 freq 3");
    out = cook("/obj/geo1/lod1", 1);
    ASSERT_NE(out, nullptr) << errorsOf(lod());
    EXPECT_EQ(lod()->buildCount(), 2);
    GU_Detail *reference = cook("/obj/geo1/sphere2", 1);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(levelsOf(*cacheOf(cook("/obj/geo1/lod1", 1))), directLevels(*reference, 50, 10, 0));
    // The output is still input 0.
    EXPECT_EQ(cook("/obj/geo1/lod1", 1)->numPoints(), cook("/obj/geo1/sphere1", 1)->numPoints());
}

TEST_F(SOP_LODTest, FailedInputBuildsForTheEmptyOutputAndRewiringRebuilds)
{
    Members m = network("");
    m.push_back({"obj/geo1/font1.init", "type = font\n"});
    load(m);
    ASSERT_NE(cook("/obj/geo1/lod1", 0), nullptr) << loadErrors.str() << errorsOf(lod());
    EXPECT_EQ(lod()->buildCount(), 1);
    // A failing input: the cook fails, its output is cleared, and the
    // cook goes on to build a cache for that empty output.
    ASSERT_TRUE(lod()->setInput(0, sop("/obj/geo1/font1")) >= 0);
    EXPECT_EQ(cook("/obj/geo1/lod1", 0), nullptr);
    EXPECT_GE(lod()->getErrorManager().getSeverity(), int(UT_SEVERITY_ERROR));
    EXPECT_EQ(lod()->buildCount(), 2);
    EXPECT_EQ(lod()->getOutputDetail()->numPrimitives(), 0u);
    EXPECT_NE(lod()->getOutputDetail()->lodCache(), nullptr);
    // Wired back, the cache is built again.
    ASSERT_TRUE(lod()->setInput(0, sop("/obj/geo1/sphere1")) >= 0);
    GU_Detail *out = cook("/obj/geo1/lod1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(lod());
    EXPECT_EQ(lod()->buildCount(), 3);
    EXPECT_NE(cacheOf(out), nullptr);
}

// Pre-Triangulate splits the detail that is reduced: with one input that
// is the output itself (split on every cook, built or not); with a
// reference input only the reference copy, so the output stays input 0 as
// it came. The first level of the cache holds the closed triangles of the
// reduced detail, so quadrilaterals left whole give it none. Grids of
// polygons: 4 x 5 points (12 quadrilaterals) into input 0 and 5 x 5 points
// (16 quadrilaterals) into input 1.
TEST_F(SOP_LODTest, PreTriangulateSplitsOnlyTheReducedDetail)
{
    struct Case {
        const char *what;
        bool reference;
        int triangulate;
        unsigned outPrims, outVertices; // per primitive
        int firstLevel;
    } cases[] = {
        {"one input, on", false, 1, 24, 3, 24},
        {"one input, off", false, 0, 12, 4, 0},
        {"reference, on", true, 1, 12, 4, 32},
        {"reference, off", true, 0, 12, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearObjects();
        const auto grid = [](int rows) {
            return "{\n    type\t( 0 )\n    surftype\t( 4 )\n    rows\t( " + std::to_string(rows) +
                   " )\n    cols\t( 5 )\n}\n";
        };
        Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/grid1.init", "type = grid\n"},
            {"obj/geo1/grid1.parm", grid(4)},
            {"obj/geo1/grid2.init", "type = grid\n"},
            {"obj/geo1/grid2.parm", grid(5)},
            {"obj/geo1/lod1.init", "type = lod\n"},
            {"obj/geo1/lod1.def", std::string("inputs\n{\n0\tgrid1\n") +
                                      (c.reference ? "1\tgrid2\n" : "") +
                                      "}\nflags = display on\nend\n"},
            {"obj/geo1/lod1.parm",
             "{\n    triangulate\t( " + std::to_string(c.triangulate) + " )\n}\n"},
        };
        load(m);
        GU_Detail *in = cook("/obj/geo1/grid1", 0);
        ASSERT_NE(in, nullptr) << loadErrors.str();
        ASSERT_EQ(in->numPrimitives(), 12u);
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass);
            // The second cook follows a change of the distance alone:
            // nothing is rebuilt, and the output copied afresh from input
            // 0 is split all the same.
            if (pass)
                run("opparm /obj/geo1/lod1 distance 5");
            GU_Detail *out = cook("/obj/geo1/lod1", 0);
            ASSERT_NE(out, nullptr) << errorsOf(lod());
            EXPECT_EQ(lod()->buildCount(), 1);
            ASSERT_EQ(out->numPrimitives(), c.outPrims);
            for (unsigned i = 0; i < out->numPrimitives(); i++)
                ASSERT_EQ(out->primitive(i)->getVertexCount(), c.outVertices);
            GU_LODMeshCache *cache = cacheOf(out);
            ASSERT_NE(cache, nullptr);
            ASSERT_GE(cache->getLevelCount(), 1);
            EXPECT_EQ(cache->getLevel(0)->count, c.firstLevel);
            EXPECT_FLOAT_EQ(cache->squaredDistance(), pass ? 25.0f : 9.0f);
        }
        // The input is untouched.
        EXPECT_EQ(cook("/obj/geo1/grid1", 0)->numPrimitives(), 12u);
    }
}

// Input 1 wired to another node that happens to have cooked as often as
// the one the cache was built from: the cook counts agree, so only the
// new connection tells the node to reduce the new reference.
TEST_F(SOP_LODTest, ReconnectedReferenceRebuildsAtEqualCookCounts)
{
    Members m = network("    minpercent\t( 10 )\n", "", true);
    m.push_back({"obj/geo1/sphere3.init", "type = sphere\n"});
    m.push_back({"obj/geo1/sphere3.parm", "{\n    type\t( 1 )\n    freq\t( 3 )\n}\n"});
    load(m);
    ASSERT_NE(cook("/obj/geo1/lod1", 0), nullptr) << loadErrors.str() << errorsOf(lod());
    EXPECT_EQ(lod()->buildCount(), 1);
    GU_Detail *other = cook("/obj/geo1/sphere3", 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(sop("/obj/geo1/sphere3")->getCookCount(), sop("/obj/geo1/sphere2")->getCookCount());
    const auto want = directLevels(*other, 50, 10, 0);
    ASSERT_NE(want, directLevels(*cook("/obj/geo1/sphere2", 0), 50, 10, 0));

    ASSERT_TRUE(lod()->setInput(1, sop("/obj/geo1/sphere3")) >= 0);
    GU_Detail *out = cook("/obj/geo1/lod1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(lod());
    EXPECT_EQ(lod()->buildCount(), 2);
    EXPECT_EQ(levelsOf(*cacheOf(out)), want);
}
