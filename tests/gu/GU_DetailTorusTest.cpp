// The exact spline torus: its rational control net for several orders,
// orientations and centres, as a NURB and as a Bezier surface, and the
// flat net of a tube of radius 0.

#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "geo/GEO_Hull.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Primitive.h"
#include "gu/gen/GU_TorusParms.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

TEST(GU_DetailTorusTest, ExactNetsMatchTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *id;
        int type, uorder, vorder;
        float R, r;
        int orientation;
        float xc, yc, zc;
    } cases[] = {
        {"nurbs33", GEOPRIMNURBSURF, 3, 3, 2.0f, 0.5f, 1, 0, 0, 0},
        {"nurbs45", GEOPRIMNURBSURF, 4, 5, 2.0f, 0.5f, 0, 1, 2, 3},
        {"bezier54", GEOPRIMBEZSURF, 5, 4, 3.0f, 1.25f, 2, -1, 0, 2},
        {"orders-raised", GEOPRIMNURBSURF, 2, 1, 1.5f, 0.75f, 1, 0, -2, 0},
        {"flat", GEOPRIMNURBSURF, 3, 4, 2.0f, 0.0f, 1, 0, 0, 0},
        // High orders: the quarter arcs raised many times in both directions.
        {"nurbs7-11", GEOPRIMNURBSURF, 7, 11, 2.5f, 0.75f, 2, 0.5f, 0, -1},
        {"bezier11-6", GEOPRIMBEZSURF, 11, 6, 1.0f, 0.4f, 0, 0, 0, 0},
    };
    std::string input;
    for (const Case &c : cases)
        input += std::string(c.id) + " " + std::to_string(c.uorder) + " " +
                 std::to_string(c.vorder) + " " + std::to_string(c.R) + " " +
                 std::to_string(c.r) + " " + std::to_string(c.orientation) + " " +
                 std::to_string(c.xc) + " " + std::to_string(c.yc) + " " +
                 std::to_string(c.zc) + "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), input));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/gu/torus_ref.py' '" + dir.file("in.txt") + "' '" +
                                 dir.file("out.txt") + "'"),
              0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::map<std::string, std::map<std::pair<int, int>, std::tuple<float, float, float, float>>>
        ref;
    {
        std::istringstream in(out);
        std::string id;
        int row, col;
        float x, y, z, w;
        while (in >> id >> row >> col >> x >> y >> z >> w)
            ref[id][{row, col}] = std::make_tuple(x, y, z, w);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d;
        GU_TorusParms p;
        p.uorder = c.uorder;
        p.vorder = c.vorder;
        p.majorRadius = c.R;
        p.minorRadius = c.r;
        p.orientation = c.orientation;
        p.xcenter = c.xc;
        p.ycenter = c.yc;
        p.zcenter = c.zc;
        p.closeU = p.closeV = 0;
        auto *s = dynamic_cast<GEO_Hull *>(d.torus(c.type, p));
        ASSERT_NE(s, nullptr);
        // The exact torus is always closed both ways.
        EXPECT_EQ(p.closeU, 1);
        EXPECT_EQ(p.closeV, 1);
        const auto &want = ref[c.id];
        ASSERT_EQ(size_t(s->getNumRows()) * s->getNumCols(), want.size());
        for (const auto &e : want) {
            const int row = e.first.first, col = e.first.second;
            const UT_Vector4 &pos = (*s)(unsigned(row), unsigned(col)).getPt()->getPos();
            float x, y, z, w;
            std::tie(x, y, z, w) = e.second;
            SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
            EXPECT_NEAR(pos.x(), x, 2e-5f);
            EXPECT_NEAR(pos.y(), y, 2e-5f);
            EXPECT_NEAR(pos.z(), z, 2e-5f);
            EXPECT_NEAR(pos.w(), w, 2e-6f);
        }
    }
}

// The entries of the generator answer on their own: the sampled mesh of
// the defaults (10 x 10, wrapped both ways), the exact NURB and Bezier
// tori of orders 3 (8 x 8 nets, wraps set in the caller's record), and
// the net writer, which leaves a surface whose size is not the net's
// untouched.
TEST(GU_DetailTorusTest, EntriesBuildTheirOwnForms)
{
    GU_Detail d;
    GU_TorusParms defaults;
    GEO_Hull *mesh = d.torusMesh(defaults);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNumRows(), 10u);
    EXPECT_EQ(mesh->getNumCols(), 10u);
    EXPECT_TRUE(mesh->isWrappedU());
    EXPECT_TRUE(mesh->isWrappedV());
    struct Case {
        const char *name;
        bool nurb;
    } cases[] = {{"nurbs", true}, {"bezier", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_TorusParms p;
        p.uorder = p.vorder = 3;
        p.closeU = p.closeV = 0;
        auto *s = dynamic_cast<GEO_Hull *>(c.nurb ? d.torusNURBS(p) : d.torusBezier(p));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getNumRows(), 8u);
        EXPECT_EQ(s->getNumCols(), 8u);
        EXPECT_EQ(p.closeU, 1);
        EXPECT_EQ(p.closeV, 1);
        // Row 1 of column 0 is the tube's corner, weight cos(pi/4).
        EXPECT_NEAR((*s)(1, 0).getPt()->getPos().w(), 0.70710677f, 1e-6f);
    }
    // The defaults' mesh is no 12 x 12 net of orders 4: nothing is written.
    const UT_Vector4 before = (*mesh)(3, 3).getPt()->getPos();
    d.torusInitNet(defaults, 12, 12, 4, 4, mesh);
    d.torusInitNet(defaults, 10, 10, 4, 4, mesh);
    d.torusInitNet(defaults, 12, 12, 4, 4, nullptr);
    EXPECT_EQ((*mesh)(3, 3).getPt()->getPos(), before);
}

using gutest::openedLabels;
using gutest::recordOpened;

// The NURB torus builds inside "Building Torus" whether it is exact or
// fitted through a sampled mesh; the Bezier one opens no scope of its own.
// A stop already standing when the NURB torus starts builds nothing.
TEST(GU_DetailTorusTest, NURBTorusRunsInsideItsBuildScope)
{
    for (int imperfect : {0, 1}) {
        SCOPED_TRACE(imperfect ? "imperfect" : "exact");
        for (int type : {GEOPRIMNURBSURF, GEOPRIMBEZSURF}) {
            SCOPED_TRACE(type == GEOPRIMNURBSURF ? "NURB" : "Bezier");
            UT_Interrupt own;
            own.setEnabled(1, 0);
            own.setCallback(recordOpened);
            openedLabels().clear();
            GU_Detail d;
            GU_TorusParms p;
            p.imperfect = imperfect;
            p.interrupt = &own;
            ASSERT_NE(d.torus(type, p), nullptr);
            ASSERT_FALSE(openedLabels().empty());
            EXPECT_EQ(openedLabels().front() == "Building Torus", type == GEOPRIMNURBSURF);

            GU_Detail stopped;
            ASSERT_EQ(own.opStart("Cooking"), 1);
            own.interrupt(0);
            EXPECT_EQ(stopped.torus(GEOPRIMNURBSURF, p), nullptr);
            own.opEnd();
            EXPECT_EQ(stopped.numPrimitives(), 0u);
            EXPECT_EQ(stopped.numPoints(), 0u);
        }
    }
}

// A stop that refuses the torus's operation or its surface builder makes
// nothing; a stop at a later poll of an exact torus (after the surface is
// built: its bases, its net) leaves the surface made so far in the detail
// and returns it. A stop while the mesh of an imperfect torus is sampled
// leaves that mesh in the detail and returns nothing.
TEST(GU_DetailTorusTest, AStopLeavesWhatWasBuilt)
{
    struct Case {
        const char *name;
        int type;
    } cases[] = {
        {"exact NURB", GEOPRIMNURBSURF},
        {"exact Bezier", GEOPRIMBEZSURF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto build = [&](GU_Detail &d, UT_Interrupt *intr) {
            GU_TorusParms p;
            p.interrupt = intr;
            return d.torus(c.type, p);
        };
        GU_Detail whole;
        const int polls = gutest::pollsOf(0, [&](UT_Interrupt *i) { build(whole, i); });
        ASSERT_GT(polls, 1);
        int surfaces = 0;
        for (int stop = 1; stop <= polls; stop++) {
            SCOPED_TRACE("stop at poll " + std::to_string(stop));
            GU_Detail d;
            GEO_Primitive *made = nullptr;
            gutest::pollsOf(stop, [&](UT_Interrupt *i) { made = build(d, i); });
            if (!made) {
                EXPECT_EQ(d.numPrimitives(), 0u);
                EXPECT_EQ(d.numPoints(), 0u);
                // Only the first polls (the operation and the builder) can
                // end with nothing.
                EXPECT_EQ(surfaces, 0);
                continue;
            }
            surfaces++;
            EXPECT_EQ(made->getTypeId(), unsigned(c.type));
            EXPECT_EQ(d.numPrimitives(), 1u);
            EXPECT_EQ(d.numPoints(), whole.numPoints());
        }
        // At least the stop inside the net leaves the surface.
        EXPECT_GE(surfaces, 1);
    }
    // An imperfect torus stopped while its sampling places the points keeps
    // the sampled mesh and returns nothing.
    auto imperfect = [](GU_Detail &d, UT_Interrupt *intr) {
        GU_TorusParms p;
        p.imperfect = 1;
        p.interrupt = intr;
        return d.torus(GEOPRIMNURBSURF, p);
    };
    GU_Detail whole;
    const int polls = gutest::pollsOf(0, [&](UT_Interrupt *i) { imperfect(whole, i); });
    bool meshKept = false;
    for (int stop = 1; stop <= polls && !meshKept; stop++) {
        GU_Detail d;
        GEO_Primitive *made = nullptr;
        gutest::pollsOf(stop, [&](UT_Interrupt *i) { made = imperfect(d, i); });
        meshKept = !made && d.numPrimitives() == 1 &&
                   d.primitive(0)->getTypeId() == unsigned(GEOPRIMMESH);
    }
    EXPECT_TRUE(meshKept);
}

// An imperfect torus is the surface that the hull interpolation makes
// through the sampled mesh of the adjusted parameters with uniform
// parameters and averaged knots in both directions.
TEST(GU_DetailTorusTest, ImperfectTorusInterpolatesUniformly)
{
    struct Case {
        const char *name;
        int type, closeU;
        float uend;
    };
    const Case cases[] = {
        {"NURB, closed", GEOPRIMNURBSURF, 1, 6.2831855f},
        {"NURB, quarter ring", GEOPRIMNURBSURF, 0, 1.5707964f},
        {"Bezier, quarter ring", GEOPRIMBEZSURF, 0, 1.5707964f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_TorusParms p;
        p.imperfect = 1;
        p.rows = 7;
        p.cols = 9;
        p.majorRadius = 2.0f;
        p.minorRadius = 0.7f;
        p.closeU = c.closeU;
        p.uend = c.uend;
        GU_Detail d;
        auto *made = dynamic_cast<GEO_SplineSurface *>(d.torus(c.type, p));
        ASSERT_NE(made, nullptr);

        GU_Detail r;
        GU_TorusParms fit = p.adjustForFit();
        auto *mesh = dynamic_cast<GEO_Hull *>(r.torus(GEOPRIMMESH, fit));
        ASSERT_NE(mesh, nullptr);
        GU_Primitive *g = r.interpolateHull(mesh, unsigned(c.type), fit.uorder, fit.vorder,
                                            fit.connectivity, 0, 0, 1, 1, nullptr, nullptr,
                                            nullptr);
        ASSERT_NE(g, nullptr);
        auto *want = dynamic_cast<GEO_SplineSurface *>(g->getPrimitive());
        ASSERT_NE(want, nullptr);
        ASSERT_EQ(made->getNumRows(), want->getNumRows());
        ASSERT_EQ(made->getNumCols(), want->getNumCols());
        EXPECT_EQ(made->getUBasis()->knots(), want->getUBasis()->knots());
        EXPECT_EQ(made->getVBasis()->knots(), want->getVBasis()->knots());
        for (unsigned row = 0; row < want->getNumRows(); row++)
            for (unsigned col = 0; col < want->getNumCols(); col++) {
                const UT_Vector4 &a = (*made)(row, col).getPos(), &b = (*want)(row, col).getPos();
                for (int k = 0; k < 4; k++)
                    ASSERT_EQ(a[k], b[k]) << row << "," << col << "," << k;
            }
    }
}

} // namespace
