/*
 * Checks the per-point lists that link a point to the vertices using it, as doubly linked
 * GB_PointRef chains indexed by point number. build() makes one fixed set of primitives and
 * listOf() turns a chain into comparable pairs while checking its links. The first test compares
 * tables built with different filters; the second edits one table step by step, so each
 * expectation there depends on the moves before it.
 */
#include "GeoTestDetail.h"

#include "geo/GEO_PointRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// (primitive number, vertex index within the primitive) of point n's list.
std::vector<std::pair<int, int>> listOf(const GB_PointRefArray &t, int n)
{
    std::vector<std::pair<int, int>> out;
    const GB_PointRef *prev = nullptr;
    for (GB_PointRef *r = t(n); r; prev = r, r = r->next) {
        EXPECT_EQ(r->prev, prev);
        EXPECT_EQ(r->vtx->getBasePt()->getNum(), n);
        auto *p = static_cast<GEO_Primitive *>(r->prim);
        int k = 0;
        // No bound is needed as long as r->vtx belongs to p; a reference whose prim and vtx
        // disagree would run past the vertices.
        while (&p->getVertex(unsigned(k)) != r->vtx)
            k++;
        out.push_back({p->getNum(), k});
    }
    return out;
}

void build(TestDetail &d)
{
    for (int i = 0; i < 6; i++)
        d.addPoint(float(i), 0, 0);
    // Point 1 appears twice, so one primitive puts two references in the same list.
    d.addPoly({0, 1, 2, 1});
    d.addPoly({1, 3, 5});
    makeGrid(d, 2, 2); // points 6 to 9
    d.addPoly({1, 6});
}

TEST(GEO_PointRefTest, ListsFollowTheRegistrationOrder)
{
    TestDetail d;
    GEO_PointRefTable empty(d, static_cast<const GB_Group *>(nullptr));
    EXPECT_EQ(empty.entries(), 0);
    build(d);
    GEO_PointRefTable all(d, static_cast<const GB_Group *>(nullptr));
    EXPECT_EQ(all.entries(), 10);
    // Primitives come in ascending order, but within primitive 0 the later vertex 3 precedes
    // vertex 1.
    EXPECT_EQ(listOf(all, 1), (std::vector<std::pair<int, int>>{{0, 3}, {0, 1}, {1, 0}, {3, 0}}));
    EXPECT_EQ(listOf(all, 4).size(), 0u);
    EXPECT_EQ(listOf(all, 6), (std::vector<std::pair<int, int>>{{2, 0}, {3, 1}}));

    GEO_PointRefTable byType(d, unsigned(GEOPRIMPOLY));
    // Here the primitives run from last to first, while vertex 3 still precedes vertex 1 within
    // primitive 0.
    EXPECT_EQ(listOf(byType, 1), (std::vector<std::pair<int, int>>{{3, 0}, {1, 0}, {0, 3}, {0, 1}}));
    // The grid, primitive 2, is no polygon, so its corner on point 6 drops out.
    EXPECT_EQ(listOf(byType, 6), (std::vector<std::pair<int, int>>{{3, 1}}));

    GB_PointGroup *pg = d.pointGroups().newGroup("pg");
    pg->add(d.point(5));
    GEO_PointRefTable byPoints(d, pg);
    EXPECT_EQ(listOf(byPoints, 5).size(), 1u);
    EXPECT_EQ(listOf(byPoints, 1).size(), 0u);

    GB_PrimitiveGroup *prg = d.primitiveGroups().newGroup("prg");
    prg->add(d.primitive(1));
    GEO_PointRefTable byPrims(d, prg);
    EXPECT_EQ(listOf(byPrims, 1), (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST(GEO_PointRefTest, MovingPointsAndVertices)
{
    TestDetail d;
    build(d);
    GEO_PointRefTable t(d, static_cast<const GB_Group *>(nullptr));
    // Vertices given other points change the detail's topology: whatever
    // was kept from it (a map from points to primitives) must know.
    uint64_t topology = d.topologyId();
    EXPECT_EQ(t.movePoint(d.point(1), d.point(5), d.primitive(0)), 0);
    EXPECT_GT(d.topologyId(), topology);
    EXPECT_EQ(listOf(t, 1), (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}}));
    // The references arrive one at a time at the head: {0, 3} goes first, then {0, 1} lands before
    // it.
    EXPECT_EQ(listOf(t, 5), (std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {1, 2}}));
    EXPECT_EQ(t.movePoint(d.point(1), d.point(4), nullptr), 0);
    EXPECT_EQ(listOf(t, 1).size(), 0u);
    EXPECT_EQ(listOf(t, 4).size(), 2u);
    EXPECT_EQ(d.primitive(1)->getVertex(0).getPt(), d.point(4));
    // This point is newer than the table, which therefore has no list for it.
    GEO_Point *outside = d.addPoint(9, 9, 9);
    EXPECT_EQ(t.movePoint(outside, d.point(4), nullptr), -1);
    EXPECT_EQ(listOf(t, 4).size(), 2u);
    GEO_Vertex &v = d.primitive(1)->getVertex(1);
    topology = d.topologyId();
    EXPECT_EQ(t.moveVertex(&v, d.point(0)), 0);
    EXPECT_GT(d.topologyId(), topology);
    EXPECT_EQ(listOf(t, 0).front(), (std::pair<int, int>{1, 1}));
    EXPECT_EQ(listOf(t, 3).size(), 0u);
    EXPECT_EQ(t.moveVertex(&v, d.point(0)), 0);
    EXPECT_EQ(t.moveVertex(&d.primitive(0)->getVertex(0), d.point(2)), 0);
    // Vertices 0 and 2 of primitive 0 now share point 2, so removing the head leaves one reference
    // for moveTo.
    t.remove(t(2));
    EXPECT_EQ(listOf(t, 2).size(), 1u);
    GB_PointRefArray other(int(d.numPoints()));
    GB_PointRef *r = t.moveTo(t(2), other);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(other(2), r);
    EXPECT_EQ(t(2), nullptr);
}

} // namespace
