/*
 * Makes spheres of several kinds in a detail, converts an existing sphere to those kinds and tests
 * it against rays. The static build picks a helper by type; the polygon, mesh and exact spline
 * helpers append a unit sphere around the origin and then transform its points. New elements go
 * behind the existing ones, so the point and primitive counts taken at the start mark what
 * texture, transform, rollback and attribute copy work on. convertNew fills the parameters from
 * the sphere, runs build and then copies attributes over that range, and convert also disposes of
 * the source.
 */
#include "gu/GU_PrimSphere.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "geo/GB_Basis.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_QuadricBuild.h"
#include "util/UT_ErrorManager.h"
#include "math/UT_Matrix3.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

// The defaults describe a unit sphere at the origin, with 10 rows and 10 columns for the mesh and
// order 3, the lowest the exact spline uses. The detail starts null, and build answers null until
// the caller sets it. The centre point may stay null, and the quadric form then makes its own.
GU_SphereParms::GU_SphereParms()
    : detail(nullptr), centrePoint(nullptr), frequency(1), consolidate(1), rows(10), cols(10),
      uniquePolePoints(1), orderU(3), orderV(3), imperfect(0), surfaceType(4), addTexture(0)
{
    transform.identity();
}

namespace {

const double thePi = 3.14159265358979323846;

// Corner vectors of length 0.951 and not 1, so buildPolygons has to divide each blended point by
// its length. Corners 0 and 11 lie on the y axis, while the mesh and spline forms put their poles
// on the z axis.
const double theIcosahedron[12][3] = {
    {0, 0.951057, 0},           {0, 0.425325, 0.850651},     {0.809017, 0.425325, 0.262866},
    {0.5, 0.425325, -0.688191}, {-0.5, 0.425325, -0.688191}, {-0.809017, 0.425325, 0.262866},
    {-0.5, -0.425325, 0.688191}, {0.5, -0.425325, 0.688191}, {0.809017, -0.425325, -0.262866},
    {0, -0.425325, -0.850651},  {-0.809017, -0.425325, -0.262866}, {0, -0.951057, 0}};

// Three corner numbers per face, read as A, B and C. At frequency 1 the single triangle of a face
// comes out as C, B, A, so swapping two corners of an entry flips the winding of the polygons made
// from it.
const int theFaces[20][3] = {{0, 1, 2},  {0, 2, 3},  {0, 3, 4},  {0, 4, 5},  {0, 5, 1},
                             {1, 5, 6},  {5, 4, 10}, {4, 3, 9},  {3, 2, 8},  {2, 1, 7},
                             {1, 6, 7},  {5, 10, 6}, {4, 9, 10}, {3, 8, 9},  {2, 7, 8},
                             {11, 7, 6}, {11, 8, 7}, {11, 9, 8}, {11, 10, 9}, {11, 6, 10}};

// An internal group name the list does not hold yet.
template <typename List>
std::string
freeGroupName(const List &list, const char *base)
{
    std::string name = base;
    // Tries the base name, then the base followed by 1, 2 and so on, until find answers null, so
    // that the temporary group does not clash with one already in the list.
    for (int i = 1; list.find(name.c_str()); i++)
        name = std::string(base) + std::to_string(i);
    return name;
}

// Merges the group's points that lie within tol of each other onto the
// first of them and removes the rest. Works in the scratch's arrays.
void
consolidatePoints(GEO_Detail &gdp, GB_PointGroup &group, unsigned firstPrim, float tol,
                  GU_SphereScratch &w)
{
    std::vector<GEO_Point *> &pts = w.points;
    // Each scratch array used here is cleared or resized and then filled anew, so contents left by
    // an earlier sphere are not read; only the allocated blocks are reused.
    pts.clear();
    for (unsigned i = 0; i < gdp.numPoints(); i++)
        if (group.contains(gdp.point(i)))
            pts.push_back(gdp.point(i));
    std::vector<size_t> &order = w.order;
    order.resize(pts.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    // Sorting indices by x lets the pair search stop early, while pts itself keeps point order,
    // which the choice of survivor and the slot table below both rest on.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return pts[a]->getPos().x() < pts[b]->getPos().x(); });
    // Each point's survivor: the earliest point (in list order) within tol.
    std::vector<size_t> &target = w.target;
    target.resize(pts.size());
    for (size_t i = 0; i < target.size(); i++)
        target[i] = i;
    for (size_t a = 0; a < order.size(); a++) {
        const UT_Vector4 &pa = pts[order[a]]->getPos();
        for (size_t b = a + 1; b < order.size(); b++) {
            const UT_Vector4 &pb = pts[order[b]]->getPos();
            // The points further on have an x at least as large, so none of them can match pa
            // either.
            if (pb.x() - pa.x() > tol)
                break;
            float dx = pb.x() - pa.x(), dy = pb.y() - pa.y(), dz = pb.z() - pa.z();
            if (dx * dx + dy * dy + dz * dz > tol * tol)
                continue;
            size_t lo = std::min(order[a], order[b]), hi = std::max(order[a], order[b]);
            // Both points are followed to the root of their chain and the higher root is hung
            // below the lower, so target[i] is never above i and the walks end. Closeness carries
            // along a chain: with points 0, 1 and 2 at x of 0, 0.8 tol and 1.6 tol, pair 0-1 sets
            // target[1] to 0, then pair 1-2 finds roots 0 and 2 and sets target[2] to 0, although
            // those two are 1.6 tol apart.
            size_t root = lo;
            while (target[root] != root)
                root = target[root];
            size_t other = hi;
            while (target[other] != other)
                other = target[other];
            if (root != other)
                target[std::max(root, other)] = std::min(root, other);
        }
    }
    std::vector<GEO_Point *> &survivor = w.survivor;
    survivor.resize(pts.size());
    for (size_t i = 0; i < pts.size(); i++) {
        size_t r = i;
        while (target[r] != r)
            r = target[r];
        survivor[i] = pts[r];
    }
    // Point number -> index in pts: the group's points were found in
    // number order, so one table over their span answers each vertex in
    // constant time (and says whether its point is in the group).
    std::vector<int> &slot = w.slot;
    slot.clear();
    const int base = pts.empty() ? 0 : pts.front()->getNum();
    if (!pts.empty())
        slot.assign(size_t(pts.back()->getNum() - base) + 1, -1);
    for (size_t i = 0; i < pts.size(); i++)
        slot[size_t(pts[i]->getNum() - base)] = int(i);
    for (unsigned p = firstPrim; p < gdp.numPrimitives() && !slot.empty(); p++) {
        GEO_Primitive *prim = gdp.primitive(p);
        for (int v = 0; v < prim->getVertexCount(); v++) {
            GEO_Vertex &vtx = prim->getVertex(unsigned(v));
            GEO_Point *pt = vtx.getPt();
            // A vertex without a point, or with one numbered outside the span of the group, keeps
            // what it has. Inside the span, -1 in the table marks a point that is not in the
            // group.
            if (!pt || pt->getNum() < base || size_t(pt->getNum() - base) >= slot.size())
                continue;
            const int at = slot[size_t(pt->getNum() - base)];
            if (at >= 0 && pts[size_t(at)] == pt)
                vtx.setPt(survivor[size_t(at)]);
        }
    }
    // Has to follow the loop above, since the merged points lose their users only when the
    // vertices move to the survivors.
    gdp.removeUnusedPoints(&group);
}

// Turns step m of n into a blend weight: 0 gives 0, n gives 1 and the middle gives 0.5, while the
// tangent shifts the steps between. For n = 4 and m = 1 the result is about 0.270 and not 0.25.
// The three weights of a point need not sum to 1, as the caller normalises the blend. n must not
// be 0.
double
warp(int m, int n)
{
    const double k = 0.5535661;
    return (std::tan((2.0 * m / n - 1.0) * k) / std::tan(k) + 1.0) / 2.0;
}

GEO_Primitive *
buildPolygons(const GU_SphereParms &parms)
{
    GU_Detail &gdp = *parms.detail;
    // Each of the 20 faces yields (n+1)(n+2)/2 points and n*n triangles. So n = 2 makes 120 points
    // and 80 triangles before fusing, and the upper limit of 20 makes 4620 points and 8000
    // triangles.
    int n = std::max(1, std::min(parms.frequency, 20));
    GU_SphereScratch own;
    GU_SphereScratch &w = parms.scratch ? *parms.scratch : own;
    GU_Poll intr(parms.interrupt);
    if (!intr.opStart("Building Polygon")) {
        intr.opEnd();
        return nullptr;
    }
    unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    GB_PointGroup *group = nullptr;
    // The group gathers the points made here, so that fusing leaves alone the points the detail
    // held before.
    if (parms.consolidate) {
        GB_PointGroupList &list = gdp.pointGroups();
        group = list.newGroup(freeGroupName(list, "__domePoints__").c_str(), 1);
    }
    // Stopped: the interrupt fired; the triangles made so far stay as they
    // are, untransformed and unfused. Failed: an element could not be made.
    bool stopped = false, failed = false;
    unsigned char counter = 0;
    // The 8-bit counter wraps, so the interrupt is asked on the first call and then once in 256
    // calls, with points and triangles counted together.
    auto poll = [&]() { return counter++ == 0 && intr.opInterrupt(); };
    std::vector<GEO_Point *> &face = w.face;
    face.assign(size_t((n + 1) * (n + 2) / 2), nullptr);
    // Finds a grid point of the current face, where i counts steps toward A and k steps toward C.
    // Row i starts after 1 + 2 + ... + (n - i) entries, matching the order in which face is
    // filled: with n = 2, row 2 starts at 0, row 1 at 1 and row 0 at 3.
    auto P = [&](int i, int k) { return face[size_t((n - i) * (n - i + 1) / 2 + k)]; };
    auto tri = [&](GEO_Point *a, GEO_Point *b, GEO_Point *c) {
        if (poll()) {
            stopped = true;
            return false;
        }
        GEO_PrimPoly *poly = GU_PrimPoly::build(&gdp, 3, 0, 0);
        if (!poly) {
            failed = true;
            return false;
        }
        poly->getVertex(0).setPt(a);
        poly->getVertex(1).setPt(b);
        poly->getVertex(2).setPt(c);
        return true;
    };
    for (int f = 0; f < 20 && !failed && !stopped; f++) {
        const double *A = theIcosahedron[theFaces[f][0]];
        const double *B = theIcosahedron[theFaces[f][1]];
        const double *C = theIcosahedron[theFaces[f][2]];
        size_t idx = 0;
        for (int i = n; i >= 0 && !failed && !stopped; i--)
            for (int k = 0; k <= n - i; k++) {
                if (poll()) {
                    stopped = true;
                    break;
                }
                // i, j and k are the steps toward A, B and C and sum to n. On an edge of the face
                // one of them is 0 and so is its weight, hence two faces that share the edge place
                // their points alike, up to rounding. Fusing relies on this.
                int j = n - i - k;
                double wa = warp(i, n), wb = warp(j, n), wc = warp(k, n);
                double p[3];
                for (int a = 0; a < 3; a++)
                    p[a] = wa * A[a] + wb * B[a] + wc * C[a];
                double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                GEO_Point *pt = gdp.appendPoint();
                if (!pt || l == 0.0) {
                    failed = true;
                    break;
                }
                pt->setPos(UT_Vector4(float(p[0] / l), float(p[1] / l), float(p[2] / l), 1));
                if (group)
                    group->add(pt);
                face[idx++] = pt;
            }
        // These are the n(n+1)/2 triangles with a tip toward A; the next loop fills the n(n-1)/2
        // gaps between them with the same winding. A break leaves just the inner loop, and the
        // flag set by tri ends the outer one.
        for (int i = n; i >= 1 && !failed && !stopped; i--)
            for (int k = 0; k <= n - i; k++)
                if (!tri(P(i - 1, k + 1), P(i - 1, k), P(i, k)))
                    break;
        for (int i = n - 1; i >= 1 && !failed && !stopped; i--)
            for (int k = 0; k <= n - i - 1; k++)
                if (!tri(P(i, k + 1), P(i - 1, k + 1), P(i, k)))
                    break;
    }
    // The temporary group is removed on this path too. A failure also drops the new elements,
    // while an interrupt answers with the first triangle, or null if none was made yet.
    if (failed || stopped) {
        if (group)
            gdp.destroyPointGroup(group);
        if (failed)
            GUquadricDropFrom(gdp, firstPoint, firstPrim);
        intr.opEnd();
        return !failed && gdp.numPrimitives() > firstPrim ? gdp.primitive(firstPrim) : nullptr;
    }
    // The order of texture, fusing and transform matters. The texture is laid on the unit sphere,
    // and the fusing tolerance is an absolute distance that would mean something else once the
    // points were scaled.
    if (parms.addTexture)
        GUquadricTextureFrom(gdp, firstPrim, GU_Detail::GU_TEXTURE_POLAR, 1, 1, parms.interrupt);
    if (group) {
        consolidatePoints(gdp, *group, firstPrim, 1e-7f, w);
        gdp.destroyPointGroup(group);
    }
    GUquadricTransformFrom(gdp, firstPoint, parms.transform);
    intr.opEnd();
    return gdp.primitive(firstPrim);
}

GEO_Primitive *
buildMesh(const GU_SphereParms &parms)
{
    GU_Detail &gdp = *parms.detail;
    // Counts below 2 are raised, not refused. The latitude step below divides by rows - 1, which
    // this keeps above 0.
    int rows = std::max(parms.rows, 2), cols = std::max(parms.cols, 2);
    // Rows and columns come from synth parameters: a grid past the bound
    // is refused before a point is made.
    if ((long long)rows * cols > GU_QUADRIC_MAX_POINTS)
        return nullptr;
    GU_Poll intr(parms.interrupt);
    if (!intr.opStart("Building Mesh")) {
        intr.opEnd();
        return nullptr;
    }
    unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    GU_PrimMesh *mesh = nullptr;
    bool failed = false;
    // With unique pole points the build call makes the grid together with its points. Otherwise
    // the grid is filled by hand so that the vertices of a pole row share one point: 10 rows and
    // 10 columns then need 2 + 8 * 10 = 82 points.
    if (parms.uniquePolePoints) {
        mesh = GU_PrimMesh::build(&gdp, rows, cols, parms.surfaceType, 1, 0, 1, parms.interrupt);
        failed = !mesh;
    } else {
        mesh = dynamic_cast<GU_PrimMesh *>(gdp.appendPrimitive(GEOPRIMMESH));
        failed = !mesh || mesh->setSize(rows, cols) < 0;
        if (!failed) {
            mesh->openV(0, 0);
            mesh->wrapU(1, 0);
            mesh->setConnectivity(parms.surfaceType);
            // The two poles come first; then a point for every vertex of
            // the rows between, row by row.
            GEO_Point *top = gdp.appendPoint();
            // bottom is null if either pole point could not be made, so one test covers both.
            GEO_Point *bottom = top ? gdp.appendPoint() : nullptr;
            failed = !bottom;
            unsigned char counter = 0;
            for (int r = 0; r < rows && !failed; r++) {
                GEO_Point *pole = r == 0 ? top : r == rows - 1 ? bottom : nullptr;
                for (int c = 0; c < cols; c++) {
                    GEO_Point *pt = pole;
                    if (!pt) {
                        pt = gdp.appendPoint();
                        // An interrupt counts as a failure here, because the remaining vertices
                        // would have no point and the placing loop below uses getPt without a
                        // test.
                        if (!pt || (counter++ == 0 && intr.opInterrupt())) {
                            failed = true;
                            break;
                        }
                    }
                    (*mesh)(unsigned(r), unsigned(c)).setPt(pt);
                }
            }
        }
    }
    if (failed) {
        // The mesh goes; the points made so far stay in the detail.
        while (gdp.numPrimitives() > firstPrim)
            gdp.deletePrimitive(gdp.numPrimitives() - 1, 0);
        intr.opEnd();
        return nullptr;
    }
    // Stopped while placing: the mesh stays with its remaining rows where
    // their points were made.
    double dlat = thePi / (rows - 1), dlon = 2.0 * thePi / cols;
    for (int r = 0; r < rows; r++) {
        // Asked once per row. A mesh returned from here has neither texture nor transform.
        if (intr.opInterrupt()) {
            intr.opEnd();
            return mesh;
        }
        // Latitude runs from -90 to +90 degrees and z is its negated sine, so row 0 is the pole at
        // z = 1. With 10 rows the step is 20 degrees. The longitude step divides by cols and not
        // cols - 1, since the wrapped grid joins the last column to the first: 10 columns end at
        // 324 degrees.
        double lat = -thePi / 2 + r * dlat;
        for (int c = 0; c < cols; c++) {
            double lon = c * dlon;
            (*mesh)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(std::cos(lon) * std::cos(lat)),
                                    float(std::sin(lon) * std::cos(lat)), float(-std::sin(lat)),
                                    1));
        }
    }
    if (parms.addTexture)
        GUquadricTextureFrom(gdp, firstPrim, GU_Detail::GU_TEXTURE_ROWCOL, 1, 1, parms.interrupt);
    GUquadricTransformFrom(gdp, firstPoint, parms.transform);
    intr.opEnd();
    return mesh;
}

// Codes of the "GU" message family the imperfect spline forms warn with.
enum GU_SphereWarning : int {
    GU_WARN_SPHERE_ORDER_V = 47,   // vertical order lowered to the rows
    GU_WARN_SPHERE_ORDER_U = 48,   // horizontal order lowered to the columns
};
static_assert(GU_WARN_SPHERE_ORDER_V == 47 && GU_WARN_SPHERE_ORDER_U == 48,
              "message codes of the GU family");

// Makes b (a surface's basis, rewritten in its own block) the NURB basis of
// count breakpoints 0..count-1 whose interior knots have multiplicity
// order - 1; false when b is missing or the surface's direction of n
// vertices (wrapped or open) does not accept the basis.
bool
sphereSpanBasis(GB_NURBBasis *b, int count, int order, int n, int wrapped)
{
    if (!b)
        return false;
    b->reassignSpans(count, order - 1, order);
    return b->checkValid(n, b->getLength(), wrapped) != 0;
}

// The exact rational sphere as a NURB or Bezier surface: four quarter
// spans around the axis and two from pole to pole, with the control net of
// exactSphereNet.
GEO_Primitive *
buildExactSpline(const GU_SphereParms &parms, int type)
{
    GU_Detail &gdp = *parms.detail;
    const bool nurb = type == GEOPRIMNURBSURF;
    // Orders below 3 are raised, because a circular arc needs at least a rational quadratic.
    // Orders above the maximum are turned away before anything is appended, as exactSphereNet
    // answers them with an empty net.
    const int oU = std::max(parms.orderU, 3), oV = std::max(parms.orderV, 3);
    if (oU > GB_Basis::theMaxOrder || oV > GB_Basis::theMaxOrder)
        return nullptr;
    GU_Poll intr(parms.interrupt);
    // Only the NURB form opens an interrupt operation, so fail closes it only for that form, and
    // the Bezier form never takes the stopped path.
    if (nurb && !intr.opStart("Building Sphere")) {
        intr.opEnd();
        return nullptr;
    }
    auto fail = [&](unsigned firstPoint, unsigned firstPrim) -> GEO_Primitive * {
        GUquadricDropFrom(gdp, firstPoint, firstPrim);
        if (nurb)
            intr.opEnd();
        return nullptr;
    };
    const unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    // The net lives in the caller's scratch when there is one, so that a
    // rebuild reuses its block.
    std::vector<UT_Vector4> own;
    std::vector<UT_Vector4> &net = parms.scratch ? parms.scratch->net : own;
    int rows = 0, cols = 0;
    // The net decides the row and column counts the surface is built with: orders 3 and 3 give 5
    // rows and 8 columns.
    GU_PrimSphere::exactSphereNet(oU, oV, net, rows, cols);
    GEO_SplineSurface *s = nullptr;
    // A NURB surface polls before each basis, before its control points
    // and at the end; once the interrupt has fired it stays as far as it
    // was built.
    auto stopped = [&]() { return nurb && intr.opInterrupt(); };
    auto leave = [&]() -> GEO_Primitive * {
        intr.opEnd();
        return s;
    };
    if (nurb) {
        GU_PrimNURBMesh *n = GU_PrimNURBMesh::build(&gdp, rows, cols, oU, oV, 1, 0, 1, 1,
                                                    parms.surfaceType, 1, parms.interrupt);
        if (!n)
            return fail(firstPoint, firstPrim);
        s = n;
        if (stopped())
            return leave();
        // Around the axis, 5 breakpoints bound 4 spans over 4 * (oU - 1) wrapped columns. From
        // pole to pole, 3 breakpoints bound 2 spans over 2 * (oV - 1) + 1 open rows. Counts that
        // do not fit together fail the validity check.
        if (!sphereSpanBasis(n->uNURB(), 5, oU, cols, 1))
            return fail(firstPoint, firstPrim);
        if (stopped())
            return leave();
        if (!sphereSpanBasis(n->vNURB(), 3, oV, rows, 0))
            return fail(firstPoint, firstPrim);
    } else {
        s = GU_PrimBezierMesh::build(&gdp, rows, cols, oU, oV, 1, 0, parms.surfaceType, 1,
                                     parms.interrupt);
        if (!s || !s->getNumRows())
            return fail(firstPoint, firstPrim);
    }
    // Both directions are mapped to 0..1, so the parameter range does not depend on the breakpoint
    // numbers set above.
    if (s->mapUDomain(0, 1) != 0 || s->mapVDomain(0, 1) != 0)
        return fail(firstPoint, firstPrim);
    if (stopped())
        return leave();
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            (*s)(unsigned(r), unsigned(c)).getPt()->setPos(net[size_t(r) * size_t(cols) +
                                                               size_t(c)]);
    if (parms.addTexture)
        GUquadricTextureFrom(gdp, firstPrim, GU_Detail::GU_TEXTURE_AVERAGE_SPLINE, 1, 1,
                             parms.interrupt);
    GUquadricTransformFrom(gdp, firstPoint, parms.transform);
    if (stopped())
        return leave();
    // Comes after the control points are set, because the weights reach the surface as the fourth
    // component of those positions.
    s->checkRational(1);
    if (nurb)
        intr.opEnd();
    return s;
}

// A non-rational surface through the points of a mesh sphere.
GEO_Primitive *
buildImperfectSpline(const GU_SphereParms &parms, int type)
{
    GU_Detail &gdp = *parms.detail;
    GU_SphereParms copy = parms;
    copy.rows = std::max(copy.rows, 2);
    copy.cols = std::max(copy.cols, 2);
    // The mesh only supplies points to fit and is deleted afterwards, so the texture is put on the
    // finished surface instead, by the caller's own setting.
    copy.addTexture = 0;
    char text[32];
    // The order gives way to the row count, and the warning carries the new value: order 4 with 3
    // rows becomes 3. The columns are treated the same way below.
    if (copy.orderV > copy.rows) {
        copy.orderV = copy.rows;
        std::snprintf(text, sizeof(text), "%d", copy.orderV);
        UTaddWarning("GU", GU_WARN_SPHERE_ORDER_V, text);
    }
    if (copy.orderU > copy.cols) {
        copy.orderU = copy.cols;
        std::snprintf(text, sizeof(text), "%d", copy.orderU);
        UTaddWarning("GU", GU_WARN_SPHERE_ORDER_U, text);
    }
    // An odd horizontal order gets an odd number of columns, so 10 columns at order 3 become 11.
    // This follows the lowering above, which judges the order by the columns asked for: 2 columns
    // at order 3 drop to order 2 and stay 2.
    if ((copy.orderU & 1) && !(copy.cols & 1))
        copy.cols++;
    const unsigned firstPoint = gdp.numPoints(), firstPrim = gdp.numPrimitives();
    // On its full path buildMesh has already applied the transform, so the surface fitted through
    // its points is not transformed again.
    auto *mesh = dynamic_cast<GEO_Hull *>(buildMesh(copy));
    if (!mesh)
        return nullptr;
    GEO_Primitive *s =
        GUquadricInterpolateHull(gdp, *mesh, type, copy.orderU, copy.orderV, copy.surfaceType,
                                 GU_QUADRIC_FIT_CHORD, copy.interrupt);
    // The mesh goes with the points only it used.
    gdp.deletePrimitive(mesh, 1);
    if (!s) {
        GUquadricDropFrom(gdp, firstPoint, firstPrim);
        return nullptr;
    }
    // With the mesh deleted, the surface is the primitive numbered firstPrim, so the texture call
    // reaches it.
    if (parms.addTexture)
        GUquadricTextureFrom(gdp, firstPrim, GU_Detail::GU_TEXTURE_AVERAGE_SPLINE, 1, 1,
                             parms.interrupt);
    if (auto *hull = dynamic_cast<GEO_Hull *>(s))
        hull->checkRational(1);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------

void
GU_PrimSphere::exactSphereNet(int orderU, int orderV, std::vector<UT_Vector4> &net, int &rows,
                              int &cols)
{
    // M and N are the degrees, one less than the orders. They must stay below theMaxOrder, because
    // a curve of degree M fills M + 1 entries of the fixed arrays below.
    const int M = std::max(orderU, 3) - 1, N = std::max(orderV, 3) - 1;
    if (M >= GB_Basis::theMaxOrder || N >= GB_Basis::theMaxOrder) {
        rows = cols = 0;
        net.clear();
        return;
    }
    // Two quarter arcs of N steps share the equator row, which gives 2N + 1 rows. Four arcs of M
    // steps close on themselves, which gives 4M columns.
    rows = 2 * N + 1;
    cols = 4 * M;
    const double c = std::cos(thePi / 4);
    struct H {
        double x, y, z, w;
    };
    auto lerp = [](const H &a, const H &b, double s) {
        return H{(1 - s) * a.x + s * b.x, (1 - s) * a.y + s * b.y, (1 - s) * a.z + s * b.z,
                 (1 - s) * a.w + s * b.w};
    };
    // Degree elevation from 2 to deg of a quadratic given as q[0..2]; q
    // holds deg + 1 points.
    auto elevate = [&](H *q, int deg) {
        // Each pass raises the degree by one, to k. The last point is copied up first and j runs
        // downward, because q[j] needs the old q[j - 1]. For k = 3 the new q[1] is 2/3 of the old
        // q[1] plus 1/3 of q[0], so on the equator its weight goes from 0.707 to 0.805.
        for (int k = 3; k <= deg; k++) {
            q[k] = q[k - 1];
            for (int j = k - 1; j >= 1; j--)
                q[j] = lerp(q[j], q[j - 1], double(j) / k);
        }
    };
    // Filled in place, so that a net of the same size reuses its block.
    net.resize(size_t(rows) * size_t(cols));
    // A quarter circle as a rational quadratic. x, y and z are held already multiplied by w, so
    // the middle entry stands for the point (1, 1, 0) with weight 0.707. Elevation has to run on
    // this weighted form; the division by w comes last.
    H equator[GB_Basis::theMaxOrder] = {{1, 0, 0, 1}, {c, c, 0, c}, {0, 1, 0, 1}};
    elevate(equator, M);
    // Stops before M, since that point is the first column of the next quarter.
    for (int j = 0; j < M; j++) {
        const H e = equator[j];
        // A quarter arc from the equator point e up to the pole at z = 1, with e's weight carried
        // through. For e = (c, c, 0, c) the middle entry is 0.5 in all four components, the point
        // (1, 1, 1) with weight 0.5.
        H meridian[GB_Basis::theMaxOrder] = {e, {c * e.x, c * e.y, c * e.w, c * e.w}, {0, 0, e.w, e.w}};
        elevate(meridian, N);
        // Row N - m of the upper half from the pole (row 0) to the
        // equator (row N), divided by its weight; the other quarters turn
        // it about the axis and the lower half mirrors it.
        for (int m = 0; m <= N; m++) {
            const H &g = meridian[m];
            const float x = float(g.x / g.w), y = float(g.y / g.w), z = float(g.z / g.w),
                        w = float(g.w);
            for (int r : {N - m, N + m}) {
                const float rz = r > N ? -z : z;
                UT_Vector4 *row = &net[size_t(r) * size_t(cols)];
                // Turns of 0, 90, 180 and 270 degrees about z: (1, 0) leads to (0, 1), (-1, 0) and
                // (0, -1). Height and weight stay the same.
                row[j] = UT_Vector4(x, y, rz, w);
                row[j + M] = UT_Vector4(-y, x, rz, w);
                row[j + 2 * M] = UT_Vector4(-x, -y, rz, w);
                row[j + 3 * M] = UT_Vector4(y, -x, rz, w);
                // For m = 0 both row numbers are N, the equator, so one pass is enough.
                if (m == 0)
                    break;
            }
        }
    }
}

GEO_Primitive *
GU_PrimSphere::build(const GU_SphereParms &parms, int type)
{
    if (!parms.detail)
        return nullptr;
    GU_Detail &gdp = *parms.detail;
    switch (type) {
    case GEOPRIMSPHERE: {
        auto *s = dynamic_cast<GU_PrimSphere *>(gdp.appendPrimitive(GEOPRIMSPHERE));
        if (!s)
            return nullptr;
        // A given centre point keeps its position, so only the 3 by 3 part of the transform goes
        // to the sphere and the translation is left out. Without one, a new point is made and the
        // full transform is set, translation included.
        if (parms.centrePoint) {
            s->getVertex(0).setPt(parms.centrePoint);
            UT_Matrix3 m3;
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    m3(i, j) = parms.transform(i, j);
            s->setTransform(m3);
        } else {
            GEO_Point *pt = gdp.appendPoint();
            if (!pt) {
                gdp.deletePrimitive(s, 0);
                return nullptr;
            }
            s->getVertex(0).setPt(pt);
            s->setTransform4(parms.transform);
        }
        return s;
    }
    case GEOPRIMPOLY:
        return buildPolygons(parms);
    case GEOPRIMMESH:
        return buildMesh(parms);
    case GEOPRIMNURBSURF:
    case GEOPRIMBEZSURF:
        return parms.imperfect ? buildImperfectSpline(parms, type) : buildExactSpline(parms, type);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Conversion

GEO_Primitive *
GU_PrimSphere::convertNew(GU_ConvertParms &parms)
{
    if (!parms.useDivisions && parms.lodU.lod <= 0.0f)
        return nullptr;
    int type = parms.toType;
    if (type != GEOPRIMPOLY && type != GEOPRIMMESH && type != GEOPRIMNURBSURF &&
        type != GEOPRIMBEZSURF)
        return nullptr;
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    GU_SphereParms sp;
    sp.detail = gdp;
    getTransform4(sp.transform);
    // The mesh then has one shared point per pole. imperfect keeps its default of 0, so a spline
    // target gets the exact surface, whose size follows from the orders and not from the division
    // counts.
    sp.uniquePolePoints = 0;
    sp.orderU = parms.orderU;
    sp.orderV = parms.orderV;
    sp.surfaceType = parms.surfaceType;
    // Division counts are whole numbers; a level of detail scales the
    // default density. Both are bounded before they size anything.
    auto count = [&](const GU_RefineValue &v, float perLevel) {
        double n = parms.useDivisions ? double(v.divisions) : double(v.lod) * perLevel;
        // Written as a negated test so that NaN, which fails n >= 0, becomes 0 just as negative
        // values do. The cap is applied before the cast to int, which is undefined for values out
        // of range.
        if (!(n >= 0))
            n = 0;
        return int(std::min(n, 100000.0));
    };
    // A level of detail of 1 gives frequency 3 or an 11 by 11 mesh. The builders narrow this
    // further: buildPolygons to 1..20, buildMesh to at least 2 each way and a bounded product.
    if (type == GEOPRIMPOLY) {
        sp.frequency = count(parms.lodU, 3.0f);
    } else if (type == GEOPRIMMESH) {
        sp.cols = std::min(count(parms.lodU, 11.0f), 4096);
        sp.rows = std::min(count(parms.lodV, 11.0f), 4096);
    }
    // Taken before build, so that the attribute transfer covers what build appends. A polygon
    // sphere is many primitives, and the answer is the first of them.
    unsigned firstPoint = gdp->numPoints(), firstPrim = gdp->numPrimitives();
    if (!build(sp, type))
        return nullptr;
    transferAttributes(parms, firstPoint, firstPrim);
    return gdp->primitive(firstPrim);
}

// Spreads the attributes of one sphere over all it was turned into: point data from the centre
// point, then fresh normals, then primitive and vertex attributes and, if asked, group membership.
// An interrupt skips the steps still to come and leaves the new geometry in place.
void
GU_PrimSphere::transferAttributes(GU_ConvertParms &parms, unsigned firstPoint,
                                  unsigned firstPrim)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    GU_Poll intr(parms.interrupt);
    if (!intr.opStart("Copying point attribute data")) {
        intr.opEnd();
        return;
    }
    // Removed before the data size is read, so that psize matches the layout the copies work on.
    gdp->destroyAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    int psize = gdp->pointAttribs().getDataSize();
    GEO_Point *centre = getVertex(0).getPt();
    unsigned char counter = 0;
    bool stopped = false;
    if (centre && psize > 0)
        for (unsigned i = firstPoint; i < gdp->numPoints(); i++) {
            gdp->point(i)->getData().copy(centre->getData(), psize);
            if (counter++ == 0 && intr.opInterrupt()) {
                stopped = true;
                break;
            }
        }
    // The copy above gave the new points the centre's normal. It is set to zero, summed anew from
    // the new primitives and then normalised; without the zeroing the centre's normal would stay
    // in each sum.
    int nOff = gdp->findNormalAttribute(GEO_POINT_DICT);
    if (!stopped && nOff >= 0) {
        for (unsigned i = firstPoint; i < gdp->numPoints(); i++)
            if (gdp->point(i)->getData().data()) {
                float *f = gdp->point(i)->getData().floatAt(nOff);
                f[0] = f[1] = f[2] = 0;
            }
        for (unsigned i = firstPrim; i < gdp->numPrimitives(); i++)
            if (GU_Primitive *g = GUprimitive(gdp->primitive(i)))
                g->accumulateNormal(nOff);
        for (unsigned i = firstPoint; i < gdp->numPoints(); i++)
            if (gdp->point(i)->getData().data()) {
                float *f = gdp->point(i)->getData().floatAt(nOff);
                UT_Vector3 n(f[0], f[1], f[2]);
                GU_Primitive::normalizeUnlessTiny(n);
                f[0] = n.x();
                f[1] = n.y();
                f[2] = n.z();
            }
    }
    int vsize = gdp->vertexAttribs().getDataSize();
    for (unsigned i = firstPrim; i < gdp->numPrimitives() && !stopped; i++) {
        GEO_Primitive *p = gdp->primitive(i);
        p->copyAttributes(*this);
        for (int v = 0; v < p->getVertexCount(); v++)
            p->getVertex(unsigned(v)).copyAttributes(getVertex(0), vsize);
        if (parms.keepGroups)
            joinSourceGroups(*this, p);
        if (counter++ == 0 && intr.opInterrupt())
            stopped = true;
    }
    intr.opEnd();
}

GEO_Primitive *
GU_PrimSphere::convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints)
{
    // The new geometry is made while the sphere can still be read, and if that fails the sphere
    // stays as it was.
    GEO_Primitive *made = convertNew(parms);
    if (!made)
        return nullptr;
    // Fetched before the sphere may be deleted; after the deletion only locals are used.
    GEO_Point *centre = getVertex(0).getPt();
    // With a delete group the sphere is only marked and stays in the detail. Otherwise it is
    // deleted, together with its point unless the caller collects used points, in which case the
    // point must live on to join that group.
    if (GB_PrimitiveGroup *del = parms.getDeletePrimGroup(nullptr))
        del->add(this);
    else
        getDetail()->deletePrimitive(this, usedPoints ? 0 : 1);
    if (usedPoints && centre)
        usedPoints->add(centre);
    return made;
}

// ---------------------------------------------------------------------------
// Rays

int
GU_PrimSphere::intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                            float, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal,
                            int, float *, float *, int)
{
    UT_Matrix4 m;
    getTransform4(m);
    UT_Matrix4 inv;
    if (m.invert(inv) != 0)
        return 0;   // a flat sphere encloses nothing
    // A row vector times the inverse takes the ray into the space where the sphere has radius 1
    // around the origin. The translation row is added to the ray's origin but not to its
    // direction.
    double o[3], d[3];
    for (int j = 0; j < 3; j++) {
        o[j] = origin.x() * inv(0, j) + origin.y() * inv(1, j) + origin.z() * inv(2, j) +
               inv(3, j);
        d[j] = direction.x() * inv(0, j) + direction.y() * inv(1, j) + direction.z() * inv(2, j);
    }
    // The length is kept from before normalising: dividing a root by it turns a distance in sphere
    // space into a multiple of the caller's direction.
    double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (L == 0.0)
        return 0;
    for (double &x : d)
        x /= L;
    double oo = o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
    double b = -(d[0] * o[0] + d[1] * o[1] + d[2] * o[2]);
    // Heading almost straight out: a ray leaving the surface (or starting
    // within a hair of it) does not hit the sphere it leaves; from farther
    // away both roots lie behind the origin.
    if (b < -0.9999)
        return 0;
    // Solves |o + s*d| = 1 for a unit d, giving s = b -+ sqrt(disc). With the identity transform,
    // origin (0, 0, 3) and direction (0, 0, -2): L = 2, b = 3, oo = 9 and disc = 1, so the roots
    // are 1 and 2 and the hit is at z = 1.
    double disc = b * b - oo + 1.0;
    if (disc < 0.0)
        return 0;
    double s = std::sqrt(disc);
    double roots[2] = {(b - s) / L, (b + s) / L};
    double best = -1;
    // The roots ascend, so the first one in range is the nearest hit. From inside the sphere the
    // first is negative and the second, the way out, is taken. tmax is itself excluded and, like
    // t, counts in lengths of the given direction.
    for (double r : roots)
        if (r >= 0.0 && r < double(tmax)) {
            best = r;
            break;
        }
    if (best < 0)
        return 0;
    if (t)
        *t = float(best);
    if (hitPosition)
        *hitPosition = UT_Vector3(float(origin.x() + best * direction.x()),
                                  float(origin.y() + best * direction.y()),
                                  float(origin.z() + best * direction.z()));
    // On the unit sphere the hit point is its own normal, which is then carried back to the
    // caller's space. The result is not normalised: a uniform scale of 2 gives it a length of 0.5.
    if (hitNormal) {
        double tl = best * L;
        double h[3] = {o[0] + tl * d[0], o[1] + tl * d[1], o[2] + tl * d[2]};
        // Row-vector normals map by the inverse transpose: n' = h * inv3^T.
        double n[3];
        for (int j = 0; j < 3; j++)
            n[j] = h[0] * inv(j, 0) + h[1] * inv(j, 1) + h[2] * inv(j, 2);
        *hitNormal = UT_Vector3(float(n[0]), float(n[1]), float(n[2]));
    }
    return 1;
}

// A detail that is not a GU_Detail reaches the helper as null.
GU_RayIntersect *
GU_PrimSphere::getRayIntersector(int *created)
{
    return cachedRayIntersector(dynamic_cast<GU_Detail *>(getDetail()), created);
}
