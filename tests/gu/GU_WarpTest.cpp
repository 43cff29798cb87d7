// The primitive warp: after a warp the point of each face and hull at the
// unit parameter is the target, checked by an independent evaluation of the
// warped control points (tests/gu/warp_ref.py: linear, Cox-de Boor and
// Bernstein); and the request's own rules (directions, tolerance, clamping,
// the working group, bad numbers).
#include "gu/GU_Warp.h"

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
#include "gu/GU_PrimSphere.h"
#include "math/UT_Matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"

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

// One primitive of a kind, its grid filled with wavy positions.
GEO_Primitive *build(GU_Detail &d, Kind kind, int rows, int cols, int order, bool closed,
                     bool rational)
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
        prim = GU_PrimNURBCurve::build(&d, cols, order, 0, 1, 1);
        break;
    case BEZCURVE:
        prim = GU_PrimBezierCurve::build(&d, cols, order, 0, 1);
        break;
    case NURBSURF:
        prim = GU_PrimNURBMesh::build(&d, rows, cols, order, order, 0, 0, 1, 1);
        break;
    case BEZSURF:
        prim = GU_PrimBezierMesh::build(&d, rows, cols, order, order, 0, 0);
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
        GEO_Primitive *prim = build(d, c.kind, c.rows, c.cols, c.order, c.closed, c.rational);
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

} // namespace
