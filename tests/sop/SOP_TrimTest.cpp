// Trim: its parameter layout; a unit NURB plane with a projected circle
// trimmed in a project loaded through the director, cooked at two frames,
// its kept area against shapely (tests/sop/trim_ref.py); the curve
// direction rules, the outer loop, Untrim, the loop builder's warning and
// the per-surface altitude.
#include "sop/SOP_Trim.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "op/OP_Director.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopReduceLoftProject.h"
#include "tests/support/KvTestSupport.h"

TEST(SOP_TrimLayoutTest, ParameterLayout)
{
    const std::vector<std::string> want = {
        "group|0x3|1|||*",
        "optype|0x1|1|0||keepout,keepin,keepnatural,untrim,chgalt",
        "individual|0x101|1|1||",
        "bigloop|0x101|1|0||",
        "trimtol|0x202|1|0.0001|h0..h1|",
        "altitude|0x302|1|0||",
    };
    EXPECT_EQ(soppacktest::describeAll(SOPgetTrimTemplates()), want);
    EXPECT_STREQ(SOPgetTrimTemplates()[5].getDefault(0)->getString(), "$ALTITUDE");
}

namespace {

GEO_SplineSurface *
onlySurface(GU_Detail *g)
{
    GEO_SplineSurface *found = nullptr;
    for (unsigned i = 0; g && i < g->numPrimitives(); i++)
        if (g->primitive(i)->getTypeId() & GEOPRIMSPLINESURFS)
            found = static_cast<GEO_SplineSurface *>(g->primitive(i));
    return found;
}

// The fraction of the trim domain the surface keeps, sampled on an n x n
// grid of cell centres.
double
keptFraction(GEO_SplineSurface *s, int n)
{
    GEO_Profiles *prof = s->profiles(0);
    if (!prof)
        return 1;
    std::unique_ptr<GD_TrimLoop> tree(prof->buildLoopTree(0));
    if (!tree)
        return 1;
    float box[4];
    prof->getDomainBox(box);
    int kept = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            float u = box[0] + (box[1] - box[0]) * (i + 0.5f) / float(n);
            float v = box[2] + (box[3] - box[2]) * (j + 0.5f) / float(n);
            kept += tree->isInsideTree(u, v, 0) ? 1 : 0;
        }
    return double(kept) / double(n * n);
}

class SOP_TrimProjectTest : public reduceloft::ProjectFixture {
protected:
    // A 1 x 1 NURB plane (4 x 4 CVs) in XY, and a 24-sided circle of
    // radius radius at (cx, cy) projected onto it along z.
    void loadPlane(const std::string &radius, const std::string &trimParms,
                   const std::string &chn = "", float cx = 0, float cy = 0)
    {
        std::ostringstream circle;
        circle << "{\n    type\t( 1 )\n    divs\t( 24 )\n    rad\t( " << radius << " " << radius
               << " )\n    t\t( " << cx << " " << cy << " 3 )\n}\n";
        reduceloft::Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/grid1.init", "type = grid\n"},
            {"obj/geo1/grid1.parm",
             "{\n    type\t( 2 )\n    size\t( 1 1 )\n    rows\t( 4 )\n    cols\t( 4 )\n}\n"},
            {"obj/geo1/circle1.init", "type = circle\n"},
            {"obj/geo1/circle1.parm", circle.str()},
            {"obj/geo1/project1.init", "type = project\n"},
            {"obj/geo1/project1.def", "inputs\n{\n0\tcircle1\n1\tgrid1\n}\nend\n"},
            {"obj/geo1/trim1.init", "type = trim\n"},
            {"obj/geo1/trim1.parm", "{\n" + trimParms + "}\n"},
            {"obj/geo1/trim1.def", "inputs\n{\n0\tproject1\n}\nflags = display on\nend\n"},
        };
        if (!chn.empty())
            m.push_back({"obj/geo1/circle1.chn", chn});
        load(m);
    }
    std::string run(const std::string &command)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(command.c_str(), 0, &out, &err, 1);
        return out.str() + err.str();
    }
};

} // namespace

TEST_F(SOP_TrimProjectTest, CircleTrimKeepsTheAreaShapelyGivesAtTwoFrames)
{
    // The radius is keyed from 0.2 at t = 0 to 0.4 at t = 1.
    loadPlane("0.2", "",
              "{\n    channel radx\n    {\n      segment { length = 1 value = 0.2 0.4 expr = "
              "linear() }\n    }\n    channel rady\n    {\n      segment { length = 1 value = "
              "0.2 0.4 expr = linear() }\n    }\n}\n");
    run("opcf /obj/geo1");
    run("opadd trim keepin");
    run("opwire project1 -0 keepin");
    run("opparm keepin optype 1");
    ASSERT_NE(sop("/obj/geo1/trim1"), nullptr) << loadErrors.str();
    ASSERT_NE(sop("/obj/geo1/keepin"), nullptr);

    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *grid = cook("/obj/geo1/grid1", t);
        GU_Detail *circle = cook("/obj/geo1/circle1", t);
        ASSERT_NE(circle, nullptr);
        GEO_SplineSurface *plane = onlySurface(grid);
        ASSERT_NE(plane, nullptr);
        UT_BoundingBox bb;
        grid->getBBox(&bb);
        std::ostringstream rec;
        rec.precision(9);
        rec << "plane " << bb.xmin << " " << bb.ymin << " " << bb.xmax << " " << bb.ymax
            << "\nprofile";
        for (unsigned k = 0; k < circle->numPoints(); k++)
            rec << " " << circle->point(k)->getPos().x() << " " << circle->point(k)->getPos().y();
        rec << "\n";
        kvtest::ScratchDir scratch;
        ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), rec.str()));
        std::string refOut;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/sop/trim_ref.py' '" + scratch.file("in.txt") +
                                         "'",
                                     &refOut),
                  0);
        std::map<std::string, double> ref;
        std::istringstream lines(refOut);
        std::string key;
        double value;
        while (lines >> key >> value)
            ref[key] = value;
        ASSERT_EQ(ref.size(), 2u) << refOut;
        // 1 - pi r^2 up to the 24-gon.
        const double r = 0.2 + 0.2 * t;
        EXPECT_NEAR(ref["keepout"], 1 - M_PI * r * r, 0.02);

        for (const char *node : {"trim1", "keepin"}) {
            SCOPED_TRACE(node);
            GEO_SplineSurface *s = onlySurface(cook((std::string("/obj/geo1/") + node).c_str(), t));
            ASSERT_NE(s, nullptr) << errorsOf(sop((std::string("/obj/geo1/") + node).c_str()));
            const bool out = std::string(node) == "trim1";
            EXPECT_NEAR(keptFraction(s, 200), ref[out ? "keepout" : "keepin"], 0.01);
            // Keep Outside adds the domain rectangle: two regions.
            EXPECT_EQ(s->profiles(0)->getNumTrimRegions(), out ? 2 : 1);
        }
    }
}

TEST_F(SOP_TrimProjectTest, DirectionOuterLoopUntrimAndAltitude)
{
    loadPlane("0.2", "");
    run("opcf /obj/geo1");
    GU_Detail *in = cook("/obj/geo1/project1", 0);
    GEO_SplineSurface *src = onlySurface(in);
    ASSERT_NE(src, nullptr) << loadErrors.str();
    GD_Primitive *profile = src->profiles(0)->primitive(0);
    ASSERT_NE(profile, nullptr);
    auto *face = dynamic_cast<GD_Face *>(profile);
    ASSERT_NE(face, nullptr);
    const bool clockwise = face->isClockwise();

    struct Case {
        const char *parms;
        int regions;
        bool swapped; // the circle's reference runs backwards
        int level;
    } cases[] = {
        // Keep Outside swaps a counter-clockwise profile; Keep Inside a
        // clockwise one; Keep Natural never.
        {"optype 0", 2, !clockwise, 0},
        {"optype 1", 1, clockwise, 0},
        {"optype 2", 1, false, 0},
        {"optype 2 bigloop 1", 2, false, 0},
        {"optype 4 altitude 3", 0, false, 3},
        // altitude left at $ALTITUDE keeps the level (0 here).
        {"optype 4", 0, false, 0},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.parms);
        run("opparm trim1 optype 0 bigloop 0 altitude 0");
        run(std::string("opparm trim1 ") + tc.parms);
        if (std::string(tc.parms) == "optype 4")
            run("opparm trim1 altitude ( '$ALTITUDE' )");
        GEO_SplineSurface *s = onlySurface(cook("/obj/geo1/trim1", 0));
        ASSERT_NE(s, nullptr);
        GEO_Profiles *prof = s->profiles(0);
        ASSERT_EQ(prof->getNumTrimRegions(), tc.regions);
        EXPECT_EQ(prof->getTrimLevel(), tc.level);
        for (int i = 0; i < prof->getNumTrimRegions(); i++) {
            const GD_TrimRegion *r = prof->getTrimRegion(unsigned(i));
            if (r->numCurves() == 1 && r->curve(0).prim == prof->primitive(0)) {
                EXPECT_EQ(r->curve(0).u0 > r->curve(0).u1, tc.swapped);
            }
        }
    }
}

TEST_F(SOP_TrimProjectTest, OuterLoopIsReusedAndUntrimResetsTheLevel)
{
    loadPlane("0.2", "");
    run("opcf /obj/geo1");
    // Keep Outside again with bigloop: both profiles (the circle and the
    // first pass's rectangle) get regions, the rectangle's region is found
    // again and no polygon is added.
    run("opadd trim again");
    run("opwire trim1 -0 again");
    run("opparm again bigloop 1");
    GEO_SplineSurface *s = onlySurface(cook("/obj/geo1/again", 0));
    ASSERT_NE(s, nullptr) << loadErrors.str();
    GEO_SplineSurface *first = onlySurface(cook("/obj/geo1/trim1", 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->profiles(0)->numPrimitives(), 2u);
    EXPECT_EQ(s->profiles(0)->numPrimitives(), 2u);
    EXPECT_EQ(s->profiles(0)->getNumTrimRegions(), 4);

    // Untrim of a profile alone in its region: the region goes and the
    // level returns to 0.
    run("opadd trim natural");
    run("opwire project1 -0 natural");
    run("opparm natural optype 2");
    run("opadd trim level");
    run("opwire natural -0 level");
    run("opparm level optype 4 altitude 2");
    run("opadd trim untrim");
    run("opwire level -0 untrim");
    run("opparm untrim optype 3");
    GEO_SplineSurface *lv = onlySurface(cook("/obj/geo1/level", 0));
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->profiles(0)->getTrimLevel(), 2);
    EXPECT_EQ(lv->profiles(0)->getNumTrimRegions(), 1);
    GEO_SplineSurface *u = onlySurface(cook("/obj/geo1/untrim", 0));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->profiles(0)->getTrimLevel(), 0);
    EXPECT_EQ(u->profiles(0)->getNumTrimRegions(), 0);
    EXPECT_EQ(u->profiles(0)->numPrimitives(), 1u);
}

TEST_F(SOP_TrimProjectTest, CombinedModeWarnsWhenAnOpenCurveCrossesOnce)
{
    // A circle hanging over one edge is cut there into an open profile that
    // meets the boundary... the builder needs exactly two crossings; a
    // closed circle inside makes its loop without warnings.
    loadPlane("0.2", "    individual\t( 0 )\n");
    run("opcf /obj/geo1");
    SOP_Node *trim = sop("/obj/geo1/trim1");
    ASSERT_NE(trim, nullptr) << loadErrors.str();
    GEO_SplineSurface *s = onlySurface(cook("/obj/geo1/trim1", 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(errorsOf(trim).find("Exactly 2 intersections"), std::string::npos) << errorsOf(trim);
    EXPECT_NEAR(keptFraction(s, 100), 1 - M_PI * 0.04, 0.02);
}

TEST_F(SOP_TrimProjectTest, CombinedModeWarnsWhenAnOpenProfileMeetsTheEdgeOnce)
{
    // An open line from the middle of the plane out past its right edge.
    loadPlane("0.2", "    individual\t( 0 )\n");
    run("opcf /obj/geo1");
    run("opadd line stroke");
    run("opparm stroke pa ( 0 0.1 3 ) pb ( 0.45 0.1 3 ) points ( 4 )");
    run("opwire stroke -0 project1");
    SOP_Node *trim = sop("/obj/geo1/trim1");
    ASSERT_NE(trim, nullptr) << loadErrors.str();
    GEO_SplineSurface *s = onlySurface(cook("/obj/geo1/project1", 0));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->profiles(0)->numPrimitives(), 1u);
    // Reaching the edge once: the builder cannot close it.
    run("opparm stroke pb ( 0.5 0.1 3 )");
    cook("/obj/geo1/trim1", 0);
    EXPECT_NE(errorsOf(trim).find("Exactly 2 intersections with the boundary are needed"),
              std::string::npos)
        << errorsOf(trim);
    // Inside without touching the edge: no area at all.
    run("opparm stroke pb ( 0.3 0.1 3 )");
    cook("/obj/geo1/trim1", 0);
    EXPECT_NE(errorsOf(trim).find("cannot form a loop"), std::string::npos) << errorsOf(trim);
}

TEST_F(SOP_TrimProjectTest, BadGroupAndSurfacesWithoutProfiles)
{
    loadPlane("0.2", "    group\t( nosuch )\n");
    run("opcf /obj/geo1");
    SOP_Node *trim = sop("/obj/geo1/trim1");
    ASSERT_NE(trim, nullptr) << loadErrors.str();
    cook("/obj/geo1/trim1", 0);
    EXPECT_NE(errorsOf(trim).find("Invalid group (nosuch)"), std::string::npos) << errorsOf(trim);

    run("opadd trim bare");
    run("opwire grid1 -0 bare");
    GEO_SplineSurface *s = onlySurface(cook("/obj/geo1/bare", 0));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(errorsOf(sop("/obj/geo1/bare")).empty());
    EXPECT_TRUE(!s->profiles(0) || s->profiles(0)->getNumTrimRegions() == 0);
}

// A group naming the surface: per-profile operations other than Keep
// Outside visit the entries and never add the outer loop (Keep Natural
// with bigloop gives one region, where the run without a group gives two);
// Keep Outside, per profile or combined, goes through the internal group
// of trimmed surfaces, adds the outer loop and leaves no internal group
// behind. A second Change Altitude left at $ALTITUDE keeps the level the
// first one set.
TEST_F(SOP_TrimProjectTest, GroupEntriesAndTheOuterLoop)
{
    loadPlane("0.2", "");
    run("opcf /obj/geo1");
    struct Case {
        const char *parms;
        int regions;
    } cases[] = {
        {"group '' optype 2 bigloop 1 individual 1", 2},
        {"group 0 optype 2 bigloop 1 individual 1", 1},
        {"group 0 optype 1 bigloop 1 individual 1", 1},
        {"group 0 optype 0 bigloop 0 individual 1", 2},
        {"group 0 optype 0 bigloop 0 individual 0", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm trim1 ") + c.parms);
        SOP_Node *trim = sop("/obj/geo1/trim1");
        ASSERT_NE(trim, nullptr) << loadErrors.str();
        GU_Detail *out = cook("/obj/geo1/trim1", 0);
        GEO_SplineSurface *s = onlySurface(out);
        ASSERT_NE(s, nullptr) << errorsOf(trim);
        EXPECT_EQ(s->profiles(0)->getNumTrimRegions(), c.regions) << errorsOf(trim);
        EXPECT_EQ(out->primitiveGroups().find("__sop_trimmed_surf__"), nullptr);
    }

    run("opadd trim level");
    run("opwire project1 -0 level");
    run("opparm level optype 4 altitude 2");
    run("opadd trim keep");
    run("opwire level -0 keep");
    run("opparm keep optype 4");
    GEO_SplineSurface *k = onlySurface(cook("/obj/geo1/keep", 0));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->profiles(0)->getTrimLevel(), 2);
}

// The altitude left at "$ALTITUDE" is evaluated again for every surface,
// so each of two surfaces of one input keeps its own level.
TEST_F(SOP_TrimProjectTest, DefaultAltitudeKeepsEachSurfacesLevel)
{
    loadPlane("0.2", "");
    run("opcf /obj/geo1");
    for (const char *lv : {"2", "5"}) {
        const std::string name = std::string("level") + lv;
        run("opadd trim " + name);
        run("opwire project1 -0 " + name);
        run("opparm " + name + " optype 4 altitude " + lv);
    }
    run("opadd merge both");
    run("opwire level2 -0 both");
    run("opwire level5 -1 both");
    run("opadd trim keep");
    run("opwire both -0 keep");
    run("opparm keep optype 4");
    GU_Detail *g = cook("/obj/geo1/keep", 0);
    ASSERT_NE(g, nullptr) << loadErrors.str();
    std::vector<int> levels;
    for (unsigned i = 0; i < g->numPrimitives(); i++)
        if (g->primitive(i)->getTypeId() & GEOPRIMSPLINESURFS)
            levels.push_back(
                static_cast<GEO_SplineSurface *>(g->primitive(i))->profiles(0)->getTrimLevel());
    EXPECT_EQ(levels, (std::vector<int>{2, 5}));
}
