/*
 * Builds, converts and ray-tests tapered tubes. The unit tube stands along y from -0.5 to 0.5,
 * with radius 1 at its first row and the taper at its last. Mesh, polygon and imperfect spline
 * results all start from tubeMesh, exact splines from a net of four quarter arcs, and a tube
 * primitive stores just its placement, taper and closed flag. The builders note the detail's point
 * and primitive counts first and treat everything behind those marks as their own when they
 * texture, transform or drop it. Conversion goes through the same builders, then copies the tube's
 * values onto the result before the tube is retired. Rays are solved against the cone and end
 * discs in the tube's local space, without building geometry.
 */
#include "gu/GU_PrimTube.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_QuadricBuild.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

// The defaults describe an exact (imperfect 0), untapered tube of unit size at the origin, cubic
// in both directions.
GU_TubeParms::GU_TubeParms()
    : detail(nullptr), centrePoint(nullptr), rows(2), cols(10), orderU(4), orderV(4),
      imperfect(0), taper(1.0f), surfaceType(4), addTexture(0)
{
    transform.identity();
}

GU_CapParms::GU_CapParms() : preserveShapeU(1), preserveShapeV(1)
{
    for (int i = 0; i < 4; i++) {
        type[i] = GU_CAP_NONE;
        divisions[i] = 10;
        scale[i] = 1.0f;
    }
}

// The matrix takes the unit tube to the two ends: rows 0 and 2 carry the radius, row 1 the axis,
// row 3 the centre. For p0 (0,0,0), p1 (0,4,0) and radius 2, row 1 is (0,4,0) and row 3 is
// (0,2,0), so y = -0.5 lands on p0 and y = 0.5 on p1.
void
GU_TubeParms::setEndPoints(const UT_Vector4 &p0, const UT_Vector4 &p1, float radius)
{
    UT_Vector3 d(p1.x() - p0.x(), p1.y() - p0.y(), p1.z() - p0.z());
    // The rotation gets the copy `to`, because d is needed below at its full length.
    UT_Vector3 up(0, 1, 0), to = d;
    UT_Matrix3 R;
    R.identity();
    if (UT_Matrix3::rotationBetween(up, to, R, 1) != 0 && d.y() < 0) {
        // Straight down: the rotation about x × y is not defined; a mirror
        // in z keeps the rows' order along the axis.
        R.identity();
        // The axis row points down in this case, so the negated z row also keeps the determinant
        // positive and the tube is not turned inside out.
        R(2, 2) = -1;
    }
    transform.identity();
    for (int j = 0; j < 3; j++) {
        transform(0, j) = radius * R(0, j);
        // Not scaled to unit length: the unit tube is 1 high, so the whole vector gives the tube
        // its length. Row 1 of R is not used.
        transform(1, j) = d[j];
        transform(2, j) = radius * R(2, j);
    }
    transform(3, 0) = p0.x() + d.x() / 2;
    transform(3, 1) = p0.y() + d.y() / 2;
    transform(3, 2) = p0.z() + d.z() / 2;
    transform(3, 3) = 1;
}

namespace {

// "GU" messages of the spline tubes.
enum {
    GU_WARN_VORDER_REDUCED = 47,   // the order along the axis was lowered
    GU_WARN_UORDER_REDUCED = 48    // the order around the axis was lowered
};

// One column of the unit tube: its direction around the axis, and its
// point on each row of the tapered side.
struct TubeColumn {
    double ca = 1, sa = 0;

    // Lets placeBuilt declare a fixed array of columns before filling it.
    TubeColumn() = default;
    TubeColumn(int c, int cols)
    {
        // The angle runs backwards and at() negates the sine, so columns go from +x towards +z.
        // With 4 columns, column 1 has a = 3π/2 and sa = -1, which puts it at z = +rho.
        const double a = 2 * M_PI * (cols - c) / cols;
        ca = std::cos(a);
        sa = std::sin(a);
    }
    // The radius and height of row r of the tapered side.
    static double rowRadius(int r, int rows, float taper)
    {
        // Needs at least 2 rows, since rows - 1 divides here and in rowHeight. Three rows at taper
        // 0.5 get radii 1, 0.75, 0.5 and heights -0.5, 0, 0.5.
        return 1.0 + r * (double(taper) - 1.0) / (rows - 1);
    }
    static double rowHeight(int r, int rows) { return -0.5 + double(r) / (rows - 1); }

    UT_Vector4 at(double rho, double y) const
    {
        return UT_Vector4(float(rho * ca), float(y), float(-rho * sa), 1);
    }
    UT_Vector4 point(int r, int rows, float taper) const
    {
        return at(rowRadius(r, rows, taper), rowHeight(r, rows));
    }
};

// The mesh tube, untransformed: rows x cols points on the tapered side.
// Null (nothing left behind) when the grid is refused or the filling is
// interrupted.
GU_PrimMesh *
tubeMesh(GU_Detail &gdp, int rows, int cols, float taper, int surfaceType, UT_Interrupt *interrupt)
{
    // Taken before the grid is made, so that an interrupted fill can drop exactly what was added.
    unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    GU_PrimMesh *mesh = GU_PrimMesh::build(&gdp, rows, cols, surfaceType, 1, 0, 1);
    if (!mesh)
        return nullptr;
    GU_Poll intr(interrupt);
    // A refused start counts as an interruption: the loops are skipped, opEnd still runs and the
    // new grid is dropped.
    bool stopped = !intr.opStart("Building Tube");
    unsigned char counter = 0;
    for (int c = cols - 1; c >= 0 && !stopped; c--) {
        const TubeColumn col(c, cols);
        for (int r = 0; r < rows; r++) {
            // The 8-bit counter wraps to 0 after 256 points, so the poll happens at the first
            // point and then at every 256th.
            if (counter++ == 0 && intr.opInterrupt()) {
                stopped = true;
                break;
            }
            (*mesh)(unsigned(r), unsigned(c)).getPt()->setPos(col.point(r, rows, taper));
        }
    }
    intr.opEnd();
    if (stopped) {
        GUquadricDropFrom(gdp, firstPoint, firstPrim);
        return nullptr;
    }
    return mesh;
}

// The exact spline tube's control net, untransformed: every row the four
// rational quarter arcs of degree orderU - 1 at the row's radius and
// height. False (nothing changed after the interruption) when interrupted.
bool
tubeExactNet(GEO_Hull &hull, float taper, int orderU, UT_Interrupt *interrupt)
{
    // M is the degree. Each quarter uses arc points 0 to M - 1; its end point is left out because
    // it is the first point of the next quarter. Order 4 gives M = 3 and 12 columns, which the
    // hull must already have.
    const int M = orderU - 1, rows = int(hull.getNumRows());
    std::vector<UT_Vector4> arc;
    GUquarterArc(M, arc);
    GU_Poll intr(interrupt);
    bool stopped = !intr.opStart("Setting Tube CVs");
    for (int r = 0; r < rows && !stopped; r++) {
        if (intr.opInterrupt()) {
            stopped = true;
            break;
        }
        // Row count is at least 2 here, because buildSplineTube raises it before the hull is made.
        const float rho = 1.0f + float(r) * (taper - 1.0f) / float(rows - 1);
        const float y = -0.5f + float(r) / float(rows - 1);
        for (int j = 0; j < M; j++) {
            const float x = arc[size_t(j)].x() * rho, z = arc[size_t(j)].y() * rho;
            const float w = arc[size_t(j)].w();
            // Each entry turns (x, z) a further 90 degrees by swapping and negating, so the four
            // quarters match without rounding differences. With M = 3, arc point 1 fills columns
            // 1, 4, 7 and 10.
            const UT_Vector4 turns[4] = {UT_Vector4(x, y, z, w), UT_Vector4(-z, y, x, w),
                                         UT_Vector4(-x, y, -z, w), UT_Vector4(z, y, -x, w)};
            for (int q = 0; q < 4; q++)
                hull(unsigned(r), unsigned(j + q * M)).getPt()->setPos(turns[q]);
        }
    }
    intr.opEnd();
    return !stopped;
}

// Rewrites the knots of both bases without touching control points, so it can run before the net
// is set. The mapped knots are collected in a separate vector and replace the old ones when
// complete.
void
tubeMapDomains(GEO_SplineSurface &s)
{
    for (GB_Basis *b : {s.getUBasis(), s.getVBasis()}) {
        if (!b)
            continue;
        std::vector<float> mapped;
        b->mapKnots(mapped, 1.0f, nullptr);
        b->knots() = mapped;
    }
}

// The mesh tube with texture, placement and caps.
GEO_Primitive *
buildMeshTube(const GU_TubeParms &parms, const GU_CapParms &caps)
{
    GU_Detail &gdp = *parms.detail;
    // Fewer than 2 rows would make the row formulas divide by zero.
    const int rows = std::max(parms.rows, 2), cols = std::max(parms.cols, 2);
    // The product is taken in 64 bits: 100000 x 100000 would overflow an int before it could be
    // compared with the limit. A NaN or infinite taper would spread into every point past the
    // first row.
    if ((long long)rows * cols > GU_QUADRIC_MAX_POINTS || !std::isfinite(parms.taper))
        return nullptr;
    unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    GU_PrimMesh *mesh = tubeMesh(gdp, rows, cols, parms.taper, parms.surfaceType, parms.interrupt);
    if (!mesh)
        return nullptr;
    // At this stage the mesh is the only new primitive, so this pass does not reach the caps.
    if (parms.addTexture)
        GUquadricTextureFrom(gdp, firstPrim, GU_Detail::GU_TEXTURE_ROWCOL, 1, 1, parms.interrupt);
    if (!GUquadricTransformFrom(gdp, firstPoint, parms.transform, "Transforming Tube",
                                parms.interrupt)) {
        GUquadricDropFrom(gdp, firstPoint, firstPrim);
        return nullptr;
    }
    // Caps come last, so that they are built on the mesh's final, transformed points.
    if (caps.any() && !gdp.buildEndCaps(mesh, caps, parms.interrupt))
        return nullptr;
    return mesh;
}

// The spline tubes (NURB or Bezier) from the limited parameters.
GEO_Primitive *
buildSplineTube(const GU_TubeParms &in, const GU_CapParms &caps, int type)
{
    GU_Detail &gdp = *in.detail;
    GU_TubeParms parms = in;
    // The limits below only lower the orders, and never under 2 because rows and cols are first
    // raised to 2, so this range check holds for the rest of the function.
    if (parms.orderU < 2 || parms.orderU > GB_Basis::theMaxOrder || parms.orderV < 2 ||
        parms.orderV > GB_Basis::theMaxOrder || !std::isfinite(parms.taper))
        return nullptr;
    parms.rows = std::max(parms.rows, 2);
    // An order needs at least as many control points as its value, so 3 rows at order 4 are built
    // at order 3 with a warning.
    if (parms.orderV > parms.rows) {
        parms.orderV = parms.rows;
        UTaddWarning("GU", GU_WARN_VORDER_REDUCED, std::to_string(parms.orderV).c_str());
    }
    parms.cols = std::max(parms.cols, 2);
    if (parms.orderU > parms.cols) {
        parms.orderU = parms.cols;
        UTaddWarning("GU", GU_WARN_UORDER_REDUCED, std::to_string(parms.orderU).c_str());
    }
    // An odd order around the axis gets an odd column count: order 3 with 10 columns uses 11. This
    // count shapes the imperfect tube; the exact one uses exactCols.
    if ((parms.orderU & 1) && !(parms.cols & 1))
        parms.cols++;
    const int oU = parms.orderU, oV = parms.orderV;
    if (type == GEOPRIMBEZSURF && parms.rows > oV) {
        // Bezier rows come in spans of oV - 1 plus one.
        const int m = parms.rows % (oV - 1);
        // Rounds up to the next k * (oV - 1) + 1. At order 4, 6 rows give m = 0 and become 7, 5
        // rows give m = 2 and become 5 + 4 - 2 = 7, and 7 rows give m = 1 and stay.
        if (m == 0)
            parms.rows += 1;
        else if (m != 1)
            parms.rows += oV - m;
    }
    const int exactCols = 4 * (oU - 1);
    // Tests the larger of the two column counts, so one check covers both the exact and the
    // imperfect path before anything is added.
    if ((long long)parms.rows * std::max(parms.cols, exactCols) > GU_QUADRIC_MAX_POINTS)
        return nullptr;
    unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    GEO_SplineSurface *surf = nullptr;
    if (!parms.imperfect) {
        if (type == GEOPRIMNURBSURF) {
            GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&gdp, parms.rows, exactCols, oU, oV, 1,
                                                        0, 1, 1, parms.surfaceType, 1);
            if (!s)
                return nullptr;
            // The basis around the axis is made to suit the four joined arcs and is checked
            // against exactCols before use. Until setUBasis takes it, it belongs to this function,
            // so a refused one is deleted here.
            auto *b = new (std::nothrow) GB_NURBBasis(5, oU - 1, oU);
            if (!b || !b->checkValid(exactCols, b->getLength(), 1)) {
                delete b;
                GUquadricDropFrom(gdp, firstPoint, firstPrim);
                return nullptr;
            }
            s->setUBasis(b);
            surf = s;
        } else {
            GU_PrimBezierMesh *s = GU_PrimBezierMesh::build(&gdp, parms.rows, exactCols, oU, oV,
                                                            1, 0, parms.surfaceType, 1);
            // A surface without rows also counts as a failed build, and whatever it left in the
            // detail is dropped.
            if (!s || s->getNumRows() == 0) {
                GUquadricDropFrom(gdp, firstPoint, firstPrim);
                return nullptr;
            }
            surf = s;
        }
        tubeMapDomains(*surf);
        // The net is written in unit-tube coordinates, so it must be complete before the
        // transform. If it is interrupted, the || skips the transform.
        if (!tubeExactNet(*surf, parms.taper, oU, parms.interrupt) ||
            !GUquadricTransformFrom(gdp, firstPoint, parms.transform, "Transforming Tube",
                                parms.interrupt)) {
            GUquadricDropFrom(gdp, firstPoint, firstPrim);
            return nullptr;
        }
    } else {
        // The imperfect tube is fitted through a temporary mesh. buildMeshTube already places that
        // mesh, so the fitted surface needs no transform. Texture and caps are held back for the
        // final surface.
        GU_TubeParms meshParms = parms;
        meshParms.addTexture = 0;
        GEO_Primitive *mesh = buildMeshTube(meshParms, GU_CapParms());
        if (!mesh)
            return nullptr;
        GEO_Primitive *made = GU_PrimTube::interpolateTubeHull(
            gdp, static_cast<GEO_Hull &>(*mesh), type, oU, oV, parms.surfaceType, parms.interrupt);
        // The mesh has served its purpose whether or not the fit succeeded, so it goes before the
        // result is tested.
        gdp.deletePrimitive(mesh, 1);
        surf = dynamic_cast<GEO_SplineSurface *>(made);
        if (!surf) {
            // The marks are limited to the present counts, because the mesh was just deleted and
            // the drop must not start past the end.
            GUquadricDropFrom(gdp, std::min(firstPoint, gdp.numPoints()),
                              std::min(firstPrim, gdp.numPrimitives()));
            return nullptr;
        }
    }
    if (parms.addTexture)
        GUquadricTextureFrom(gdp, unsigned(surf->getNum()), GU_Detail::GU_TEXTURE_ROWCOL, 1, 1,
                             parms.interrupt);
    if (caps.any() && !gdp.buildEndCaps(surf, caps, parms.interrupt))
        return nullptr;
    surf->checkRational(1);
    return surf;
}

} // namespace

// Moves the points of an already built tube to new parameters without rebuilding it. The point
// count is the only test of a match, so the caller must know that the detail holds just this tube,
// with points in row order. False means nothing was changed.
bool
GU_PrimTube::placeBuilt(const GU_TubeParms &parms)
{
    if (!parms.detail)
        return false;
    GU_Detail &gdp = *parms.detail;
    const int rows = std::max(parms.rows, 2), cols = std::max(parms.cols, 2);
    if ((long long)rows * cols != (long long)gdp.numPoints() || !std::isfinite(parms.taper))
        return false;
    // The mesh made its points row by row; the polygons of the mesh keep
    // them in that order. The points are visited in that order too, a
    // block of columns at a time, and each is placed and transformed in
    // one visit: the arithmetic is tubeMesh's and GUquadricTransformFrom's.
    const UT_Matrix4 &m = parms.transform;
    // Sines and cosines are worked out once per column and reused for all rows, with a small fixed
    // array instead of a heap one. 100 columns are handled as 32, 32, 32 and 4.
    constexpr int theBlock = 32;
    for (int c0 = 0; c0 < cols; c0 += theBlock) {
        const int n = std::min(theBlock, cols - c0);
        TubeColumn block[theBlock];
        for (int k = 0; k < n; k++)
            block[k] = TubeColumn(c0 + k, cols);
        for (int r = 0; r < rows; r++) {
            const double rho = TubeColumn::rowRadius(r, rows, parms.taper);
            const double y = TubeColumn::rowHeight(r, rows);
            // Index of the block's first point in row order: with 40 columns, row 2 and c0 = 32 it
            // is 2 * 40 + 32 = 112.
            const unsigned first = unsigned(r) * unsigned(cols) + unsigned(c0);
            for (int k = 0; k < n; k++) {
                // The position is rounded to float before the matrix is applied, as it is when
                // tubeMesh stores the point first. Staying in double here could give slightly
                // different results from a fresh build.
                const UT_Vector4 p = block[k].at(rho, y);
                const float px = p.x(), py = p.y(), pz = p.z();
                gdp.point(first + unsigned(k))
                    ->setPos(UT_Vector4(px * m(0, 0) + py * m(1, 0) + pz * m(2, 0) + m(3, 0),
                                        px * m(0, 1) + py * m(1, 1) + pz * m(2, 1) + m(3, 1),
                                        px * m(0, 2) + py * m(1, 2) + pz * m(2, 2) + m(3, 2),
                                        p.w()));
            }
        }
    }
    return true;
}

// Fixes the chord-length fit for tubes; buildSplineTube uses it to turn the temporary mesh into a
// spline surface.
GEO_Primitive *
GU_PrimTube::interpolateTubeHull(GU_Detail &gdp, GEO_Hull &mesh, int type, int orderU,
                                 int orderV, int surfaceType, UT_Interrupt *interrupt)
{
    return GUquadricInterpolateHull(gdp, mesh, type, orderU, orderV, surfaceType,
                                    GU_QUADRIC_FIT_CHORD, interrupt);
}

namespace {

GEO_Primitive *
buildTube(const GU_TubeParms &parms, const GU_CapParms &caps, int type,
          GB_PointGroup *convertedPoints)
{
    if (!parms.detail)
        return nullptr;
    GU_Detail &gdp = *parms.detail;
    switch (type) {
    case GEOPRIMTUBE: {
        auto *tube = dynamic_cast<GU_PrimTube *>(
            GUquadricAppend(gdp, GEOPRIMTUBE, parms.centrePoint, parms.transform));
        if (!tube)
            return nullptr;
        tube->setTaper(parms.taper);
        // The primitive has a single closed flag, so a cap asked for at either end closes both.
        tube->setClosed(caps.type[GU_CAP_FIRST_U] != GU_CAP_NONE ||
                        caps.type[GU_CAP_LAST_U] != GU_CAP_NONE);
        return tube;
    }
    case GEOPRIMMESH:
        return buildMeshTube(parms, caps);
    case GEOPRIMPOLY: {
        const unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
        // One operation around the mesh and its conversion: a conversion
        // stopped part way is a failed build too.
        GU_Poll intr(parms.interrupt);
        if (!intr.opStart("Building Tube")) {
            intr.opEnd();
            return nullptr;
        }
        GEO_Primitive *made = nullptr;
        if (auto *mesh = dynamic_cast<GU_PrimMesh *>(buildMeshTube(parms, caps))) {
            // The caps now exist behind firstPrim, so this second pass covers them as well as the
            // mesh.
            if (parms.addTexture)
                GUquadricTextureFrom(gdp, firstPrim, GU_Detail::GU_TEXTURE_ROWCOL, 1, 1,
                                     parms.interrupt);
            GU_ConvertParms cp;
            cp.toType = GEOPRIMPOLY;
            cp.surfaceType = parms.surfaceType;
            made = mesh->convert(cp, convertedPoints);
            // An interrupted conversion may still have returned some polygons, so the stop state
            // decides here, not the result.
            if (intr.stopped()) {
                GUquadricDropFrom(gdp, firstPoint, firstPrim);
                made = nullptr;
            }
        }
        intr.opEnd();
        return made;
    }
    case GEOPRIMNURBSURF:
    case GEOPRIMBEZSURF:
        return buildSplineTube(parms, caps, type);
    default:
        return nullptr;
    }
}

} // namespace

GEO_Primitive *
GU_PrimTube::build(const GU_TubeParms &parms, const GU_CapParms &caps, int type)
{
    return buildTube(parms, caps, type, nullptr);
}

// ---------------------------------------------------------------------------
// Conversion

GEO_Primitive *
GU_PrimTube::convertNew(GU_ConvertParms &parms)
{
    return convertWith(parms, nullptr);
}

// The tube is retired only once a result exists, because convertWith reads its attributes, groups
// and centre point. If conversion gives null, the tube stays.
GEO_Primitive *
GU_PrimTube::convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints)
{
    GEO_Primitive *made = convertWith(parms, usedPoints);
    if (made)
        GUquadricRetire(*this, parms, usedPoints);
    return made;
}

GEO_Primitive *
GU_PrimTube::convertWith(GU_ConvertParms &parms, GB_PointGroup *usedPoints)
{
    // Written as "not both positive" so that a NaN level of detail is refused too.
    if (!parms.useDivisions && !(parms.lodU.lod > 0.0f && parms.lodV.lod > 0.0f))
        return nullptr;
    const int type = parms.toType;
    if (type != GEOPRIMPOLY && type != GEOPRIMMESH && type != GEOPRIMNURBSURF &&
        type != GEOPRIMBEZSURF)
        return nullptr;
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    // Centre point, texture and imperfect keep their defaults, so spline conversions take the
    // exact path.
    GU_TubeParms tp;
    tp.detail = gdp;
    getTransform4(tp.transform);
    tp.taper = getTaper();
    // Counts are bounded before they size anything; the builders refuse
    // grids above their point limit.
    auto count = [&](const GU_RefineValue &v, bool rows) {
        // A level of detail of 1 gives 20 columns and 5 rows; 0.5 gives 10 columns and 10 / 4 =
        // 2.5, cut to 2 rows. Smaller counts are raised to 2 by the builders.
        double n = parms.useDivisions ? double(v.divisions)
                                      : rows ? std::trunc(double(v.lod) * 20.0) / 4.0
                                             : double(v.lod) * 20.0;
        // The negated test also turns a NaN into 0.
        if (!(n >= 0))
            n = 0;
        // Limited while still a double, since converting an out-of-range double to int is
        // undefined.
        return int(std::min(n, double(GU_QUADRIC_MAX_POINTS)));
    };
    tp.cols = count(parms.lodU, false);
    tp.rows = count(parms.lodV, true);
    tp.orderU = parms.orderU;
    tp.orderV = parms.orderV;
    tp.surfaceType = parms.surfaceType;
    GU_CapParms caps;
    if (isClosed())
        caps.type[GU_CAP_FIRST_U] = caps.type[GU_CAP_LAST_U] = GU_CAP_FACETED;
    const unsigned firstPoint = gdp->numPoints(), firstPrim = gdp->numPrimitives();
    GEO_Primitive *made = buildTube(tp, caps, type, usedPoints);
    if (!made) {
        // A null result does not prove that nothing was added: when only the caps fail, the mesh
        // stays in the detail and is returned by the last line.
        if (firstPrim >= gdp->numPrimitives())
            return nullptr;
    } else if (type == GEOPRIMPOLY) {
        // The caps were made before the mesh became polygons, so they sit
        // before the first polygon: the transfer starts at the first new
        // primitive so that they carry the tube's values too.
        transferToFaces(parms, firstPoint, firstPrim);
    } else {
        transferToHull(parms, firstPoint, *made);
        unsigned next = unsigned(made->getNum()) + 1;
        if (isClosed() && next < gdp->numPrimitives() &&
            dynamic_cast<GEO_Face *>(gdp->primitive(next)))
            transferToFaces(parms, firstPoint, next);
    }
    // Returns the first new primitive instead of made, which for a closed tube turned into
    // polygons can be a cap.
    return firstPrim < gdp->numPrimitives() ? gdp->primitive(firstPrim) : nullptr;
}

namespace {

// Zeroes the three floats at offset on the points from firstPoint on.
void
tubeZeroNormals(GEO_Detail &gdp, unsigned firstPoint, int offset)
{
    // Points without attribute data have nowhere to store a normal and are passed over.
    for (unsigned i = firstPoint; i < gdp.numPoints(); i++)
        if (float *f = gdp.point(i)->getData().data() ? gdp.point(i)->getData().floatAt(offset)
                                                     : nullptr)
            f[0] = f[1] = f[2] = 0;
}

void
tubeNormalizeNormals(GEO_Detail &gdp, unsigned firstPoint, int offset)
{
    // Ends the zero, accumulate, normalise sequence: by now each normal is the sum of what the
    // adjoining primitives added.
    for (unsigned i = firstPoint; i < gdp.numPoints(); i++) {
        if (!gdp.point(i)->getData().data())
            continue;
        float *f = gdp.point(i)->getData().floatAt(offset);
        UT_Vector3 n(f[0], f[1], f[2]);
        GU_Primitive::normalizeUnlessTiny(n);
        f[0] = n.x();
        f[1] = n.y();
        f[2] = n.z();
    }
}

// Removes "internalN" and gives the points from firstPoint on the
// centre's values.
void
tubeCopyCentre(GU_Detail &gdp, const GEO_Point *centre, unsigned firstPoint)
{
    // Removed first, so that psize below is the size of the point data that remains.
    gdp.destroyAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    int psize = gdp.pointAttribs().getDataSize();
    if (centre && psize > 0)
        for (unsigned i = firstPoint; i < gdp.numPoints(); i++)
            gdp.point(i)->getData().copy(centre->getData(), psize);
}

} // namespace

void
GU_PrimTube::transferToFaces(GU_ConvertParms &parms, unsigned firstPoint, unsigned firstFace)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    // Copying the centre's values also overwrites the normals, so this must come before they are
    // zeroed. The normal's offset is looked up afterwards, since the removal of an attribute may
    // move it.
    tubeCopyCentre(*gdp, getVertex(0).getPt(), firstPoint);
    int nOff = gdp->findNormalAttribute(GEO_POINT_DICT);
    if (nOff >= 0)
        tubeZeroNormals(*gdp, firstPoint, nOff);
    int vsize = gdp->vertexAttribs().getDataSize();
    for (unsigned i = firstFace; i < gdp->numPrimitives(); i++) {
        GEO_Primitive *p = gdp->primitive(i);
        if (!dynamic_cast<GEO_Face *>(p))
            continue;
        p->copyAttributes(*this);
        // The tube's vertex 0 supplies the vertex attributes for every vertex of the new faces.
        for (int v = 0; v < p->getVertexCount(); v++)
            p->getVertex(unsigned(v)).copyAttributes(getVertex(0), vsize);
        if (parms.keepGroups)
            joinSourceGroups(*this, p);
        if (nOff >= 0 && p->getTypeId() == GEOPRIMPOLY)
            if (GU_Primitive *g = GUprimitive(p))
                g->accumulateNormal(nOff);
    }
    if (nOff >= 0)
        tubeNormalizeNormals(*gdp, firstPoint, nOff);
}

void
GU_PrimTube::transferToHull(GU_ConvertParms &parms, unsigned firstPoint, GEO_Primitive &hull)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    tubeCopyCentre(*gdp, getVertex(0).getPt(), firstPoint);
    int nOff = gdp->findNormalAttribute(GEO_POINT_DICT);
    if (nOff >= 0) {
        tubeZeroNormals(*gdp, firstPoint, nOff);
        if (hull.getTypeId() == GEOPRIMMESH)
            if (GU_Primitive *g = GUprimitive(&hull))
                g->accumulateNormal(nOff);
        tubeNormalizeNormals(*gdp, firstPoint, nOff);
    }
    hull.copyAttributes(*this);
    int vsize = gdp->vertexAttribs().getDataSize();
    for (int v = 0; v < hull.getVertexCount(); v++)
        hull.getVertex(unsigned(v)).copyAttributes(getVertex(0), vsize);
    if (parms.keepGroups)
        joinSourceGroups(*this, &hull);
}

// ---------------------------------------------------------------------------
// Rays

int
GU_PrimTube::intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                          float, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal, int,
                          float *, float *, int)
{
    // Moves the ray into unit-tube space. From here o and d are local, and distances along d are
    // divided by r.L to compare with tmax.
    GU_QuadricRay r;
    if (!r.set(*this, origin, direction))
        return 0;
    const double *o = r.o, *d = r.d;
    double limit = tmax, best = -1;
    double nx = 0, ny = 0, nz = 0;
    int accepted = 0;
    // A candidate at local distance s along the unit local direction.
    auto accept = [&](double s) {
        double tw = s / r.L;
        // The limit shrinks to each accepted hit, so best ends as the nearest one. With tmax 10,
        // hits at 6 and then 4 are taken and a later 5 is refused. A NaN distance fails the test
        // as well.
        if (!(tw >= 0.0 && tw < limit))
            return false;
        limit = best = tw;
        return true;
    };
    const double taper = getTaper();
    int capHit = 0;
    // A ray almost parallel to the end planes is skipped, because the plane distance divides by
    // d[1].
    if (isClosed() && (d[1] < -1e-5 || d[1] > 1e-5)) {
        // Height, radius and normal direction of each end disc: the upper one has the taper as its
        // radius, the lower one radius 1.
        const double ends[2][3] = {{0.5, taper, 1}, {-0.5, 1, -1}};
        for (const auto &e : ends) {
            double s = (e[0] - o[1]) / d[1];
            double x = o[0] + s * d[0], z = o[2] + s * d[2];
            if (x * x + z * z <= e[1] * e[1] && accept(s)) {
                capHit = 1;
                nx = 0;
                ny = e[2];
                nz = 0;
            }
        }
    }
    accepted += capHit;
    // The side's radius at height y is 1 - (y + 0.5) * k. Putting the ray into x² + z² = radius²
    // gives the quadratic below, where a0 is the radius at the ray origin's height.
    const double T = std::min(taper, 50.0), k = 1 - T, a0 = 1 - (o[1] + 0.5) * k;
    const double A = d[0] * d[0] + d[2] * d[2] - (k * d[1]) * (k * d[1]);
    const double B = 2 * (o[0] * d[0] + o[2] * d[2] + a0 * k * d[1]);
    const double C = o[0] * o[0] + o[2] * o[2] - a0 * a0;
    // For taper 1, origin (-3,0,0) and direction (1,0,0): A = 1, B = -6, C = 8, so disc = 4, q = 4
    // and the roots are C/q = 2 and q/A = 4. The hit at 2 is kept and 4 is refused as farther. A
    // grazing ray with disc 0 counts as a miss.
    const double disc = B * B - 4 * A * C;
    if (disc > 0) {
        // The stable pair of roots: C/q and q/A.
        const double q = -(B + (B < 0 ? -1 : 1) * std::sqrt(disc)) / 2;
        int sideHit = 0;
        for (double s : {C / q, q / A}) {
            // A is 0 when the ray runs parallel to a line of the cone's side, which makes q/A
            // infinite; the other root is still usable.
            if (!std::isfinite(s))
                continue;
            double y = o[1] + s * d[1];
            // The equation describes an endless cone, so hits beyond the two ends are discarded
            // here. The height is tested first, so that such a hit cannot shrink the limit.
            if (y < -0.5 || y > 0.5 || !accept(s))
                continue;
            sideHit = 1;
            double x = o[0] + s * d[0], z = o[2] + s * d[2];
            double rr = x * x + z * z;
            if (rr >= 1) {
                nx = x;
                ny = 0;
                nz = z;
            } else {
                // On a narrowing side the normal tilts up by the loss of radius per unit of
                // height: taper 0.5 gives ny = 0.5. At the apex rho is 0 and the horizontal part
                // is left at zero instead of dividing by it.
                double rho = std::sqrt(rr);
                nx = rho > 0 ? x / rho : 0;
                nz = rho > 0 ? z / rho : 0;
                ny = T <= 1 ? 1 - T : 1 / T - 1;
            }
        }
        accepted += sideHit;
    }
    if (accepted)
        r.report(origin, direction, best, nx, ny, nz, t, hitPosition, hitNormal);
    // The result is 0, 1 or 2 and counts kinds of surface, not crossings: caps add at most 1 and
    // the side at most 1. It is 2 when a side hit lies nearer than a cap hit already found.
    return accepted;
}

GU_RayIntersect *
GU_PrimTube::getRayIntersector(int *created)
{
    return cachedRayIntersector(dynamic_cast<GU_Detail *>(getDetail()), created);
}
