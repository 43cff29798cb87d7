// The primitive warp: after a warp the point of each face and hull at the
// unit parameter is the target, checked by an independent evaluation of the
// warped control points (tests/gu/warp_ref.py: linear, Cox-de Boor and
// Bernstein); and the request's own rules (directions, tolerance, clamping,
// the working group, bad numbers).
#include "gu/deform/GU_Warp.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimCircle.h"
#include "math/UT_Matrix4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

enum Kind { POLY, MESH, NURBCURVE, BEZCURVE, NURBSURF, BEZSURF };
const char *const kindNames[] = {"poly", "mesh", "nurbcurve", "bezcurve", "nurbsurf", "bezsurf"};

// A wavy control position for grid place (r, c); w off 1 when rational.
UT_Vector4 wavy(int r, int c, bool rational)
{
    const float x = float(c), y = float(r);
    return UT_Vector4(x + 0.1f * std::sin(1.3f * y), y, 0.5f * std::sin(0.9f * x) * std::cos(0.7f * y),
                      rational ? 1.0f + 0.25f * float((r + 2 * c) % 3) : 1.0f);
}

// One primitive of a kind, its grid filled with wavy positions. closed
// closes faces and wraps hulls in u; unclamped takes the end interpolation
// off NURB bases.
GEO_Primitive *build(GU_Detail &d, Kind kind, int rows, int cols, int order, bool closed,
                     bool rational, bool unclamped = false)
{
    GEO_Primitive *prim = nullptr;
    switch (kind) {
    case POLY:
        prim = GU_PrimPoly::build(&d, cols, closed ? 0 : 1);
        break;
    case MESH:
        prim = GU_PrimMesh::build(&d, rows, cols, 4, closed, 0, 1);
        break;
    case NURBCURVE:
        prim = GU_PrimNURBCurve::build(&d, cols, order, closed, unclamped ? 0 : 1, 1);
        break;
    case BEZCURVE:
        prim = GU_PrimBezierCurve::build(&d, cols, order, closed, 1);
        break;
    case NURBSURF:
        prim = GU_PrimNURBMesh::build(&d, rows, cols, order, order, closed, 0, unclamped ? 0 : 1,
                                       unclamped ? 0 : 1);
        break;
    case BEZSURF:
        prim = GU_PrimBezierMesh::build(&d, rows, cols, order, order, closed, 0);
        break;
    }
    if (!prim)
        return nullptr;
    if (auto *face = dynamic_cast<GEO_Face *>(prim)) {
        for (int c = 0; c < face->getVertexCount(); c++)
            face->getVertex(unsigned(c)).getPt()->setPos(wavy(0, c, rational));
        if (auto *curve = dynamic_cast<GEO_Curve *>(face))
            curve->updateRational(1);
    } else if (auto *hull = dynamic_cast<GEO_Hull *>(prim)) {
        for (unsigned r = 0; r < hull->getNumRows(); r++)
            for (unsigned c = 0; c < hull->getNumCols(); c++)
                (*hull)(r, c).getPt()->setPos(wavy(int(r), int(c), rational));
        if (auto *surf = dynamic_cast<GEO_SplineSurface *>(hull))
            surf->setRational(rational ? 1 : 0);
    }
    return prim;
}

void writeKnots(std::ostream &os, const char *tag, const GB_Basis *b)
{
    os << tag << " " << b->getLength();
    for (int i = 0; i < b->getLength(); i++)
        os << " " << b->getKnot(i);
    os << "\n";
}

// The block of warp_ref.py for prim, evaluated at (u, v).
void writeBlock(std::ostream &os, Kind kind, const GEO_Primitive *prim, float u, float v)
{
    os.precision(9);
    std::vector<UT_Vector4> cvs;
    int wu = 0, wv = 0, ku = 2, kv = 2, rows = 1, cols = 0;
    if (auto *face = dynamic_cast<const GEO_Face *>(prim)) {
        wu = face->isClosed();
        ku = face->getOrder();
        cols = face->getVertexCount();
        for (int c = 0; c < cols; c++)
            cvs.push_back(face->getVertex(unsigned(c)).getPt()->getPos());
    } else if (auto *hull = dynamic_cast<const GEO_Hull *>(prim)) {
        wu = hull->isWrappedU();
        wv = hull->isWrappedV();
        rows = int(hull->getNumRows());
        cols = int(hull->getNumCols());
        for (unsigned r = 0; r < unsigned(rows); r++)
            for (unsigned c = 0; c < unsigned(cols); c++)
                cvs.push_back((*hull)(r, c).getPt()->getPos());
    }
    if (auto *surf = dynamic_cast<const GEO_SplineSurface *>(prim)) {
        ku = surf->getUBasis()->getOrder();
        kv = surf->getVBasis()->getOrder();
    }
    os << "prim " << kindNames[kind] << " " << wu << " " << wv << " " << ku << " " << kv << " "
       << rows << " " << cols << "\n";
    if (auto *curve = dynamic_cast<const GEO_Curve *>(prim))
        writeKnots(os, "knotsu", curve->getBasis());
    if (auto *surf = dynamic_cast<const GEO_SplineSurface *>(prim)) {
        writeKnots(os, "knotsu", surf->getUBasis());
        writeKnots(os, "knotsv", surf->getVBasis());
    }
    for (const UT_Vector4 &p : cvs)
        os << "cv " << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
    os << "eval " << u << " " << v << "\n";
}

// Positions from warp_ref.py, one per block written.
std::vector<UT_Vector3> reference(const std::string &blocks)
{
    kvtest::ScratchDir dir;
    std::vector<UT_Vector3> out;
    EXPECT_TRUE(kvtest::writeFile(dir.file("prims.txt"), blocks));
    std::string text;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/warp_ref.py' '" + dir.file("prims.txt") + "'",
                                 &text),
              0);
    std::istringstream in(text);
    float x, y, z;
    while (in >> x >> y >> z)
        out.emplace_back(x, y, z);
    return out;
}

std::vector<UT_Vector4> positions(const GU_Detail &d)
{
    std::vector<UT_Vector4> out;
    for (unsigned i = 0; i < d.numPoints(); i++)
        out.push_back(d.point(i)->getPos());
    return out;
}

struct WarpCase {
    const char *name;
    Kind kind;
    int rows, cols, order;
    bool closed, rational;
    int doU, doV;
    float u, v;
    float uSharp, vSharp;
    int useBias;
    float bias;
    // Where the moved point is afterwards when a polygon or mesh inserted
    // a vertex, column or row there (the unit domain stretches over the
    // new one); below 0: u and v. Spline insertions keep the
    // parametrisation.
    float afterU = -1, afterV = -1;
    bool unclamped = false;
};

// Every kind, along u, v and both, at breakpoints, between them, with
// sharpness and bias: the reference evaluation of the warped control points
// lands on the target. The original primitive agrees with the reference
// first, so that both sides evaluate the same thing.
TEST(GU_WarpTest, PointAtTheParameterReachesTheTarget)
{
    const WarpCase cases[] = {
        {"open polygon between vertices", POLY, 1, 5, 2, false, false, 1, 0, 0.3f, 0, 0, 0, 0, 0},
        {"open polygon on a vertex", POLY, 1, 5, 2, false, false, 1, 0, 0.5f, 0, 0, 0, 0, 0},
        {"closed polygon, closing edge, sharp", POLY, 1, 4, 2, true, false, 1, 0, 0.9f, 0, 1, 0,
         0, 0, 0.8f, 0},
        {"open polygon, sharp inserts", POLY, 1, 5, 2, false, false, 1, 0, 0.61f, 0, 0.5f, 0, 0,
         0, 0.6f, 0},
        {"open polygon, sharp on a vertex", POLY, 1, 5, 2, false, false, 1, 0, 0.75f, 0, 1, 0,
         0, 0},
        {"mesh along u", MESH, 4, 5, 2, false, false, 1, 0, 0.37f, 0.45f, 0, 0, 0, 0},
        {"mesh along v, sharp", MESH, 4, 5, 2, false, false, 0, 1, 0.37f, 0.45f, 0, 1, 0, 0,
         0.37f, 0.5f},
        {"mesh both, sharp u", MESH, 4, 5, 2, false, false, 1, 1, 0.37f, 0.45f, 1, 0, 0, 0, 0.4f,
         0.45f},
        {"wrapped mesh both", MESH, 3, 4, 2, true, false, 1, 1, 0.9f, 0.7f, 0, 0, 0, 0},
        {"NURB curve cubic", NURBCURVE, 1, 7, 4, false, false, 1, 0, 0.42f, 0, 0, 0, 0, 0},
        {"NURB curve cubic, bias", NURBCURVE, 1, 7, 4, false, false, 1, 0, 0.42f, 0, 0, 0, 1,
         0.8f},
        {"NURB curve cubic, sharp", NURBCURVE, 1, 7, 4, false, false, 1, 0, 0.42f, 0, 1, 0, 0,
         0},
        {"NURB curve rational", NURBCURVE, 1, 6, 3, false, true, 1, 0, 0.77f, 0, 0, 0, 0, 0},
        {"NURB curve without end interpolation", NURBCURVE, 1, 8, 4, false, false, 1, 0, 0.6f, 0,
         0, 0, 0, 0, -1, -1, true},
        {"closed NURB curve, closing span", NURBCURVE, 1, 6, 4, true, false, 1, 0, 0.93f, 0, 0,
         0, 0, 0},
        {"closed rational NURB curve, sharp", NURBCURVE, 1, 6, 3, true, true, 1, 0, 0.1f, 0, 1,
         0, 0, 0},
        {"closed Bezier curve, closing span", BEZCURVE, 1, 6, 4, true, false, 1, 0, 0.85f, 0, 0,
         0, 0, 0},
        {"closed rational Bezier curve, closing span, bias", BEZCURVE, 1, 6, 3, true, true, 1, 0,
         0.9f, 0, 0, 0, 1, 0.6f},
        {"NURB surface without end interpolation", NURBSURF, 6, 7, 3, false, false, 1, 1, 0.15f,
         0.9f, 0, 0, 0, 0, -1, -1, true},
        {"NURB surface wrapped in u, both", NURBSURF, 5, 6, 4, true, false, 1, 1, 0.95f, 0.3f, 0,
         0, 0, 0},
        {"NURB surface wrapped in u, along u", NURBSURF, 5, 6, 3, true, true, 1, 0, 0.02f, 0.5f,
         0, 0, 0, 0},
        {"Bezier surface wrapped in u, both", BEZSURF, 4, 6, 4, true, false, 1, 1, 0.9f, 0.3f, 0,
         0, 0, 0},
        {"Bezier surface wrapped in u, along u, rational", BEZSURF, 5, 6, 3, true, true, 1, 0,
         0.8f, 0.7f, 0, 0, 0, 0},
        {"NURB curve at its end", NURBCURVE, 1, 6, 4, false, false, 1, 0, 1, 0, 0, 0, 0, 0},
        {"Bezier curve cubic inside a span", BEZCURVE, 1, 7, 4, false, false, 1, 0, 0.3f, 0, 0,
         0, 0, 0},
        {"Bezier curve on a breakpoint", BEZCURVE, 1, 7, 4, false, false, 1, 0, 0.5f, 0, 0, 0, 0,
         0},
        {"Bezier curve, insert", BEZCURVE, 1, 7, 4, false, false, 1, 0, 0.3f, 0, 1, 0, 0, 0},
        {"Bezier curve, bias", BEZCURVE, 1, 7, 4, false, false, 1, 0, 0.3f, 0, 0, 0, 1, 0.2f},
        {"NURB surface along u", NURBSURF, 5, 6, 4, false, false, 1, 0, 0.33f, 0.61f, 0, 0, 0,
         0},
        {"NURB surface along v, sharp", NURBSURF, 5, 6, 4, false, false, 0, 1, 0.33f, 0.61f, 0,
         1, 0, 0},
        {"NURB surface both, rational", NURBSURF, 5, 6, 3, false, true, 1, 1, 0.33f, 0.61f, 0,
         0, 0, 0},
        {"NURB surface both, biased", NURBSURF, 5, 6, 4, false, false, 1, 1, 0.8f, 0.2f, 0, 0,
         1, 0.3f},
        {"Bezier surface along u", BEZSURF, 4, 7, 4, false, false, 1, 0, 0.4f, 0.55f, 0, 0, 0,
         0},
        {"Bezier surface along v, insert", BEZSURF, 4, 7, 4, false, false, 0, 1, 0.4f, 0.55f, 0,
         1, 0, 0},
        {"Bezier surface both", BEZSURF, 4, 7, 4, false, false, 1, 1, 0.4f, 0.55f, 0, 0, 0, 0},
        {"Bezier surface both, insert both", BEZSURF, 4, 7, 4, false, false, 1, 1, 0.4f, 0.55f,
         1, 1, 0, 0},
    };
    const UT_Vector3 target(0.7f, 2.1f, -1.3f);
    std::ostringstream before, after;
    std::vector<UT_Vector4> evalBefore;
    for (const WarpCase &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_Primitive *prim =
            build(d, c.kind, c.rows, c.cols, c.order, c.closed, c.rational, c.unclamped);
        ASSERT_NE(prim, nullptr);
        UT_Vector4 p;
        ASSERT_GE(prim->evaluate(p, c.u, c.v, 0, 0), 0);
        evalBefore.push_back(p);
        writeBlock(before, c.kind, prim, c.u, c.v);

        GU_WarpParms parms;
        parms.mode = GU_WARP_POINT;
        parms.point.assign(target.x(), target.y(), target.z(), 1);
        parms.doU = c.doU;
        parms.doV = c.doV;
        parms.u = c.u;
        parms.v = c.v;
        parms.uSharpness = c.uSharp;
        parms.vSharpness = c.vSharp;
        parms.useUBias = parms.useVBias = c.useBias;
        parms.uBias = parms.vBias = c.bias;
        ASSERT_EQ(d.warp(parms), 0);
        ASSERT_EQ(d.numPrimitives(), 1u);
        writeBlock(after, c.kind, d.primitive(0), c.afterU < 0 ? c.u : c.afterU,
                   c.afterV < 0 ? c.v : c.afterV);
    }
    const std::vector<UT_Vector3> ref0 = reference(before.str());
    const std::vector<UT_Vector3> ref1 = reference(after.str());
    ASSERT_EQ(ref0.size(), std::size(cases));
    ASSERT_EQ(ref1.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); k++) {
        SCOPED_TRACE(cases[k].name);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(ref0[k][i], evalBefore[k][i], 1e-4) << "reference disagrees, axis " << i;
            EXPECT_NEAR(ref1[k][i], target[i], 1e-4) << "axis " << i;
        }
    }
}

// A closed unit square in the XY plane (counter-clockwise: normal (0, 0, -1)),
// a 4 x 5 flat mesh beside it (x = 3 + column, y = row) and a circle.
struct Scene {
    Scene()
    {
        square = GU_PrimPoly::build(&d, 4, 0, 1);
        const float sq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (unsigned i = 0; i < 4; i++)
            square->getVertex(i).getPt()->setPos(UT_Vector4(sq[i][0], sq[i][1], 0, 1));
        mesh = GU_PrimMesh::build(&d, 4, 5, 4, 0, 0, 1);
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 5; c++)
                (*mesh)(r, c).getPt()->setPos(UT_Vector4(3.0f + float(c), float(r), 0, 1));
        GU_CircleParms cp;
        cp.detail = &d;
        cp.transform.identity();
        circle = GU_PrimCircle::build(cp, GEOPRIMCIRCLE);
    }
    // The indices of the points whose position changed since start.
    std::vector<int> moved() const
    {
        std::vector<int> out;
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            const UT_Vector4 &q = start[i];
            if (p.x() != q.x() || p.y() != q.y() || p.z() != q.z() || p.w() != q.w())
                out.push_back(int(i));
        }
        return out;
    }
    int meshPoint(unsigned r, unsigned c) const { return int((*mesh)(r, c).getPt()->getNum()); }
    void snapshot() { start = positions(d); }

    GU_Detail d;
    GEO_PrimPoly *square = nullptr;
    GU_PrimMesh *mesh = nullptr;
    GEO_Primitive *circle = nullptr;
    std::vector<UT_Vector4> start;
};

// Which points move for each choice of directions and target: faces need
// doU, hulls follow the direction code (u: a column, v: a row, both: one
// point), a target within 1e-5 or nothing to do moves nothing, and an
// unknown mode leaves everything.
TEST(GU_WarpTest, DirectionsAndTargetsChooseWhatMoves)
{
    struct Case {
        const char *name;
        int mode, doU, doV;
        float distance;
        UT_Vector3 target;
        float u, v;
        std::vector<int> squareMoved; // vertex indices of the square
        std::vector<std::pair<int, int>> meshMoved;
    };
    const std::vector<std::pair<int, int>> column1 = {{0, 1}, {1, 1}, {2, 1}, {3, 1}};
    const std::vector<std::pair<int, int>> row2 = {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}};
    const Case cases[] = {
        {"point, u only", GU_WARP_POINT, 1, 0, 0, {9, 9, 9}, 0.25f, 2.0f / 3, {1}, column1},
        {"point, v only: faces stay", GU_WARP_POINT, 0, 1, 0, {9, 9, 9}, 0.25f, 2.0f / 3, {},
         row2},
        {"point, both", GU_WARP_POINT, 1, 1, 0, {9, 9, 9}, 0.25f, 2.0f / 3, {1}, {{2, 1}}},
        {"normal, u only", GU_WARP_NORMAL, 1, 0, 2, {}, 0.25f, 2.0f / 3, {1}, column1},
        {"normal, v only: faces stay", GU_WARP_NORMAL, 0, 1, 2, {}, 0.25f, 2.0f / 3, {}, row2},
        {"normal, both", GU_WARP_NORMAL, 1, 1, 2, {}, 0.25f, 2.0f / 3, {1}, {{2, 1}}},
        {"normal, distance 0", GU_WARP_NORMAL, 1, 1, 0, {}, 0.25f, 2.0f / 3, {}, {}},
        {"no direction", GU_WARP_POINT, 0, 0, 0, {9, 9, 9}, 0.25f, 2.0f / 3, {}, {}},
        {"unknown mode", 7, 1, 1, 2, {9, 9, 9}, 0.25f, 2.0f / 3, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.snapshot();
        GU_WarpParms parms;
        parms.mode = c.mode;
        parms.doU = c.doU;
        parms.doV = c.doV;
        parms.distance = c.distance;
        parms.point.assign(c.target.x(), c.target.y(), c.target.z(), 1);
        parms.u = c.u;
        parms.v = c.v;
        EXPECT_EQ(s.d.warp(parms), 0);
        std::vector<int> want;
        for (int i : c.squareMoved)
            want.push_back(int(s.square->getVertex(unsigned(i)).getPt()->getNum()));
        for (auto rc : c.meshMoved)
            want.push_back(s.meshPoint(unsigned(rc.first), unsigned(rc.second)));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(s.moved(), want);
        EXPECT_EQ(s.d.primitiveGroups().find("__gu_warp_prims__"), nullptr);
        EXPECT_EQ(parms.group, nullptr);
    }
}

// The target of each mode: the point through the matrix (row vector),
// along the unit normal by the distance, and the primitive's own point at
// the target parameters.
TEST(GU_WarpTest, EachModeFindsItsTarget)
{
    UT_Matrix4 m;
    m.identity();
    // A quarter turn about z (row vectors: x goes to y) and a translation.
    m(0, 0) = 0, m(0, 1) = 1, m(1, 0) = -1, m(1, 1) = 0;
    m(3, 0) = 0.5f, m(3, 1) = -2, m(3, 2) = 4;
    struct Case {
        const char *name;
        int mode;
        float distance, targetU;
        UT_Vector3 squareWant; // the square's point at u = 0.125 (on edge 0-1, x = 0.5)
    };
    const Case cases[] = {
        {"matrix", GU_WARP_MATRIX, 0, 0, {0.5f, -1.5f, 4}},
        {"normal", GU_WARP_NORMAL, 2, 0, {0.5f, 0, -2}},
        {"primitive", GU_WARP_PRIMITIVE, 0, 0.375f, {1, 0.5f, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        GU_WarpParms parms;
        parms.mode = c.mode;
        parms.transform = m;
        parms.distance = c.distance;
        parms.targetU = c.targetU;
        parms.u = 0.125f;
        EXPECT_EQ(s.d.warp(parms), 0);
        UT_Vector4 p;
        ASSERT_EQ(s.square->evaluate(p, 0.125f, 0, 0, 0), 0);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(p[i], c.squareWant[i], 1e-6) << "axis " << i;
    }
    // The flat mesh along its normal: only z changes, by the distance.
    Scene s;
    GU_WarpParms parms;
    parms.mode = GU_WARP_NORMAL;
    parms.distance = 1.5f;
    parms.doV = 1;
    parms.u = 0.3f;
    parms.v = 0.4f;
    UT_Vector4 before, after;
    ASSERT_EQ(s.mesh->evaluate(before, 0.3f, 0.4f, 0, 0), 0);
    EXPECT_EQ(s.d.warp(parms), 0);
    ASSERT_EQ(s.mesh->evaluate(after, 0.3f, 0.4f, 0, 0), 0);
    EXPECT_NEAR(after.x(), before.x(), 1e-6);
    EXPECT_NEAR(after.y(), before.y(), 1e-6);
    EXPECT_NEAR(std::fabs(after.z() - before.z()), 1.5f, 1e-5);
}

// A target within 1e-5 of the point in x, y, z and w leaves every kind as
// it is; 2e-5 away moves it.
TEST(GU_WarpTest, TargetsWithinToleranceChangeNothing)
{
    for (int kind = POLY; kind <= BEZSURF; kind++) {
        SCOPED_TRACE(kindNames[kind]);
        for (float off : {0.0f, 0.8e-5f, -0.8e-5f, 4e-5f}) {
            SCOPED_TRACE(off);
            GU_Detail d;
            GEO_Primitive *prim = build(d, Kind(kind), 4, 7, 4, false, false);
            ASSERT_NE(prim, nullptr);
            UT_Vector4 p;
            ASSERT_EQ(prim->evaluate(p, 0.3f, 0.6f, 0, 0), 0);
            const std::vector<UT_Vector4> start = positions(d);
            GU_WarpParms parms;
            parms.mode = GU_WARP_POINT;
            parms.doV = 1;
            parms.u = 0.3f;
            parms.v = 0.6f;
            parms.point.assign(p.x() + off, p.y() - off, p.z() + off, 1);
            EXPECT_EQ(d.warp(parms), 0);
            const std::vector<UT_Vector4> end = positions(d);
            bool same = end.size() == start.size();
            for (size_t i = 0; same && i < end.size(); i++)
                same = end[i].x() == start[i].x() && end[i].y() == start[i].y() &&
                       end[i].z() == start[i].z();
            EXPECT_EQ(same, std::fabs(off) < 1e-5f);
        }
    }
}

// Biases and sharpnesses are clamped into [0, 1] and written back; a bias
// is passed only when asked for.
TEST(GU_WarpTest, BiasAndSharpnessAreClampedAndWrittenBack)
{
    auto warped = [](float bias, int useBias, GU_WarpParms *out) {
        GU_Detail d;
        build(d, NURBCURVE, 1, 7, 4, false, false);
        GU_WarpParms parms;
        parms.mode = GU_WARP_POINT;
        parms.point.assign(1, 2, 3, 1);
        parms.u = 0.42f;
        parms.useUBias = useBias;
        parms.uBias = bias;
        parms.vBias = -3;
        parms.uSharpness = -0.5f;
        parms.vSharpness = 2;
        EXPECT_EQ(d.warp(parms), 0);
        if (out)
            *out = parms;
        return positions(d);
    };
    GU_WarpParms parms;
    const std::vector<UT_Vector4> clamped = warped(1.7f, 1, &parms);
    EXPECT_EQ(parms.uBias, 1.0f);
    EXPECT_EQ(parms.vBias, 0.0f);
    EXPECT_EQ(parms.uSharpness, 0.0f);
    EXPECT_EQ(parms.vSharpness, 1.0f);
    const std::vector<UT_Vector4> one = warped(1.0f, 1, nullptr);
    const std::vector<UT_Vector4> half = warped(0.5f, 1, nullptr);
    const std::vector<UT_Vector4> unusedLow = warped(0.1f, 0, nullptr);
    const std::vector<UT_Vector4> unusedHigh = warped(0.9f, 0, nullptr);
    auto equal = [](const std::vector<UT_Vector4> &a, const std::vector<UT_Vector4> &b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); i++)
            for (int k = 0; k < 4; k++)
                if (a[i][k] != b[i][k])
                    return false;
        return true;
    };
    EXPECT_TRUE(equal(clamped, one));
    EXPECT_FALSE(equal(clamped, half));
    EXPECT_TRUE(equal(unusedLow, unusedHigh));
    EXPECT_FALSE(equal(unusedLow, one));

    // The v bias of a surface warped along v alone and along both: passed
    // as given when useVBias is set, -1 whatever vBias holds when it is
    // clear.
    for (int doU : {0, 1}) {
        SCOPED_TRACE(doU ? "along u and v" : "along v");
        auto surface = [&](float bias, int useBias) {
            GU_Detail d;
            build(d, NURBSURF, 7, 7, 4, false, false);
            GU_WarpParms parms;
            parms.mode = GU_WARP_POINT;
            parms.point.assign(1, 2, 3, 1);
            parms.doU = doU;
            parms.doV = 1;
            parms.u = 0.42f;
            parms.v = 0.37f;
            parms.useVBias = useBias;
            parms.vBias = bias;
            EXPECT_EQ(d.warp(parms), 0);
            return positions(d);
        };
        const std::vector<UT_Vector4> vUnusedLow = surface(0.1f, 0), vUnusedHigh = surface(0.9f, 0);
        const std::vector<UT_Vector4> vZero = surface(0.0f, 1), vOne = surface(1.0f, 1);
        EXPECT_TRUE(equal(vUnusedLow, vUnusedHigh));
        EXPECT_FALSE(equal(vZero, vOne));
        EXPECT_FALSE(equal(vUnusedLow, vOne));
    }
}

// The target is compared with the point in all four components: a weight
// that differs by more than 1e-5 still warps (with the x, y, z difference,
// here none), an equal one leaves the primitive alone, and the matrix and
// point targets keep the point's own weight. A sharp warp between two
// vertices of a polygon inserts a vertex there, so a call shows in the
// vertex count even when nothing moves. The polygon runs (0, 0, 0) to
// (2, 0, 0) and back to (1, 0, 0): its point at u = 0.25 (real 0.5) and its
// last vertex (u = 1) share x, y and z.
TEST(GU_WarpTest, TheWeightCountsInTheTargetComparison)
{
    UT_Matrix4 identity;
    identity.identity();
    struct Case {
        const char *name;
        int mode;
        float weight;     // of the first two points
        float lastWeight; // of the last point
        int vertices;     // after the warp
    } cases[] = {
        {"primitive, weights differ", GU_WARP_PRIMITIVE, 1, 2, 4},
        {"primitive, weights 2e-5 apart", GU_WARP_PRIMITIVE, 1, 1.00002f, 4},
        {"primitive, weights equal", GU_WARP_PRIMITIVE, 1, 1, 3},
        {"identity matrix, weight 3", GU_WARP_MATRIX, 3, 3, 3},
        {"point at the same place, weight 3", GU_WARP_POINT, 3, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 3, 1, 1);
        ASSERT_NE(poly, nullptr);
        poly->getVertex(0).getPt()->setPos(UT_Vector4(0, 0, 0, c.weight));
        poly->getVertex(1).getPt()->setPos(UT_Vector4(2, 0, 0, c.weight));
        poly->getVertex(2).getPt()->setPos(UT_Vector4(1, 0, 0, c.lastWeight));
        GU_WarpParms parms;
        parms.mode = c.mode;
        parms.u = 0.25f;
        parms.uSharpness = 1;
        parms.targetU = 1;
        parms.transform = identity;
        parms.point.assign(1, 0, 0, 1); // w is not used
        EXPECT_EQ(d.warp(parms), 0);
        EXPECT_EQ(poly->getVertexCount(), c.vertices);
        for (int i = 0; i < poly->getVertexCount(); i++) {
            const UT_Vector4 &p = poly->getVertex(unsigned(i)).getPt()->getPos();
            EXPECT_EQ(p.y(), 0) << i;
            EXPECT_EQ(p.z(), 0) << i;
        }
    }
}

// A group limits the warp to its members and stays the caller's; without
// one every face and hull warps and the working group is gone.
TEST(GU_WarpTest, GroupChoosesThePrimitives)
{
    Scene s;
    s.snapshot();
    GB_PrimitiveGroup *g = s.d.primitiveGroups().newGroup("pick");
    g->add(s.mesh);
    g->add(s.circle);
    GU_WarpParms parms;
    parms.mode = GU_WARP_MATRIX;
    parms.transform(3, 2) = 1;
    parms.u = 0.5f;
    parms.group = g;
    EXPECT_EQ(s.d.warp(parms), 0);
    EXPECT_EQ(parms.group, g);
    const std::vector<int> meshOnly = s.moved();
    EXPECT_EQ(meshOnly.size(), 4u);
    for (int i : meshOnly)
        EXPECT_EQ(s.mesh->usesPoint(s.d.point(unsigned(i))), 1);

    Scene all;
    all.snapshot();
    GU_WarpParms every;
    every.transform(3, 2) = 1;
    every.u = 0.5f;
    EXPECT_EQ(all.d.warp(every), 0);
    EXPECT_EQ(every.group, nullptr);
    EXPECT_EQ(all.d.primitiveGroups().find("__gu_warp_prims__"), nullptr);
    // The square's far corner and the mesh's middle column; the circle's
    // centre stays.
    EXPECT_EQ(all.moved().size(), 1u + 4u);
    EXPECT_EQ(all.circle->getVertex(0).getPt()->getPos().z(), 0);
}

// Numbers that are not finite are refused before anything moves; a
// primitive that cannot be evaluated ends the warp with -1, the ones before
// it warped and the ones after it as they were.
TEST(GU_WarpTest, BadNumbersAndFailedPrimitives)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        void (*set)(GU_WarpParms &, float);
        float value;
    } cases[] = {
        {"u", [](GU_WarpParms &p, float x) { p.u = x; }, nan},
        {"v", [](GU_WarpParms &p, float x) { p.v = x; }, inf},
        {"bias", [](GU_WarpParms &p, float x) { p.uBias = x; }, nan},
        {"sharpness", [](GU_WarpParms &p, float x) { p.vSharpness = x; }, nan},
        {"point", [](GU_WarpParms &p, float x) { p.point.x() = x; }, -inf},
        {"matrix", [](GU_WarpParms &p, float x) { p.transform(3, 1) = x; }, nan},
        {"distance", [](GU_WarpParms &p, float x) { p.distance = x; }, inf},
        {"target u", [](GU_WarpParms &p, float x) { p.targetU = x; }, nan},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int mode = GU_WARP_MATRIX; mode <= GU_WARP_PRIMITIVE; mode++) {
            SCOPED_TRACE(mode);
            Scene s;
            s.snapshot();
            GU_WarpParms parms;
            parms.mode = mode;
            parms.doV = 1;
            parms.distance = 1;
            parms.u = 0.3f;
            parms.v = 0.3f;
            parms.targetU = 0.7f;
            parms.point.assign(5, 5, 5, 1);
            parms.transform(3, 0) = 1;
            c.set(parms, c.value);
            const bool used = std::string(c.name) == "u" || std::string(c.name) == "v" ||
                              std::string(c.name) == "bias" ||
                              std::string(c.name) == "sharpness" ||
                              (std::string(c.name) == "point" && mode == GU_WARP_POINT) ||
                              (std::string(c.name) == "matrix" && mode == GU_WARP_MATRIX) ||
                              (std::string(c.name) == "distance" && mode == GU_WARP_NORMAL) ||
                              (std::string(c.name) == "target u" && mode == GU_WARP_PRIMITIVE);
            EXPECT_EQ(s.d.warp(parms), used ? -1 : 0);
            if (used) {
                EXPECT_TRUE(s.moved().empty());
            }
            for (unsigned i = 0; i < s.d.numPoints(); i++)
                for (int k = 0; k < 4; k++)
                    EXPECT_TRUE(std::isfinite(s.d.point(i)->getPos()[k]));
        }
    }

    // A polygon without vertices between two others.
    GU_Detail d;
    GEO_PrimPoly *first = GU_PrimPoly::build(&d, 3, 1, 1);
    GU_PrimPoly::build(&d, 0, 1, 1);
    GEO_PrimPoly *last = GU_PrimPoly::build(&d, 3, 1, 1);
    GU_WarpParms parms;
    parms.mode = GU_WARP_POINT;
    parms.point.assign(0, 0, 7, 1);
    EXPECT_EQ(d.warp(parms), -1);
    EXPECT_EQ(first->getVertex(0).getPt()->getPos().z(), 7);
    EXPECT_EQ(last->getVertex(0).getPt()->getPos().z(), 0);
}

// A vertex a sharp warp inserts takes its point values from its
// neighbours, and the inserted vertex alone moves.
TEST(GU_WarpTest, InsertedPointsInterpolateAttributes)
{
    GU_Detail d;
    GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 3, 1, 1);
    const int cd = d.addDiffuseAttribute(GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0.5f}, {0, 0, 1}};
    for (unsigned i = 0; i < 3; i++) {
        GEO_Point *p = poly->getVertex(i).getPt();
        p->setPos(UT_Vector4(float(i), 0, 0, 1));
        float *f = p->getData().floatAt(cd);
        for (int k = 0; k < 3; k++)
            f[k] = colours[i][k];
    }
    GU_WarpParms parms;
    parms.mode = GU_WARP_POINT;
    parms.u = 0.625f; // real 1.25: a quarter from vertex 1 to vertex 2
    parms.uSharpness = 1;
    parms.point.assign(1.25f, 3, 0, 1);
    ASSERT_EQ(d.warp(parms), 0);
    ASSERT_EQ(poly->getVertexCount(), 4);
    const GEO_Point *added = poly->getVertex(2).getPt();
    EXPECT_FLOAT_EQ(added->getPos().x(), 1.25f);
    EXPECT_FLOAT_EQ(added->getPos().y(), 3);
    const float *f = added->getData().floatAt(cd);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(f[k], 0.75f * colours[1][k] + 0.25f * colours[2][k], 1e-6) << k;
    for (unsigned i : {0u, 1u, 3u})
        EXPECT_EQ(poly->getVertex(i).getPt()->getPos().y(), 0) << i;
}

// Along the normal a curve passes its bias on: two biases move different
// control vertices, and both carry the point at u by the distance along
// the flat curve's normal.
TEST(GU_WarpTest, CurvesAlongTheNormalTakeTheBias)
{
    std::vector<std::vector<UT_Vector4>> results;
    for (float bias : {0.0f, 1.0f}) {
        SCOPED_TRACE(bias);
        GU_Detail d;
        GEO_Primitive *curve = build(d, NURBCURVE, 1, 7, 4, false, false);
        ASSERT_NE(curve, nullptr);
        for (unsigned i = 0; i < 7; i++) {
            UT_Vector4 &p = curve->getVertex(i).getPt()->getPos();
            p.y() = std::sin(float(i));
            p.z() = 0;
        }
        UT_Vector4 before, after;
        ASSERT_EQ(curve->evaluate(before, 0.42f, 0, 0, 0), 0);
        GU_WarpParms parms;
        parms.mode = GU_WARP_NORMAL;
        parms.distance = 0.75f;
        parms.u = 0.42f;
        parms.useUBias = 1;
        parms.uBias = bias;
        ASSERT_EQ(d.warp(parms), 0);
        ASSERT_EQ(curve->evaluate(after, 0.42f, 0, 0, 0), 0);
        EXPECT_NEAR(after.x(), before.x(), 1e-5);
        EXPECT_NEAR(after.y(), before.y(), 1e-5);
        EXPECT_NEAR(std::fabs(after.z()), 0.75f, 1e-5);
        results.push_back(positions(d));
    }
    int differ = 0;
    for (size_t i = 0; i < results[0].size(); i++)
        differ += results[0][i].z() != results[1][i].z();
    EXPECT_EQ(differ, 2);
}

// Interrupts the running warp at the given poll.
int thePollsLeft = 0;
void interruptLater(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --thePollsLeft <= 0)
        me->interrupt(0);
}

class GU_WarpInterruptTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        UT_Interrupt *intr = UTgetInterrupt();
        intr->setCallback(nullptr);
        intr->setEnabled(0, 0);
    }
};

// An interrupt before a primitive's poll leaves it and the ones after it
// as they were, keeps the ones before warped, and answers -1.
TEST_F(GU_WarpInterruptTest, StopsBeforeThePolledPrimitive)
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(interruptLater);
    for (int polls : {1, 2, 3}) {
        SCOPED_TRACE(polls);
        GU_Detail d;
        std::vector<GEO_PrimPoly *> polys;
        for (int i = 0; i < 3; i++)
            polys.push_back(GU_PrimPoly::build(&d, 2, 1, 1));
        GU_WarpParms parms;
        parms.mode = GU_WARP_POINT;
        parms.point.assign(0, 0, 5, 1);
        parms.interrupt = intr;
        thePollsLeft = polls;
        EXPECT_EQ(d.warp(parms), -1);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(polys[size_t(i)]->getVertex(0).getPt()->getPos().z(), i < polls - 1 ? 5 : 0)
                << i;
        EXPECT_EQ(d.primitiveGroups().find("__gu_warp_prims__"), nullptr);
    }
}

} // namespace
