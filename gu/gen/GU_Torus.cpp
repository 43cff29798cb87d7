// The torus generator: a sampled mesh (also made into polygons), the exact
// rational NURB or Bezier torus built from quarter arcs, or a spline
// surface through a sampled mesh; then the wraps, caps and texture asked
// for.
#include "geo/GB_Basis.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_QuadricBuild.h"
#include "gu/gen/GU_TorusParms.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {

// Codes of the "GU" message family an imperfect torus warns with.
enum GU_TorusWarning : int {
    GU_WARN_TORUS_ORDER_V = 47,    // vertical order lowered to rows + 1
    GU_WARN_TORUS_ORDER_U = 48,    // horizontal order lowered to cols + 1
};
static_assert(GU_WARN_TORUS_ORDER_V == 47 && GU_WARN_TORUS_ORDER_U == 48,
              "message codes of the GU family");

const float theFullTurn = 6.2831855f;

// The start and span of one direction's angle range: the full turn when
// wrapped, else the range between begin and end, a span within 0.0001 of a
// full turn snapping to it.
void torusRange(int wrapped, float begin, float end, float &start, float &span)
{
    if (wrapped) {
        start = 0.0f;
        span = theFullTurn;
        return;
    }
    start = std::min(begin, end);
    span = std::fabs(end - begin);
    if (std::fabs(span - theFullTurn) < 0.0001f)
        span = theFullTurn;
}

// A NURB basis of five breakpoints whose interior knots have multiplicity
// order - 1, checked against n wrapped vertices; null when refused.
GB_NURBBasis *torusQuarterBasis(int order, int n)
{
    auto *b = new (std::nothrow) GB_NURBBasis(5, order - 1, order);
    if (b && !b->checkValid(n, b->getLength(), 1)) {
        delete b;
        b = nullptr;
    }
    return b;
}

// The full circle as 4 (order - 1) rational control points (x, y, w),
// positions divided by their weights, starting at (1, 0) towards (0, 1).
std::vector<UT_Vector4> torusCircle(int order)
{
    std::vector<UT_Vector4> quarter, circle;
    GUquarterArc(order - 1, quarter);
    for (int q = 0; q < 4; q++)
        for (UT_Vector4 p : quarter) {
            for (int turn = 0; turn < q; turn++)
                p = UT_Vector4(-p.y(), p.x(), 0.0f, p.w());
            circle.push_back(p);
        }
    return circle;
}

// The exact rational torus as a NURB or Bezier surface; null when it could
// not be made (nothing left). A stop returns the surface as far as it was
// made.
GEO_Primitive *torusExact(GU_Detail &gdp, GU_TorusParms &p, int type)
{
    const bool nurb = type == GEOPRIMNURBSURF;
    const int uorder = std::max(p.uorder, 3), vorder = std::max(p.vorder, 3);
    if (uorder > GB_Basis::theMaxOrder || vorder > GB_Basis::theMaxOrder)
        return nullptr;
    const int cols = 4 * uorder - 4, rows = 4 * vorder - 4;
    GU_Poll intr(p.interrupt);
    if (nurb && !intr.opStart("Building Torus")) {
        intr.opEnd();
        return nullptr;
    }
    p.closeU = p.closeV = 1;
    const unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    auto fail = [&]() -> GEO_Primitive * {
        GUquadricDropFrom(gdp, firstPoint, firstPrim);
        if (nurb)
            intr.opEnd();
        return nullptr;
    };
    if (!nurb) {
        // The Bezier torus opens no operation of its own: a stop ends the
        // net where it is, and the surface is still made rational.
        GEO_SplineSurface *s = GU_PrimBezierMesh::build(&gdp, rows, cols, uorder, vorder, 1, 1,
                                                        p.connectivity, 1, p.interrupt);
        if (!s || !s->getNumRows())
            return fail();
        if (s->mapUDomain(0, 1) != 0 || s->mapVDomain(0, 1) != 0)
            return fail();
        gdp.torusInitNet(p, rows, cols, uorder, vorder, s);
        s->checkRational(1);
        return s;
    }
    GU_PrimNURBMesh *n = GU_PrimNURBMesh::build(&gdp, rows, cols, uorder, vorder, 1, 1, 1, 1,
                                                p.connectivity, 1, p.interrupt);
    if (!n)
        return fail();
    // A stop leaves the surface built so far in the detail and returns it:
    // its bases, domains, net and rational flag are each set only while
    // the cook goes on.
    if (!intr.opInterrupt()) {
        GB_NURBBasis *ub = torusQuarterBasis(uorder, cols);
        GB_NURBBasis *vb = torusQuarterBasis(vorder, rows);
        if (!ub || !vb) {
            delete ub;
            delete vb;
            return fail();
        }
        n->setUBasis(ub);
        n->setVBasis(vb);
        if (!intr.opInterrupt()) {
            if (n->mapUDomain(0, 1) != 0 || n->mapVDomain(0, 1) != 0)
                return fail();
            gdp.torusInitNet(p, rows, cols, uorder, vorder, n);
            if (!intr.stopped())
                n->checkRational(1);
        }
    }
    intr.opEnd();
    return n;
}

// A non-rational surface through a sampled mesh of the adjusted parameters.
// The NURB surface is built inside "Building Torus", as the exact one is: a
// stop standing at its start builds nothing.
GEO_Primitive *torusImperfect(GU_Detail &gdp, const GU_TorusParms &p, int type)
{
    const bool nurb = type == GEOPRIMNURBSURF;
    GU_Poll intr(p.interrupt);
    if (nurb && !intr.opStart("Building Torus")) {
        intr.opEnd();
        return nullptr;
    }
    auto done = [&](GEO_Primitive *made) {
        if (nurb)
            intr.opEnd();
        return made;
    };
    const GU_TorusParms fit = p.adjustForFit();
    const unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    // An interrupted sampling leaves its mesh in the detail; a mesh that
    // could not be made leaves nothing.
    GEO_Hull *mesh = gdp.torusMesh(fit);
    if (!mesh)
        return done(nullptr);
    GEO_Primitive *s =
        GUquadricInterpolateHull(gdp, *mesh, type, fit.uorder, fit.vorder, fit.connectivity,
                                 GU_QUADRIC_FIT_UNIFORM, fit.interrupt);
    gdp.deletePrimitive(mesh, 1);
    if (!s) {
        GUquadricDropFrom(gdp, firstPoint, firstPrim);
        return done(nullptr);
    }
    auto *hull = dynamic_cast<GEO_Hull *>(s);
    if (hull && !intr.stopped())
        hull->checkRational(1);
    return done(s);
}

} // namespace

// The sampled torus: rows around the tube, columns around the ring. The
// mesh, or null when it could not be made (nothing left) or the sampling
// was interrupted (the mesh stays).
GEO_Hull *GU_Detail::torusMesh(const GU_TorusParms &p)
{
    // Rows and columns come from synth parameters: sized in 64 bits and
    // refused past the bound before anything is made.
    const long long wideRows = std::max(p.rows, 1) + (p.closeV ? 0LL : 1LL);
    const long long wideCols = std::max(p.cols, 1) + (p.closeU ? 0LL : 1LL);
    if (wideRows * wideCols > GU_QUADRIC_MAX_POINTS)
        return nullptr;
    const int rows = std::max(p.rows, 1), cols = std::max(p.cols, 1);
    const int meshRows = int(wideRows), meshCols = int(wideCols);
    GU_PrimMesh *mesh =
        GU_PrimMesh::build(this, meshRows, meshCols, p.connectivity, p.closeU, p.closeV, 1);
    if (!mesh)
        return nullptr;
    GU_Poll intr(p.interrupt);
    if (!intr.opStart("Generating Torus")) {
        intr.opEnd();
        return mesh;
    }
    float ustart, uspan, vstart, vspan;
    torusRange(p.closeU, p.ubegin, p.uend, ustart, uspan);
    torusRange(p.closeV, p.vbegin, p.vend, vstart, vspan);
    const float du = uspan / float(cols), dv = vspan / float(rows);
    const int lastCol = p.closeU ? cols - 1 : cols;
    const float R = p.majorRadius, r = p.minorRadius;
    float u = p.closeU ? -ustart - du : -ustart;
    for (int c = lastCol; c >= 0; c--, u -= du) {
        const float cu = std::cos(u), su = std::sin(u);
        float v = -vstart - float(M_PI);
        for (int row = 0; row < meshRows; row++, v -= dv) {
            if (intr.opInterrupt()) {
                intr.opEnd();
                return nullptr;
            }
            const float t = R - std::cos(v) * r;
            const float a = t * cu, b = t * su, h = std::sin(v) * r;
            UT_Vector4 pos;
            switch (p.orientation) {
            case 0:
                pos = UT_Vector4(p.xcenter - h, a + p.ycenter, b + p.zcenter, 1.0f);
                break;
            case 1:
                pos = UT_Vector4(a + p.xcenter, p.ycenter - h, p.zcenter - b, 1.0f);
                break;
            case 2:
                pos = UT_Vector4(p.xcenter - a, b + p.ycenter, h + p.zcenter, 1.0f);
                break;
            default:
                continue;
            }
            (*mesh)(unsigned(row), unsigned(c)).getPt()->setPos(pos);
        }
    }
    intr.opEnd();
    return mesh;
}

// The exact control net: the cross-section circle of radius r about (R, 0,
// 0) in the XY plane revolved about Y from +x towards +z, then oriented and
// moved to the centre.
void GU_Detail::torusInitNet(const GU_TorusParms &p, int rows, int cols, int uorder,
                             int vorder, GEO_Hull *hull)
{
    // The net of the orders holds 4 (order - 1) points each way; a surface
    // or a count that does not match it gets nothing written.
    if (!hull || uorder < 3 || vorder < 3 || uorder > GB_Basis::theMaxOrder ||
        vorder > GB_Basis::theMaxOrder || rows != 4 * vorder - 4 || cols != 4 * uorder - 4 ||
        int(hull->getNumRows()) != rows || int(hull->getNumCols()) != cols)
        return;
    GEO_Hull &surface = *hull;
    const std::vector<UT_Vector4> section = torusCircle(vorder), ring = torusCircle(uorder);
    const float R = p.majorRadius, r = p.minorRadius;
    const bool flat = std::fabs(r) < FLT_MIN;
    GU_Poll intr(p.interrupt);
    intr.opStart("Initializing Torus");
    unsigned counter = 0;
    for (int c = 0; c < cols; c++) {
        const UT_Vector4 &ur = ring[size_t(c)];
        for (int row = 0; row < rows; row++) {
            if ((counter++ & 255) == 0 && intr.opInterrupt()) {
                intr.opEnd();
                return;
            }
            const UT_Vector4 &s = section[size_t(row)];
            const float X = flat ? R : R + r * s.x();
            const float Y = flat ? 0.0f : r * s.y();
            const float w = (flat ? 1.0f : s.w()) * ur.w();
            float x = X * ur.x(), y = Y, z = X * ur.y();
            switch (p.orientation) {
            case 0:
                std::swap(x, y);
                x = -x;
                break;
            case 1:
                y = -y;
                z = -z;
                break;
            case 2: {
                const float oy = y;
                x = -x;
                y = z;
                z = oy;
                break;
            }
            default:
                break;
            }
            surface(unsigned(row), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(x + p.xcenter, y + p.ycenter, z + p.zcenter, w));
        }
    }
    intr.opEnd();
}

GEO_Primitive *GU_Detail::torusNURBS(GU_TorusParms &parms)
{
    return parms.imperfect ? torusImperfect(*this, parms, GEOPRIMNURBSURF)
                           : torusExact(*this, parms, GEOPRIMNURBSURF);
}

GEO_Primitive *GU_Detail::torusBezier(GU_TorusParms &parms)
{
    return parms.imperfect ? torusImperfect(*this, parms, GEOPRIMBEZSURF)
                           : torusExact(*this, parms, GEOPRIMBEZSURF);
}

GU_TorusParms GU_TorusParms::adjustForFit() const
{
    GU_TorusParms fit = *this;
    if (fit.vorder > (long long)fit.rows + 1) {
        fit.vorder = fit.rows + 1;
        UTaddWarning("GU", GU_WARN_TORUS_ORDER_V, std::to_string(fit.vorder).c_str());
    }
    if (fit.uorder > (long long)fit.cols + 1) {
        fit.uorder = fit.cols + 1;
        UTaddWarning("GU", GU_WARN_TORUS_ORDER_U, std::to_string(fit.uorder).c_str());
    }
    if (fit.closeU && (fit.uorder & 1) && !(fit.cols & 1))
        fit.cols++;
    if (fit.closeV && (fit.vorder & 1) && !(fit.rows & 1))
        fit.rows++;
    return fit;
}

GEO_Primitive *GU_Detail::torus(int primType, GU_TorusParms &parms)
{
    GEO_Primitive *made = nullptr;
    switch (primType) {
    case GEOPRIMPOLY:
    case GEOPRIMMESH:
        made = torusMesh(parms);
        break;
    case GEOPRIMNURBSURF:
        made = torusNURBS(parms);
        break;
    case GEOPRIMBEZSURF:
        made = torusBezier(parms);
        break;
    default:
        return nullptr;
    }
    auto *hull = dynamic_cast<GEO_Hull *>(made);
    if (!hull)
        return nullptr;
    if (parms.capV)
        hull->wrapV(0, 1);
    if (parms.capU) {
        GU_CapParms caps;
        for (int side : {GU_CAP_FIRST_V, GU_CAP_LAST_V}) {
            caps.type[side] = GU_CAP_FACETED;
            caps.divisions[side] = 0;
            caps.scale[side] = 1.0f;
        }
        buildEndCaps(hull, caps, parms.interrupt);
    }
    if (parms.texture)
        applyTexture(GU_TEXTURE_ROWCOL, parms.orientation, nullptr, 1, 1, nullptr, 0,
                     parms.interrupt);
    if (primType == GEOPRIMPOLY) {
        GU_ConvertParms cp;
        cp.interrupt = parms.interrupt;
        cp.toType = GEOPRIMPOLY;
        cp.surfaceType = parms.connectivity;
        if (auto *gu = dynamic_cast<GU_Primitive *>(hull))
            made = gu->convert(cp, nullptr);
    }
    return made;
}
