// The polygon boolean: closedness, volumes and the face reversals of each
// operation on box configurations.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/support/KvTestSupport.h"
#include "math/UT_Vector2.h"
#include "util/UT_Budget.h"
#include "tests/gu/GuThreadErrors.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace gqtest;

namespace {

// Signed volume by the divergence theorem over fan triangles; positive for
// faces counter-clockwise seen from outside.
double
volume(const GU_Detail &d)
{
    double v = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        const UT_Vector4 &a = p->getVertex(0).getPos();
        for (int k = 1; k + 1 < p->getVertexCount(); k++) {
            const UT_Vector4 &b = p->getVertex(unsigned(k)).getPos();
            const UT_Vector4 &c = p->getVertex(unsigned(k + 1)).getPos();
            v += a.x() * (double(b.y()) * c.z() - double(b.z()) * c.y()) -
                 a.y() * (double(b.x()) * c.z() - double(b.z()) * c.x()) +
                 a.z() * (double(b.x()) * c.y() - double(b.y()) * c.x());
        }
    }
    return v / 6;
}

// Every side used exactly once in each direction (sides split by points of
// a neighbour count as broken).
bool
closedOriented(const GU_Detail &d)
{
    std::map<std::pair<const GEO_Point *, const GEO_Point *>, int> sides;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        int n = p->getVertexCount();
        for (int k = 0; k < n; k++)
            sides[{p->getVertex(unsigned(k)).getPt(), p->getVertex(unsigned((k + 1) % n)).getPt()}]++;
    }
    for (auto &s : sides)
        if (s.second != 1 || sides[{s.first.second, s.first.first}] != 1)
            return false;
    return !sides.empty();
}

// The same with sides met by their end positions: with point values each
// object keeps its own copy of a curve point.
bool
closedByPositions(const GU_Detail &d)
{
    using Key = std::vector<float>;
    auto key = [](const GEO_Point *p) {
        return Key{p->getPos().x(), p->getPos().y(), p->getPos().z()};
    };
    std::map<std::pair<Key, Key>, int> sides;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        int n = p->getVertexCount();
        for (int k = 0; k < n; k++)
            sides[{key(p->getVertex(unsigned(k)).getPt()),
                   key(p->getVertex(unsigned((k + 1) % n)).getPt())}]++;
    }
    for (auto &s : sides) {
        auto back = sides.find({s.first.second, s.first.first});
        if (s.second != 1 || back == sides.end() || back->second != 1)
            return false;
    }
    return !sides.empty();
}

struct BoolCase {
    const char *name;
    int op;
    double volume; // signed: reversed objects count negative
    unsigned prims;
};

void
runBoolean(float lo, float hi, const BoolCase &c)
{
    SCOPED_TRACE(c.name);
    GU_Detail a, b, out;
    cube(a, 0, 1);
    cube(b, lo, hi);
    GQ_Detail gq(&out, nullptr, 1e-6f);
    EXPECT_EQ(gq.boolean(&a, &b, c.op, 0, nullptr, nullptr, 0, 5), 1);
    EXPECT_NEAR(volume(out), c.volume, 1e-5);
    EXPECT_TRUE(closedOriented(out));
    if (c.prims) {
        EXPECT_EQ(out.numPrimitives(), c.prims);
    }
    EXPECT_EQ(out.primitiveGroups().find("_A_"), nullptr);
    EXPECT_EQ(out.primitiveGroups().find("_deletePoly"), nullptr);
    // The operation's own attributes are gone.
    EXPECT_LT(out.findAttribute("_new_", 4, GB_ATTRIB_INT, GEO_POINT_DICT), 0);
    EXPECT_LT(out.findAttribute("_face_", 4, GB_ATTRIB_INT, GEO_PRIMITIVE_DICT), 0);
}

} // namespace

TEST(GQ_BooleanTest, CubesOnACorner)
{
    // A = [0, 1]^3, B = [0.5, 1.5]^3: they share a box of 1/8.
    const BoolCase cases[] = {
        {"union", 1, 1.875, 0},
        {"intersect", 0, -0.125, 6},
        {"A minus B", 2, 0.875, 0},
        {"B minus A", 3, 0.875, 0},
    };
    for (const BoolCase &c : cases)
        runBoolean(0.5f, 1.5f, c);
}

TEST(GQ_BooleanTest, InsideWithoutContact)
{
    const BoolCase cases[] = {
        {"union", 1, 1.0, 6},
        {"intersect", 0, -0.125, 6},
        {"A minus B: a hollow", 2, 0.875, 12},
    };
    for (const BoolCase &c : cases)
        runBoolean(0.25f, 0.75f, c);
}

TEST(GQ_BooleanTest, EdgeCurves)
{
    GU_Detail a, b, out;
    cube(a, 0, 1);
    cube(b, 0.5f, 1.5f);
    GQ_Detail gq(&out, nullptr, 1e-6f);
    EXPECT_EQ(gq.boolean(&a, &b, 4, 0, nullptr, nullptr, 0, 5), 1);
    ASSERT_EQ(out.numPrimitives(), 1u);
    EXPECT_EQ(out.primitive(0)->getVertexCount(), 6);
    EXPECT_TRUE(static_cast<GEO_PrimPoly *>(out.primitive(0))->isClosed());
    for (int v = 0; v < 6; v++) {
        const UT_Vector4 &p = out.primitive(0)->getVertex(unsigned(v)).getPos();
        // On both surfaces: one coordinate at 1 (A) and one at 0.5 (B).
        int onA = (p.x() == 1) + (p.y() == 1) + (p.z() == 1);
        int onB = (p.x() == 0.5f) + (p.y() == 0.5f) + (p.z() == 0.5f);
        EXPECT_GE(onA, 1);
        EXPECT_GE(onB, 1);
    }
}

TEST(GQ_BooleanTest, Errors)
{
    struct Case {
        const char *name;
        bool openA, sphereB, nanA;
        int code;
    } cases[] = {{"open A", true, false, false, GQ_ERR_A_OPEN},
                 {"non-polygon in B", false, true, false, GQ_ERR_B_NOT_POLY},
                 {"a point of A not a number", false, false, true, GQ_ERR_DEGENERATE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail a, b, out;
        cube(a, 0, 1);
        cube(b, 0.5f, 1.5f);
        if (c.openA)
            a.deletePrimitive(0u, 0);
        if (c.sphereB)
            b.appendPrimitive(GEOPRIMSPHERE);
        if (c.nanA)
            a.point(3)->getPos().y() = std::nanf("");
        GQ_Detail gq(&out, nullptr, 1e-6f);
        EXPECT_EQ(gq.boolean(&a, &b, 1, 0, nullptr, nullptr, 0, 5), -1);
        EXPECT_GE(UTfindError("GQ", c.code), 0);
        EXPECT_EQ(out.numPrimitives(), 0u);
        UTgetErrorManager()->clearErrors();
    }
}

TEST(GQ_BooleanTest, RotatedBoxesAddUp)
{
    // B turned about two axes: the volumes of the four operations satisfy
    // inclusion-exclusion, and every result is closed.
    auto make = [](GU_Detail &b) {
        cube(b, -0.5f, 0.5f);
        double cz = std::cos(0.5), sz = std::sin(0.5), cx = std::cos(0.35), sx = std::sin(0.35);
        for (unsigned i = 0; i < b.numPoints(); i++) {
            UT_Vector4 &p = b.point(i)->getPos();
            double x = p.x() * cz - p.y() * sz, y = p.x() * sz + p.y() * cz, z = p.z();
            double y2 = y * cx - z * sx, z2 = y * sx + z * cx;
            p = UT_Vector4(float(x + 0.9), float(y2 + 0.8), float(z2 + 0.7), 1);
        }
    };
    double v[4];
    for (int op = 0; op < 4; op++) {
        SCOPED_TRACE(op);
        GU_Detail a, b, out;
        cube(a, 0, 1);
        make(b);
        GQ_Detail gq(&out, nullptr, 1e-6f);
        ASSERT_EQ(gq.boolean(&a, &b, op, 0, nullptr, nullptr, 0, 5), 1);
        EXPECT_TRUE(closedOriented(out));
        v[op] = volume(out);
    }
    double inter = -v[0];
    EXPECT_GT(inter, 0.01);
    EXPECT_NEAR(v[1] + inter, 2.0, 1e-4);
    EXPECT_NEAR(v[2] + inter, 1.0, 1e-4);
    EXPECT_NEAR(v[3] + inter, 1.0, 1e-4);
}

namespace {

// A latitude-longitude sphere of triangles and quads, outward.
void
boolSphere(GU_Detail &d, const UT_Vector3 &c, float r, int rings, int segs)
{
    std::vector<UT_Vector3> pos{c + UT_Vector3(0, 0, -r)};
    for (int i = 1; i < rings; i++) {
        double th = 3.14159265358979 * i / rings;
        for (int j = 0; j < segs; j++) {
            double ph = 2 * 3.14159265358979 * j / segs;
            pos.push_back(c + UT_Vector3(float(r * std::sin(th) * std::cos(ph)),
                                         float(r * std::sin(th) * std::sin(ph)),
                                         float(-r * std::cos(th))));
        }
    }
    pos.push_back(c + UT_Vector3(0, 0, r));
    auto p = addPoints(d, pos);
    auto at = [&](int ring, int j) { return 1 + (ring - 1) * segs + (j % segs); };
    int top = int(pos.size()) - 1;
    for (int j = 0; j < segs; j++) {
        poly(d, p, {0, at(1, j + 1), at(1, j)});
        for (int i = 1; i + 1 < rings; i++)
            poly(d, p, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
        poly(d, p, {at(rings - 1, j), at(rings - 1, j + 1), top});
    }
}

} // namespace

TEST(GQ_BooleanTest, EdgeOfTwoSpheresIsTheirCircle)
{
    GU_Detail a, b, out;
    boolSphere(a, UT_Vector3(0, 0, 0), 1, 16, 32);
    boolSphere(b, UT_Vector3(1, 0.013f, 0.007f), 1, 16, 32);
    ASSERT_GT(volume(a), 4.0);
    GQ_Detail gq(&out, nullptr, 1e-6f);
    ASSERT_EQ(gq.boolean(&a, &b, 4, 0, nullptr, nullptr, 0, 5), 1);
    // Both surfaces go: one closed polygon around the circle where the
    // spheres meet (radius sqrt(3) / 2 in the plane halfway between them).
    ASSERT_EQ(out.numPrimitives(), 1u);
    const GEO_Primitive *c = out.primitive(0);
    EXPECT_TRUE(static_cast<const GEO_PrimPoly *>(c)->isClosed());
    EXPECT_GT(c->getVertexCount(), 32);
    UT_Vector3 mid(0.5f, 0.0065f, 0.0035f), axis(1, 0.013f, 0.007f);
    axis.normalize();
    for (int v = 0; v < c->getVertexCount(); v++) {
        const UT_Vector4 &q = c->getVertex(unsigned(v)).getPos();
        UT_Vector3 d = UT_Vector3(q.x(), q.y(), q.z()) - mid;
        EXPECT_NEAR(dot(d, axis), 0, 0.02) << v;
        EXPECT_NEAR((d - axis * dot(d, axis)).length(), std::sqrt(0.75), 0.03) << v;
    }
}

// Random convex hulls against volumes from scipy's half-space
// intersection: union, intersection and both differences, each closed.
TEST(GQ_BooleanTest, RandomConvexHullsMatchScipy)
{
    std::string text;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/boolean_ref.py' 6 20261215",
                                 &text),
              0);
    std::istringstream in(text);
    auto read = [&](GU_Detail &d, const char *tag) {
        std::string t;
        size_t np = 0, nt = 0;
        in >> t >> np >> nt;
        EXPECT_EQ(t, tag);
        std::vector<UT_Vector3> pos(np);
        for (UT_Vector3 &q : pos)
            in >> q.x() >> q.y() >> q.z();
        auto p = addPoints(d, pos);
        for (size_t k = 0; k < nt; k++) {
            int i, j, l;
            in >> i >> j >> l;
            poly(d, p, {i, j, l});
        }
    };
    for (int c = 0; c < 6; c++) {
        SCOPED_TRACE(c);
        GU_Detail a, b;
        read(a, "A");
        read(b, "B");
        std::string t;
        double va, vb, vi;
        in >> t >> va >> vb >> vi;
        ASSERT_EQ(t, "volumes");
        EXPECT_NEAR(volume(a), va, 1e-6 * va);
        const double want[4] = {-vi, va + vb - vi, va - vi, vb - vi};
        for (int op = 0; op < 4; op++) {
            SCOPED_TRACE(op);
            GU_Detail out;
            GQ_Detail gq(&out, nullptr, 1e-6f);
            ASSERT_EQ(gq.boolean(&a, &b, op, 0, nullptr, nullptr, 0, 5), 1);
            EXPECT_NEAR(volume(out), want[op], 1e-4 * va);
            EXPECT_TRUE(closedOriented(out));
        }
    }
}

// With point values each object keeps its own curve points, valued over
// its own faces: values linear in position stay exact on both sides.
TEST(GQ_BooleanTest, CurvePointsTakeEachObjectsValues)
{
    auto fa = [](const UT_Vector4 &p) { return 1 + p.x() + 2 * p.y() + 3 * p.z(); };
    auto fb = [](const UT_Vector4 &p) { return 10 + 3 * p.x() - p.y() + 0.5f * p.z(); };
    const double volumes[4] = {-0.125, 1.875, 0.875, 0.875};
    for (int op = 0; op < 4; op++) {
        SCOPED_TRACE(op);
        GU_Detail a, b, out;
        float zero = 0;
        cube(a, 0, 1);
        cube(b, 0.5f, 1.5f);
        int offA = a.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        int offB = b.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        for (unsigned i = 0; i < 8; i++) {
            a.point(i)->getData().floatAt(offA)[0] = fa(a.point(i)->getPos());
            b.point(i)->getData().floatAt(offB)[0] = fb(b.point(i)->getPos());
        }
        GQ_Detail gq(&out, nullptr, 1e-6f);
        ASSERT_EQ(gq.boolean(&a, &b, op, 1, "ga", "gb", 0, 5), 1);
        EXPECT_NEAR(volume(out), volumes[op], 1e-5);
        int off = out.findAttribute("val", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        const GB_PrimitiveGroup *ga = out.primitiveGroups().find("ga");
        const GB_PrimitiveGroup *gb = out.primitiveGroups().find("gb");
        ASSERT_TRUE(ga && gb);
        int checked = 0;
        for (unsigned i = 0; i < out.numPrimitives(); i++) {
            const GEO_Primitive *p = out.primitive(i);
            ASSERT_NE(ga->contains(p), gb->contains(p));
            for (int v = 0; v < p->getVertexCount(); v++) {
                const GEO_Point *pt = p->getVertex(unsigned(v)).getPt();
                float want = ga->contains(p) ? fa(pt->getPos()) : fb(pt->getPos());
                EXPECT_NEAR(pt->getData().floatAt(off)[0], want, 1e-4) << i << " " << v;
                checked++;
            }
        }
        EXPECT_GT(checked, 12);
    }
}

// With point values on either object the faces are cut into triangles
// (accurate attributes) or at most quads, which the value interpolation
// handles; without any they keep up to 100 sides.
TEST(GQ_BooleanTest, PointValuesLimitTheFaceSides)
{
    struct Case {
        const char *name;
        bool values;
        int accurate;
        int maxSides;
    };
    const Case cases[] = {
        {"no values: the hexagon caps stay", false, 0, 6},
        {"values: at most quads", true, 0, 4},
        {"values, accurate: triangles", true, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail a, b, out;
        // A hexagonal prism of height 1 (caps of radius 1), and a cube
        // apart from it.
        std::vector<UT_Vector3> pos;
        for (int z = 0; z < 2; z++)
            for (int k = 0; k < 6; k++)
                pos.push_back(UT_Vector3(float(std::cos(k * M_PI / 3)),
                                         float(std::sin(k * M_PI / 3)), float(z)));
        auto p = addPoints(a, pos);
        poly(a, p, {5, 4, 3, 2, 1, 0});
        poly(a, p, {6, 7, 8, 9, 10, 11});
        for (int k = 0; k < 6; k++)
            poly(a, p, {k, (k + 1) % 6, (k + 1) % 6 + 6, k + 6});
        cube(b, 3, 4);
        if (c.values) {
            float zero = 0;
            int off = a.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
            for (unsigned i = 0; i < a.numPoints(); i++)
                a.point(i)->getData().floatAt(off)[0] = float(i);
        }
        GQ_Detail gq(&out, nullptr, 1e-6f);
        ASSERT_EQ(gq.boolean(&a, &b, 1, 0, nullptr, nullptr, c.accurate, 5), 1);
        EXPECT_NEAR(volume(out), 1.5 * std::sqrt(3.0) + 1, 1e-5);
        EXPECT_TRUE(closedOriented(out));
        int most = 0;
        for (unsigned i = 0; i < out.numPrimitives(); i++)
            most = std::max(most, out.primitive(i)->getVertexCount());
        EXPECT_EQ(most, c.maxSides);
    }
}

// Groups asked for keep the objects' pieces apart: under the given name as
// a group the user sees, or without a name as the internal "_A_" / "_B_".
// The edge operations and a call without groups leave none.
TEST(GQ_BooleanTest, GroupsOfTheObjects)
{
    struct Case {
        const char *name;
        int op, createGroups;
        const char *nameA, *nameB;
        const char *groupA, *groupB;  // null: no such group afterwards
        int internalA, internalB;
    };
    const Case cases[] = {
        {"named", 1, 1, "ga", "gb", "ga", "gb", 0, 0},
        {"unnamed", 1, 1, "", nullptr, "_A_", "_B_", 1, 1},
        {"one named", 2, 1, "ga", "", "ga", "_B_", 0, 1},
        {"not asked", 1, 0, "ga", "gb", nullptr, nullptr, 0, 0},
        {"edge operation", 4, 1, "ga", "gb", nullptr, nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail a, b, out;
        cube(a, 0, 1);
        cube(b, 0.5f, 1.5f);
        GQ_Detail gq(&out, nullptr, 1e-6f);
        ASSERT_EQ(gq.boolean(&a, &b, c.op, c.createGroups, c.nameA, c.nameB, 0, 5), 1);
        const GB_GroupList &list = out.primitiveGroups();
        for (const char *n : {"ga", "gb", "_A_", "_B_"}) {
            SCOPED_TRACE(n);
            const char *want = nullptr;
            int internal = 0;
            if (c.groupA && !strcmp(c.groupA, n)) {
                want = c.groupA;
                internal = c.internalA;
            }
            if (c.groupB && !strcmp(c.groupB, n)) {
                want = c.groupB;
                internal = c.internalB;
            }
            const GB_Group *g = list.find(n);
            if (!want) {
                EXPECT_EQ(g, nullptr);
                continue;
            }
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->isInternal(), internal);
        }
    }
}

namespace {

// A unit cube moved by (dx, dy, dz).
void
movedCube(GU_Detail &d, float dx, float dy, float dz)
{
    cube(d, 0, 1);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        UT_Vector4 &p = d.point(i)->getPos();
        p = UT_Vector4(p.x() + dx, p.y() + dy, p.z() + dz, 1);
    }
}

} // namespace

// Faces that lie in one plane with faces of the other object cannot be cut
// apart in place: the attempt fails and the next one moves A by a small
// offset (a thousandth of the smaller object's size at most), so the
// results are closed and their volumes within that offset of the exact ones.
TEST(GQ_BooleanTest, FacesInOnePlaneResolveByMovingA)
{
    struct Case {
        const char *name;
        float dx;
        int op;
        double volume;
    };
    const Case cases[] = {
        {"half overlap: union", 0.5f, 1, 1.5},
        {"half overlap: intersect", 0.5f, 0, -0.5},
        {"half overlap: A minus B", 0.5f, 2, 0.5},
        {"half overlap: B minus A", 0.5f, 3, 0.5},
        {"side by side: union", 1, 1, 2},
        {"side by side: intersect", 1, 0, 0},
        {"side by side: A minus B", 1, 2, 1},
        {"side by side: B minus A", 1, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail a, b, out;
        cube(a, 0, 1);
        movedCube(b, c.dx, 0, 0);
        GQ_Detail gq(&out, nullptr, 1e-6f);
        EXPECT_EQ(gq.boolean(&a, &b, c.op, 0, nullptr, nullptr, 0, 5), 1);
        EXPECT_NEAR(volume(out), c.volume, 2e-3);
        EXPECT_TRUE(closedOriented(out) || (c.volume == 0 && out.numPrimitives() == 0));
        EXPECT_LT(UTfindError("GQ", GQ_ERR_PRECISION), 0);
    }
    UTgetErrorManager()->clearErrors();
}

// An attempt after the first moves A by offsets drawn from the 48-bit
// generator seeded with the attempt number: r1, r2, r3 give
// ((r2 - 0.5) s, (r1 - 0.5) s, (r3 - 0.5) s) with s = attempt * m * 0.001.
// Faces in one plane make the first attempt retry, so A's corner at the
// origin, outside B, ends up moved by the offsets of a later attempt.
TEST(GQ_BooleanTest, RetriesMoveAByTheSeededGenerator)
{
    // Worked from drand48 (x = 0x5DEECE66D x + 0xB mod 2^48, seeded as
    // seed * 65536 + 0x330E), with m = 1.
    const double offsets[4][3] = {
        {-4.550755527137085e-05, -0.0004583696552281218, 0.00033481721816691493},
        {-0.000681834182055411, 0.0008248653068749335, 0.00014652556142052476},
        {0.0010910201196478795, 0.0008497048863091657, -0.0005648749702391704},
        {0.0002730553498385007, 0.0006161490830745749, -0.0017993843768121707},
    };
    UTgetErrorManager()->clearErrors();
    GU_Detail a, b, out;
    cube(a, 0, 1);
    movedCube(b, 0.5f, 0, 0);
    GQ_Detail gq(&out, nullptr, 1e-6f);
    ASSERT_EQ(gq.boolean(&a, &b, 1, 0, nullptr, nullptr, 0, 5), 1);
    const GEO_Point *corner = nullptr;
    for (unsigned i = 0; i < out.numPoints(); i++) {
        const UT_Vector4 &p = out.point(i)->getPos();
        if (std::fabs(p.x()) < 0.01f && std::fabs(p.y()) < 0.01f && std::fabs(p.z()) < 0.01f)
            corner = out.point(i);
    }
    ASSERT_NE(corner, nullptr);
    const UT_Vector4 &p = corner->getPos();
    int matched = 0;
    for (int i = 0; i < 4; i++)
        if (std::fabs(p.x() - offsets[i][0]) < 1e-7 && std::fabs(p.y() - offsets[i][1]) < 1e-7 &&
            std::fabs(p.z() - offsets[i][2]) < 1e-7)
            matched = i + 2;
    EXPECT_GT(matched, 0) << "corner at " << p.x() << " " << p.y() << " " << p.z();
    UTgetErrorManager()->clearErrors();
}

// An A made of the same cube twice over stays doubled wherever it moves:
// its curves cannot be traced through both copies, so every attempt fails
// (the edge operations too), the last one reports the precision error and
// the output is left empty.
TEST(GQ_BooleanTest, EveryAttemptFailingReportsPrecision)
{
    for (int k = 0; k < 12; k++) {
        const int op = k % 6, createGroups = k / 6;
        SCOPED_TRACE(testing::Message() << "op " << op << " groups " << createGroups);
        UTgetErrorManager()->clearErrors();
        GU_Detail a, b, out;
        cube(a, 0, 1);
        cube(a, 0, 1);
        movedCube(b, 0.5f, 0.5f, 0.5f);
        GQ_Detail gq(&out, nullptr, 1e-6f);
        const int result = gq.boolean(&a, &b, op, createGroups, "ga", "gb", 0, 5);
        EXPECT_EQ(result, -1);
        EXPECT_GE(UTfindError("GQ", GQ_ERR_PRECISION), 0);
        EXPECT_EQ(out.numPrimitives(), 0u);
        EXPECT_EQ(out.numPoints(), 0u);
        for (const char *n : {"ga", "gb", "_A_", "_B_"})
            EXPECT_EQ(out.primitiveGroups().find(n), nullptr) << n;
    }
    UTgetErrorManager()->clearErrors();
}

namespace {

GQ_FaceRecord *
faceOf(const GQ_Detail &gq, const GEO_Primitive *poly)
{
    for (int i = 0; i < gq.faceSlots(); i++)
        if (gq.face(i) && gq.face(i)->poly == poly)
            return gq.face(i);
    return nullptr;
}

} // namespace

// The faces of A against the unit cube B: by their points' inside tests,
// and by the test at the mean of their first three points when all of
// them lie on B's surface; a point on B leads back to B's face.
TEST(GQ_BooleanTest, FacesTakeTheClassOfTheirPoints)
{
    GU_Detail d;
    cube(d, 0, 1);
    const unsigned cubeFaces = d.numPrimitives();
    struct Case {
        const char *name;
        std::vector<UT_Vector3> corners;
        unsigned want;
    };
    const Case cases[] = {
        {"across the surface", {{0.5f, 0.5f, 0.2f}, {1.5f, 0.5f, 0.2f}, {1.5f, 0.5f, 0.8f}, {0.5f, 0.5f, 0.8f}},
         GQ_ON},
        {"inside", {{0.2f, 0.5f, 0.2f}, {0.4f, 0.5f, 0.2f}, {0.4f, 0.5f, 0.4f}, {0.2f, 0.5f, 0.4f}}, GQ_INSIDE},
        {"outside", {{2, 0.5f, 0.2f}, {3, 0.5f, 0.2f}, {3, 0.5f, 0.4f}, {2, 0.5f, 0.4f}}, GQ_OUTSIDE},
        {"outside, touching", {{1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 0.6f, 0.5f}}, GQ_OUTSIDE},
        {"on the surface, across the inside",
         {{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {1, 0.5f, 0.5f}, {0.5f, 1, 0.5f}},
         GQ_INSIDE},
        {"in a face of the surface",
         {{0.2f, 0.2f, 1}, {0.8f, 0.2f, 1}, {0.8f, 0.8f, 1}, {0.2f, 0.8f, 1}},
         GQ_OUTSIDE},
    };
    GB_PrimitiveGroup *ga = d.primitiveGroups().newGroup("a", 1);
    GB_PrimitiveGroup *gb = d.primitiveGroups().newGroup("b", 1);
    for (unsigned i = 0; i < cubeFaces; i++)
        gb->add(d.primitive(i));
    for (const Case &c : cases) {
        auto p = addPoints(d, c.corners);
        std::vector<int> idx;
        for (size_t k = 0; k < c.corners.size(); k++)
            idx.push_back(int(k));
        poly(d, p, idx);
        ga->add(d.primitive(d.numPrimitives() - 1));
    }
    GQ_Detail qa(&d, ga, 1e-6f), qb(&d, gb, 1e-6f);
    qa.prepareBoolean();
    qb.prepareBoolean();
    qb.rebuildRayTree();
    ASSERT_EQ(qa.classifyPoints(qb), 1);
    ASSERT_EQ(qa.classifyFaces(qb), 1);
    for (size_t k = 0; k < std::size(cases); k++) {
        SCOPED_TRACE(cases[k].name);
        GQ_FaceRecord *f = faceOf(qa, d.primitive(cubeFaces + unsigned(k)));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->flags & (GQ_ON | GQ_INSIDE | GQ_OUTSIDE), cases[k].want);
    }
    // The first point of the diamond lies on B's face at x = 0.
    const GEO_Point *onX0 = d.primitive(cubeFaces + 4)->getVertex(0).getPt();
    GQ_PointRecord *r = qa.recordOf(onX0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags & (GQ_ON | GQ_INSIDE | GQ_OUTSIDE), unsigned(GQ_ON));
    ASSERT_NE(r->hitFace, nullptr);
    EXPECT_EQ(r->hitFace->poly, d.primitive(5));
    qa.finishBoolean();
    qb.finishBoolean();
}

// Regions of faces joined across edges that are not on the other surface
// take the class most of their faces have; a region holding inside and
// outside faces is counted as broken.
TEST(GQ_BooleanTest, RegionsTakeTheirMajorityClass)
{
    struct Case {
        const char *name;
        unsigned classes[3];
        bool curveBetween12;
        unsigned want[3];
        int mixed;
    };
    const Case cases[] = {
        {"one region", {GQ_INSIDE, GQ_INSIDE, GQ_OUTSIDE}, false, {GQ_INSIDE, GQ_INSIDE, GQ_INSIDE}, 1},
        {"parted by a curve", {GQ_INSIDE, GQ_INSIDE, GQ_OUTSIDE}, true,
         {GQ_INSIDE, GQ_INSIDE, GQ_OUTSIDE}, 0},
        {"a straddling face joins", {GQ_OUTSIDE, GQ_ON, GQ_OUTSIDE}, false,
         {GQ_OUTSIDE, GQ_OUTSIDE, GQ_OUTSIDE}, 0},
        {"ties go inside", {GQ_INSIDE, GQ_ON, GQ_OUTSIDE}, false, {GQ_INSIDE, GQ_INSIDE, GQ_INSIDE}, 1},
        {"mostly across", {GQ_ON, GQ_ON, GQ_OUTSIDE}, false, {GQ_ON, GQ_ON, GQ_ON}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        // Three quads in a row along x.
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0},
                               {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}});
        for (int k = 0; k < 3; k++)
            poly(d, p, {k, k + 1, k + 5, k + 4});
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GQ_FaceRecord *f[3];
        for (unsigned k = 0; k < 3; k++) {
            f[k] = faceOf(gq, d.primitive(k));
            ASSERT_NE(f[k], nullptr);
            f[k]->flags |= c.classes[k];
        }
        if (c.curveBetween12) {
            GQ_QuarterEdge *e = gq.findEdgeBetween(p[2], p[6]);
            ASSERT_NE(e, nullptr);
            e->addFlags(GQ_ON);
            e->sym()->addFlags(GQ_ON);
        }
        EXPECT_EQ(gq.classifyRegions(), c.mixed);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(f[k]->flags & (GQ_ON | GQ_INSIDE | GQ_OUTSIDE | GQ_VISITED), c.want[k]) << k;
    }
}

// The faces to delete are gathered by class, or all of them whatever their
// class (the edge operations delete both surfaces, faces without a class
// included).
TEST(GQ_BooleanTest, FacesAreCollectedByClassOrAll)
{
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0},
                           {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}});
    for (int k = 0; k < 3; k++)
        poly(d, p, {k, k + 1, k + 5, k + 4});
    GQ_Detail gq(&d, nullptr, 1e-6f);
    const unsigned classes[3] = {GQ_INSIDE, GQ_OUTSIDE, 0};
    for (unsigned k = 0; k < 3; k++) {
        GQ_FaceRecord *f = faceOf(gq, d.primitive(k));
        ASSERT_NE(f, nullptr);
        f->flags |= classes[k];
    }
    struct Case {
        const char *what;
        unsigned bits; // 0: every face
        bool want[3];
    } cases[] = {
        {"inside", GQ_INSIDE, {true, false, false}},
        {"outside or on", GQ_OUTSIDE | GQ_ON, {false, true, false}},
        {"all", 0, {true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup(c.what, 1);
        ASSERT_NE(g, nullptr);
        if (c.bits)
            gq.collectFaces(c.bits, g);
        else
            gq.collectAllFaces(g);
        for (unsigned k = 0; k < 3; k++)
            EXPECT_EQ(bool(g->contains(d.primitive(k))), c.want[k]) << k;
        d.primitiveGroups().destroyGroup(g);
    }
}

// The operation's attributes live from its preparation to its end: every
// polygon leads back to its face, edges at "_unique_" points are marked.
TEST(GQ_BooleanTest, PreparationAddsAndTheEndRemovesItsAttributes)
{
    GU_Detail d;
    cube(d, 0, 1);
    const int zero = 0;
    const int unique = d.addAttribute("_unique_", 4, GB_ATTRIB_INT, &zero, GEO_POINT_DICT);
    d.point(0)->getData().intAt(unique)[0] = 1;
    GQ_Detail gq(&d, nullptr, 1e-6f);
    gq.prepareBoolean();
    const int face = d.findAttribute("_face_", 4, GB_ATTRIB_INT, GEO_PRIMITIVE_DICT);
    ASSERT_GE(face, 0);
    EXPECT_GE(d.findAttribute("_new_", 4, GB_ATTRIB_INT, GEO_POINT_DICT), 0);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const int slot = d.primitive(i)->getData().intAt(face)[0] - 1;
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, gq.faceSlots());
        EXPECT_EQ(gq.face(slot)->poly, d.primitive(i));
    }
    auto marked = [&] {
        int n = 0;
        for (int i = 0; i < gq.edgeSlots(); i++)
            if (GQ_QuarterEdge *e = gq.edge(i))
                n += (e->flags() & GQ_EDGE_UNIQUE) != 0 && (e->sym()->flags() & GQ_EDGE_UNIQUE) != 0;
        return n;
    };
    // The three edges of the cube's corner at point 0.
    EXPECT_EQ(marked(), 3);
    gq.finishBoolean();
    EXPECT_EQ(marked(), 0);
    EXPECT_LT(d.findAttribute("_face_", 4, GB_ATTRIB_INT, GEO_PRIMITIVE_DICT), 0);
    EXPECT_LT(d.findAttribute("_new_", 4, GB_ATTRIB_INT, GEO_POINT_DICT), 0);
    EXPECT_GE(d.findAttribute("_unique_", 4, GB_ATTRIB_INT, GEO_POINT_DICT), 0);
}

// The values of a new point inside a face: exact for values linear in
// position over triangles and quads (also tilted, and with new points on
// their sides, which are no corners); other faces give the values of their
// last corner, as every face gives its integers.
// A new point takes the values of its face's corners: barycentric weights
// in a triangle, bilinear ones in a quad, the highest vertex's values in any
// other face. A value linear in position is reproduced exactly by both, so
// the reference is the linear function itself. The quad's (u, v) come from
// Newton steps on both projected axes, not from solving u and v on each
// axis alone and averaging the two candidates: on quads that are no
// parallelograms the averaged candidates follow the axis that hardly
// depends on the parameter and wander off (tests/gu/bilinear_ref.py: for
// the tilted quad at (0.5, 0.4) they stop after 51 rounds at a position of
// (0.787, 0.379); a third of randomly perturbed unit squares end more than
// 0.1 off), which would give curve points values of far-away places.
TEST(GQ_BooleanTest, NewPointsTakeValuesFromTheFaceCorners)
{
    auto f = [](const UT_Vector3 &p) { return 1 + p.x() + 2 * p.y() - 0.5f * p.z(); };
    struct Case {
        const char *name;
        std::vector<UT_Vector3> corners;
        std::vector<int> marked; // vertices whose points are new
        std::vector<UT_Vector3> at;
        bool linear;             // else the last vertex's value
        double tol;
    };
    const Case cases[] = {
        {"triangle", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {}, {{0.5f, 0.25f, 0}, {1, 0.4f, 0}}, true, 1e-5},
        {"trapezoid", {{0, 0, 0}, {2, 0, 0}, {1.5f, 1, 0}, {0.5f, 1, 0}}, {},
         {{1, 0.5f, 0}, {0.3f, 0.1f, 0}, {1.6f, 0.7f, 0}}, true, 1e-4},
        {"tilted quad", {{0, 0, 0}, {1, 0, 0.3f}, {1.2f, 1, 0.36f}, {0, 0.8f, 0}}, {},
         {{0.5f, 0.4f, 0.15f}, {0.9f, 0.85f, 0.27f}}, true, 1e-4},
        {"quad across y and z", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {},
         {{0, 0.25f, 0.75f}}, true, 1e-4},
        {"quad with a new point on a side", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {1},
         {{1.5f, 0.5f, 0}, {0.2f, 0.9f, 0}}, true, 1e-4},
        {"pentagon", {{0, 0, 0}, {2, 0, 0}, {2.5f, 1, 0}, {1, 2, 0}, {-0.5f, 1, 0}}, {},
         {{1, 1, 0}}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        const float zero = 0;
        const int izero = 0;
        const int val = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        const int id = d.addAttribute("id", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
        const int made = d.addAttribute("_new_", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
        auto p = addPoints(d, c.corners);
        std::vector<int> idx;
        for (size_t k = 0; k < p.size(); k++) {
            p[k]->getData().floatAt(val)[0] = f(c.corners[k]);
            p[k]->getData().intAt(id)[0] = int(10 + k);
            idx.push_back(int(k));
        }
        for (int k : c.marked) {
            p[size_t(k)]->getData().intAt(made)[0] = 1;
            p[size_t(k)]->getData().floatAt(val)[0] = -100; // no corner: never used
        }
        poly(d, p, idx);
        const auto *face = static_cast<const GEO_PrimPoly *>(d.primitive(0));
        for (const UT_Vector3 &q : c.at) {
            GEO_Point *n = d.appendPoint();
            n->setPos(UT_Vector4(q.x(), q.y(), q.z(), 1));
            GQ_Detail::interpolateNewPoint(d, n, *face, made);
            const float want = c.linear ? f(q) : f(c.corners.back());
            EXPECT_NEAR(n->getData().floatAt(val)[0], want, c.tol) << q.x() << " " << q.y();
            EXPECT_EQ(n->getData().intAt(id)[0], int(10 + c.corners.size() - 1));
        }
    }
}

namespace {

// A box from lo to hi of six outward quads, added to d.
void
box(GU_Detail &d, const UT_Vector3 &lo, const UT_Vector3 &hi)
{
    const unsigned first = d.numPoints();
    cube(d, 0, 1);
    for (unsigned i = first; i < d.numPoints(); i++) {
        UT_Vector4 &p = d.point(i)->getPos();
        p = UT_Vector4(lo.x() + p.x() * (hi.x() - lo.x()), lo.y() + p.y() * (hi.y() - lo.y()),
                       lo.z() + p.z() * (hi.z() - lo.z()), 1);
    }
}

// Two objects in one detail with a structure each, classified against
// each other as the boolean does before it splits them.
struct BoolPair {
    GU_Detail d;
    GB_PrimitiveGroup *ga = nullptr, *gb = nullptr;
    std::unique_ptr<GQ_Detail> qa, qb;

    template <typename FA, typename FB>
    BoolPair(FA makeA, FB makeB)
    {
        ga = d.primitiveGroups().newGroup("a", 1);
        gb = d.primitiveGroups().newGroup("b", 1);
        makeA(d);
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            ga->add(d.primitive(i));
        const unsigned firstB = d.numPrimitives();
        makeB(d);
        for (unsigned i = firstB; i < d.numPrimitives(); i++)
            gb->add(d.primitive(i));
        qa = std::make_unique<GQ_Detail>(&d, ga, 1e-6f);
        qb = std::make_unique<GQ_Detail>(&d, gb, 1e-6f);
        for (GQ_Detail *q : {qa.get(), qb.get()}) {
            q->prepareBoolean();
            q->rebuildRayTree();
        }
        for (int side = 0; side < 2; side++) {
            GQ_Detail &self = side ? *qb : *qa, &other = side ? *qa : *qb;
            EXPECT_EQ(self.classifyPoints(other), 1);
            self.markSurfaceEdges();
            EXPECT_EQ(self.classifyFaces(other), 1);
            self.labelComponents();
        }
    }
    void split()
    {
        EXPECT_EQ(qa->splitEdgesAtHits(*qb), 1);
        EXPECT_EQ(qb->splitEdgesAtHits(*qa), 1);
    }
    void trace()
    {
        split();
        int result = -1;
        EXPECT_EQ(GQ_Detail::addIntersectionEdges(*qa, *qb, result), 1);
        EXPECT_EQ(result, 1);
    }
};

using Pos = std::vector<std::vector<float>>;

Pos
sorted(Pos p)
{
    std::sort(p.begin(), p.end());
    return p;
}

std::vector<float>
posOf(const GEO_Point *p)
{
    return {p->getPos().x(), p->getPos().y(), p->getPos().z()};
}

// The positions of the points the splitting made, and the plane of the
// other object's face each lies in (axis and value).
Pos
splitPoints(const GQ_Detail &q)
{
    Pos out;
    for (int i = 0; i < q.pointSlots(); i++) {
        const GQ_PointRecord *r = q.pointRec(i);
        if (!r || !(r->flags & GQ_ON) || !r->hitFace)
            continue;
        std::vector<float> p = posOf(r->point);
        // The hit face is the one of the other box that holds the point:
        // all its corners share one coordinate with it.
        const GEO_PrimPoly *h = r->hitFace->poly;
        for (int axis = 0; axis < 3; axis++) {
            bool all = true;
            for (int v = 0; v < h->getVertexCount(); v++)
                all &= h->getVertex(unsigned(v)).getPos()(axis) == p[size_t(axis)];
            if (all)
                p.push_back(float(axis));
        }
        out.push_back(p);
    }
    return sorted(out);
}

// The intersection edges of a structure as one closed chain: the
// positions in chain order from the smallest, empty when the edges do not
// form a single closed loop.
Pos
intersectionLoop(const GQ_Detail &q)
{
    std::map<const GEO_Point *, std::vector<const GEO_Point *>> next;
    size_t edges = 0;
    for (int i = 0; i < q.edgeSlots(); i++) {
        GQ_QuarterEdge *e = q.edge(i);
        if (!e || !(e->flags() & GQ_EDGE_INTERSECT))
            continue;
        EXPECT_TRUE(e->flags() & GQ_ON);
        EXPECT_TRUE(e->sym()->flags() & (GQ_EDGE_INTERSECT | GQ_ON));
        const GEO_Point *a = e->org()->point, *b = e->sym()->org()->point;
        next[a].push_back(b);
        next[b].push_back(a);
        edges++;
    }
    if (next.empty())
        return {};
    for (const auto &n : next)
        if (n.second.size() != 2)
            return {};
    Pos loop;
    const GEO_Point *prev = nullptr, *at = next.begin()->first;
    do {
        loop.push_back(posOf(at));
        const GEO_Point *to = next[at][0] == prev ? next[at][1] : next[at][0];
        prev = at;
        at = to;
    } while (at != next.begin()->first && loop.size() <= edges);
    if (loop.size() != edges)
        return {};
    return sorted(loop);
}

} // namespace

// A = [0, 1]^3, B = [0.5, 1.5]^3: three edges of each box cross a face of
// the other, each once, where one coordinate is 1 and the two others are
// 0.5 and 1 (for A's edges, in B's faces at 0.5) or 0.5 and 0.5 (B's, in
// A's faces at 1).
TEST(GQ_BooleanTest, EdgesSplitWhereTheyCrossTheOtherSurface)
{
    BoolPair pair([](GU_Detail &d) { cube(d, 0, 1); }, [](GU_Detail &d) { cube(d, 0.5f, 1.5f); });
    pair.split();
    // Position, then the axis of the hit face's plane.
    EXPECT_EQ(splitPoints(*pair.qa),
              sorted({{0.5f, 1, 1, 0}, {1, 0.5f, 1, 1}, {1, 1, 0.5f, 2}}));
    EXPECT_EQ(splitPoints(*pair.qb),
              sorted({{1, 0.5f, 0.5f, 0}, {0.5f, 1, 0.5f, 1}, {0.5f, 0.5f, 1, 2}}));
    const int made = pair.d.findAttribute("_new_", 4, GB_ATTRIB_INT, GEO_POINT_DICT);
    ASSERT_GE(made, 0);
    int marked = 0;
    for (unsigned i = 0; i < pair.d.numPoints(); i++)
        marked += pair.d.point(i)->getData().intAt(made)[0];
    EXPECT_EQ(marked, 6);
    // The split points are in the polygons: A's faces at 1 straddle B and
    // each gained the two points of its split sides.
    for (unsigned i = 0; i < 6; i++) {
        const GEO_Primitive *p = pair.d.primitive(i);
        bool atOne = false;
        for (int axis = 0; axis < 3; axis++) {
            bool all = true;
            for (int v = 0; v < 4; v++)
                all &= p->getVertex(unsigned(v)).getPos()(axis) == 1;
            atOne |= all;
        }
        SCOPED_TRACE(i);
        EXPECT_EQ(p->getVertexCount(), atOne ? 6 : 4);
        GQ_FaceRecord *f = faceOf(*pair.qa, p);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ((f->flags & GQ_ON) != 0, atOne);
    }
}

// Components are numbered from the last face down.
TEST(GQ_BooleanTest, ComponentsAreNumberedFromTheLastFace)
{
    GU_Detail d;
    cube(d, 0, 1);
    cube(d, 2, 3);
    GQ_Detail gq(&d, nullptr, 1e-6f);
    gq.labelComponents();
    for (unsigned i = 0; i < 12; i++) {
        GQ_FaceRecord *f = faceOf(gq, d.primitive(i));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->mark, i < 6 ? 2 : 1) << i;
    }
}

// The curve of the two overlapping boxes is one loop through the six
// crossing points, made in both objects as closed chains of intersection
// edges.
TEST(GQ_BooleanTest, TracingClosesTheCurveInBothObjects)
{
    BoolPair pair([](GU_Detail &d) { cube(d, 0, 1); }, [](GU_Detail &d) { cube(d, 0.5f, 1.5f); });
    pair.trace();
    const Pos crossing = sorted({{0.5f, 1, 1}, {1, 0.5f, 1}, {1, 1, 0.5f},
                                 {1, 0.5f, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 0.5f, 1}});
    EXPECT_EQ(intersectionLoop(*pair.qa), crossing);
    EXPECT_EQ(intersectionLoop(*pair.qb), crossing);
    // Each straddling face of A becomes two pieces: a quarter inside B
    // (four corners) and the rest outside (six).
    const int before = pair.qa->faceCount();
    ASSERT_EQ(pair.qa->splitStraddlingFaces(*pair.qb), 1);
    EXPECT_EQ(pair.qa->faceCount(), before + 3);
    int inside = 0, outside = 0;
    for (int i = 0; i < pair.qa->faceSlots(); i++) {
        GQ_FaceRecord *f = pair.qa->face(i);
        if (!f || !f->poly)
            continue;
        const int n = f->poly->getVertexCount();
        if (f->flags & GQ_INSIDE) {
            inside++;
            EXPECT_EQ(n, 4);
        } else if (f->flags & GQ_OUTSIDE) {
            outside++;
            EXPECT_TRUE(n == 4 || n == 6) << n;
        }
        EXPECT_FALSE(f->flags & GQ_ON);
    }
    EXPECT_EQ(inside, 3);
    EXPECT_EQ(outside, 6);
    // No intersection edge is left once the faces are rebuilt.
    for (int i = 0; i < pair.qa->edgeSlots(); i++) {
        if (GQ_QuarterEdge *e = pair.qa->edge(i)) {
            EXPECT_FALSE(e->flags() & GQ_EDGE_INTERSECT);
        }
    }
}

// A thin box through A's top face: its four upright edges cross that face
// and nothing else, so the curve crosses no edge of A. It is made in A as
// a new polygon inside the top face, turned like it, and in B as a closed
// chain around the box.
TEST(GQ_BooleanTest, CurveInsideOneFaceBecomesAPolygon)
{
    auto thin = [](GU_Detail &d) { box(d, {0.4f, 0.4f, 0.8f}, {0.6f, 0.6f, 1.2f}); };
    {
        BoolPair pair([](GU_Detail &d) { cube(d, 0, 1); }, thin);
        const unsigned prims = pair.d.numPrimitives();
        pair.trace();
        const Pos square =
            sorted({{0.4f, 0.4f, 1}, {0.6f, 0.4f, 1}, {0.6f, 0.6f, 1}, {0.4f, 0.6f, 1}});
        EXPECT_EQ(intersectionLoop(*pair.qb), square);
        ASSERT_EQ(pair.d.numPrimitives(), prims + 1);
        const GEO_Primitive *loop = pair.d.primitive(prims);
        EXPECT_TRUE(pair.ga->contains(loop));
        Pos corners;
        for (int v = 0; v < loop->getVertexCount(); v++)
            corners.push_back(posOf(loop->getVertex(unsigned(v)).getPt()));
        EXPECT_EQ(sorted(corners), square);
        EXPECT_GT(dot(loop->computeNormal(), pair.d.primitive(1)->computeNormal()), 0.99f);
        GQ_FaceRecord *f = faceOf(*pair.qa, loop);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->flags & GQ_BRIDGE);
    }
    // The operations: the thin box adds 0.2^3 above the top and takes
    // 0.2 * 0.2 * 0.2 below it.
    const BoolCase cases[] = {
        {"union", 1, 1.008, 0},
        {"intersect", 0, -0.008, 0},
        {"A minus B", 2, 0.992, 0},
        {"B minus A", 3, 0.008, 0},
    };
    for (const BoolCase &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail a, b, out;
        cube(a, 0, 1);
        thin(b);
        GQ_Detail gq(&out, nullptr, 1e-6f);
        EXPECT_EQ(gq.boolean(&a, &b, c.op, 0, nullptr, nullptr, 0, 5), 1);
        EXPECT_NEAR(volume(out), c.volume, 1e-5);
        EXPECT_TRUE(closedOriented(out));
    }
}

namespace {

// The four operations on a and b: each result not empty is closed (by
// positions when the objects carry point values), and the volumes add up
// with those of the inputs within tol (the union and the intersection make
// both objects, each difference is its object less the intersection). The
// intersection's volume (negative: its faces are reversed).
double
operationsAddUp(GU_Detail &a, GU_Detail &b, double tol, bool values = false, int accurate = 0)
{
    const double va = volume(a), vb = volume(b);
    double v[4] = {0, 0, 0, 0};
    for (int op = 0; op < 4; op++) {
        SCOPED_TRACE(op);
        GU_Detail out;
        GQ_Detail gq(&out, nullptr, 1e-6f);
        EXPECT_EQ(gq.boolean(&a, &b, op, 0, nullptr, nullptr, accurate, 5), 1);
        if (out.numPrimitives()) {
            EXPECT_TRUE(values ? closedByPositions(out) : closedOriented(out));
        }
        v[op] = volume(out);
    }
    EXPECT_NEAR(v[1] - v[0], va + vb, tol);
    EXPECT_NEAR(v[2] - v[0], va, tol);
    EXPECT_NEAR(v[3] - v[0], vb, tol);
    return v[0];
}

} // namespace

// Two triangle spheres crossing along a circle: every operation's result
// is closed and the volumes add up with those of the inputs.
TEST(GQ_BooleanTest, SpheresAddUp)
{
    struct Size {
        int rings, segs;
    };
    for (const Size &s : {Size{16, 32}, Size{40, 80}, Size{71, 142}}) {
        SCOPED_TRACE(testing::Message() << s.rings << " rings");
        GU_Detail a, b;
        boolSphere(a, UT_Vector3(0, 0, 0), 1, s.rings, s.segs);
        boolSphere(b, UT_Vector3(0.7f, 0.21f, 0.13f), 1, s.rings, s.segs);
        EXPECT_LT(operationsAddUp(a, b, 1e-4), -0.1);
    }
}

namespace {

const char *&raiseAt()
{
    static const char *label = nullptr;
    return label;
}

void
raiseWhenOpened(UT_Interrupt *me, int code, const char *label)
{
    if (code == UT_INTERRUPT_PUSH && label && raiseAt() && std::strcmp(label, raiseAt()) == 0)
        me->interrupt(0);
}

} // namespace

// An interrupt while the edges are split or the curves traced ends the
// operation at once: no error of the family, no further attempt, nothing
// half-made in the output, every operation opened closed again.
TEST(GQ_BooleanTest, InterruptEndsWithoutAResult)
{
    for (const char *label : {"Splitting Edges", "Adding Intersection Edges"}) {
        SCOPED_TRACE(label);
        UTgetErrorManager()->clearErrors();
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(raiseWhenOpened);
        raiseAt() = label;
        GU_Detail a, b, out;
        cube(a, 0, 1);
        cube(b, 0.5f, 1.5f);
        GQ_Detail gq(&out, nullptr, 1e-6f, &own);
        // The caller's own operation around the boolean, as a cook's.
        ASSERT_TRUE(own.opStart("Cooking"));
        EXPECT_EQ(gq.boolean(&a, &b, 1, 0, nullptr, nullptr, 0, 5), 0);
        EXPECT_EQ(own.getDepth(), 1);
        own.opEnd();
        EXPECT_EQ(out.numPrimitives(), 0u);
        EXPECT_EQ(out.numPoints(), 0u);
        for (int code = 0; code <= GQ_ERR_PRECISION; code++)
            EXPECT_LT(UTfindError("GQ", code), 0) << code;
        raiseAt() = nullptr;
    }
    UTgetErrorManager()->clearErrors();
}

// Spheres and boxes of random sizes and places against each other, with
// and without point values: every operation gives a closed result (by
// positions: with values each object has its own curve points) and the
// volumes add up with those of the inputs.
TEST(GQ_BooleanTest, RandomSpheresAndBoxesAddUp)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1, 1);
    // Drawn one after another (the order of a call's arguments is the
    // compiler's).
    auto vec = [&]() {
        const float x = u(gen), y = u(gen);
        return UT_Vector3(x, y, u(gen));
    };
    auto size = [&]() { return 0.05f + std::fabs(u(gen)); };
    auto sizes = [&]() {
        const float x = size(), y = size();
        return UT_Vector3(x, y, size());
    };
    for (int k = 0; k < 60; k++) {
        SCOPED_TRACE(k);
        GU_Detail a, b;
        if (k % 3 == 0) {
            boolSphere(a, UT_Vector3(0, 0, 0), 1, 8 + k % 13, 16 + k % 17);
            const UT_Vector3 c = vec();
            boolSphere(b, c, 0.3f + 0.7f * std::fabs(u(gen)), 6 + k % 7, 12 + k % 11);
        } else if (k % 3 == 1) {
            box(a, {0, 0, 0}, {1, 1, 1});
            const UT_Vector3 c = UT_Vector3(0.5f, 0.5f, 0.5f) + vec();
            boolSphere(b, c, 0.4f + 0.5f * std::fabs(u(gen)), 10, 20);
        } else {
            boolSphere(a, UT_Vector3(0, 0, 0), 1, 12, 24);
            const UT_Vector3 lo = vec();
            box(b, lo, lo + sizes());
        }
        const bool values = (k / 3) % 2;
        if (values) {
            const float zero[3] = {0, 0, 0};
            const int off = a.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
            for (unsigned i = 0; i < a.numPoints(); i++)
                a.point(i)->getData().floatAt(off)[0] = a.point(i)->getPos().x();
        }
        operationsAddUp(a, b, 1e-3, values, k & 1);
    }
}
// Boxes on a grid of quarter units: their faces often lie in one plane
// with faces of the other, and their edges run through the other's edges
// and corners. Every operation still gives a closed result (the attempts
// that leave pieces which do not close up are made again with A moved) with
// volumes that add up with those of the inputs, within the offset.
// Boxes on a quarter grid share planes, edges and corners in every way.
// Each operation either gives a closed result whose volume adds up with
// the others or, when every attempt fails, reports the precision error
// with an empty output: a wrong result is never reported as success. Moved
// by only a few thousandths of the smaller box, A can still end a hair's
// breadth from B's faces in every attempt (a box inside another that
// shares two of its planes), so a precision error is allowed here, but
// only rarely.
TEST(GQ_BooleanTest, BoxesOnAGridAddUpOrReportPrecision)
{
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> u(0, 4);
    // Drawn one after another (the order of a call's arguments is the
    // compiler's).
    auto steps = [&](int from) {
        const int x = from + u(gen), y = from + u(gen);
        return UT_Vector3(float(x), float(y), float(from + u(gen))) * 0.25f;
    };
    int failed = 0;
    for (int k = 0; k < 200; k++) {
        SCOPED_TRACE(k);
        GU_Detail a, b;
        const UT_Vector3 la = steps(0), lb = steps(0);
        const UT_Vector3 ea = steps(1), eb = steps(1);
        box(a, la, la + ea);
        box(b, lb, lb + eb);
        const double va = volume(a), vb = volume(b);
        double v[4] = {0, 0, 0, 0};
        bool all = true;
        for (int op = 0; op < 4; op++) {
            SCOPED_TRACE(op);
            UTgetErrorManager()->clearErrors();
            GU_Detail out;
            GQ_Detail gq(&out, nullptr, 1e-6f);
            const int result = gq.boolean(&a, &b, op, 0, nullptr, nullptr, 0, 5);
            if (result != 1) {
                EXPECT_EQ(result, -1);
                EXPECT_GE(UTfindError("GQ", GQ_ERR_PRECISION), 0);
                EXPECT_EQ(out.numPrimitives(), 0u);
                all = false;
                continue;
            }
            if (out.numPrimitives()) {
                EXPECT_TRUE(closedOriented(out));
            }
            v[op] = volume(out);
        }
        if (!all) {
            failed++;
            continue;
        }
        EXPECT_NEAR(v[1] - v[0], va + vb, 5e-3);
        EXPECT_NEAR(v[2] - v[0], va, 5e-3);
        EXPECT_NEAR(v[3] - v[0], vb, 5e-3);
    }
    EXPECT_LE(failed, 2);
    UTgetErrorManager()->clearErrors();
}

// A's top face a hair above B's bottom face, and its ends a hair inside
// B's (the first retry of two boxes that share a face and both ends: A
// moved by about 1e-5, -1e-4 and 8e-5). The curve along the narrow strip
// is not traced into A, so A's faces are left with points inside and
// outside B; taken as they are they would be deleted, and the union and
// the difference would lose A. Such an attempt counts as a precision
// failure and the next one moves A again.
TEST(GQ_BooleanTest, FacesLeftAcrossTheOtherSurfaceRetry)
{
    GU_Detail a, b;
    const UT_Vector3 shift(-1.137689e-5f, -1.145924e-4f, 8.370430e-5f);
    box(a, UT_Vector3(0.75f, 1, 0.75f) + shift, UT_Vector3(2, 1.5f, 1) + shift);
    box(b, UT_Vector3(0.75f, 0.5f, 1), UT_Vector3(2, 1.75f, 1.75f));
    EXPECT_NEAR(operationsAddUp(a, b, 5e-3), 0, 1e-3);
    UTgetErrorManager()->clearErrors();
}

namespace {

// Whether an error of the calling thread's manager names what.
bool
errorNames(const char *what)
{
    return gutest::threadErrorNames(what);
}

} // namespace

// The copies, structures and trees of a boolean are weighed against the
// memory budget before any is made: without the room the boolean fails
// with the budget's message and builds nothing; with it, it succeeds and
// the data held stay within the budget all along.
TEST(GQ_BooleanTest, WorkingSetIsWeighedAgainstTheMemoryBudget)
{
    GU_Detail a, b;
    boolSphere(a, UT_Vector3(0, 0, 0), 1, 71, 142);
    boolSphere(b, UT_Vector3(0.7f, 0.21f, 0.13f), 1, 71, 142);
    const int64_t held = UT_MemoryBudget::getHeld();
    struct Case {
        const char *name;
        int64_t room;
        int result;
    } cases[] = {{"four megabytes", int64_t(4) << 20, -1},
                 {"room for the working set", int64_t(96) << 20, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        UT_MemoryBudget::setLimit(held + c.room);
        UT_MemoryBudget::resetPeakHeld();
        GU_Detail out;
        {
            GQ_Detail gq(&out, nullptr, 1e-6f);
            EXPECT_EQ(gq.boolean(&a, &b, 1, 0, nullptr, nullptr, 0, 5), c.result);
        }
        EXPECT_LE(UT_MemoryBudget::getPeakHeld(), held + c.room);
        if (c.result < 0) {
            EXPECT_EQ(out.numPrimitives(), 0u);
            EXPECT_EQ(UT_MemoryBudget::getPeakHeld(), held);
            EXPECT_TRUE(errorNames("memory budget"));
        } else {
            EXPECT_TRUE(closedOriented(out));
        }
    }
    UT_MemoryBudget::setLimit(0);
    UTgetErrorManager()->clearErrors();
}

// An object's inside tree that the memory budget refuses is an error of
// the object (-1, with the budget's error), not an empty tree that would
// call every point of the other object outside; with room it is built.
TEST(GQ_BooleanTest, InsideTreeRefusedByTheBudgetIsAnError)
{
    GU_Detail d;
    boolSphere(d, UT_Vector3(0, 0, 0), 1, 8, 16);
    GQ_Detail q(&d, nullptr, 1e-6f);
    const int64_t held = UT_MemoryBudget::getHeld();
    struct Case {
        const char *name;
        int64_t room;
        int built;
    } cases[] = {{"no room", 16, -1}, {"room", int64_t(64) << 20, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        UT_MemoryBudget::setLimit(held + c.room);
        EXPECT_EQ(q.rebuildRayTree(), c.built);
        q.releaseRayTree();
        UT_MemoryBudget::setLimit(0);
        EXPECT_EQ(errorNames("memory budget"), c.built < 0);
    }
    UTgetErrorManager()->clearErrors();
}

// With the frame's budget used up the boolean stops before it copies
// anything: no result, no error of its own (the cook reports the budget's),
// nothing held on the way.
TEST(GQ_BooleanTest, UsedUpFrameBudgetStopsBeforeTheCopies)
{
    GU_Detail a, b, out;
    boolSphere(a, UT_Vector3(0, 0, 0), 1, 16, 32);
    boolSphere(b, UT_Vector3(0.7f, 0.21f, 0.13f), 1, 16, 32);
    UTgetErrorManager()->clearErrors();
    gutest::UsedUpFrame used;
    const int64_t held = UT_MemoryBudget::getHeld();
    UT_MemoryBudget::resetPeakHeld();
    {
        GQ_Detail gq(&out, nullptr, 1e-6f, &used.interrupt);
        EXPECT_EQ(gq.boolean(&a, &b, 1, 0, nullptr, nullptr, 0, 5), 0);
    }
    EXPECT_EQ(UT_MemoryBudget::getPeakHeld(), held);
    EXPECT_EQ(out.numPrimitives(), 0u);
    EXPECT_GT(used.budget.getStops(), 0);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

// Stopped at any of its polls, the boolean ends at once: no result, no
// error of the family, nothing half-made in the output, every operation
// opened closed again.
TEST(GQ_BooleanTest, StopAtAnyPollEndsCleanly)
{
    GU_Detail a, b;
    boolSphere(a, UT_Vector3(0, 0, 0), 1, 40, 80);
    boolSphere(b, UT_Vector3(0.7f, 0.21f, 0.13f), 1, 40, 80);
    UT_Interrupt *intr = UTgetInterrupt();
    auto run = [&](int stopAt, GU_Detail &out) {
        UTgetErrorManager()->clearErrors();
        gutest::watchPolls(stopAt);
        intr->opStart("Cooking");
        GQ_Detail gq(&out, nullptr, 1e-6f, intr);
        const int result = gq.boolean(&a, &b, 1, 0, nullptr, nullptr, 0, 5);
        EXPECT_EQ(intr->getDepth(), 1);
        intr->opEnd();
        return result;
    };
    int total = 0;
    {
        GU_Detail out;
        ASSERT_EQ(run(0, out), 1);
        total = gutest::polls();
    }
    // Far more polls than steps: the long loops poll as they go.
    ASSERT_GT(total, 40);
    for (int k = 1; k <= total; k += std::max(1, k / 2)) {
        SCOPED_TRACE(testing::Message() << "poll " << k << " of " << total);
        {
            GU_Detail out;
            EXPECT_EQ(run(k, out), 0);
            EXPECT_EQ(out.numPrimitives(), 0u);
            EXPECT_EQ(out.numPoints(), 0u);
        }
        for (int code = 0; code <= GQ_ERR_PRECISION; code++)
            EXPECT_LT(UTfindError("GQ", code), 0) << code;
    }
    gutest::stopWatchingPolls();
    UTgetErrorManager()->clearErrors();
}

namespace {

// A region of the xy plane: the polygons that cover it (counter-clockwise
// seen from +z) and its boundary loops (the outline counter-clockwise,
// holes clockwise).
struct Region {
    std::vector<std::vector<UT_Vector2>> faces;
    std::vector<std::vector<UT_Vector2>> loops;
};

// The prism over the region from z = 0 to z = 1, outward faces on shared
// points.
void
prism(GU_Detail &d, const Region &r)
{
    std::map<std::array<float, 3>, GEO_Point *> at;
    auto point = [&](const UT_Vector2 &q, float z) {
        GEO_Point *&p = at[{q.x(), q.y(), z}];
        if (!p)
            p = addPoints(d, {UT_Vector3(q.x(), q.y(), z)})[0];
        return p;
    };
    auto face = [&](const std::vector<GEO_Point *> &pts) {
        std::vector<int> idx(pts.size());
        for (size_t k = 0; k < pts.size(); k++)
            idx[k] = int(k);
        poly(d, pts, idx);
    };
    for (const auto &f : r.faces) {
        std::vector<GEO_Point *> top, bottom;
        for (const UT_Vector2 &q : f)
            top.push_back(point(q, 1));
        for (auto it = f.rbegin(); it != f.rend(); ++it)
            bottom.push_back(point(*it, 0));
        face(top);
        face(bottom);
    }
    for (const auto &l : r.loops)
        for (size_t k = 0; k < l.size(); k++) {
            const UT_Vector2 &a = l[k], &b = l[(k + 1) % l.size()];
            face({point(a, 0), point(b, 0), point(b, 1), point(a, 1)});
        }
}

} // namespace

// Prisms whose walls B's face touches without crossing: the reflex edge
// of a notch, the corner edge of a hole and walls lying in B's face with
// the prism on one side of it. With A moved off the contact (five
// attempts), every operation gives a closed result whose volume is the
// prism's cross-section on either side of B's face (shapely's cut of the
// section through tests/gu/cut_ref.py) times its height. With one attempt
// the contact stays where it is: the result is that same one, or the
// precision error with nothing given, never a broken result.
TEST(GQ_BooleanTest, FacesTouchingTheOtherSurfaceSplitWhereItLies)
{
    using V = UT_Vector2;
    const Region notch{{{{0, 0}, {4, 0}, {4, 2}, {2, 2}}, {{0, 0}, {2, 2}, {0, 2}},
                        {{0, 2}, {2, 2}, {0, 4}}, {{2, 2}, {4, 2}, {4, 4}}},
                       {{{0, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 2}, {0, 4}, {0, 2}}}};
    // A square plate with a diamond hole whose lowest corner is at y = 1.
    const Region plate{{{{0, 0}, {2, 0}, {2, 1}, {1, 2}, {2, 3}, {2, 4}, {0, 4}},
                        {{2, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 3}, {3, 2}, {2, 1}}},
                       {{{0, 0}, {2, 0}, {4, 0}, {4, 4}, {2, 4}, {0, 4}},
                        {{2, 1}, {1, 2}, {2, 3}, {3, 2}}}};
    const Region tee{{{{1, 0}, {3, 0}, {3, 2}, {4, 2}, {4, 4}, {0, 4}, {0, 2}, {1, 2}}},
                     {{{1, 0}, {3, 0}, {3, 2}, {4, 2}, {4, 4}, {0, 4}, {0, 2}, {1, 2}}}};
    struct Case {
        const char *name;
        const Region *a;
        float plane; // B's face lies at y = plane
        bool above;  // B lies above that face
    };
    const Case cases[] = {
        {"reflex corner, B above", &notch, 2, true},
        {"reflex corner, B below", &notch, 2, false},
        {"hole's corner, B below", &plate, 1, false},
        {"hole's corner, B above", &plate, 1, true},
        {"sides in the face, B above", &tee, 2, true},
        {"sides in the face, B below", &tee, 2, false},
    };
    std::ostringstream in;
    for (const Case &c : cases) {
        cutRefPlane(in, UT_Vector3(0, 1, 0), -c.plane);
        std::vector<std::vector<UT_Vector3>> loops;
        for (const auto &l : c.a->loops) {
            loops.emplace_back();
            for (const V &q : l)
                loops.back().push_back(UT_Vector3(q.x(), q.y(), 0));
        }
        cutRefPolygon(in, loops);
    }
    std::string out;
    ASSERT_TRUE(runCutReference(in.str(), out));
    std::vector<double> area(std::size(cases), 0), common(std::size(cases), 0);
    std::istringstream rs(out);
    std::string word;
    while (rs >> word) {
        size_t index = 0;
        int side = 0, count = 0;
        double a = 0;
        rs >> index >> side >> a >> count;
        for (int k = 0; k < 3 * count; k++) {
            float skip;
            rs >> skip;
        }
        ASSERT_LT(index, std::size(cases));
        area[index] += a;
        if ((side > 0) == cases[index].above)
            common[index] += a;
    }
    for (size_t ci = 0; ci < std::size(cases); ci++) {
        const Case &c = cases[ci];
        SCOPED_TRACE(c.name);
        GU_Detail a, b;
        prism(a, *c.a);
        const float y0 = c.above ? c.plane : c.plane - 3, y1 = c.above ? c.plane + 3 : c.plane;
        box(b, UT_Vector3(-1, y0, -1), UT_Vector3(5, y1, 2));
        const double va = area[ci], vb = 6 * 3 * 3, inter = common[ci];
        ASSERT_GT(inter, 0.5);
        ASSERT_LT(inter, va - 0.5);
        EXPECT_NEAR(volume(a), va, 1e-5);
        // Signed: the faces of an object inside the other are reversed.
        const double want[4] = {-inter, va + vb - inter, va - inter, vb - inter};
        struct Run {
            int attempts;
            double tol;
        };
        for (const Run &run : {Run{1, 1e-4}, Run{5, 0.03}}) {
            SCOPED_TRACE(testing::Message() << run.attempts << " attempts");
            for (int op = 0; op < 4; op++) {
                SCOPED_TRACE(testing::Message() << "operation " << op);
                GU_Detail res;
                GQ_Detail gq(&res, nullptr, 1e-6f);
                UTgetErrorManager()->clearErrors();
                const int r = gq.boolean(&a, &b, op, 0, nullptr, nullptr, 0, run.attempts);
                if (run.attempts == 1 && r != 1) {
                    // With no attempt left to move A, curves that cannot
                    // be placed are reported, and nothing is given.
                    EXPECT_EQ(r, -1);
                    EXPECT_GE(UTfindError("GQ", GQ_ERR_PRECISION), 0);
                    EXPECT_EQ(res.numPrimitives(), 0u);
                    continue;
                }
                EXPECT_EQ(r, 1);
                EXPECT_TRUE(closedOriented(res));
                EXPECT_NEAR(volume(res), want[op], run.tol);
            }
        }
    }
}
