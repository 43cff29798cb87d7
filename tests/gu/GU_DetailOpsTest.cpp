// Polygon and material operations of the utility detail.

#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geo/GEO_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

std::vector<GEO_Point *>
addPoints(GU_Detail &d, std::vector<UT_Vector3> pos)
{
    std::vector<GEO_Point *> out;
    for (const UT_Vector3 &p : pos) {
        out.push_back(d.appendPoint());
        out.back()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
    }
    return out;
}

GEO_PrimPoly *
poly(GU_Detail &d, const std::vector<GEO_Point *> &pts, std::vector<int> idx, bool closed = true)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(idx.size()), closed ? 0 : 1, 0);
    for (size_t k = 0; k < idx.size(); k++)
        p->getVertex(unsigned(k)).setPt(pts[size_t(idx[k])]);
    return p;
}

std::vector<int>
pointNumbers(const GEO_Primitive *p)
{
    std::vector<int> out;
    for (int i = 0; i < p->getVertexCount(); i++)
        out.push_back(p->getVertex(unsigned(i)).getPt()->getNum());
    return out;
}

int
material(const GU_Detail &d, const GB_AttributeData &b, int cls)
{
    int off = d.findMaterialAttribute(cls);
    return off < 0 ? -2 : *b.intAt(off);
}

int
groupCount(const GU_Detail &d)
{
    int n = 0;
    for (GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        ++n;
    return n;
}

// Twice the signed area of a polygon in the XY plane.
float
area2(const GEO_Primitive *p)
{
    float a = 0;
    int n = p->getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &u = p->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &v = p->getVertex(unsigned((i + 1) % n)).getPos();
        a += u.x() * v.y() - v.x() * u.y();
    }
    return a;
}

TEST(GU_DetailOpsTest, Materials)
{
    GU_Detail d;
    auto pts = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    for (int i = 0; i < 3; i++)
        poly(d, pts, {0, 1, 2});
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    g->add(d.primitive(1));

    d.applyMaterial("steel", nullptr, 0, UTgetInterrupt());
    d.applyMaterial("steel", nullptr, 0, UTgetInterrupt());
    d.applyMaterial("wood", g, 0, UTgetInterrupt());
    const GB_Attribute *mat = d.primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->getIndexSize(), 2);      // no name twice
    EXPECT_EQ(material(d, d.primitive(0)->getData(), GEO_PRIMITIVE_DICT), 0);
    EXPECT_EQ(material(d, d.primitive(1)->getData(), GEO_PRIMITIVE_DICT), 1);

    // A null name clears; compacting drops the names no longer used.
    d.applyMaterial(nullptr, nullptr, 1, UTgetInterrupt());
    for (unsigned i = 0; i < 3; i++)
        EXPECT_EQ(material(d, d.primitive(i)->getData(), GEO_PRIMITIVE_DICT), -1);
    EXPECT_EQ(mat->getIndexSize(), 0);
    d.applyMaterial("wood", g, 1, UTgetInterrupt());
    EXPECT_EQ(material(d, d.primitive(1)->getData(), GEO_PRIMITIVE_DICT), 0);
    EXPECT_STREQ(mat->getIndexString(0), "wood");

    GB_PointGroup *pg = d.pointGroups().newGroup("pg");
    pg->add(pts[3]);
    d.applyPointMaterial("glass", pg, 0, UTgetInterrupt());
    EXPECT_EQ(material(d, pts[3]->getData(), GEO_POINT_DICT), 0);
    EXPECT_EQ(material(d, pts[0]->getData(), GEO_POINT_DICT), -1);
}

// A material name the memory budget refuses is reported, not applied as
// "none": the refusal is on the error stack, the table holds only "steel",
// and every element keeps steel's index 0, on primitives and on points.
TEST(GU_DetailOpsTest, RefusedMaterialNameLeavesTheElements)
{
    const std::string longName(1 << 20, 'm');
    for (const bool onPoints : {false, true}) {
        SCOPED_TRACE(onPoints ? "points" : "primitives");
        GU_Detail d;
        auto pts = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        poly(d, pts, {0, 1, 2});
        poly(d, pts, {2, 1, 0});
        auto apply = [&](const char *name) {
            if (onPoints)
                d.applyPointMaterial(name, nullptr, 0, UTgetInterrupt());
            else
                d.applyMaterial(name, nullptr, 0, UTgetInterrupt());
        };
        apply("steel");
        UTgetErrorManager()->clearErrors();
        {
            kvtest::BudgetRoom room(64 * 1024);
            apply(longName.c_str());
        }
        EXPECT_GE(UTgetErrorManager()->findError("Common", UT_ERR_TEXT), 0);
        UTgetErrorManager()->clearErrors();
        const int cls = onPoints ? GEO_POINT_DICT : GEO_PRIMITIVE_DICT;
        const GB_AttributeDict &dict = onPoints
                                           ? static_cast<const GB_AttributeDict &>(d.pointAttribs())
                                           : d.primitiveAttribs();
        const GB_Attribute *mat = dict.find("mat", 4, GB_ATTRIB_INDEX);
        ASSERT_NE(mat, nullptr);
        EXPECT_EQ(mat->getIndexSize(), 1);
        for (unsigned i = 0; i < (onPoints ? d.numPoints() : d.numPrimitives()); i++)
            EXPECT_EQ(material(d,
                               onPoints ? d.point(i)->getData() : d.primitive(i)->getData(),
                               cls),
                      0);
    }
}

TEST(GU_DetailOpsTest, ReverseOnlyPolygons)
{
    GU_Detail d;
    auto pts = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    GEO_PrimPoly *p = poly(d, pts, {0, 1, 2});
    auto *m = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
    m->setSize(1, 3);
    for (unsigned c = 0; c < 3; c++)
        (*m)(0, c).setPt(pts[c]);
    d.reversePolygons(nullptr, UTgetInterrupt());
    // A closed polygon reverses about its first vertex.
    EXPECT_EQ(pointNumbers(p), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(pointNumbers(m), (std::vector<int>{0, 1, 2}));
}

TEST(GU_DetailOpsTest, ConvexSplitsConcavePolygons)
{
    GU_Detail d;
    // An L shape (concave), a convex square and a triangle.
    auto pts = addPoints(d, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0},
                             {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}});
    poly(d, pts, {0, 1, 2, 3, 4, 5});
    poly(d, pts, {6, 7, 8, 9});
    poly(d, pts, {6, 7, 8});
    float before = std::fabs(area2(d.primitive(0)));
    unsigned points = d.numPoints();

    struct Case {
        int maxSides;
        int maxSeen;
    } cases[] = {{2, 3}, {3, 3}, {4, 4}, {10, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE("maxSides " + std::to_string(c.maxSides));
        GU_Detail w;
        w.copy(d, 0);
        w.convex(c.maxSides, nullptr, UTgetInterrupt());
        float total = 0;
        int most = 0;
        int squares = 0;
        for (unsigned i = 0; i < w.numPrimitives(); i++) {
            const GEO_Primitive *p = w.primitive(i);
            most = std::max(most, p->getVertexCount());
            const UT_Vector4 &first = p->getVertex(0).getPos();
            if (first.x() >= 5) {
                squares++;
                continue;
            }
            total += std::fabs(area2(p));
        }
        EXPECT_LE(most, c.maxSeen);
        // The pieces cover the L exactly, on the same points.
        EXPECT_NEAR(total, before, 1e-5);
        EXPECT_EQ(w.numPoints(), points);
        // The square is convex: it is split only below four sides.
        EXPECT_EQ(squares, c.maxSides < 4 ? 3 : 2);
    }
}

TEST(GU_DetailOpsTest, NonPlanarSelection)
{
    GU_Detail d;
    auto pts = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}, {0, 0, 1}});
    poly(d, pts, {0, 1, 3});
    poly(d, pts, {0, 1, 4});
    GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
    EXPECT_EQ(d.selectNonPlanar(out, 1e-3f, nullptr, UTgetInterrupt()), 0);
    poly(d, pts, {0, 1, 2, 3});
    EXPECT_EQ(d.selectNonPlanar(out, 1e-3f, nullptr, UTgetInterrupt()), 1);
    EXPECT_TRUE(out->contains(d.primitive(2)));
    EXPECT_EQ(d.selectNonPlanar(out, 1.0f, nullptr, UTgetInterrupt()), 0);
}

TEST(GU_DetailOpsTest, ClipKeepsTheUpperSide)
{
    GU_Detail d;
    // Open polylines: one crossing x = 0.5, one wholly below, one lying on
    // the plane.
    auto pts = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 1, 0}, {0.5f, 2, 0},
                             {0.5f, 3, 0}});
    poly(d, pts, {0, 1}, false);
    poly(d, pts, {2, 3}, false);
    poly(d, pts, {4, 5}, false);
    int groups = groupCount(d);
    UT_Vector3 n(2, 0, 0);
    d.clip(n, -0.5f, 1, nullptr, UTgetInterrupt());
    EXPECT_FLOAT_EQ(n.x(), 1);     // normalised in place
    // Every primitive left lies on the kept side.
    ASSERT_EQ(d.numPrimitives(), 2u);
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        for (int k = 0; k < d.primitive(i)->getVertexCount(); k++)
            EXPECT_GE(d.primitive(i)->getVertex(unsigned(k)).getPos().x(), 0.5f - 1e-6f);
    EXPECT_EQ(groupCount(d), groups);
    EXPECT_LT(d.vertexAttribs().getOffset("__aboveplane__", 4, GB_ATTRIB_INT), 0);
}

// A polyline wholly on the kept side is still rebuilt: its one piece is
// appended at the end and the polyline deleted. Walking on into the
// appended pieces (the next one taken first, without a stop) would meet,
// after the first polyline's piece, the second's, and so on for ever; the
// walk ends at the primitive that was last when it began, so each of the
// three is cut once and the kept pieces equal the originals.
TEST(GU_DetailOpsTest, ClipDoesNotCutThePiecesItAppends)
{
    GU_Detail d;
    auto pts = addPoints(d, {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 1, 0}, {1, 2, 0},
                             {0, 2, 0}});
    poly(d, pts, {0, 1}, false);
    poly(d, pts, {2, 3}, false);
    poly(d, pts, {4, 5}, false); // crosses x = 0.5
    UT_Vector3 n(1, 0, 0);
    d.clip(n, -0.5f, 0, nullptr, UTgetInterrupt());
    ASSERT_EQ(d.numPrimitives(), 3u);
    // Positions of each piece, in the order they were appended.
    const std::vector<std::vector<float>> want = {{1, 0, 2, 0}, {1, 1, 2, 1}, {1, 2, 0.5f, 2}};
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const GEO_Primitive *p = d.primitive(i);
        ASSERT_EQ(p->getVertexCount(), 2);
        std::vector<float> got;
        for (int k = 0; k < 2; k++) {
            got.push_back(p->getVertex(unsigned(k)).getPos().x());
            got.push_back(p->getVertex(unsigned(k)).getPos().y());
        }
        for (size_t k = 0; k < got.size(); k++)
            EXPECT_NEAR(got[k], want[i][k], 1e-6) << k;
    }
}

TEST(GU_DetailOpsTest, CreaseCutsOnceAndSortsThePieces)
{
    GU_Detail d;
    auto pts = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    poly(d, pts, {0, 1, 2, 3}, false);
    GB_PrimitiveGroup *above = d.primitiveGroups().newGroup("above");
    GB_PrimitiveGroup *below = d.primitiveGroups().newGroup("below");
    UT_Vector3 n(1, 0, 0);
    d.crease(n, -1.5f, 0, above, below, nullptr, UTgetInterrupt());
    // One cut: a piece on each side, each in its group.
    EXPECT_EQ(d.primitiveGroups().entries(*above), 1);
    EXPECT_EQ(d.primitiveGroups().entries(*below), 1);
    EXPECT_EQ(d.numPrimitives(), 2u);
}

TEST(GU_DetailOpsTest, OrientPolygonsFollowsTheLowestIndex)
{
    struct Case {
        const char *what;
        std::vector<std::vector<int>> tris;
        std::vector<std::vector<int>> want;
    } cases[] = {
        // Shared edge 1-2 runs the same way in both: the second is reversed.
        {"inconsistent pair", {{0, 1, 2}, {1, 2, 3}}, {{0, 1, 2}, {1, 3, 2}}},
        // Shared edge runs opposite ways: nothing changes.
        {"consistent pair", {{0, 1, 2}, {2, 1, 3}}, {{0, 1, 2}, {2, 1, 3}}},
        // A chain: the fill carries the first one's winding along.
        {"chain", {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}, {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}},
        // Unconnected triangles keep their own winding.
        {"apart", {{0, 1, 2}, {4, 3, 5}}, {{0, 1, 2}, {4, 3, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        auto pts = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                                 {5, 5, 0}});
        for (const auto &t : c.tris)
            poly(d, pts, t);
        d.orientPolygons(nullptr);
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_EQ(pointNumbers(d.primitive(unsigned(i))), c.want[i]) << i;
    }
}

// Each set of polygons joined by edges takes the winding of its lowest
// index: a 3 x 3 grid of quads wound alternately (quad 0 counter-clockwise)
// comes out all counter-clockwise; a pair of triangles apart from it whose
// lower one is clockwise comes out clockwise; a triangle that meets the
// grid at one corner point only (no edge) is a set of its own and keeps its
// clockwise winding.
TEST(GU_DetailOpsTest, OrientPolygonsOverEdgeConnectedSets)
{
    GU_Detail d;
    std::vector<UT_Vector3> pos;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            pos.push_back(UT_Vector3(float(c), float(r), 0));
    pos.push_back(UT_Vector3(10, 0, 0)); // 16..19: the apart pair
    pos.push_back(UT_Vector3(11, 0, 0));
    pos.push_back(UT_Vector3(10, 1, 0));
    pos.push_back(UT_Vector3(11, 1, 0));
    pos.push_back(UT_Vector3(4, 3, 0)); // 20, 21: the corner triangle at 15
    pos.push_back(UT_Vector3(4, 4, 0));
    auto pts = addPoints(d, pos);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            const int a = r * 4 + c;
            std::vector<int> ccw = {a, a + 1, a + 5, a + 4};
            if ((r + c) % 2)
                ccw = {a, a + 4, a + 5, a + 1};
            poly(d, pts, ccw);
        }
    poly(d, pts, {16, 18, 17});     // 9: clockwise
    poly(d, pts, {18, 17, 19});     // 10: counter-clockwise, edge 18-17 runs as in 9
    poly(d, pts, {15, 21, 20});     // 11: clockwise, shares point 15 only
    d.orientPolygons(nullptr);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        SCOPED_TRACE(i);
        if (i < 9)
            EXPECT_GT(area2(d.primitive(i)), 0);
        else
            EXPECT_LT(area2(d.primitive(i)), 0);
    }
}

// The operation under which a poll says stop (a wrong message is never
// stopped, and the operation runs to its end).
struct OpsRaise {
    std::string label;
};
OpsRaise &opsRaise()
{
    static OpsRaise r;
    return r;
}

void opsRaiseAt(UT_Interrupt *me, int code, const char *)
{
    const char *active = me->getActiveLabel();
    OpsRaise &r = opsRaise();
    if (code == UT_INTERRUPT_POLL && active && r.label == active)
        me->interrupt(0);
}

// Each operation opens its own message and polls once every 256 elements;
// a stop ends it there and keeps what was done: of 300 elements, the first
// 256 visited are changed (counted from the last for the non-planar
// selection, which walks backwards) and the rest are left as they were.
TEST(GU_DetailOpsTest, AnInterruptKeepsWhatWasDone)
{
    struct Case {
        const char *label;
        // Runs the operation and answers which elements it changed.
        std::function<std::vector<bool>(GU_Detail &, UT_Interrupt *)> run;
        bool fromLast;
    } cases[] = {
        {"Applying Material",
         [](GU_Detail &d, UT_Interrupt *intr) {
             d.applyMaterial("steel", nullptr, 0, intr);
             std::vector<bool> got;
             for (unsigned i = 0; i < d.numPrimitives(); i++)
                 got.push_back(material(d, d.primitive(i)->getData(), GEO_PRIMITIVE_DICT) == 0);
             return got;
         },
         false},
        {"Applying Point Material",
         [](GU_Detail &d, UT_Interrupt *intr) {
             d.applyPointMaterial("steel", nullptr, 0, intr);
             std::vector<bool> got;
             for (unsigned i = 0; i < 300; i++)
                 got.push_back(material(d, d.point(i)->getData(), GEO_POINT_DICT) == 0);
             return got;
         },
         false},
        {"Reversing Polygons",
         [](GU_Detail &d, UT_Interrupt *intr) {
             d.reversePolygons(nullptr, intr);
             std::vector<bool> got;
             for (unsigned i = 0; i < d.numPrimitives(); i++)
                 got.push_back(pointNumbers(d.primitive(i))[1] == int(i) + 3);
             return got;
         },
         false},
        {"Non-Planar Select",
         [](GU_Detail &d, UT_Interrupt *intr) {
             GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
             EXPECT_EQ(d.selectNonPlanar(out, 1e-3f, nullptr, intr), 256);
             std::vector<bool> got;
             for (unsigned i = 0; i < d.numPrimitives(); i++)
                 got.push_back(out->contains(d.primitive(i)));
             return got;
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // 300 quads on points 0..302 of a helix: quad i is (i, i+1, i+2,
        // i+3), and no four points of a helix share a plane.
        GU_Detail d;
        std::vector<UT_Vector3> pos;
        for (int i = 0; i < 303; i++)
            pos.push_back(UT_Vector3(std::cos(float(i)), std::sin(float(i)), 0.5f * float(i)));
        auto pts = addPoints(d, pos);
        for (int i = 0; i < 300; i++)
            poly(d, pts, {i, i + 1, i + 2, i + 3});
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(opsRaiseAt);
        opsRaise() = OpsRaise();
        opsRaise().label = c.label;
        const std::vector<bool> got = c.run(d, &own);
        opsRaise() = OpsRaise();
        ASSERT_EQ(got.size(), 300u);
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i], c.fromLast ? i >= 300 - 256 : i < 256) << i;
    }
}

} // namespace
