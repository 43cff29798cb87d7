// The curve references of a trim region: membership queries, removal,
// copying into another detail and reversal, each checked against what a
// small region of three polygons must hold (worked by hand).
#include "tests/geo/GdTestDetail.h"

#include "geo/GB_Group.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Ref {
    int prim;
    float u0, u1;
    bool operator==(const Ref &o) const { return prim == o.prim && u0 == o.u0 && u1 == o.u1; }
};

std::vector<Ref> refsOf(const GD_TrimRegion &r)
{
    std::vector<Ref> out;
    for (int i = 0; i < r.numCurves(); i++)
        out.push_back({r.curve(i).prim->getNum(), r.curve(i).u0, r.curve(i).u1});
    return out;
}

} // namespace

// Three polygons p0, p1, p2; the region refers to p1, p0, p1 in that
// order. Group {p1, p2}: the first query answers 1 with countAll 0 and 2
// (the two p1 references) with countAll set; removal by group takes both
// p1 references, marks the region dirty and keeps the built loop until the
// next build asks again.
TEST(GD_TrimRegionTest, GroupQueriesAndRemoval)
{
    GdTestDetail d;
    GD_PrimPoly *p0 = gdPoly(d, {0, 0, 1, 0}, 0);
    GD_PrimPoly *p1 = gdPoly(d, {1, 0, 1, 1}, 0);
    GD_PrimPoly *p2 = gdPoly(d, {1, 1, 0, 1}, 0);
    GD_TrimRegion *r = d.newTrimRegion(0);
    r->appendCurve(p1, 0, 1);
    r->appendCurve(p0, 0, 1);
    r->appendCurve(p1, 1, 0);
    auto *grp = static_cast<GB_PrimitiveGroup *>(d.primitiveGroups().newGroup("g"));
    ASSERT_NE(grp, nullptr);
    grp->add(p1, 0);
    grp->add(p2, 0);
    EXPECT_EQ(r->usesCurve(p0), 1);
    EXPECT_EQ(r->usesCurve(p2), 0);
    EXPECT_EQ(r->countCurvesInGroup(*grp, 0), 1);
    EXPECT_EQ(r->countCurvesInGroup(*grp, 1), 2);

    auto *into = static_cast<GB_PrimitiveGroup *>(d.primitiveGroups().newGroup("into"));
    ASSERT_NE(into, nullptr);
    r->addCurvesToGroup(into);
    r->addCurvesToGroup(nullptr);
    EXPECT_TRUE(into->contains(p0));
    EXPECT_TRUE(into->contains(p1));
    EXPECT_FALSE(into->contains(p2));

    const float box[4] = {-1, 2, -1, 2};
    GD_TrimLoop *built = r->getLoops(box, 1e-4f, 1);
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(r->isDirty());
    EXPECT_EQ(r->removeCurvesInGroup(*grp), 2);
    EXPECT_TRUE(r->isDirty());
    EXPECT_EQ(refsOf(*r), (std::vector<Ref>{{0, 0, 1}}));
    EXPECT_EQ(r->removeCurve(p2), 0);
    EXPECT_EQ(r->removeCurve(p0), 1);
    EXPECT_EQ(r->numCurves(), 0);
    // No references left: the rebuild answers null.
    EXPECT_EQ(r->getLoops(box, 1e-4f, 1), nullptr);
}

// Copying takes the source's natural bit and numbers each reference's
// primitive by the source's number plus the offset, keeping u0 and u1;
// reversing turns the order round and swaps each interval.
TEST(GD_TrimRegionTest, CopyAndReverse)
{
    GdTestDetail src;
    GD_PrimPoly *a = gdPoly(src, {0, 0, 1, 0}, 0);
    GD_PrimPoly *b = gdPoly(src, {1, 0, 1, 1}, 0);
    GD_TrimRegion *from = src.newTrimRegion(1);
    from->appendCurve(a, 0, 1);
    from->appendCurve(b, 0.25f, 0.75f);

    GdTestDetail dst;
    for (int i = 0; i < 5; i++)
        gdPoly(dst, {0, 0, 1, 1}, 0);
    GD_TrimRegion *to = dst.newTrimRegion(0);
    to->appendCurve(dst.primitive(0), 0, 1);
    EXPECT_EQ(to->copy(dst, *from, 3), 0);
    EXPECT_TRUE(to->isNatural());
    EXPECT_TRUE(to->isDirty());
    EXPECT_EQ(refsOf(*to), (std::vector<Ref>{{3, 0, 1}, {4, 0.25f, 0.75f}}));
    EXPECT_EQ(to->curve(0).prim, dst.primitive(3));

    to->reverse();
    EXPECT_EQ(refsOf(*to), (std::vector<Ref>{{4, 0.75f, 0.25f}, {3, 1, 0}}));
}
