#include "GdTestDetail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GB_Read.h"
#include "geo/GD_TrimRegion.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "math/UT_Matrix3.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A unit square polygon (its last point stored with weight 0) and one
// region over it.
const char *const theSquareBlock = "NPoints 4 NPrims 1 NLoops 1\n"
                                   "NPointGroups 0 NPrimGroups 0\n"
                                   "TrimLevel 0\n"
                                   "0 0 1\n1 0 1\n1 1 1\n0 1 0\n"
                                   "Poly 4 < 0 1 2 3\n"
                                   "TrimRegion 1 0 0 4\n";

int loadText(GD_Detail &d, const std::string &text)
{
    GB_MemBuf buf(text.data(), text.size());
    std::istream is(&buf);
    return d.load(is, 0);
}

} // namespace

TEST(GD_DetailTest, TextBlocks)
{
    struct Case {
        const char *name;
        std::string text;
        int answer;
        int points, prims, regions, level;
    } cases[] = {
        {"empty with level", "NPoints 0 NPrims 0 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel 2\n", 0, 0, 0, 0, 2},
        {"keyword without its s", "NPoint 0 NPrims 0 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel 2\n", -1, 0, 0, 0, 0},
        {"square", theSquareBlock, 0, 4, 1, 1, 0},
        {"region names the primitive count",
         "NPoints 2 NPrims 1 NLoops 1\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n"
         "0 0 1\n1 0 1\nPoly 2 : 0 1\nTrimRegion 1 1 0 1\n", -1, 0, 0, 0, 0},
        {"region names -1",
         "NPoints 2 NPrims 1 NLoops 1\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n"
         "0 0 1\n1 0 1\nPoly 2 : 0 1\nTrimRegion 1 -1 0 1\n", -1, 0, 0, 0, 0},
        {"a vertex names a missing point",
         "NPoints 2 NPrims 1 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n"
         "0 0 1\n1 0 1\nPoly 2 : 0 2\n", -1, 0, 0, 0, 0},
        // A point's read answers -1 on a NaN or infinite number although
        // the stream has not failed: the trim loops and spans cut from such
        // points turn the coordinate into counts and indices (a
        // float-to-int of NaN is undefined), so the block is refused.
        {"non-finite coordinate",
         "NPoints 1 NPrims 0 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\nnan 0 1\n", -1, 0, 0, 0, 0},
        {"count beyond the bytes left",
         "NPoints 100000000 NPrims 0 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n0 0 1\n", -1, 0, 0, 0, 0},
        {"trim level beyond any nesting",
         "NPoints 0 NPrims 0 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel -2147483648\n", -1, 0, 0, 0, 0},
        {"negative count", "NPoints -1 NPrims 0 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n", -1, 0, 0, 0, 0},
        {"over-long header line",
         "NPoints 0 NPrims 0 NLoops 0" + std::string(9000, ' ') + "\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n", -1, 0, 0, 0, 0},
        {"missing region", "NPoints 2 NPrims 1 NLoops 2\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n"
         "0 0 1\n1 0 1\nPoly 2 : 0 1\nTrimRegion 1 0 0 1\n", -1, 0, 0, 0, 0},
        // The shortest points, "0 0 1" and a separator, the last one ending
        // the block without a newline.
        {"points up to the block's end",
         "NPoints 2 NPrims 0 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n0 0 1\n1 0 1", 0, 2, 0, 0, 0},
        {"a region up to the block's end",
         "NPoints 2 NPrims 1 NLoops 2\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n0 0 1\n1 0 1\n"
         "Poly 2 : 0 1\nTrimRegion 0\nTrimRegion 1 0 0 1", 0, 2, 1, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        EXPECT_EQ(loadText(d, c.text), c.answer);
        // A failed block leaves nothing behind: what was read before the
        // fault would be trims of a damaged (possibly hostile) block that
        // the surface then cut itself by as if they had loaded.
        EXPECT_EQ(int(d.numPoints()), c.points);
        EXPECT_EQ(int(d.numPrimitives()), c.prims);
        EXPECT_EQ(d.getNumTrimRegions(), c.regions);
        EXPECT_EQ(d.getTrimLevel(), c.level);
    }
}

TEST(GD_DetailTest, SquareBlockContents)
{
    GdTestDetail d;
    ASSERT_EQ(loadText(d, theSquareBlock), 0);
    EXPECT_FLOAT_EQ(d.point(3)->w, 1e-5f); // w = 0 is raised
    auto *f = static_cast<GD_Face *>(d.primitive(0));
    EXPECT_TRUE(f->isClosed());
    EXPECT_EQ(f->getVertexCount(), 4);
    GD_TrimRegion *r = d.getTrimRegion(0);
    EXPECT_FALSE(r->isNatural());
    ASSERT_EQ(r->numCurves(), 1);
    EXPECT_EQ(r->curve(0).prim, d.primitive(0));
    EXPECT_EQ(r->curve(0).u1, 4.0f);
}

TEST(GD_DetailTest, NaturalRegionWord)
{
    struct Case {
        const char *region;
        int answer, natural;
    } cases[] = {
        {"TrimRegion natural 1 0 0 1", 0, 1},
        {"TrimRegion 1 0 0 1", 0, 0},
        {"TrimRegion nature 1 0 0 1", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.region);
        GdTestDetail d;
        std::string text = "NPoints 2 NPrims 1 NLoops 1\nNPointGroups 0 NPrimGroups 0\n"
                           "TrimLevel 0\n0 0 1\n1 0 1\nPoly 2 : 0 1\n" +
                           std::string(c.region) + "\n";
        ASSERT_EQ(loadText(d, text), c.answer);
        if (!c.answer) {
            EXPECT_EQ(d.getTrimRegion(0)->isNatural(), c.natural);
        }
    }
}

TEST(GD_DetailTest, DeletingPrimitivesKeepsRegionsConsistent)
{
    GdTestDetail d;
    GD_PrimPoly *a = gdPoly(d, {0, 0, 1, 0, 1, 1}, 1);
    GD_PrimPoly *b = gdPoly(d, {0, 0, 2, 0, 2, 2}, 1);
    d.newTrimRegion(0)->appendCurve(a, 0, 3);
    GD_TrimRegion *keep = d.newTrimRegion(0);
    keep->appendCurve(b, 0, 3);
    keep->appendCurve(a, 0, 1);
    GD_TrimRegion *last = d.newTrimRegion(1);
    last->appendCurve(b, 3, 0);
    d.deletePrimitive(a, 0);
    // The one-record region went; the others lost the record and renumbered.
    ASSERT_EQ(d.getNumTrimRegions(), 2);
    EXPECT_EQ(d.getTrimRegion(0), keep);
    EXPECT_EQ(keep->getIndex(), 0);
    EXPECT_EQ(keep->numCurves(), 1);
    EXPECT_EQ(last->getIndex(), 1);
    EXPECT_EQ(d.numPrimitives(), 1u);
}

TEST(GD_DetailTest, TransformMovesXYAndKeepsW)
{
    GdTestDetail d;
    d.appendPoint(UT_Vector3(1, 2, 0.5f));
    UT_Matrix3 m;
    m.identity();
    m(2, 0) = 5;
    d.transform(m);
    EXPECT_EQ(d.point(0)->x, 6.0f);
    EXPECT_EQ(d.point(0)->y, 2.0f);
    EXPECT_EQ(d.point(0)->w, 0.5f);
    // Mirroring about x = 1: rows (-1, 0, 0), (0, 1, 0), (2, 0, 1).
    UT_Matrix3 mirror;
    mirror.identity();
    mirror(0, 0) = -1;
    mirror(2, 0) = 2;
    d.transform(mirror);
    EXPECT_EQ(d.point(0)->x, -4.0f);
}

TEST(GD_DetailTest, RefinedPointSphereIsFittedToAllPoints)
{
    // Points (1, 1), (0, 0), (2, 0) with weight 1: a right angle at (1, 1),
    // so the smallest sphere has the hypotenuse as diameter, centre (1, 0, 1)
    // and radius 1 (worked by hand). Growing one point at a time from (1, 1)
    // overshoots to about 1.144.
    GdTestDetail d;
    for (const UT_Vector3 &p : {UT_Vector3(1, 1, 1), UT_Vector3(0, 0, 1), UT_Vector3(2, 0, 1)})
        d.appendPoint(p);
    UT_BoundingSphere s;
    EXPECT_EQ(d.getPointBoundingSphere(s, nullptr, 1), 1);
    EXPECT_NEAR(s.radius, 1.0f, 1e-5f);
    EXPECT_NEAR(s.center.x(), 1.0f, 1e-5f);
    EXPECT_NEAR(s.center.y(), 0.0f, 1e-5f);
    EXPECT_NEAR(s.center.z(), 1.0f, 1e-5f);
    // An empty detail answers 0 either way.
    GdTestDetail empty;
    for (int refine : {0, 1}) {
        SCOPED_TRACE(refine);
        EXPECT_EQ(empty.getPointBoundingSphere(s, nullptr, refine), 0);
    }
}

TEST(GD_DetailTest, MergeDropsOutsidePrimitives)
{
    GdTestDetail src;
    GD_PrimPoly *in = gdPoly(src, {0.2f, 0.2f, 0.8f, 0.2f, 0.5f, 0.8f}, 1);
    GD_PrimPoly *out = gdPoly(src, {5, 5, 6, 5, 6, 6}, 1);
    GD_PrimPoly *out2 = gdPoly(src, {7, 7, 8, 7, 8, 8}, 1);
    src.newTrimRegion(0)->appendCurve(in, 0, 3);
    GD_TrimRegion *mixed = src.newTrimRegion(0);
    mixed->appendCurve(in, 0, 1);
    mixed->appendCurve(out, 0, 1);
    src.newTrimRegion(0)->appendCurve(out2, 0, 3);
    src.setTrimLevel(3);

    GdTestDetail d;
    gdPoly(d, {0, 0, 1, 0}, 0);
    d.merge(src, 1);
    // out survives through the mixed region; out2 and its region go.
    EXPECT_EQ(d.numPrimitives(), 3u);
    EXPECT_EQ(d.getNumTrimRegions(), 2);
    EXPECT_EQ(d.getTrimLevel(), 3);
    EXPECT_EQ(d.getTrimRegion(1)->curve(1).prim->getNum(), 2);
    // Point numbers of the copies are offset by the old point count.
    auto *f = static_cast<GD_Face *>(d.primitive(1));
    EXPECT_EQ(f->getPoint(0)->getNum(), 2);
    EXPECT_EQ(f->getPoint(0)->x, 0.2f);
}

// The merge's working group and the transform's scratch group are the
// operations' own: groups a file names the same are neither emptied,
// merged into, nor destroyed, and their members are not deleted.
TEST(GD_DetailTest, WorkingGroupsNeverTakeAFilesGroupOfTheSameName)
{
    const char *const invisible = "__gd_invisible_prims__";
    GdTestDetail src;
    GD_PrimPoly *in = gdPoly(src, {0.2f, 0.2f, 0.8f, 0.2f, 0.5f, 0.8f}, 1);
    gdPoly(src, {5, 5, 6, 5, 6, 6}, 1);
    src.primitiveGroups().newGroup(invisible)->add(in, 0);

    GdTestDetail d;
    GD_PrimPoly *own = gdPoly(d, {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f}, 1);
    d.primitiveGroups().newGroup(invisible)->add(own, 0);
    d.merge(src, 1);
    // Only the copy of the outside triangle goes.
    ASSERT_EQ(d.numPrimitives(), 2u);
    GB_Group *g = d.primitiveGroups().find(invisible);
    ASSERT_NE(g, nullptr);
    int named = 0;
    for (GB_Group *h = d.primitiveGroups().head(); h; h = GB_GroupList::following(h))
        named += std::string(h->getName()) == invisible;
    EXPECT_EQ(named, 1);
    EXPECT_EQ(d.primitiveGroups().entries(*g), 2);
    EXPECT_TRUE(g->contains(d.primitive(0)));
    EXPECT_TRUE(g->contains(d.primitive(1)));
    EXPECT_EQ(static_cast<GD_Face *>(d.primitive(1))->getPoint(0)->x, 0.2f);

    // A point group named as the transform's scratch group keeps its
    // members through a transform of a primitive group.
    GB_PointGroup *pts = d.pointGroups().newGroup("__gd_transform_detail__");
    pts->add(d.point(0), 0);
    UT_Matrix3 m;
    m.identity();
    m(2, 0) = 2;
    d.transform(m, static_cast<GB_PrimitiveGroup *>(g), nullptr);
    EXPECT_EQ(d.pointGroups().find("__gd_transform_detail__"), pts);
    EXPECT_EQ(d.pointGroups().entries(*pts), 1);
    EXPECT_TRUE(pts->contains(d.point(0)));
    EXPECT_EQ(d.point(0)->x, 0.1f + 2.0f);
}

// Merged groups keep the source's form: an unordered group stays
// unordered (its members by number), an ordered one lists its members in
// the source's order; members are renumbered past the detail's own
// elements.
TEST(GD_DetailTest, MergeKeepsGroupsOrderedOnlyWhenTheSourceIs)
{
    GdTestDetail src;
    GD_PrimPoly *a = gdPoly(src, {0.2f, 0.2f, 0.8f, 0.2f}, 0);
    GD_PrimPoly *b = gdPoly(src, {0.3f, 0.3f, 0.7f, 0.7f}, 0);
    GB_Group *pu = src.pointGroups().newGroup("pu");
    pu->add(src.point(3), 0);
    pu->add(src.point(0), 0);
    GB_Group *po = src.pointGroups().newGroup("po");
    po->add(src.point(3), 1);
    po->add(src.point(0), 1);
    GB_Group *gu = src.primitiveGroups().newGroup("gu");
    gu->add(b, 0);
    gu->add(a, 0);
    GB_Group *go = src.primitiveGroups().newGroup("go");
    go->add(b, 1);
    go->add(a, 1);

    GdTestDetail d;
    gdPoly(d, {0.1f, 0.1f}, 0);
    d.merge(src, 0);
    struct Case {
        const char *name;
        const GB_GroupList &groups;
        const GB_ElementList &list;
        bool ordered;
        std::vector<int> members;
    } cases[] = {
        {"unordered points", d.pointGroups(), d.pointList(), false, {1, 4}},
        {"ordered points", d.pointGroups(), d.pointList(), true, {4, 1}},
        {"unordered primitives", d.primitiveGroups(), d.primitiveList(), false, {1, 2}},
        {"ordered primitives", d.primitiveGroups(), d.primitiveList(), true, {2, 1}},
    };
    const char *names[] = {"pu", "po", "gu", "go"};
    for (size_t i = 0; i < 4; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        GB_Group *g = c.groups.find(names[i]);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(bool(g->isOrdered()), c.ordered);
        std::vector<int> got;
        for (GB_Element *e = c.list.head(g); e; e = c.list.next(e, g))
            got.push_back(e->getNum());
        EXPECT_EQ(got, c.members);
    }
}

TEST(GD_DetailTest, DomainRegionIsReused)
{
    GdTestDetail d(0, 0, 3, 1);
    GD_TrimRegion *r = d.addDomainRegion(0, 1);
    EXPECT_EQ(d.addDomainRegion(0, 1), r);
    EXPECT_EQ(d.numPrimitives(), 1u);
    float box[4];
    d.getDomainBox(box);
    GD_TrimLoop *l = r->getLoops(box, 1e-4f, 1);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->isClosed());
    EXPECT_FALSE(l->isClockwise());
    EXPECT_NEAR(gdLoopArea(*l), 3.0, 1e-5);
}

// The domain polygon is what is reused, not only its region: a region
// dropped with its curve kept (an untrim, deleteTrimRegions(0)) gets a new
// region over the same polygon, and no second square of four new points.
// A polygon that is not exactly the domain's corners, in order and with
// weight 1, is never taken; without reuse a new polygon is always made.
TEST(GD_DetailTest, DomainPolygonIsReusedForANewRegion)
{
    struct Case {
        const char *name;
        std::vector<float> xy; // the polygon already there (closed)
        int reuse;
        unsigned prims; // primitives afterwards
    };
    const Case cases[] = {
        {"the domain square", {0, 0, 3, 0, 3, 1, 0, 1}, 1, 1},
        {"the square started at another corner", {3, 0, 3, 1, 0, 1, 0, 0}, 1, 2},
        {"a square a little off", {0, 0, 3, 0, 3, 1.001f, 0, 1}, 1, 2},
        {"the domain square, no reuse", {0, 0, 3, 0, 3, 1, 0, 1}, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d(0, 0, 3, 1);
        GD_PrimPoly *square = gdPoly(d, c.xy, 1);
        GD_TrimRegion *r = d.addDomainRegion(0, c.reuse);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(d.numPrimitives(), c.prims);
        EXPECT_EQ(d.getNumTrimRegions(), 1);
        ASSERT_EQ(r->numCurves(), 1);
        EXPECT_EQ(r->curve(0).prim == square, c.prims == 1);
        EXPECT_EQ(r->curve(0).u0, 0.0f);
        EXPECT_EQ(r->curve(0).u1, 4.0f);
        EXPECT_FALSE(r->isNatural());
    }
    // A weight other than 1 on a corner keeps the square from being taken.
    GdTestDetail d(0, 0, 3, 1);
    GD_PrimPoly *square = gdPoly(d, {0, 0, 3, 0, 3, 1, 0, 1}, 1);
    square->getPoint(2)->setPos(UT_Vector3(3, 1, 0.5f));
    d.addDomainRegion(0, 1);
    EXPECT_EQ(d.numPrimitives(), 2u);
}

// Regions from a loop tree: the loop, then its next sibling (with all it
// holds), then its first child; a loop without pieces makes no region but
// is still descended. Each region is natural and refers to the new
// primitive of its piece over that primitive's whole range.
TEST(GD_DetailTest, RegionsFromLoopsFollowTheTreeOrder)
{
    GdTestDetail d(0, 0, 10, 10);
    GD_TrimLoop *a = gdLoop({0, 0, 9, 0, 9, 9});
    auto *empty = new GD_TrimLoop;
    GD_TrimLoop *under = gdLoop({2, 2, 3, 2, 3, 3});
    GD_TrimLoop *child = gdLoop({1, 1, 2, 1, 2, 2});
    a->next = empty;
    empty->child = under;
    a->child = child;
    d.buildRegionsFromLoops(a);
    const float firstX[] = {0, 2, 1};
    ASSERT_EQ(d.getNumTrimRegions(), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const GD_TrimRegion *r = d.getTrimRegion(unsigned(i));
        EXPECT_EQ(r->getIndex(), i);
        EXPECT_TRUE(r->isNatural());
        ASSERT_GE(r->numCurves(), 1);
        const auto *f = static_cast<const GD_Face *>(r->curve(0).prim);
        EXPECT_EQ(f->getPoint(0)->x, firstX[i]);
        float u0, u1;
        f->getParameterRange(u0, u1);
        EXPECT_EQ(r->curve(0).u0, u0);
        EXPECT_EQ(r->curve(0).u1, u1);
    }
    delete a;
}

TEST(GD_DetailTest, TextAndBinaryFormsLoadEqual)
{
    // Both forms written by tests/geo/gen_trim_blocks.py from the stored
    // form alone.
    GdTestDetail d[2];
    const char *names[2] = {"trim_circle.gdt", "trim_circle.gdb"};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(names[k]);
        std::string bytes;
        ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() + "/tests/geo/data/" + names[k], bytes));
        GB_MemBuf buf(bytes.data(), bytes.size());
        std::istream is(&buf);
        ASSERT_EQ(d[k].load(is, k), 0);
    }
    ASSERT_EQ(d[0].numPoints(), d[1].numPoints());
    for (unsigned i = 0; i < d[0].numPoints(); i++) {
        EXPECT_EQ(d[0].point(i)->x, d[1].point(i)->x);
        EXPECT_EQ(d[0].point(i)->y, d[1].point(i)->y);
        EXPECT_EQ(d[0].point(i)->w, d[1].point(i)->w);
    }
    ASSERT_EQ(d[0].numPrimitives(), 3u);
    ASSERT_EQ(d[1].numPrimitives(), 3u);
    for (unsigned i = 0; i < 3; i++) {
        auto *a = static_cast<GD_Face *>(d[0].primitive(i));
        auto *b = static_cast<GD_Face *>(d[1].primitive(i));
        EXPECT_EQ(a->getTypeId(), b->getTypeId());
        EXPECT_EQ(a->isClosed(), b->isClosed());
        ASSERT_EQ(a->getVertexCount(), b->getVertexCount());
        for (int v = 0; v < a->getVertexCount(); v++)
            EXPECT_EQ(a->getPoint(unsigned(v))->getNum(), b->getPoint(unsigned(v))->getNum());
    }
    auto *ka = static_cast<GD_Curve *>(d[0].primitive(1));
    auto *kb = static_cast<GD_Curve *>(d[1].primitive(1));
    EXPECT_EQ(ka->getBasis()->knots(), kb->getBasis()->knots());
    EXPECT_TRUE(ka->isRational());
    ASSERT_EQ(d[0].getNumTrimRegions(), 2);
    ASSERT_EQ(d[1].getNumTrimRegions(), 2);
    for (int k = 0; k < 2; k++) {
        float box[4];
        d[k].getDomainBox(box);
        GD_TrimLoop *loops = d[k].getTrimLoops(box, 1e-4f);
        std::unique_ptr<GD_TrimLoop> tree(loops->buildTree(0, 0, nullptr, nullptr));
        ASSERT_TRUE(tree);
        EXPECT_NEAR(gdTreeArea(tree.get()), 1 - M_PI / 16, 1e-3);
        EXPECT_EQ(tree->isInsideTree(0.5f, 0.5f, 0), 0);
        EXPECT_EQ(tree->isInsideTree(0.1f, 0.1f, 0), 1);
    }
}

// A region's interval is stored as read, but a NaN or infinite one (the
// binary form can hold both) would reach the loop builder, whose step
// counts from such a span are undefined (a float-to-int of NaN): the block
// is refused. The fixture's last four bytes are its last record's u1.
TEST(GD_DetailTest, BinaryRegionIntervalsMustBeFinite)
{
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(kvtest::sourceDir() + "/tests/geo/data/trim_circle.gdb", bytes));
    struct Case {
        const char *name;
        unsigned char u1[4];
        int answer;
    } cases[] = {
        {"zero, as written", {0x00, 0x00, 0x00, 0x00}, 0},
        {"one", {0x3f, 0x80, 0x00, 0x00}, 0},
        {"NaN", {0x7f, 0xc0, 0x00, 0x00}, -1},
        {"infinity", {0x7f, 0x80, 0x00, 0x00}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = bytes;
        b.replace(b.size() - 4, 4, reinterpret_cast<const char *>(c.u1), 4);
        GB_MemBuf buf(b.data(), b.size());
        std::istream is(&buf);
        GdTestDetail d;
        EXPECT_EQ(d.load(is, 1), c.answer);
        EXPECT_EQ(d.getNumTrimRegions(), c.answer ? 0 : 2);
    }
}

// A region over a closed polygon of one vertex, next to the unit square:
// the dot's loop is one closing edge of no length, and the detail's loops
// are built with it alongside the square's, which stays as it is.
TEST(GD_DetailTest, RegionOverAOneVertexPolygon)
{
    const char *const block = "NPoints 5 NPrims 2 NLoops 2\n"
                              "NPointGroups 0 NPrimGroups 0\n"
                              "TrimLevel 0\n"
                              "0 0 1\n1 0 1\n1 1 1\n0 1 1\n0.5 0.5 1\n"
                              "Poly 4 < 0 1 2 3\n"
                              "Poly 1 < 4\n"
                              "TrimRegion 1 0 0 4\n"
                              "TrimRegion 1 1 0 1\n";
    GdTestDetail d;
    ASSERT_EQ(loadText(d, block), 0);
    ASSERT_EQ(d.getNumTrimRegions(), 2);
    const float box[4] = {-1, 2, -1, 2};
    std::unique_ptr<GD_TrimLoop> loops(d.getTrimLoops(box, 1e-4f));
    ASSERT_TRUE(loops);
    // Every loop of the tree (siblings and children).
    std::vector<const GD_TrimLoop *> stack{loops.get()}, all;
    while (!stack.empty()) {
        const GD_TrimLoop *l = stack.back();
        stack.pop_back();
        all.push_back(l);
        if (l->next)
            stack.push_back(l->next);
        if (l->child)
            stack.push_back(l->child);
    }
    ASSERT_EQ(all.size(), 2u);
    std::vector<double> areas;
    for (const GD_TrimLoop *l : all)
        areas.push_back(std::fabs(gdLoopArea(*l)));
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], 0.0, 1e-9);
    EXPECT_NEAR(areas[1], 1.0, 1e-6);
}

// The trim level is no content of the lists: clearing the detail keeps it
// (it offsets the nesting of regions built afterwards), a block read sets
// it, and a block that fails leaves the level the detail had before. Read
// on their own, stored regions stop at the first that fails, which stays
// with the records read before its fault.
TEST(GD_DetailTest, TrimLevelAndAFailingRegion)
{
    GdTestDetail d;
    gdPoly(d, {0, 0, 1, 0, 1, 1}, 1);
    d.newTrimRegion(0)->appendCurve(d.primitive(0), 0, 3);
    d.setTrimLevel(3);
    d.clear();
    EXPECT_EQ(d.numPrimitives(), 0u);
    EXPECT_EQ(d.getNumTrimRegions(), 0);
    EXPECT_EQ(d.getTrimLevel(), 3);

    const struct {
        const char *name;
        const char *text;
        int answer, level;
    } loads[] = {
        {"read", "NPoints 0 NPrims 0 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel 2\n", 0, 2},
        {"fails after its level",
         "NPoints 1 NPrims 0 NLoops 0\nNPointGroups 0 NPrimGroups 0\nTrimLevel 5\n0 0\n", -1, 2},
    };
    for (const auto &c : loads) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadText(d, c.text), c.answer);
        EXPECT_EQ(d.getTrimLevel(), c.level);
    }

    GdTestDetail r;
    gdPoly(r, {0, 0, 1, 0, 1, 1}, 1);
    gdPoly(r, {0, 0, 2, 0, 2, 2}, 1);
    const std::string regions = "TrimRegion 1 0 0 3\nTrimRegion natural 3 1 0 3 0 1 2 2 0 1\n"
                                "TrimRegion 1 0 0 1\n";
    GB_MemBuf buf(regions.data(), regions.size());
    std::istream is(&buf);
    EXPECT_EQ(r.loadTrimRegions(3, is, 0), -1);
    ASSERT_EQ(r.getNumTrimRegions(), 2);
    GD_TrimRegion *failed = r.getTrimRegion(1);
    EXPECT_EQ(failed->getIndex(), 1);
    ASSERT_EQ(failed->numCurves(), 2);
    EXPECT_EQ(failed->curve(1).prim, r.primitive(0));
    EXPECT_EQ(failed->curve(1).u0, 1.0f);
    EXPECT_EQ(failed->curve(1).u1, 2.0f);
    EXPECT_EQ(r.loadTrimRegions(0, is, 0), 0);
    EXPECT_EQ(r.getNumTrimRegions(), 2);
}

// Region and group deletions keep regions and primitives in step. Deleting
// the regions with their curves takes exactly the primitives some region
// names; without curves the primitives stay. A trim detail's group delete
// also drops the records of the deleted primitives (and a region so left
// empty, renumbering the rest): the base container's delete alone would
// leave the regions pointing at primitives that no longer exist. Counts
// of primitives reaching the unit domain worked by hand.
TEST(GD_DetailTest, DeletionsKeepRegionsAndPrimitivesInStep)
{
    auto build = [](GdTestDetail &d) {
        gdPoly(d, {0.2f, 0.2f, 0.8f, 0.2f, 0.5f, 0.8f}, 1); // inside
        gdPoly(d, {0.5f, 0.5f, 1.5f, 0.5f, 1.5f, 1.5f}, 1); // overlapping
        gdPoly(d, {5, 5, 6, 5, 6, 6}, 1);                   // outside
        d.newTrimRegion(0)->appendCurve(d.primitive(0), 0, 3);
        GD_TrimRegion *two = d.newTrimRegion(0);
        two->appendCurve(d.primitive(1), 0, 3);
        two->appendCurve(d.primitive(0), 0, 1);
    };
    {
        GdTestDetail d;
        build(d);
        int inside = -1;
        EXPECT_EQ(d.countPrimitives(&inside), 3);
        EXPECT_EQ(inside, 2);
        // Indices past the end are ignored.
        d.deleteTrimRegion(2u);
        EXPECT_EQ(d.getNumTrimRegions(), 2);
        d.deleteTrimRegions(1);
        EXPECT_EQ(d.getNumTrimRegions(), 0);
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(static_cast<GD_Face *>(d.primitive(0))->getPoint(0)->x, 5.0f);
        EXPECT_EQ(d.primitiveGroups().find("_gd_delgroup_"), nullptr);
    }
    {
        GdTestDetail d;
        build(d);
        d.deleteTrimRegions(0);
        EXPECT_EQ(d.getNumTrimRegions(), 0);
        EXPECT_EQ(d.numPrimitives(), 3u);
    }
    {
        GdTestDetail d;
        build(d);
        GD_TrimRegion *two = d.getTrimRegion(1);
        GB_Group *g = d.primitiveGroups().newGroup("doomed");
        g->add(d.primitive(0), 0);
        d.deletePrimitives(*static_cast<GB_PrimitiveGroup *>(g), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        ASSERT_EQ(d.getNumTrimRegions(), 1);
        EXPECT_EQ(d.getTrimRegion(0), two);
        EXPECT_EQ(two->getIndex(), 0);
        ASSERT_EQ(two->numCurves(), 1);
        EXPECT_EQ(two->curve(0).prim, d.primitive(0));
        EXPECT_EQ(static_cast<GD_Face *>(two->curve(0).prim)->getPoint(1)->x, 1.5f);
    }
}

// The transforms map (x, y) by a matrix whose rows are vectors: with rows
// (1, 2, 0), (3, 4, 0), (5, 6, 1), x' = x + 3y + 5 and y' = 2x + 4y + 6,
// both from the old x and y; w stays. Which points move: all of them
// without a primitive group (a point group alone is not looked at), the
// points of the group's primitives once each (a point two of them share
// included), or the given point group when there is one. Values worked
// by hand.
TEST(GD_DetailTest, TransformsMapTheChosenPointsByRowVectors)
{
    const float start[5][3] = {{1, 2, 0.5f}, {-1, 0.5f, 1}, {0, -3, 2}, {2, 2, 1}, {0.25f, 4, 1}};
    const float mapped[5][2] = {{12, 16}, {5.5f, 6}, {-4, -6}, {13, 18}, {17.25f, 22.5f}};
    const float moved[5][2] = {{1.5f, 0}, {-0.5f, -1.5f}, {0.5f, -5}, {2.5f, 0}, {0.75f, 2}};
    UT_Matrix3 m;
    m.identity();
    m(0, 1) = 2;
    m(1, 0) = 3;
    m(1, 1) = 4;
    m(2, 0) = 5;
    m(2, 1) = 6;
    const UT_Vector2 shift(0.5f, -2);

    enum Op { TRANSFORM, TRANSLATE, TRANSFORM_POINTS, TRANSLATE_POINTS };
    enum Prims { NO_PRIMS, BOTH_PRIMS, FIRST_PRIM, SECOND_PRIM };
    struct Case {
        const char *name;
        Op op;
        Prims prims;
        std::vector<int> pointGroup; // empty: none
        std::vector<int> changed;
    } cases[] = {
        {"transform of everything", TRANSFORM, NO_PRIMS, {}, {0, 1, 2, 3, 4}},
        {"a point group alone is not looked at", TRANSFORM, NO_PRIMS, {0}, {0, 1, 2, 3, 4}},
        {"transform of two primitives sharing a point", TRANSFORM, BOTH_PRIMS, {}, {0, 1, 2, 3}},
        {"a point group chooses over the primitives", TRANSFORM, SECOND_PRIM, {0}, {0}},
        {"translate of everything", TRANSLATE, NO_PRIMS, {}, {0, 1, 2, 3, 4}},
        {"translate of one primitive", TRANSLATE, FIRST_PRIM, {}, {0, 1, 2}},
        {"transform of a point group", TRANSFORM_POINTS, NO_PRIMS, {1, 4}, {1, 4}},
        {"translate of all points", TRANSLATE_POINTS, NO_PRIMS, {}, {0, 1, 2, 3, 4}},
        {"translate of a point group", TRANSLATE_POINTS, NO_PRIMS, {3}, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_Point *p[5];
        for (int i = 0; i < 5; i++)
            p[i] = d.appendPoint(UT_Vector3(start[i][0], start[i][1], start[i][2]));
        GD_PrimPoly *first = GD_PrimPoly::build(&d, 0, 1, 0);
        GD_PrimPoly *second = GD_PrimPoly::build(&d, 0, 0, 0);
        for (int i : {0, 1, 2})
            first->appendVertex(p[i]);
        for (int i : {2, 3})
            second->appendVertex(p[i]);
        GB_PrimitiveGroup *prims = nullptr;
        if (c.prims != NO_PRIMS) {
            prims = static_cast<GB_PrimitiveGroup *>(d.primitiveGroups().newGroup("chosen"));
            if (c.prims != SECOND_PRIM)
                prims->add(first, 0);
            if (c.prims != FIRST_PRIM)
                prims->add(second, 0);
        }
        GB_PointGroup *points = nullptr;
        if (!c.pointGroup.empty()) {
            points = d.pointGroups().newGroup("picked");
            for (int i : c.pointGroup)
                points->add(p[i], 0);
        }
        switch (c.op) {
        case TRANSFORM: d.transform(m, prims, points); break;
        case TRANSLATE: d.translate(shift, prims, points); break;
        case TRANSFORM_POINTS: d.transformPoints(m, points); break;
        case TRANSLATE_POINTS: d.translatePoints(shift, points); break;
        }
        const bool byMatrix = c.op == TRANSFORM || c.op == TRANSFORM_POINTS;
        for (int i = 0; i < 5; i++) {
            SCOPED_TRACE(i);
            const bool changed =
                std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
            const float *want = !changed ? start[i] : byMatrix ? mapped[i] : moved[i];
            EXPECT_EQ(p[i]->x, want[0]);
            EXPECT_EQ(p[i]->y, want[1]);
            EXPECT_EQ(p[i]->w, start[i][2]);
        }
        // The scratch groups of the primitive-group forms are gone again.
        EXPECT_EQ(d.pointGroups().find("__gd_transform_detail__"), nullptr);
        EXPECT_EQ(d.pointGroups().find("__gd_translate_detail__"), nullptr);
    }
}

// The factory makes the three trim types and nothing else; the typed walks
// take only the primitives whose type shares a bit with the mask, in
// index order either way.
TEST(GD_DetailTest, TheFactoryAndTheTypedWalks)
{
    GdTestDetail d;
    struct Made {
        unsigned type;
        const char *name;
    } const made[] = {{GD_PRIMPOLY, "Poly"}, {GD_PRIMNURBCURVE, "NURBCurve"},
                      {GD_PRIMBEZCURVE, "BezierCurve"}};
    for (const Made &k : made) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<GD_Primitive> p(d.newPrimitive(k.type));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getTypeId(), k.type);
        EXPECT_EQ(d.getPrimitiveTypeId(k.name), k.type);
        EXPECT_STREQ(d.getPrimitiveTypeName(k.type), k.name);
    }
    for (unsigned type : {0u, 3u, 8u, 15u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(d.newPrimitive(type), nullptr);
        EXPECT_EQ(d.appendPrimitive(type), nullptr);
        EXPECT_EQ(d.getPrimitiveTypeName(type), nullptr);
    }
    EXPECT_EQ(d.getPrimitiveTypeId("Polygon"), 0u);
    EXPECT_EQ(d.numPrimitives(), 0u);

    // Types by index: Bezier, Poly, NURB, Poly, Bezier.
    const unsigned order[] = {GD_PRIMBEZCURVE, GD_PRIMPOLY, GD_PRIMNURBCURVE, GD_PRIMPOLY,
                              GD_PRIMBEZCURVE};
    for (unsigned type : order)
        ASSERT_NE(d.appendPrimitive(type), nullptr);
    const GD_PrimList &list = d.prims();
    struct Walk {
        unsigned mask;
        std::vector<int> forward;
    } const walks[] = {
        {GD_PRIMALL, {0, 1, 2, 3, 4}},
        {GD_PRIMPOLY, {1, 3}},
        {GD_PRIMNURBCURVE, {2}},
        {GD_PRIMPOLY | GD_PRIMBEZCURVE, {0, 1, 3, 4}},
        {8, {}},
    };
    for (const Walk &w : walks) {
        SCOPED_TRACE(w.mask);
        std::vector<int> forward, backward;
        for (GD_Primitive *p = list.head(w.mask); p; p = list.next(p, w.mask))
            forward.push_back(p->getNum());
        for (GD_Primitive *p = list.tail(w.mask); p; p = list.prev(p, w.mask))
            backward.insert(backward.begin(), p->getNum());
        EXPECT_EQ(forward, w.forward);
        EXPECT_EQ(backward, w.forward);
    }
}

// The box of the points takes each as (x, y, w), of a point group or of
// all; an empty choice gives the box at the origin and answers 0.
TEST(GD_DetailTest, ThePointBoxTakesTheWeightAsZ)
{
    GdTestDetail d;
    d.appendPoint(UT_Vector3(1, -2, 0.5f));
    d.appendPoint(UT_Vector3(-3, 4, 2));
    d.appendPoint(UT_Vector3(0.5f, 0.5f, 1));
    GB_PointGroup *some = d.pointGroups().newGroup("some");
    some->add(d.point(0), 0);
    some->add(d.point(2), 0);
    GB_PointGroup *none = d.pointGroups().newGroup("none");
    const struct {
        const char *name;
        const GB_PointGroup *group;
        int answer;
        float lo[3], hi[3];
    } cases[] = {
        {"all points", nullptr, 1, {-3, -2, 0.5f}, {1, 4, 2}},
        {"a group", some, 1, {0.5f, -2, 0.5f}, {1, 0.5f, 1}},
        {"an empty group", none, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UT_BoundingBox box;
        box.initBounds(9, 9, 9);
        EXPECT_EQ(d.getPointBBox(&box, c.group), c.answer);
        const float lo[3] = {box.xmin, box.ymin, box.zmin}, hi[3] = {box.xmax, box.ymax, box.zmax};
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(lo[a], c.lo[a]) << a;
            EXPECT_EQ(hi[a], c.hi[a]) << a;
        }
    }
}

// Valid trim loops: some region, not only the last, holds loops it has
// computed and has not been changed since.
TEST(GD_DetailTest, ValidLoopsAreComputedAndUnchanged)
{
    GdTestDetail d;
    GD_TrimRegion *outer = d.addDomainRegion(0, 0);
    GD_PrimPoly *hole = gdPoly(d, {0.2f, 0.2f, 0.4f, 0.2f, 0.3f, 0.4f}, 1);
    GD_PrimPoly *spare = gdPoly(d, {0.6f, 0.6f, 0.8f, 0.6f, 0.7f, 0.8f}, 1);
    outer->appendCurve(hole, 0, 3);
    GD_TrimRegion *last = d.newTrimRegion(0);
    last->appendCurve(spare, 0, 3);
    EXPECT_EQ(d.hasValidTrimLoops(), 0);
    float box[4];
    d.getDomainBox(box);
    ASSERT_NE(outer->getLoops(box, 1e-4f, 1), nullptr);
    ASSERT_TRUE(outer->hasLoop());
    ASSERT_FALSE(last->hasLoop());
    EXPECT_EQ(d.hasValidTrimLoops(), 1);
    // Losing a record leaves the region its loops, but they are out of
    // date.
    d.deletePrimitive(hole, 0);
    ASSERT_EQ(d.getNumTrimRegions(), 2);
    ASSERT_TRUE(outer->hasLoop());
    ASSERT_TRUE(outer->isDirty());
    EXPECT_EQ(d.hasValidTrimLoops(), 0);
}
