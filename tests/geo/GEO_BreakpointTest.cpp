// Breakpoint references: the position they stand for, the control points
// they depend on, and how they are read.
#include "GeoTestDetail.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_SplineSurface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

class BpDetail : public TestDetail {
public:
    ~BpDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned type) override
    {
        if (type == GEOPRIMBEZCURVE)
            return new GEO_PrimBezierCurve(this);
        return TestDetail::newPrimitive(type);
    }
};

// A cubic Bezier curve of two spans (breakpoints 0, 1, 2) whose control
// points carry the given weights.
GEO_PrimBezierCurve *twoSpanBezier(BpDetail &d, const std::vector<float> &w)
{
    auto *c = static_cast<GEO_PrimBezierCurve *>(d.appendPrimitive(GEOPRIMBEZCURVE));
    for (int i = 0; i < 7; i++) {
        GEO_Point *p = d.appendPoint();
        p->setPos(UT_Vector4(float(i), float(i * i), 0, w[size_t(i)]));
        c->appendVertex(p);
    }
    std::vector<float> br = {0, 1, 2};
    c->setBasis(new GB_BezierBasis(br.data(), 3, 4));
    c->updateRational(1);
    return c;
}

// A bilinear NURB surface of rows x cols points, point (r, c) numbered
// r * cols + c in the detail.
GEO_PrimNURBMesh *grid(BpDetail &d, int rows, int cols)
{
    auto *s = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    s->setSize(unsigned(rows), unsigned(cols));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), 0, 1));
            (*s)(unsigned(r), unsigned(c)).setPt(p);
        }
    auto knots = [](int n) {
        std::vector<float> k;
        k.push_back(0);
        for (int i = 0; i < n; i++)
            k.push_back(float(i));
        k.push_back(float(n - 1));
        return k;
    };
    std::vector<float> ku = knots(cols), kv = knots(rows);
    s->setUBasis(new GB_NURBBasis(ku.data(), int(ku.size()), 2));
    s->setVBasis(new GB_NURBBasis(kv.data(), int(kv.size()), 2));
    return s;
}

int record(void *data, GEO_Point *pt)
{
    static_cast<std::vector<unsigned> *>(data)->push_back(pt->getNum());
    return 1;
}

} // namespace

// A Bezier curve's breakpoint is its control point index * (order - 1),
// weight and all; a surface's is the surface's own breakpoint point; any
// other primitive, or none, has no breakpoint position.
TEST(GEO_BreakpointTest, EvaluateAsksThePrimitivesOwnBreakpointPoint)
{
    BpDetail d;
    // Weights off 1 make the control point's w differ from the w of a
    // point evaluated on the curve.
    GEO_PrimBezierCurve *bez = twoSpanBezier(d, {1, 2, 1, 3, 1, 2, 0.5f});
    struct Case {
        int index;
        UT_Vector4 want; // control point 3 * index
    } cases[] = {
        {0, UT_Vector4(0, 0, 0, 1)},
        {1, UT_Vector4(3, 9, 0, 3)},
        {2, UT_Vector4(6, 36, 0, 0.5f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        UT_Vector4 got(-7, -7, -7, -7);
        ASSERT_EQ(GEO_Breakpoint(bez, c.index, -1).evaluate(got), 0);
        EXPECT_FLOAT_EQ(got.x(), c.want.x());
        EXPECT_FLOAT_EQ(got.y(), c.want.y());
        EXPECT_FLOAT_EQ(got.z(), c.want.z());
        EXPECT_FLOAT_EQ(got.w(), c.want.w());
    }
    UT_Vector4 got;
    EXPECT_EQ(GEO_Breakpoint(bez, -1, -1).evaluate(got), -1);

    GEO_PrimNURBMesh *s = grid(d, 3, 3);
    UT_Vector4 viaRef, direct;
    ASSERT_EQ(GEO_Breakpoint(s, 1, 2).evaluate(viaRef), 0);
    ASSERT_EQ(s->evaluateBreakpoint(1, 2, direct), 0);
    // A bilinear grid's breakpoint (u 1, v 2) is its point at column 1, row 2.
    EXPECT_FLOAT_EQ(viaRef.x(), 1);
    EXPECT_FLOAT_EQ(viaRef.y(), 2);
    EXPECT_FLOAT_EQ(viaRef.x(), direct.x());
    EXPECT_FLOAT_EQ(viaRef.y(), direct.y());

    GEO_PrimPoly *poly = d.addPoly({0, 1, 2});
    EXPECT_EQ(GEO_Breakpoint(poly, 0, 0).evaluate(got), -1);
    EXPECT_EQ(GEO_Breakpoint(nullptr, 0, 0).evaluate(got), -1);
}

// The points a breakpoint depends on: rows outer, columns inner, each
// index taken modulo the grid; nothing for an unset reference or a
// negative index.
TEST(GEO_BreakpointTest, ForEachPointVisitsTheVertexRangesOfBothBases)
{
    BpDetail d;
    GEO_PrimNURBMesh *s = grid(d, 3, 4);
    for (int u = 0; u < 4; u++)
        for (int v = 0; v < 3; v++) {
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            int c0, c1, r0, r1;
            s->getUBasis()->getBreakpointVertexRange(u, c0, c1);
            s->getVBasis()->getBreakpointVertexRange(v, r0, r1);
            std::vector<unsigned> want;
            for (int r = r0; r <= r1; r++)
                for (int c = c0; c <= c1; c++)
                    want.push_back(unsigned((r % 3) * 4 + (c % 4)));
            std::vector<unsigned> got;
            EXPECT_EQ(GEO_Breakpoint(s, u, v).forEachPoint(&got, record), int(want.size()));
            EXPECT_EQ(got, want);
        }

    struct Case {
        const char *name;
        GEO_Primitive *prim;
        int u, v;
    } none[] = {
        {"unset", nullptr, 0, 0},
        {"negative u on a surface", s, -1, 0},
        {"negative v on a surface", s, 0, -1},
    };
    for (const Case &c : none) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned> got;
        EXPECT_EQ(GEO_Breakpoint(c.prim, c.u, c.v).forEachPoint(&got, record), 0);
        EXPECT_TRUE(got.empty());
    }

    // A curve ignores vIndex; its range wraps modulo the vertex count.
    GEO_PrimBezierCurve *bez = twoSpanBezier(d, {1, 1, 1, 1, 1, 1, 1});
    const unsigned base = bez->getVertex(0).getPt()->getNum();
    int first, last;
    bez->getBasis()->getBreakpointVertexRange(1, first, last);
    std::vector<unsigned> want, got;
    for (int i = first; i <= last; i++)
        want.push_back(base + unsigned(i % 7));
    EXPECT_EQ(GEO_Breakpoint(bez, 1, -1).forEachPoint(&got, record), int(want.size()));
    EXPECT_EQ(got, want);
    got.clear();
    EXPECT_EQ(GEO_Breakpoint(bez, -1, 0).forEachPoint(&got, record), 0);
}

// Text: index, delimiter, u, delimiter, v, delimiter (each delimiter the
// next non-blank character, whatever it is). Binary: three big-endian
// 32-bit integers. A negative index is an unset reference; an index past
// the detail's primitives is refused rather than pointing nowhere.
TEST(GEO_BreakpointTest, ReadTakesIndexAndBreakpointNumbers)
{
    BpDetail d;
    GEO_PrimNURBMesh *s0 = grid(d, 2, 2);
    GEO_PrimNURBMesh *s1 = grid(d, 2, 2);
    auto be = [](std::vector<int32_t> v) {
        std::string out;
        for (int32_t x : v)
            for (int sh = 24; sh >= 0; sh -= 8)
                out += char((uint32_t(x) >> sh) & 0xff);
        return out;
    };
    struct Case {
        const char *name;
        std::string bytes;
        int binary;
        int answer;
        GEO_Primitive *prim;
        int u, v;
    } cases[] = {
        {"text", "1 , 2 , 3 ;", 0, 0, s1, 2, 3},
        {"text with any delimiters", "0.4x-1|", 0, 0, s0, 4, -1},
        {"text, negative index", "-1 , 6 , 7 ,", 0, 0, nullptr, 6, 7},
        {"text, last delimiter missing", "0,1,2", 0, -1, nullptr, -9, -9},
        {"text, not a number", "a,1,2,", 0, -1, nullptr, -9, -9},
        {"text, index past the primitives", "2,0,0,", 0, -1, nullptr, -9, -9},
        {"binary", be({1, 7, 8}), 1, 0, s1, 7, 8},
        {"binary, negative index", be({-3, 1, 2}), 1, 0, nullptr, 1, 2},
        {"binary, short", be({1, 7}), 1, -1, nullptr, -9, -9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GEO_Breakpoint bp(nullptr, -9, -9);
        std::istringstream is(c.bytes);
        EXPECT_EQ(bp.read(is, c.binary, d), c.answer);
        EXPECT_EQ(bp.prim, c.prim);
        EXPECT_EQ(bp.uIndex, c.u);
        EXPECT_EQ(bp.vIndex, c.v);
    }
}

// After a join in U the other surface's profiles come after this
// surface's, shifted in u by the difference of the last U knots (here
// 4 - 1 = 3); this surface's own profile points stay where they are,
// unless its container held points but no profile, in which case those
// points are shifted too.
TEST(GEO_BreakpointTest, JoinedProfilesShiftOnlyTheMergedPoints)
{
    BpDetail d;
    auto surface = [&](float lastU) {
        GEO_PrimNURBMesh *s = grid(d, 2, 2);
        std::vector<float> ku = {0, 0, lastU, lastU};
        s->setUBasis(new GB_NURBBasis(ku.data(), 4, 2));
        return s;
    };
    struct Case {
        const char *name;
        int ownLine;  // this surface has a trim line at v = 0.25
        int barePoint; // this surface's container holds a lone point at u = 1
        std::vector<float> wantX;
    } cases[] = {
        // own line (0, 4) stays; the other's (0, 1) moves to (3, 4)
        {"own profile stays", 1, 0, {0, 4, 3, 4}},
        // no own profile: n0 is 0 and the lone point moves with the merge
        {"lone point moves", 0, 1, {4, 3, 4}},
        {"no own container", 0, 0, {3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GEO_PrimNURBMesh *a = surface(4), *b = surface(1);
        ASSERT_EQ(b->addTrimLineV(0.5f, 0), 0);
        if (c.ownLine) {
            ASSERT_EQ(a->addTrimLineV(0.25f, 0), 0);
        }
        if (c.barePoint)
            a->profiles(1)->appendPoint(UT_Vector3(1, 0.75f, 1));
        a->appendProfilesU(*b);
        GEO_Profiles *p = a->profiles(0);
        ASSERT_TRUE(p);
        ASSERT_EQ(p->numProfilePoints(), unsigned(c.wantX.size()));
        for (unsigned i = 0; i < p->numProfilePoints(); i++) {
            EXPECT_FLOAT_EQ(p->getProfilePoint(i).x(), c.wantX[i]) << "point " << i;
        }
        // The other surface keeps its own profiles as they were.
        EXPECT_FLOAT_EQ(b->profiles(0)->getProfilePoint(0).x(), 0);
    }
}
