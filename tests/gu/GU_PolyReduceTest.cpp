// Polygon reduction: targets, closed results, locked borders, the length
// penalty, the history without changes, primitives left alone, the
// inversion test and the blend of point attributes.
#include "gu/poly/GU_PolyReduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/KvTestSupport.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Vector3.h"
#include "tests/gu/GU_PolyReduceMeshes.h"
#include "util/UT_Interrupt.h"

namespace {

using namespace gu_reduce_test;

int closedTriangles(const GU_Detail &d)
{
    int n = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        if (p->getTypeId() == GEOPRIMPOLY && p->getVertexCount() == 3 &&
            static_cast<const GEO_PrimPoly *>(p)->isClosed())
            n++;
    }
    return n;
}

// Every undirected edge of the closed triangles with its use count.
std::map<std::pair<int, int>, int> edgeUses(const GU_Detail &d)
{
    std::map<std::pair<int, int>, int> uses;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        for (int k = 0; k < 3; k++) {
            int a = p->getVertex(unsigned(k)).getPt()->getNum();
            int b = p->getVertex(unsigned((k + 1) % 3)).getPt()->getNum();
            uses[{std::min(a, b), std::max(a, b)}]++;
        }
    }
    return uses;
}

} // namespace

TEST(GU_PolyReduceTest, PercentageTargets)
{
    struct Case {
        const char *name;
        float percentage;
        int inversion;
    } cases[] = {{"keep all", 100, 0}, {"half", 50, 0}, {"half, no inversion", 50, 1},
                 {"a tenth", 10, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        uvSphere(d, 12, 16, 1.0f);
        const int n = closedTriangles(d);
        const int points = int(d.numPoints());
        GU_PolyReduceParms parms;
        parms.usePercentage = 1;
        parms.percentage = c.percentage;
        parms.preventInversion = c.inversion;
        d.polyReduce(parms, nullptr);
        EXPECT_EQ(parms.outTriangleCount, n);
        const int target = std::max(1, int(n * c.percentage * 0.01));
        const int left = closedTriangles(d);
        if (c.percentage >= 100) {
            EXPECT_EQ(left, n);
        } else {
            // Inside a closed surface every collapse removes two.
            EXPECT_TRUE(left == target || left == target - 1) << left << " for " << target;
        }
        // Closed stays closed: every edge between exactly two triangles,
        // and no point is left without a triangle.
        for (const auto &e : edgeUses(d))
            EXPECT_EQ(e.second, 2);
        std::set<int> used;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            for (int k = 0; k < 3; k++)
                used.insert(d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum());
        EXPECT_EQ(used.size(), d.numPoints());
        EXPECT_EQ(d.primitiveGroups().find("__gu_polyreducegroup"), nullptr);
        // One fresh id per collapse, each collapse removing two triangles.
        EXPECT_EQ(parms.outNextId, points + (n - left) / 2);
        EXPECT_EQ(int(d.numPoints()), points - (n - left) / 2);
    }
}

TEST(GU_PolyReduceTest, ZeroPercentAimsAtOneTriangle)
{
    // A 1 x 2 rectangle of two triangles: with the length penalty the
    // short border edge goes first and leaves one triangle.
    GU_Detail d;
    rectangle(d, 1, 1, 1.0f, 2.0f);
    GU_PolyReduceParms parms;
    parms.usePercentage = 1;
    parms.percentage = 0;
    parms.lengthWeight = 1;
    d.polyReduce(parms, nullptr);
    EXPECT_EQ(closedTriangles(d), 1);
    EXPECT_EQ(d.numPoints(), 3u);
}

TEST(GU_PolyReduceTest, NumberTargetAndCountsOnlyClosedTriangles)
{
    GU_Detail d;
    rectangle(d, 4, 4, 4.0f, 4.0f); // 32 triangles
    // An open triangle and a quad beside them are neither counted nor
    // changed.
    GEO_PrimPoly *open = GU_PrimPoly::build(&d, 3, 1, 1);
    GEO_PrimPoly *quad = GU_PrimPoly::build(&d, 4, 0, 1);
    for (int k = 0; k < 4; k++) {
        if (k < 3)
            open->getVertex(unsigned(k)).getPt()->setPos(UT_Vector4(10.0f + k, 0, 0, 1));
        quad->getVertex(unsigned(k)).getPt()->setPos(UT_Vector4(20.0f + k, float(k % 2), 0, 1));
    }
    GU_PolyReduceParms parms;
    parms.numPolys = 20;
    d.polyReduce(parms, nullptr);
    EXPECT_EQ(parms.outTriangleCount, 32);
    EXPECT_LE(closedTriangles(d), 20);
    EXPECT_GE(closedTriangles(d), 19);
    int openLeft = 0, quads = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const auto *p = static_cast<const GEO_PrimPoly *>(d.primitive(i));
        openLeft += !p->isClosed();
        quads += p->getVertexCount() == 4;
    }
    EXPECT_EQ(openLeft, 1);
    EXPECT_EQ(quads, 1);
    // Above the count nothing changes at all.
    GU_Detail e;
    rectangle(e, 2, 2, 1.0f, 1.0f);
    GU_PolyReduceParms more;
    more.numPolys = 8;
    e.polyReduce(more, nullptr);
    EXPECT_EQ(e.numPrimitives(), 8u);
    EXPECT_EQ(more.outTriangleCount, 8);
    EXPECT_EQ(more.outNextId, 9);
}

TEST(GU_PolyReduceTest, PreventCrackingKeepsEveryBorderPosition)
{
    GU_Detail d;
    // A bumpy open grid, so that inner collapses have a cost.
    rectangle(d, 8, 8, 2.0f, 2.0f, 0.2f);
    std::set<std::tuple<float, float, float>> border;
    for (const auto &e : edgeUses(d))
        if (e.second == 1)
            for (int p : {e.first.first, e.first.second}) {
                const UT_Vector4 &q = d.point(unsigned(p))->getPos();
                border.insert(std::make_tuple(q.x(), q.y(), q.z()));
            }
    ASSERT_EQ(border.size(), 32u);
    GU_PolyReduceParms parms;
    parms.usePercentage = 1;
    parms.percentage = 10;
    parms.keepEdges = 1;
    d.polyReduce(parms, nullptr);
    std::set<std::tuple<float, float, float>> after;
    for (unsigned i = 0; i < d.numPoints(); i++) {
        const UT_Vector4 &q = d.point(i)->getPos();
        after.insert(std::make_tuple(q.x(), q.y(), q.z()));
    }
    for (const auto &b : border)
        EXPECT_TRUE(after.count(b)) << std::get<0>(b) << " " << std::get<1>(b);
    // The border stays whole: 32 border edges still.
    int borderEdges = 0;
    for (const auto &e : edgeUses(d))
        borderEdges += e.second == 1;
    EXPECT_EQ(borderEdges, 32);
    // No triangle of three border points keeps a neighbour with an inner
    // point: such slivers took the other diagonal.
    auto onBorder = [&](int p) {
        const UT_Vector4 &q = d.point(unsigned(p))->getPos();
        return border.count(std::make_tuple(q.x(), q.y(), q.z())) != 0;
    };
    std::map<std::pair<int, int>, std::vector<unsigned>> byEdge;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        for (int k = 0; k < 3; k++) {
            int a = d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum();
            int b = d.primitive(i)->getVertex(unsigned((k + 1) % 3)).getPt()->getNum();
            byEdge[{std::min(a, b), std::max(a, b)}].push_back(i);
        }
    auto allBorder = [&](unsigned i) {
        for (int k = 0; k < 3; k++)
            if (!onBorder(d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum()))
                return false;
        return true;
    };
    int slivers = 0;
    for (const auto &e : byEdge)
        if (e.second.size() == 2 && allBorder(e.second[0]) != allBorder(e.second[1]))
            slivers++;
    EXPECT_EQ(slivers, 0);
    EXPECT_LT(closedTriangles(d), 128);
}

TEST(GU_PolyReduceTest, EqualizeEdgesTakesTheShortEdgeFirst)
{
    GU_Detail d;
    uvSphere(d, 8, 12, 1.0f);
    // Pull one point of the equator close to its neighbour.
    const int a = equatorPoint(8, 12, 0), b = equatorPoint(8, 12, 1);
    UT_Vector4 pa = d.point(unsigned(a))->getPos(), pb = d.point(unsigned(b))->getPos();
    d.point(unsigned(b))->setPos(pa + (pb - pa) * 0.05f);
    GU_PRHistory history;
    GU_PolyReduceParms parms;
    parms.numPolys = closedTriangles(d) - 2;
    parms.lengthWeight = 1;
    parms.history = &history;
    d.polyReduce(parms, nullptr);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(std::min(history[0].idA, history[0].idB), std::min(a, b));
    EXPECT_EQ(std::max(history[0].idA, history[0].idB), std::max(a, b));
}

TEST(GU_PolyReduceTest, HistoryWithoutModifyingListsEveryCollapse)
{
    GU_Detail d;
    uvSphere(d, 10, 14, 1.0f);
    const unsigned points = d.numPoints(), prims = d.numPrimitives();
    std::vector<UT_Vector4> before;
    std::vector<int> refs;
    for (unsigned i = 0; i < points; i++)
        before.push_back(d.point(i)->getPos());
    for (unsigned i = 0; i < prims; i++)
        for (int k = 0; k < 3; k++)
            refs.push_back(d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum());
    GU_PRHistory history;
    GU_PolyReduceParms parms;
    parms.usePercentage = 1;
    parms.percentage = 30;
    parms.modifyDetail = 0;
    parms.history = &history;
    d.polyReduce(parms, nullptr);
    ASSERT_EQ(d.numPoints(), points);
    ASSERT_EQ(d.numPrimitives(), prims);
    for (unsigned i = 0; i < points; i++)
        EXPECT_EQ(d.point(i)->getPos(), before[i]);
    std::vector<int> after;
    for (unsigned i = 0; i < prims; i++)
        for (int k = 0; k < 3; k++)
            after.push_back(d.primitive(i)->getVertex(unsigned(k)).getPt()->getNum());
    EXPECT_EQ(after, refs);
    // The records chain: fresh ids from the point count on, each removing
    // two triangles, down to the target.
    const int target = int(parms.outTriangleCount * 0.3);
    int removed = 0, id = int(points);
    for (const GU_PRCollapse &r : history) {
        EXPECT_EQ(r.idNew, id++);
        EXPECT_EQ(r.removed, 2);
        removed += r.removed;
    }
    EXPECT_EQ(parms.outNextId, id);
    const int left = parms.outTriangleCount - removed;
    EXPECT_TRUE(left == target || left == target - 1) << left;
    // The same reduction on the detail keeps the same record.
    GU_PRHistory applied;
    GU_PolyReduceParms again = parms;
    again.modifyDetail = 1;
    again.history = &applied;
    d.polyReduce(again, nullptr);
    ASSERT_EQ(applied.size(), history.size());
    for (size_t i = 0; i < history.size(); i++) {
        EXPECT_EQ(applied[i].idA, history[i].idA);
        EXPECT_EQ(applied[i].idB, history[i].idB);
    }
    EXPECT_EQ(closedTriangles(d), left);
}

TEST(GU_PolyReduceTest, GroupLimitsTheReduction)
{
    GU_Detail d;
    rectangle(d, 4, 4, 4.0f, 4.0f, 0.1f);
    const unsigned first = d.numPrimitives();
    rectangle(d, 4, 4, 4.0f, 4.0f, 0.1f, 10.0f);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("second");
    for (unsigned i = first; i < d.numPrimitives(); i++)
        g->add(d.primitive(i));
    GU_PolyReduceParms parms;
    parms.usePercentage = 1;
    parms.percentage = 25;
    d.polyReduce(parms, g);
    EXPECT_EQ(parms.outTriangleCount, 32);
    int inFirst = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        inFirst += !g->contains(d.primitive(i));
    EXPECT_EQ(inFirst, 32);
    EXPECT_LE(g->entries(), 8);
}

TEST(GU_PolyReduceTest, FeaturePointsBeyondTheDetailAreIgnored)
{
    GU_Detail d;
    rectangle(d, 4, 4, 1.0f, 1.0f, 0.05f);
    GU_Detail features;
    GEO_PrimPoly *line = GU_PrimPoly::build(&features, 2, 1, 1);
    (void)line;
    for (int i = 0; i < 200; i++)
        features.appendPoint();
    GEO_PrimPoly *far = GU_PrimPoly::build(&features, 2, 1, 0);
    far->getVertex(0).setPt(features.point(150));
    far->getVertex(1).setPt(features.point(3));
    GB_PrimitiveGroup *all = features.primitiveGroups().newGroup("all");
    for (unsigned i = 0; i < features.numPrimitives(); i++)
        all->add(features.primitive(i));
    GU_PolyReduceParms parms;
    parms.numPolys = 10;
    parms.featureDetail = &features;
    parms.featureGroup = all;
    parms.featureWeight = 1;
    d.polyReduce(parms, nullptr);
    EXPECT_LE(closedTriangles(d), 10);
}

// Whole reductions of small meshes against a transcription of the
// reduction written from its description (tests/gu/polyreduce_ref.py):
// float quadrics, the optimal point from a float inversion with full
// pivoting at tolerance 1e-4, and the seeded tie-break. Every collapse
// must join the same two points, remove as many triangles and land on
// the same place; a bump far from the origin makes the inversion's
// pivots come from the plane offsets.
TEST(GU_PolyReduceTest, CollapsesFollowAnIndependentTranscription)
{
    struct Case {
        const char *name;
        int sphere;              // 1: uvSphere(6, 8), 0: bumpy 5 x 4 grid, 2: flat grid
        float offset;            // added to every coordinate
        int target;
        float lengthWeight, borderWeight;
        int useOriginalPoints;
        int preventInversion;
        int keepEdges = 0;
        // Feature polygons over the mesh's point numbers: the corners, and
        // whether the polygon is closed; their edges stiffened by
        // featureWeight.
        float featureWeight = 0;
        std::vector<std::pair<int, std::vector<int>>> features = {};
        int nx = 5, ny = 4; // cells of the grids
    } cases[] = {
        {"sphere", 1, 0, 20, 0, 0, 0, 0},
        {"sphere far away", 1, 40, 16, 0, 0, 0, 0},
        {"bumpy grid", 0, 0, 12, 0, 0, 0, 0},
        // A flat grid: every collapse inside costs exactly 0 (times the
        // tie-break), so the heap's tie rules decide the order.
        {"flat grid", 2, 0, 12, 0, 0, 0, 0},
        {"flat grid on original points", 2, 0, 8, 0, 0, 1, 0},
        {"flat grid with locked border", 2, 0, 6, 0, 0, 0, 0, 1},
        // All costs 0: a pop whose hole comes down onto the last edge's own
        // place (ties go right) leaves that edge where the hole began.
        {"flat 3 x 6 grid down to one triangle", 2, 0, 1, 0, 0, 0, 0, 0, 0, {}, 3, 6},
        {"flat 6 x 3 grid down to one triangle", 2, 0, 1, 0, 0, 0, 0, 0, 0, {}, 6, 3},
        {"bumpy grid far away", 0, 25, 12, 0, 0, 0, 0},
        {"grid with border and length", 0, 0, 10, 0.3f, 0.5f, 0, 0},
        {"sphere on original points", 1, 0, 12, 0, 0, 1, 0},
        // Collapses that turn a triangle too far are refused and come back.
        {"sphere on original points without inversion", 1, 0, 4, 0, 0, 1, 1},
        {"bumpy grid on original points without inversion", 0, 0, 6, 0, 0, 1, 1},
        {"far grid on original points without inversion", 0, 25, 2, 0, 0, 1, 1},
        // Border points locked: a collapse with one locked point lands on
        // it, one with two is never made.
        {"grid with locked border", 0, 0, 6, 0, 0, 0, 0, 1},
        {"far grid with locked border and length", 0, 25, 4, 0.2f, 0, 0, 0, 1},
        // Feature edges: a closed triangle of the mesh (with its closing
        // edge 12-6), an open line (no closing edge 14-7), a pair that is no
        // edge and one naming a point past the mesh.
        {"grid with features", 0, 0, 8, 0, 0, 0, 0, 0, 2.5f,
         {{1, {6, 7, 12}}, {0, {7, 8, 9, 14}}, {0, {0, 12}}, {1, {3, 400}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.sphere == 1)
            uvSphere(d, 6, 8, 1.0f);
        else
            rectangle(d, c.nx, c.ny, 2.0f, 1.5f, c.sphere == 2 ? 0.0f : 0.3f);
        std::ostringstream scene;
        scene.precision(9);
        scene << "P " << d.numPoints() << "\n";
        for (unsigned i = 0; i < d.numPoints(); i++) {
            UT_Vector4 p = d.point(i)->getPos();
            p = UT_Vector4(p.x() + c.offset, p.y() + c.offset, p.z() + c.offset, 1);
            d.point(i)->setPos(p);
            scene << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        scene << "T " << d.numPrimitives() << "\n";
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            for (unsigned k = 0; k < 3; k++)
                scene << d.primitive(i)->getVertex(k).getPt()->getNum() << " ";
            scene << "\n";
        }
        scene << "R " << c.target << " " << c.lengthWeight << " " << c.borderWeight << " "
              << c.useOriginalPoints << " " << c.preventInversion << " "
              << c.keepEdges << "\n";
        if (c.featureWeight != 0) {
            scene << "F " << c.featureWeight << " " << c.features.size() << "\n";
            for (const auto &f : c.features) {
                scene << f.second.size() << " " << f.first;
                for (int v : f.second)
                    scene << " " << v;
                scene << "\n";
            }
        }
        const auto ref = kvtest::runReference("tests/gu/polyreduce_ref.py", scene.str());
        std::vector<GU_PRCollapse> want;
        for (size_t i = 0;; i++) {
            auto it = ref.find("collapse " + std::to_string(i));
            if (it == ref.end() || it->second.size() != 7)
                break;
            const std::vector<double> &v = it->second;
            GU_PRCollapse r;
            r.idA = int(v[0]);
            r.idB = int(v[1]);
            r.idNew = int(v[2]);
            r.removed = int(v[3]);
            for (int k = 0; k < 3; k++)
                r.pos[k] = float(v[size_t(4 + k)]);
            want.push_back(r);
        }
        ASSERT_FALSE(want.empty());
        // The cases with the inversion test are ones where it turns some
        // collapse down.
        if (c.preventInversion) {
            ASSERT_EQ(ref.count("refused count"), 1u);
            EXPECT_GT(ref.at("refused count").at(0), 0);
        }

        GU_PRHistory history;
        GU_PolyReduceParms parms;
        parms.numPolys = c.target;
        parms.lengthWeight = c.lengthWeight;
        parms.borderWeight = c.borderWeight;
        parms.useOriginalPoints = c.useOriginalPoints;
        parms.preventInversion = c.preventInversion;
        parms.keepEdges = c.keepEdges;
        parms.history = &history;
        // The feature polygons live in a detail of their own whose point
        // numbers are taken as the mesh's.
        GU_Detail features;
        GB_PrimitiveGroup *featureGroup = nullptr;
        if (c.featureWeight != 0) {
            for (int i = 0; i < 401; i++)
                features.appendPoint();
            featureGroup = features.primitiveGroups().newGroup("features");
            for (const auto &f : c.features) {
                GEO_PrimPoly *poly = GU_PrimPoly::build(
                    &features, int(f.second.size()), f.first ? 0 : 1, 0);
                for (size_t k = 0; k < f.second.size(); k++)
                    poly->getVertex(unsigned(k)).setPt(
                        features.point(unsigned(f.second[k])));
                featureGroup->add(poly);
            }
            parms.featureDetail = &features;
            parms.featureGroup = featureGroup;
            parms.featureWeight = c.featureWeight;
        }
        d.polyReduce(parms, nullptr);
        ASSERT_EQ(history.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            SCOPED_TRACE(testing::Message() << "collapse " << i);
            EXPECT_EQ(history[i].idA, want[i].idA);
            EXPECT_EQ(history[i].idB, want[i].idB);
            EXPECT_EQ(history[i].idNew, want[i].idNew);
            EXPECT_EQ(history[i].removed, want[i].removed);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(history[i].pos[k], want[i].pos[k],
                            1e-4f * (1 + std::fabs(want[i].pos[k])));
        }
    }
}

// The closing pass of Prevent Cracking looks for a sliver's neighbour
// through the triangle lists the points had when the collapses ended; its
// own swaps leave those lists as they are. Five triangles of a patch whose
// only inner point is 2 (border points 0, 1, 3, 4, 5) and a tetrahedron
// apart, whose one very short edge is the only collapse allowed. The
// sliver (1, 4, 5) swaps with (1, 2, 5) into (1, 2, 4) and (2, 4, 5); the
// sliver (0, 4, 1) then borders (1, 2, 4), but point 0's list holds only
// itself and point 4's list holds (0, 4, 1) and (2, 4, 5) as at the start,
// so it keeps its corners. Worked by a transcription of the pass's rules.
TEST(GU_PolyReduceTest, SliverSwapsSearchTheTriangleListsOfTheCollapses)
{
    GU_Detail d;
    const float patch[6][2] = {{0, -1}, {1, 0}, {2, 1}, {2, -1}, {0, 1}, {3, 0}};
    for (const auto &p : patch)
        d.appendPoint()->setPos(UT_Vector4(p[0], p[1], 0, 1));
    const float tet[4][3] = {{100, 0, 0}, {100, 0, 1e-5f}, {101, 0, 0}, {100, 1, 0}};
    for (const auto &p : tet)
        d.appendPoint()->setPos(UT_Vector4(p[0], p[1], p[2], 1));
    const int tris[5][3] = {{2, 3, 5}, {1, 2, 5}, {0, 4, 1}, {1, 2, 3}, {1, 4, 5}};
    for (const auto &t : tris)
        triangle(d, t[0], t[1], t[2], 0);
    const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    for (const auto &t : faces)
        triangle(d, t[0], t[1], t[2], 6);

    GU_PRHistory history;
    GU_PolyReduceParms parms;
    parms.numPolys = 7;
    parms.lengthWeight = 1;
    parms.keepEdges = 1;
    parms.history = &history;
    d.polyReduce(parms, nullptr);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(std::min(history[0].idA, history[0].idB), 6);
    EXPECT_EQ(std::max(history[0].idA, history[0].idB), 7);

    const int want[5][3] = {{2, 3, 5}, {1, 2, 4}, {0, 4, 1}, {1, 2, 3}, {2, 4, 5}};
    ASSERT_GE(d.numPrimitives(), 5u);
    for (unsigned i = 0; i < 5; i++) {
        SCOPED_TRACE(testing::Message() << "triangle " << i);
        for (unsigned k = 0; k < 3; k++)
            EXPECT_EQ(d.primitive(i)->getVertex(k).getPt()->getNum(), want[i][k]);
    }
}

// The first collapse blends the point attributes of its two points by where
// the target lies along the edge: s = D·(t - pa) / |D|² with D = pb - pa;
// at s <= 0 the surviving point keeps its values, at s >= 1 it takes b's
// whole block, in between its floats and vectors become (1 - s)·a + s·b
// and its integers stay. Worked here from that rule on the recorded
// collapse.
TEST(GU_PolyReduceTest, FirstCollapseBlendsPointAttributesAlongTheEdge)
{
    struct Case {
        const char *name;
        int useOriginalPoints;
        float lengthWeight;
        float bump;
        int sphere;
        int branch; // -1: s <= 0, 0: inside, 1: s >= 1
    } cases[] = {
        {"optimal point inside the edge", 0, 0, 0.3f, 1, 0},
        {"optimal point before the first end", 0, 0.5f, 0.3f, 0, -1},
        {"original points: the first", 1, 0, 0.3f, 1, -1},
        {"original points tied on a flat grid: the second", 1, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.sphere)
            uvSphere(d, 5, 7, 1.0f + c.bump);
        else
            rectangle(d, 4, 3, 2.0f, 1.5f, c.bump);
        const float zero[3] = {0, 0, 0};
        const int izero = 0;
        const int fo = d.addAttribute("f", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        const int vo = d.addAttribute("v", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
        const int io = d.addAttribute("n", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
        std::vector<UT_Vector4> pos;
        for (unsigned i = 0; i < d.numPoints(); i++) {
            GB_AttributeData &data = d.point(i)->getData();
            *data.floatAt(fo) = 1.5f * float(i) + 0.25f;
            float *v = data.floatAt(vo);
            v[0] = float(i);
            v[1] = 2.0f - float(i);
            v[2] = 0.5f * float(i * i);
            *data.intAt(io) = 100 + int(i);
            pos.push_back(d.point(i)->getPos());
        }
        GU_PRHistory history;
        GU_PolyReduceParms parms;
        parms.numPolys = int(d.numPrimitives()) - 1; // one collapse
        parms.useOriginalPoints = c.useOriginalPoints;
        parms.lengthWeight = c.lengthWeight;
        parms.history = &history;
        d.polyReduce(parms, nullptr);
        ASSERT_EQ(history.size(), 1u);
        const GU_PRCollapse &r = history[0];
        const int a = r.idA, b = r.idB; // the first ids are point numbers
        const UT_Vector3 pa(pos[size_t(a)].x(), pos[size_t(a)].y(), pos[size_t(a)].z());
        const UT_Vector3 pb(pos[size_t(b)].x(), pos[size_t(b)].y(), pos[size_t(b)].z());
        const UT_Vector3 t(r.pos[0], r.pos[1], r.pos[2]);
        const UT_Vector3 e = pb - pa;
        const UT_Vector3 at = t - pa;
        const double len2 = double(e.dot(e));
        const double s = len2 != 0 ? double(e.dot(at)) / len2 : 0.0;
        EXPECT_EQ(s <= 0 ? -1 : s >= 1 ? 1 : 0, c.branch) << s;
        // The surviving point: the one at the target.
        const GEO_Point *kept = nullptr;
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            if (p.x() == t.x() && p.y() == t.y() && p.z() == t.z())
                kept = d.point(i);
        }
        ASSERT_NE(kept, nullptr);
        const GB_AttributeData &data = kept->getData();
        auto mix = [&](double va, double vb) {
            return s <= 0 ? va : s >= 1 ? vb : (1 - s) * va + s * vb;
        };
        EXPECT_NEAR(*data.floatAt(fo), mix(1.5 * a + 0.25, 1.5 * b + 0.25), 1e-5);
        EXPECT_NEAR(data.floatAt(vo)[0], mix(a, b), 1e-5);
        EXPECT_NEAR(data.floatAt(vo)[1], mix(2.0 - a, 2.0 - b), 1e-5);
        EXPECT_NEAR(data.floatAt(vo)[2], mix(0.5 * a * a, 0.5 * b * b), 1e-5);
        EXPECT_EQ(*data.intAt(io), s >= 1 ? 100 + b : 100 + a);
    }
}

// The main loop polls the interrupt after every edge it pops and does not
// turn down, whenever the live count is then 0 or 1 modulo 256: also after
// a degenerate edge that collapses to nothing. The count of polls comes
// from the transcription's loop.
TEST(GU_PolyReduceTest, PollsFollowTheLiveCount)
{
    struct Case {
        const char *name;
        int rows, cols, target;
    } cases[] = {
        // Degenerate edges come off the heap while 512 and 256 triangles
        // are live.
        {"sphere of 720 triangles", 16, 24, 40},
    };
    static int polls = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        uvSphere(d, c.rows, c.cols, 1.0f);
        std::ostringstream scene;
        scene.precision(9);
        scene << "P " << d.numPoints() << "\n";
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            scene << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        scene << "T " << d.numPrimitives() << "\n";
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            for (unsigned k = 0; k < 3; k++)
                scene << d.primitive(i)->getVertex(k).getPt()->getNum() << " ";
            scene << "\n";
        }
        scene << "R " << c.target << " 0 0 0 0\n";
        const auto ref = kvtest::runReference("tests/gu/polyreduce_ref.py", scene.str());
        ASSERT_EQ(ref.count("polls count"), 1u);

        UT_Interrupt boss;
        boss.setEnabled(1, 0);
        polls = 0;
        boss.setCallback([](UT_Interrupt *, int code, const char *) {
            if (code == UT_INTERRUPT_POLL)
                polls++;
        });
        ASSERT_TRUE(boss.opStart("Reducing Polygons"));
        GU_PolyReduceParms parms;
        parms.numPolys = c.target;
        parms.interrupt = &boss;
        d.polyReduce(parms, nullptr);
        boss.opEnd();
        boss.setCallback(nullptr);
        EXPECT_EQ(polls, int(ref.at("polls count").at(0)));
        EXPECT_EQ(closedTriangles(d), c.target);
    }
}

// An interrupt ends the main loop at the poll that sees it: the collapses
// made so far stand and the clean-up still runs, so the detail is whole.
// From 720 triangles of a closed sphere every collapse removes two, so the
// first poll comes when 512 are live (512 % 256 == 0), worked by hand.
TEST(GU_PolyReduceTest, AnInterruptKeepsTheCollapsesMadeSoFar)
{
    GU_Detail d;
    uvSphere(d, 16, 24, 1.0f);
    ASSERT_EQ(closedTriangles(d), 720);
    const int points = int(d.numPoints());
    UT_Interrupt boss;
    boss.setEnabled(1, 0);
    boss.setCallback([](UT_Interrupt *me, int code, const char *) {
        if (code == UT_INTERRUPT_POLL)
            me->interrupt(0);
    });
    ASSERT_TRUE(boss.opStart("Reducing Polygons"));
    GU_PolyReduceParms parms;
    parms.numPolys = 40;
    parms.interrupt = &boss;
    d.polyReduce(parms, nullptr);
    boss.opEnd();
    boss.setCallback(nullptr);
    EXPECT_EQ(closedTriangles(d), 512);
    EXPECT_EQ(int(d.numPrimitives()), 512);
    EXPECT_EQ(parms.outNextId, points + (720 - 512) / 2);
    EXPECT_EQ(int(d.numPoints()), points - (720 - 512) / 2);
    for (const auto &e : edgeUses(d))
        EXPECT_EQ(e.second, 2);
    EXPECT_EQ(d.primitiveGroups().find("__gu_polyreducegroup"), nullptr);
}
