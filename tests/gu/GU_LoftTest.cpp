// Point lofting: lines, parallel rows, fans, matched closed rows tiling an
// annulus (checked with shapely), shared first points and face lofting.
#include "gu/poly/GU_Loft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../support/KvTestSupport.h"
#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GuPollWatch.h"

namespace {

struct XY {
    float x, y;
};

// Appends the points of a row and returns the point group holding them.
GB_PointGroup *row(GU_Detail &d, const char *name, const std::vector<XY> &pts)
{
    GB_PointGroup *g = d.pointGroups().newGroup(name);
    for (const XY &p : pts) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(p.x, p.y, 0, 1));
        g->add(pt, 1);
    }
    return g;
}

std::vector<XY> square(float s, bool clockwise, int start)
{
    std::vector<XY> c = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
    std::vector<XY> out;
    for (int i = 0; i < 4; i++)
        out.push_back(c[size_t(clockwise ? (start - i + 8) % 4 : (start + i) % 4)]);
    return out;
}

} // namespace

TEST(GU_LoftTest, RowsStitchAsTheirShapesAsk)
{
    struct Case {
        const char *name;
        std::vector<XY> a, b;
        int close, match;
        int polys, vertices; // primitives made and vertices of the first
        int fanFrom;         // the made triangles from this one on use a's last point
    } cases[] = {
        {"two single points", {{0, 0}}, {{0, 1}}, 0, 0, 1, 2, -1},
        {"rows of 3 and 3", {{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 1}, {2, 1}}, 0, 0, 4, 3, -1},
        {"2 against 5", {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 0, 0, 5, 3,
         1},
        {"opposite rows matched", {{0, 0}, {1, 0}, {2, 0}}, {{2, 1}, {1, 1}, {0, 1}}, 0, 1, 4, 3,
         -1},
        {"shared first point", {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 1}, {2, 1}}, 0, 0, 3, 3,
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GB_PointGroup *a = row(d, "a", c.a);
        GB_PointGroup *b = row(d, "b", c.b);
        GU_LoftParms parms;
        parms.close = c.close;
        parms.match = c.match;
        GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
        parms.outputGroup = out;
        EXPECT_EQ(d.loftPoints(parms, a, b), 0);
        ASSERT_EQ(int(d.numPrimitives()), c.polys);
        EXPECT_EQ(out->entries(), c.polys);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), c.vertices);
        const GEO_Point *aLast = d.point(unsigned(c.a.size() - 1));
        for (int i = 0; i < c.polys; i++) {
            const GEO_Primitive *p = d.primitive(unsigned(i));
            bool usesALast = false;
            for (int k = 0; k < p->getVertexCount(); k++)
                usesALast |= p->getVertex(unsigned(k)).getPt() == aLast;
            if (c.fanFrom >= 0 && i >= c.fanFrom) {
                EXPECT_TRUE(usesALast) << i;
            }
            // Every triangle spans both rows: no triangle lies on one row.
            if (c.vertices == 3) {
                int fromA = 0;
                for (int k = 0; k < 3; k++)
                    fromA += p->getVertex(unsigned(k)).getPt()->getNum() < int(c.a.size());
                EXPECT_TRUE(fromA == 1 || fromA == 2) << i;
            }
        }
        if (c.polys == 1 && c.vertices == 2) {
            EXPECT_FALSE(static_cast<const GEO_PrimPoly *>(d.primitive(0))->isClosed());
        }
    }
}

TEST(GU_LoftTest, SquaresWoundApartTileTheAnnulus)
{
    struct Case {
        int innerStart;
        int match;
        bool tiles;
    } cases[] = {{0, 1, true}, {2, 1, true}, {3, 1, true}, {2, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.innerStart * 10 + c.match);
        GU_Detail d;
        GB_PointGroup *outer = row(d, "outer", square(1.0f, false, 0));
        GB_PointGroup *inner = row(d, "inner", square(0.5f, true, c.innerStart));
        GU_LoftParms parms;
        parms.close = 1;
        parms.match = c.match;
        d.loftPoints(parms, outer, inner);
        std::ostringstream tris;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            for (int k = 0; k < 3; k++) {
                const UT_Vector4 &p = d.primitive(i)->getVertex(unsigned(k)).getPos();
                tris << p.x() << " " << p.y() << " " << p.z() << " ";
            }
            tris << "\n";
        }
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("tris.txt"), tris.str()));
        std::string areas;
        const int rc = kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                              "/tests/gu/loft_ref.py' '" + dir.file("tris.txt") +
                                              "' 1 0.5",
                                          &areas);
        EXPECT_EQ(rc == 0, c.tiles) << areas;
        if (c.tiles) {
            EXPECT_EQ(d.numPrimitives(), 8u);
        }
    }
}

TEST(GU_LoftTest, FacesLoftInOrderAndWrap)
{
    struct Case {
        const char *name;
        int keep, wrap, closedFaces;
        unsigned triangles;
    } cases[] = {
        {"three open rows", 0, 0, 0, 8},
        {"kept sources", 1, 0, 0, 8},
        {"wrapped", 0, 1, 0, 12},
        {"wrap if the first is closed, open", 0, 2, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        for (int f = 0; f < 3; f++) {
            GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 3, !c.closedFaces, 1);
            for (int k = 0; k < 3; k++)
                poly->getVertex(unsigned(k)).getPt()->setPos(
                    UT_Vector4(float(k), float(f == 2 ? 0.5f : f), float(f == 2), 1));
        }
        GU_LoftParms parms;
        parms.keep = c.keep;
        parms.wrap = c.wrap;
        d.loftFaces(parms, nullptr);
        unsigned tris = 0, faces = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            (d.primitive(i)->getVertexCount() == 3 &&
                     static_cast<const GEO_PrimPoly *>(d.primitive(i))->isClosed()
                 ? tris
                 : faces)++;
        EXPECT_EQ(tris, c.triangles);
        EXPECT_EQ(faces, c.keep ? 3u : 0u);
        EXPECT_EQ(d.primitiveGroups().find("__gu_loft_faces__"), nullptr);
    }
}

TEST(GU_LoftTest, ConsolidationFusesCloseRowPoints)
{
    GU_Detail d;
    GB_PointGroup *a = row(d, "a", {{0, 0}, {1, 0}, {2, 0}});
    GB_PointGroup *b = row(d, "b", {{0, 0.0005f}, {1, 1}, {2, 1}});
    GU_LoftParms parms;
    parms.consolidate = 1;
    parms.distance = 0.001f;
    d.loftPoints(parms, a, b);
    // Only the fused point goes. The rows are loose points when they are
    // fused, so a fuse that also deleted every unused point would leave
    // nothing to loft (no points, no triangles).
    EXPECT_EQ(d.numPoints(), 5u);
    // The fused first point is shared: three triangles, not four.
    EXPECT_EQ(d.numPrimitives(), 3u);
    EXPECT_EQ(d.pointGroups().find("__gu_loft_consolidate__"), nullptr);
}

// Matching two closed rows weighs every point of one against every point
// of the other: the search polls, and a stop there lofts nothing.
TEST(GU_LoftTest, MatchingClosedRowsPollsAndStops)
{
    const int n = 2000;
    auto circle = [&](float r) {
        std::vector<XY> pts;
        for (int i = 0; i < n; i++) {
            const float t = 6.2831853f * float(i) / float(n);
            pts.push_back({r * std::cos(t), r * std::sin(t)});
        }
        return pts;
    };
    auto run = [&](GU_Detail &d, int stopAt) {
        GB_PointGroup *a = row(d, "a", circle(100));
        GB_PointGroup *b = row(d, "b", circle(200));
        GU_LoftParms parms;
        parms.close = 1;
        parms.match = 1;
        return gutest::pollsOf(stopAt, [&](UT_Interrupt *intr) {
            parms.interrupt = intr;
            d.loftPoints(parms, a, b);
        });
    };
    GU_Detail whole, stopped;
    const int polls = run(whole, 0);
    EXPECT_GE(polls, n / 16 - 1);
    EXPECT_EQ(whole.numPrimitives(), unsigned(2 * n));
    run(stopped, polls / 2);
    EXPECT_EQ(stopped.numPrimitives(), 0u);
}

// The fusing is the detail's fast fusing: it polls the loft's interrupt
// for every point, and points crowded into one slab along the sorting axis
// are found through its cells rather than by scanning the slab.
TEST(GU_LoftTest, ConsolidationPollsAsItFuses)
{
    const int n = 3000;
    GU_Detail d;
    std::vector<XY> top, bottom;
    // Both rows lie in a slab of x narrower than the fusing distance; the
    // bottom row's ends set the x extent that makes x the sorting axis.
    for (int i = 0; i < n; i++) {
        top.push_back({0.0001f * float(i % 2), float(i)});
        bottom.push_back({5000.0f + 0.0001f * float(i % 2), float(i) + 0.0005f});
    }
    bottom.front().x = -6000.0f;
    GB_PointGroup *a = row(d, "a", top);
    GB_PointGroup *b = row(d, "b", bottom);
    GU_LoftParms parms;
    parms.consolidate = 1;
    parms.distance = 0.001f;
    const int polls = gutest::pollsOf(0, [&](UT_Interrupt *intr) {
        parms.interrupt = intr;
        d.loftPoints(parms, a, b);
    });
    EXPECT_GE(polls, n);
    // Nothing within the distance of another: every point stays.
    EXPECT_EQ(d.numPoints(), unsigned(2 * n));
}

// The triangles of two lofted rows, point by point and in vertex order,
// against the transcription of the row, matching and stitching rules.
TEST(GU_LoftTest, StitchMatchesTheTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct P3 {
        float x, y, z;
    };
    struct Case {
        const char *name;
        int close, match, mode;
        std::vector<P3> a, b;
    } cases[] = {
        {"parallel_3_3", 0, 0, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}},
        {"fan_2_5", 0, 0, 0, {{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}}},
        {"uneven_mode0", 0, 0, 0,
         {{0, 0, 0}, {0.2f, 0, 0}, {0.3f, 0, 0}, {2, 0, 0}, {2.1f, 0, 0}},
         {{0, 1, 0.1f}, {1.5f, 1, 0}, {1.7f, 1.2f, 0}, {3, 1, 0}}},
        {"uneven_mode1", 0, 0, 1,
         {{0, 0, 0}, {0.2f, 0, 0}, {0.3f, 0, 0}, {2, 0, 0}, {2.1f, 0, 0}},
         {{0, 1, 0.1f}, {1.5f, 1, 0}, {1.7f, 1.2f, 0}, {3, 1, 0}}},
        {"shared_middle", 0, 0, 0,
         {{0, 0, 0}, {1, 0, 0}, {2, 0.5f, 0}, {3, 0, 0}},
         {{0, 1, 0}, {1, 1, 0}, {2, 0.5f, 0}, {3, 1, 0}}},
        {"shared_last", 0, 0, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {2, 0, 0}}},
        {"open_reversed_matched", 0, 1, 0,
         {{0, 0, 0}, {1, 0.2f, 0}, {2, 0, 0}, {3, 0.1f, 0}},
         {{3, 1, 0}, {2, 1.3f, 0}, {1, 1, 0}}},
        {"closed_open_matched", 1, 1, 0,
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {{2, 0.5f, 1}}},
        {"squares_matched_mode1", 1, 1, 1,
         {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
         {{0.5f, 0.4f, 0.3f}, {0.5f, -0.5f, 0.3f}, {-0.5f, -0.6f, 0.3f}, {-0.5f, 0.5f, 0.3f}, {0, 0.7f, 0.3f}}},
        // A square closed by position against an open row whose ends are
        // equally far from the square's second corner: matching moves the
        // closed row's seam there (worked by hand as well), whichever row
        // is the closed one; without matching the seam stays.
        {"closed_open_seam", 0, 1, 0,
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}},
         {{3, 0, 1}, {2.7f, 0.6f, 1}, {2, 1, 1}}},
        {"open_closed_seam", 0, 1, 0,
         {{3, 0, 1}, {2.7f, 0.6f, 1}, {2, 1, 1}},
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}},
        {"closed_open_unmatched", 0, 0, 0,
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}},
         {{3, 0, 1}, {2.7f, 0.6f, 1}, {2, 1, 1}}},
    };
    std::ostringstream in;
    for (const Case &c : cases) {
        in << c.name << " " << c.close << " " << c.match << " " << c.mode << " " << c.a.size()
           << " " << c.b.size();
        for (const auto *r : {&c.a, &c.b})
            for (const P3 &p : *r)
                in << " " << p.x << " " << p.y << " " << p.z;
        in << "\n";
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("rows.txt"), in.str()));
    std::string want;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/loft_stitch_ref.py' < '" + dir.file("rows.txt") +
                                     "'",
                                 &want),
              0)
        << want;
    std::istringstream lines(want);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        ASSERT_TRUE(bool(std::getline(lines, line)));
        GU_Detail d;
        GB_PointGroup *ga = d.pointGroups().newGroup("a");
        GB_PointGroup *gb = d.pointGroups().newGroup("b");
        for (const auto *r : {&c.a, &c.b})
            for (const P3 &p : *r) {
                GEO_Point *pt = d.appendPoint();
                pt->setPos(UT_Vector4(p.x, p.y, p.z, 1));
                (r == &c.a ? ga : gb)->add(pt, 1);
            }
        GU_LoftParms parms;
        parms.close = c.close;
        parms.match = c.match;
        parms.mode = c.mode;
        EXPECT_EQ(d.loftPoints(parms, ga, gb), 0);
        std::string got = c.name;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            got += " ";
            for (int k = 0; k < p->getVertexCount(); k++)
                got += (k ? "," : "") + std::to_string(p->getVertex(unsigned(k)).getPt()->getNum());
        }
        EXPECT_EQ(got, line);
    }
}

// Fusing the faces' points first also removes the degenerate primitives, as
// the fast fusing does, so a degenerate face of the group is not a row: the
// open one-vertex polygon between two open rows of three (y = 0 and y = 2)
// goes, the outer rows are lofted to each other (four triangles, worked by
// hand: two parallel rows of three) and none of them uses its point.
TEST(GU_LoftTest, FusedFacesLeaveTheirDegenerateFacesOut)
{
    GU_Detail d;
    auto openPoly = [&](const std::vector<XY> &pts) {
        GEO_PrimPoly *poly = GU_PrimPoly::build(&d, int(pts.size()), 1, 1);
        for (size_t k = 0; k < pts.size(); k++)
            poly->getVertex(unsigned(k)).getPt()->setPos(UT_Vector4(pts[k].x, pts[k].y, 0, 1));
        return poly;
    };
    openPoly({{0, 0}, {1, 0}, {2, 0}});
    GEO_PrimPoly *lone = openPoly({{1, 1}});
    const GEO_Point *lonePoint = lone->getVertex(0).getPt();
    openPoly({{0, 2}, {1, 2}, {2, 2}});
    GU_LoftParms parms;
    parms.keep = 1;
    parms.consolidate = 1;
    parms.distance = 0.001f;
    d.loftFaces(parms, nullptr);
    unsigned tris = 0, faces = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        if (p->getVertexCount() == 3 && static_cast<const GEO_PrimPoly *>(p)->isClosed()) {
            tris++;
            for (int k = 0; k < 3; k++)
                EXPECT_NE(p->getVertex(unsigned(k)).getPt(), lonePoint) << i;
        } else {
            faces++;
        }
    }
    EXPECT_EQ(tris, 4u);
    EXPECT_EQ(faces, 2u);
}
