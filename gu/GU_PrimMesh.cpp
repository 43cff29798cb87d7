#include "gu/GU_PrimMesh.h"

#include "geo/GB_Group.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "util/UT_BitArray.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <limits>

namespace {

// Takes x, y and z as stored; w is dropped, not divided out. The vertex must have a point, so
// callers test getPt() first or pass a quad that has already been hit.
UT_Vector3
pos3(const GEO_Vertex &v)
{
    const UT_Vector4 &p = v.getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

UT_Vector3
vcross(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                      a.x() * b.y() - a.y() * b.x());
}

float
vdot(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

UT_Vector3
sub(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

// The two axes other than n's largest component.
void
dropAxis(const UT_Vector3 &n, int &a, int &b)
{
    // Projecting along the largest component keeps a face from collapsing to a line. For n = (0,
    // 0, 1) the axes are 0 and 1; on a tie x is dropped before y, and y before z.
    float ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
    if (ax >= ay && ax >= az) {
        a = 1;
        b = 2;
    } else if (ay >= az) {
        a = 2;
        b = 0;
    } else {
        a = 0;
        b = 1;
    }
}

// p inside triangle (p0, p1, p2), measured in axes a and b.
bool
insideTriangle(const UT_Vector3 &p, const UT_Vector3 &p0, const UT_Vector3 &p1,
               const UT_Vector3 &p2, int a, int b)
{
    // Solves p = p0 + s (p1 - p0) + t (p2 - p0) by Cramer's rule in the two axes. With corners
    // (0,0), (2,0), (0,2) and p = (1,1), det is 4 and s = t = 0.5, so s + t = 1 and the point on
    // the edge counts as inside.
    float e1a = p1[a] - p0[a], e1b = p1[b] - p0[b];
    float e2a = p2[a] - p0[a], e2b = p2[b] - p0[b];
    float qa = p[a] - p0[a], qb = p[b] - p0[b];
    float det = e1a * e2b - e1b * e2a;
    // A triangle with no area in this projection contains nothing, and the test also prevents a
    // division by zero.
    if (det == 0.0f)
        return false;
    float s = (qa * e2b - qb * e2a) / det;
    float t = (e1a * qb - e1b * qa) / det;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f && s + t <= 1.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// Building

GU_PrimMesh *
GU_PrimMesh::build(GU_Detail *gdp, int rows, int cols, int surfaceType, int wrapU, int wrapV,
                   int appendPoints, UT_Interrupt *interrupt)
{
    // The product is widened before multiplying: 70000 by 70000 is 4.9e9, which would overflow a
    // 32-bit int and could slip under the limit. Two negative sizes can pass here, and buildGrid
    // refuses them.
    if (!gdp || (long long)rows * cols > GU_MESH_MAX_VERTICES)
        return nullptr;
    auto *mesh = dynamic_cast<GU_PrimMesh *>(gdp->appendPrimitive(GEOPRIMMESH));
    if (!mesh)
        return nullptr;
    // On failure buildGrid has already removed the mesh from the detail, so there is nothing to
    // undo here and the pointer must not be used again.
    if (!mesh->buildGrid(rows, cols, surfaceType, wrapU, wrapV, appendPoints, interrupt))
        return nullptr;
    return mesh;
}

// Sizes the grid, sets its wrapping and surface type and, if asked, gives each vertex a new point.
// Returns 1 on success; a return of 0 means this mesh has been deleted from its detail, so the
// caller must not touch it.
int
GU_PrimMesh::buildGrid(int rows, int cols, int surfaceType, int wrapInU, int wrapInV,
                       int appendPoints, UT_Interrupt *interrupt)
{
    GEO_Detail *gdp = getDetail();
    if (rows < 0 || cols < 0 || (long long)rows * cols > GU_MESH_MAX_VERTICES ||
        setSize(rows, cols) < 0) {
        gdp->deletePrimitive(this, 0);
        return 0;
    }
    if (wrapInU)
        wrapU(1, 0);
    else
        openU(0, 0);
    if (wrapInV)
        wrapV(1, 0);
    else
        openV(0, 0);
    setConnectivity(surfaceType);
    // Without appendPoints the vertices are left for the caller to fill, as extractPieceMesh does
    // with the source's points or copies of them.
    if (!appendPoints)
        return 1;

    unsigned nr = getNumRows(), nc = getNumCols();
    // New points go at the end of the detail, so this count is all that is needed to find and
    // remove them after a stop.
    unsigned firstPoint = gdp->numPoints();
    // Grids under 50 in both directions skip the interrupt altogether, including the opStart and
    // opEnd pair.
    bool polled = rows >= 50 || cols >= 50;
    GU_Poll intr(interrupt);
    bool stopped = polled && !intr.opStart("Building Mesh");
    // The counter wraps at 256, so the interrupt is polled at the first point and then at each
    // 256th one, not at every point.
    unsigned char counter = 0;
    for (unsigned r = 0; r < nr && !stopped; r++) {
        for (unsigned c = 0; c < nc; c++) {
            GEO_Point *pt = gdp->appendPoint();
            if (!pt) {
                stopped = true;
                break;
            }
            (*this)(r, c).setPt(pt);
            if (polled && counter++ == 0 && intr.opInterrupt()) {
                stopped = true;
                break;
            }
        }
    }
    if (polled)
        intr.opEnd();
    if (!stopped)
        return 1;
    // A half-made grid would leave a mesh folded onto one point: drop the
    // mesh and the points made for it, and report the failure.
    gdp->deletePrimitive(this, 0);
    // Deleting from the back until the old count is reached removes just the points added here and
    // leaves the earlier ones with their numbers.
    while (gdp->numPoints() > firstPoint)
        gdp->deletePoint(gdp->numPoints() - 1, 0);
    return 0;
}

// ---------------------------------------------------------------------------
// Conversion

GEO_Primitive *
GU_PrimMesh::convert(GU_ConvertParms &parms, GB_PointGroup *)
{
    // The mesh type is tested as a bit, so a toType that combines several types with the mesh
    // among them keeps this mesh and only changes its surface type. The other conversions need one
    // exact type, because convertMesh switches on the whole value.
    if (unsigned(parms.toType) & GEOPRIMMESH) {
        setConnectivity(parms.surfaceType);
        return this;
    }
    GEO_Primitive *made = convertMesh(parms, 1);
    if (!made)
        return nullptr;
    // With a delete group the source is only marked and its removal is left to the owner of the
    // group. Otherwise it is deleted here without its points, which the new primitives share;
    // nothing after that may use this object.
    if (GB_PrimitiveGroup *del = parms.getDeletePrimGroup(nullptr))
        del->add(this);
    else
        getDetail()->deletePrimitive(this, 0);
    return made;
}

// Leaves the source mesh in place: replace is 0, so the result gets points of its own.
GEO_Primitive *
GU_PrimMesh::convertNew(GU_ConvertParms &parms)
{
    return convertMesh(parms, 0);
}

// With replace set the result shares this mesh's points; without it the result gets its own. The
// mesh case is reached only from convertNew, since convert handles the mesh type before calling.
GEO_Primitive *
GU_PrimMesh::convertMesh(GU_ConvertParms &parms, int replace)
{
    switch (parms.toType) {
    case GEOPRIMMESH: {
        auto *m = dynamic_cast<GU_PrimMesh *>(copy(0));
        if (!m)
            return nullptr;
        if (parms.keepGroups)
            joinSourceGroups(*this, m);
        m->setConnectivity(parms.surfaceType);
        return m;
    }
    case GEOPRIMPOLY:
        return convertToPolygons(parms, replace);
    case GEOPRIMNURBSURF:
    case GEOPRIMBEZSURF:
        return convertToSplineSurface(parms, replace);
    default:
        return nullptr;
    }
}

GEO_Primitive *
GU_PrimMesh::convertToPolygons(GU_ConvertParms &parms, int replace)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    int style = parms.surfaceType;
    // Here surfaceType selects how the grid is cut into polygons. It is checked before the working
    // copy is made, so a refusal has nothing to clean up.
    if (style < GEO_HULL_ROWS || style > GEO_HULL_ALTTRI)
        return nullptr;
    // The polygons take their points from src: the mesh itself when it is being replaced,
    // otherwise a temporary copy whose points the polygons inherit.
    GU_PrimMesh *src = this;
    if (!replace) {
        src = dynamic_cast<GU_PrimMesh *>(copy(0));
        if (!src)
            return nullptr;
    }
    const unsigned R = getNumRows(), C = getNumCols();
    const int wu = isWrappedU(), wv = isWrappedV();
    GEO_Primitive *first = nullptr;

    GU_Poll intr(parms.interrupt);
    // The progress total (in blocks of 256 vertices) is passed for the
    // dialog; the interrupt itself does not use it.
    bool stopped = !intr.opStart("Converting Mesh", int((unsigned long long)R * C / 256));
    unsigned char counter = 0;
    // One polygon through the given grid positions; false to stop.
    auto make = [&](int n, int open, const unsigned *rr, const unsigned *cc) {
        // Polls on the first polygon and then once in 256, as the unsigned char wraps. Returning
        // false tells the grid walk to stop.
        if (counter++ == 0 && intr.opInterrupt()) {
            stopped = true;
            return false;
        }
        GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, n, open, 0);
        if (!poly) {
            stopped = true;
            return false;
        }
        // The polygon was built without points, so the last argument of 1 makes each vertex share
        // the source vertex's point. With 0, copyVertex writes into the point the vertex already
        // has.
        for (int i = 0; i < n; i++)
            gdp->copyVertex(&poly->getVertex(unsigned(i)), &(*src)(rr[i], cc[i]), 1);
        poly->copyAttributes(*this);
        if (parms.keepGroups)
            joinSourceGroups(*this, poly);
        // The first polygon stands for the whole set as the return value; it stays null if none
        // was made.
        if (!first)
            first = poly;
        return true;
    };

    GUforEachGridPolygon(R, C, wu, wv, style, make);
    intr.opEnd();
    // The temporary copy goes whether or not the walk was stopped. Only the primitive is deleted,
    // since its points now belong to the polygons.
    if (!replace)
        gdp->deletePrimitive(src, 0);
    return first;
}

// Makes a new hull of the given type whose openness in each direction is set by openU and openV,
// whatever the mesh's own wrapping is. The source mesh is left as it is.
GEO_Primitive *
GU_PrimMesh::convertToHull(unsigned type, int orderU, int orderV, int openU, int openV)
{
    // Reduced to 0 or 1 because the flags are later added into row and column counts as well as
    // tested.
    openU = openU ? 1 : 0;
    openV = openV ? 1 : 0;
    // Order 2 is degree 1, the lowest that joins neighbouring vertices; it also keeps the later
    // divisions by degree away from zero.
    if (orderU < 2 || orderV < 2)
        return nullptr;
    if (type == GEOPRIMNURBSURF || type == GEOPRIMBEZSURF)
        return convertToSplineHull(type, orderU, orderV, openU, openV);
    if (type != GEOPRIMMESH)
        return nullptr;
    auto *m = dynamic_cast<GU_PrimMesh *>(copy(0));
    if (!m)
        return nullptr;
    GEO_Detail *gdp = getDetail();
    if (m->isWrappedU() != !openU) {
        if (!openU) {
            m->wrapU(1, 0);
        } else {
            // Opening alone would lose the span from the last column back to the first, so a
            // repeat of column 0 is appended. A wrapped mesh of 4 columns becomes an open one of 5
            // with the same 4 spans. Wrapping an open mesh instead adds a closing span and no
            // column.
            m->openU(0, 0);
            unsigned cols = m->getNumCols();
            if (m->insertCol(cols, 1) >= 0)
                for (unsigned r = 0; r < m->getNumRows(); r++)
                    gdp->copyVertex(&(*m)(r, cols), &(*m)(r, 0), 0);
        }
    }
    // Rows come after columns so that the copy of row 0 also runs over a column added above; in
    // the other order the new corner would need separate care.
    if (m->isWrappedV() != !openV) {
        if (!openV) {
            m->wrapV(1, 0);
        } else {
            m->openV(0, 0);
            unsigned rows = m->getNumRows();
            if (m->insertRow(rows, 1) >= 0)
                for (unsigned c = 0; c < m->getNumCols(); c++)
                    gdp->copyVertex(&(*m)(rows, c), &(*m)(0, c), 0);
        }
    }
    return m;
}

// Uses the mesh vertices directly as control vertices, one for one, so above order 2 the surface
// generally smooths the mesh instead of passing through it. convertToSplineHull is the form that
// keeps the mesh's shape.
GEO_Primitive *
GU_PrimMesh::convertToSplineSurface(GU_ConvertParms &parms, int replace)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    const int R = int(getNumRows()), C = int(getNumCols());
    const int wu = isWrappedU(), wv = isWrappedV();
    int ou = std::max(parms.orderU, 2), ov = std::max(parms.orderV, 2);
    if (parms.linear) {
        ou = 2;
        ov = 2;
    } else {
        // A direction cannot have an order above its number of control vertices, where wrapping
        // counts as one more. Three open columns with orderU 4 are built at order 3, and the order
        // is raised to 4 at the end.
        ou = std::min(ou, C + wu);
        ov = std::min(ov, R + wv);
    }
    GEO_SplineSurface *s;
    // The last argument asks for new points only when the source stays; when replacing, the grid
    // is built without points and takes the mesh's own.
    if (parms.toType == int(GEOPRIMNURBSURF))
        s = GU_PrimNURBMesh::build(gdp, R, C, ou, ov, wu, wv, !wu, !wv, parms.surfaceType,
                                   replace ? 0 : 1);
    else
        s = GU_PrimBezierMesh::build(gdp, R, C, ou, ov, wu, wv, parms.surfaceType,
                                     replace ? 0 : 1);
    if (!s)
        return nullptr;
    GU_Poll intr(parms.interrupt);
    bool stopped = !intr.opStart("Converting Mesh");
    unsigned char counter = 0;
    // On a stop, a shared grid sits from the current row's first column on
    // the point of the vertex in hand, so no vertex is left without one; a
    // grid of new points keeps the points it was built with.
    GEO_Point *rest = nullptr;
    for (int r = 0; r < R; r++)
        for (int c = 0; c < C; c++) {
            GEO_Vertex &dst = (*s)(unsigned(r), unsigned(c));
            const GEO_Vertex &src = (*this)(unsigned(r), unsigned(c));
            // Polled at vertex 0 and then every 256 vertices. On a mesh of 100 columns the second
            // poll falls on row 2, column 56; a stop there with shared points moves columns 0 to
            // 55 of row 2, and every later vertex, to that vertex's point.
            if (!stopped && counter++ == 0 && intr.opInterrupt())
                stopped = true;
            if (stopped) {
                if (!replace)
                    continue;
                if (!rest) {
                    rest = src.getPt();
                    for (int k = 0; k < c; k++)
                        (*s)(unsigned(r), unsigned(k)).setPt(rest);
                }
                dst.setPt(rest);
                continue;
            }
            // The flag matches how the grid was built: 1 shares the source point, 0 copies its
            // data into the new one.
            gdp->copyVertex(&dst, &src, replace ? 1 : 0);
        }
    intr.opEnd();
    // A stopped surface is still returned, but without the domain mapping, order raising,
    // attributes and groups that follow.
    if (stopped)
        return s;
    s->checkRational(1);
    s->mapUDomain(0.0f, 1.0f);
    s->mapVDomain(0.0f, 1.0f);
    // Makes up for orders held down above, either by the vertex count or by linear, which builds
    // at order 2. A linear request with orderU 4 is therefore raised from 2 to 4 here.
    if (auto *g = dynamic_cast<GU_SplineSurface *>(GUprimitive(s))) {
        if (parms.orderU > s->getUOrder())
            g->raiseOrderU(parms.orderU);
        if (parms.orderV > s->getVOrder())
            g->raiseOrderV(parms.orderV);
    }
    s->copyAttributes(*this);
    if (parms.keepGroups)
        joinSourceGroups(*this, s);
    return s;
}

// Reproduces the mesh's shape at a higher order. Each mesh span gets orderU - 1 (or orderV - 1)
// control intervals: mesh vertices land on every du-th column and dv-th row, and the control
// points between them are blended from the span's ends.
GEO_Primitive *
GU_PrimMesh::convertToSplineHull(unsigned type, int orderU, int orderV, int openU, int openV)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    const int R = int(getNumRows()), C = int(getNumCols());
    if (!gdp || R < 1 || C < 1 || orderU > GB_Basis::theMaxOrder ||
        orderV > GB_Basis::theMaxOrder)
        return nullptr;
    const int wu = isWrappedU(), wv = isWrappedV();
    const int du = orderU - 1, dv = orderV - 1;
    // A wrapped result has the closing span back to line 0 whether or not
    // the mesh was wrapped; an open one ends on a repeat of line 0 when the
    // mesh was.
    const long long spansU = C - 1 + (wu || !openU), spansV = R - 1 + (wv || !openV);
    // An open direction needs one line more than its intervals. Three open columns at order 4 give
    // 2 spans of 3, so 7 columns; a wrapped mesh of 4 columns gives 12 if it stays wrapped and 13
    // if opened. The counts are long long so that the limit is tested before anything is narrowed
    // to int.
    const long long cols = spansU * du + openU, rows = spansV * dv + openV;
    if (cols < 1 || rows < 1 || rows * cols > GB_Detail::theMaxElements)
        return nullptr;
    GEO_SplineSurface *h;
    if (type == GEOPRIMNURBSURF) {
        auto *n = GU_PrimNURBMesh::build(gdp, int(rows), int(cols), orderU, orderV, !openU,
                                         !openV, 1, 1, getConnectivity(), 1);
        h = n;
        // Every mesh span one polynomial piece: interior knots of full
        // multiplicity.
        for (int alongU = 1; n && alongU >= 0; alongU--) {
            GB_Basis *b = alongU ? n->getUBasis() : n->getVBasis();
            int k = alongU ? orderU : orderV;
            // For a basis of length 11 and order 4 the first argument is (11 - 2) / 3 = 3, the
            // ends of 2 mesh spans, each with multiplicity 3.
            auto *exact = new (std::nothrow) GB_NURBBasis((b->getLength() - 2) / (k - 1), k - 1, k);
            if (exact && exact->checkValid(alongU ? int(cols) : int(rows), exact->getLength(),
                                           alongU ? !openU : !openV)) {
                // The accepted basis is handed to the surface and is not deleted here.
                if (alongU)
                    n->setUBasis(exact);
                else
                    n->setVBasis(exact);
            } else {
                // A rejected basis is freed and the surface keeps the one it was built with;
                // deleting null after a failed allocation does nothing.
                delete exact;
            }
        }
    } else {
        h = GU_PrimBezierMesh::build(gdp, int(rows), int(cols), orderU, orderV, !openU, !openV,
                                     getConnectivity(), 1);
    }
    if (!h)
        return nullptr;
    // At degree 1 in both directions there are no inner control points, so a plain copy is enough.
    // The modulo supplies the closing line: a wrapped mesh of 4 rows opened to 5 takes row 4 from
    // 4 % 4 = 0.
    if (du == 1 && dv == 1) {
        for (unsigned r = 0; r < unsigned(rows); r++)
            for (unsigned c = 0; c < unsigned(cols); c++)
                gdp->copyVertex(&(*h)(r, c), &(*this)(r % unsigned(R), c % unsigned(C)), 0);
    } else {
        const int mr = R + (openV && wv), mc = C + (openU && wu);
        for (int r = 0; r < mr; r++)
            for (int c = 0; c < mc; c++)
                if (r * dv < rows && c * du < cols)
                    gdp->copyVertex(&(*h)(unsigned(r * dv), unsigned(c * du)),
                                    &(*this)(unsigned(r % R), unsigned(c % C)), 0);
        fillSpanControlPoints(h, du, dv);
    }
    h->checkRational(1);
    h->copyAttributes(*this);
    return h;
}

// Works in two passes. The first blends along U on the hull rows that coincide with mesh rows; the
// second blends along V down every hull column, reading the rows the first has completed, so the
// passes cannot be swapped. Both write into existing points, so the hull must have been built with
// them.
void
GU_PrimMesh::fillSpanControlPoints(GEO_Hull *hull, int degreeU, int degreeV)
{
    GEO_Detail *gdp = getDetail();
    if (!hull || !gdp || degreeU < 1 || degreeV < 1)
        return;
    // The inner control points of a straight span raised from degree 1:
    // row k of the elevation table holds the weights of the span's two
    // ends for its k-th control point.
    const GB_BezierBasis line(0.0f, 1.0f, 2, 2);
    // Rows are 11 floats wide, enough for degree 10. For degree 3 a straight span has its inner
    // control points at thirds, so row 1 holds the weights 2/3 and 1/3, and row 2 holds 1/3 and
    // 2/3.
    float coeffU[11 * 11] = {}, coeffV[11 * 11] = {};
    if (line.degreeElevationCoeffs(degreeU - 1, coeffU) < 0 ||
        line.degreeElevationCoeffs(degreeV - 1, coeffV) < 0)
        return;
    GB_AttribOffsetList floats(GB_DICT_POINT, 0);
    gdp->pointAttribs().getFloatOffsets(floats);
    // dst = ca a + cb b over all four position components and the float
    // point values.
    auto blend = [&](GEO_Vertex &dst, const GEO_Vertex &a, const GEO_Vertex &b,
                     const float *row) {
        GEO_Point *d = dst.getPt();
        const GEO_Point *pa = a.getPt(), *pb = b.getPt();
        if (!d || !pa || !pb)
            return;
        const float ca = row[0], cb = row[1];
        const UT_Vector4 &A = pa->getPos(), &B = pb->getPos();
        d->setPos(UT_Vector4(ca * A.x() + cb * B.x(), ca * A.y() + cb * B.y(),
                             ca * A.z() + cb * B.z(), ca * A.w() + cb * B.w()));
        // Points can be without attribute data, and then the position is all there is to blend.
        if (!d->getData().data() || !pa->getData().data() || !pb->getData().data())
            return;
        for (int i = 0; i < floats.entries(); i++)
            *d->getData().floatAt(floats(i)) = ca * *pa->getData().floatAt(floats(i)) +
                                               cb * *pb->getData().floatAt(floats(i));
    };
    const unsigned R = getNumRows(), C = getNumCols();
    const unsigned HR = hull->getNumRows(), HC = hull->getNumCols();
    // An open hull has one closing line that starts no span: 7 columns at degree 3 give (7 - 1) /
    // 3 = 2 spans, while 12 wrapped columns give 12 / 3 = 4.
    const unsigned spansU = (HC - (hull->isWrappedU() ? 0 : 1)) / unsigned(degreeU);
    for (unsigned r = 0; r < R && r * unsigned(degreeV) < HR; r++) {
        unsigned hr = r * unsigned(degreeV);
        for (unsigned s = 0; s < spansU; s++) {
            unsigned hc = s * unsigned(degreeU);
            // The modulo lets the closing span end on column 0. The last column of an open hull is
            // not written in this loop; the caller's copy of the mesh vertices has already set it.
            const GEO_Vertex &a = (*this)(r, s % C), &b = (*this)(r, (s + 1) % C);
            if (hc < HC)
                gdp->copyVertex(&(*hull)(hr, hc), &a, 0);
            for (int k = 1; k < degreeU && hc + unsigned(k) < HC; k++)
                blend((*hull)(hr, hc + unsigned(k)), a, b, coeffU + k * 11);
        }
    }
    // When a wrapped mesh is opened, the hull's last row repeats row 0, and the pass above did not
    // reach it. The whole row is copied, inner control points included, before the V pass uses it
    // as the end of its last span.
    if (!hull->isWrappedV() && isWrappedV() && HR > 1)
        for (unsigned c = 0; c < HC; c++)
            gdp->copyVertex(&(*hull)(HR - 1, c), &(*hull)(0, c), 0);
    const unsigned spansV = (HR - (hull->isWrappedV() ? 0 : 1)) / unsigned(degreeV);
    for (unsigned c = 0; c < HC; c++)
        for (unsigned s = 0; s < spansV; s++) {
            const GEO_Vertex &a = (*hull)(s * unsigned(degreeV), c);
            // On a wrapped hull the last span ends on row 0: with 12 rows at degree 3, span 3 ends
            // at (4 * 3) % 12 = 0.
            const GEO_Vertex &b = (*hull)(((s + 1) * unsigned(degreeV)) % HR, c);
            for (int k = 1; k < degreeV && s * unsigned(degreeV) + unsigned(k) < HR; k++)
                blend((*hull)(s * unsigned(degreeV) + unsigned(k), c), a, b, coeffV + k * 11);
        }
}

// ---------------------------------------------------------------------------
// Normals

namespace {

// A corner of a quad: its point, position and number.
struct QuadCorner {
    const GEO_Point *pt = nullptr;
    float x = 0, y = 0, z = 0;
    unsigned num = 0;
};

// Both are inlined into the loops over every quad, which keep the corners
// in registers.
inline __attribute__((always_inline)) QuadCorner quadCorner(const GEO_Point *p)
{
    QuadCorner k;
    k.pt = p;
    // A null point leaves the number at 0, which is also a valid point number, so users of a
    // corner must test pt before they rely on num.
    if (p) {
        const UT_Vector4 &v = p->getPos();
        k.x = v.x();
        k.y = v.y();
        k.z = v.z();
        k.num = unsigned(p->getNum());
    }
    return k;
}

// The unit normal of the quad a, b, c, d (its corners in order): Newell's
// sums over its four sides.
inline __attribute__((always_inline)) UT_Vector3
quadNormalOf(const QuadCorner &a, const QuadCorner &b, const QuadCorner &c, const QuadCorner &d)
{
    UT_Vector3 n(0, 0, 0);
    // Works for quads that are not flat, too. For the unit square (0,0), (1,0), (1,1), (0,1) at z
    // = 0, only the third side adds to z: (1 + 1) * (0 - 1) = -2, twice the area with the sign
    // turned, which normalizes to -1.
    auto side = [&n](const QuadCorner &p, const QuadCorner &q) {
        n.x() += (p.z + q.z) * (q.y - p.y);
        n.y() += (p.x + q.x) * (q.z - p.z);
        n.z() += (p.y + q.y) * (q.x - p.x);
    };
    side(a, b);
    side(b, c);
    side(c, d);
    side(d, a);
    // These sums already carry the detail's handedness (a quad running
    // counter-clockwise seen from +z faces -z, as a polygon does); they are
    // not negated again.
    GU_Primitive::normalizeUnlessTiny(n);
    return n;
}

} // namespace

// Returns false, with n zero, when a corner has no point. Otherwise pts holds the corners in order
// around the quad, not row by row, and the normal's sign depends on that order.
bool
GU_PrimMesh::quadUnitNormal(unsigned r, unsigned c, GEO_Point *pts[4], UT_Vector3 &n) const
{
    // The next row and column, the first again past the last (no
    // division: this runs once a quad).
    const unsigned r1 = r + 1 < getNumRows() ? r + 1 : 0, c1 = c + 1 < getNumCols() ? c + 1 : 0;
    pts[0] = (*this)(r, c).getPt();
    pts[1] = (*this)(r, c1).getPt();
    pts[2] = (*this)(r1, c1).getPt();
    pts[3] = (*this)(r1, c).getPt();
    n = UT_Vector3(0, 0, 0);
    for (int i = 0; i < 4; i++) {
        if (!pts[i] || !pts[(i + 1) & 3])
            return false;
    }
    n = quadNormalOf(quadCorner(pts[0]), quadCorner(pts[1]), quadCorner(pts[2]),
                     quadCorner(pts[3]));
    return true;
}

// Returns the normal even when it adds nothing: a negative offset only computes it, and a quad
// with a missing corner returns zero.
UT_Vector3
GU_PrimMesh::addQuadNormal(unsigned r, unsigned c, int offset)
{
    GEO_Point *pts[4];
    UT_Vector3 n;
    if (!quadUnitNormal(r, c, pts, n) || offset < 0)
        return n;
    addToPointSums(pts, 4, offset, n);
    return n;
}

// Only the surface types have quads to shade; a mesh shown as rows or columns alone, or one with
// fewer than 2 lines in a direction, returns false and leaves the counts unset.
bool
GU_PrimMesh::quadCounts(unsigned &quadsU, unsigned &quadsV) const
{
    int type = getConnectivity();
    if (type != GEO_HULL_TRI && type != GEO_HULL_QUAD && type != GEO_HULL_ALTTRI)
        return false;
    unsigned R = getNumRows(), C = getNumCols();
    if (R < 2 || C < 2)
        return false;
    // Wrapping adds the closing quad: 5 columns make 4 quads when open and 5 when wrapped.
    quadsU = C - 1 + unsigned(isWrappedU());
    quadsV = R - 1 + unsigned(isWrappedV());
    return true;
}

// Adds to whatever the points already hold at offset, so the sums must be cleared beforehand. The
// normals are added at unit length, so a large quad weighs no more than a small one.
void
GU_PrimMesh::accumulateNormal(int offset)
{
    unsigned quadsU, quadsV;
    if (!quadCounts(quadsU, quadsV))
        return;
    for (unsigned r = 0; r < quadsV; r++)
        for (unsigned c = 0; c < quadsU; c++)
            addQuadNormal(r, c, offset);
}

// Gives the same sums as accumulateNormal but writes them to a plain array of three floats per
// point, indexed by point number, and leaves the detail unchanged. The array must hold count * 3
// floats and is added to, not cleared.
void
GU_PrimMesh::accumulateNormalInto(float *sums, unsigned count) const
{
    unsigned quadsU, quadsV;
    if (!quadCounts(quadsU, quadsV))
        return;
    auto corner = [this](unsigned r, unsigned c) { return quadCorner((*this)(r, c).getPt()); };
    auto add = [sums, count](const QuadCorner &k, const UT_Vector3 &n) {
        // Points numbered at or past count are skipped, which keeps the write inside the array.
        if (k.num >= count)
            return;
        float *f = sums + size_t(k.num) * 3;
        f[0] += n.x();
        f[1] += n.y();
        f[2] += n.z();
    };
    // Along a row, a quad's right side is the next quad's left: its two
    // corners are carried over, so that a quad reads two points, not four.
    // Each quad adds the normal quadUnitNormal gives it to its corners in
    // the same order.
    const unsigned R = getNumRows(), C = getNumCols();
    for (unsigned r = 0; r < quadsV; r++) {
        const unsigned r1 = r + 1 < R ? r + 1 : 0;
        QuadCorner topLeft = corner(r, 0), bottomLeft = corner(r1, 0);
        for (unsigned c = 0; c < quadsU; c++) {
            const unsigned c1 = c + 1 < C ? c + 1 : 0;
            const QuadCorner topRight = corner(r, c1), bottomRight = corner(r1, c1);
            if (topLeft.pt && topRight.pt && bottomRight.pt && bottomLeft.pt) {
                const UT_Vector3 n = quadNormalOf(topLeft, topRight, bottomRight, bottomLeft);
                add(topLeft, n);
                add(topRight, n);
                add(bottomRight, n);
                add(bottomLeft, n);
            }
            // The carry sits outside the test above: even a quad skipped for a missing corner must
            // pass its right side on, or the next quad would be built from the wrong points.
            topLeft = topRight;
            bottomLeft = bottomRight;
        }
    }
}

// ---------------------------------------------------------------------------
// Rays

int
GU_PrimMesh::intersectQuad(unsigned r, unsigned c, const UT_Vector3 &org, const UT_Vector3 &dir,
                           float tmax, float &t, UT_Vector3 &nml) const
{
    // Tests the ray against the quad's mean plane, then against the two triangles on either side
    // of the diagonal from corner 0 to corner 2. On a miss it returns 0 and leaves t and nml
    // untouched.
    unsigned R = getNumRows(), C = getNumCols();
    unsigned r1 = (r + 1) % R, c1 = (c + 1) % C;
    const GEO_Vertex *v[4] = {&(*this)(r, c), &(*this)(r, c1), &(*this)(r1, c1), &(*this)(r1, c)};
    for (const GEO_Vertex *x : v)
        if (!x->getPt())
            return 0;
    UT_Vector3 p[4];
    for (int i = 0; i < 4; i++)
        p[i] = pos3(*v[i]);
    // A side shorter than this makes the quad one triangle.
    bool triangle = false;
    for (int i = 0; i < 4; i++) {
        UT_Vector3 e = sub(p[(i + 1) & 3], p[i]);
        // The limit applies to the squared length, so it stands for a side of about 0.0003 units.
        if (vdot(e, e) < 1e-7f)
            triangle = true;
    }
    // The cross product of the diagonals gives one normal for the whole quad, even a bent one or
    // one with a collapsed corner. It is zero only when the diagonals are parallel or one has no
    // length, and then there is no plane to hit.
    UT_Vector3 n = vcross(sub(p[2], p[0]), sub(p[3], p[1]));
    float len = std::sqrt(vdot(n, n));
    if (len == 0.0f)
        return 0;
    n = UT_Vector3(n.x() / len, n.y() / len, n.z() / len);
    float nd = vdot(n, dir);
    if (nd == 0.0f)
        return 0;
    float d = -vdot(n, p[0]);
    // Solves n . (org + t dir) + d = 0. For a quad at z = 0 and a ray from z = 2 along (0, 0, -1),
    // t is 2. The direction need not be a unit vector; t counts in lengths of dir.
    float tt = -(vdot(n, org) + d) / nd;
    // Written as a negated range test so that a NaN also counts as a miss. A hit exactly at tmax
    // is refused.
    if (!(tt >= 0.0f && tt < tmax))
        return 0;
    UT_Vector3 hit(org.x() + tt * dir.x(), org.y() + tt * dir.y(), org.z() + tt * dir.z());
    int a, b;
    dropAxis(n, a, b);
    bool in = insideTriangle(hit, p[0], p[1], p[2], a, b);
    if (!in && !triangle)
        in = tt > 0.0f && insideTriangle(hit, p[0], p[2], p[3], a, b);
    if (!in && triangle) {
        // The degenerate side collapses one corner; the other three corners
        // form the triangle.
        in = insideTriangle(hit, p[0], p[2], p[3], a, b) ||
             insideTriangle(hit, p[1], p[2], p[3], a, b) ||
             insideTriangle(hit, p[0], p[1], p[3], a, b);
    }
    if (!in)
        return 0;
    t = tt;
    nml = n;
    return 1;
}

// Finds u across the columns and v across the rows, within the quad, by inverting p = q0 + e u + f
// v + g u v in two axes. Returns 0 and leaves u and v unchanged when no solution lies in the unit
// square.
int
GU_PrimMesh::quadParameters(unsigned r, unsigned c, const UT_Vector3 &p, const UT_Vector3 &nml,
                            float &u, float &v) const
{
    unsigned R = getNumRows(), C = getNumCols();
    unsigned r1 = (r + 1) % R, c1 = (c + 1) % C;
    UT_Vector3 q[4] = {pos3((*this)(r, c)), pos3((*this)(r, c1)), pos3((*this)(r1, c1)),
                       pos3((*this)(r1, c))};
    const float eps = 1e-5f;
    int a, b;
    dropAxis(nml, a, b);
    // The pair chosen from the normal is tried first; the fixed pairs are fallbacks for when it
    // gives no root in range.
    int pairs[3][2] = {{a, b}, {0, 1}, {1, 2}};
    for (auto &pr : pairs) {
        int x = pr[0], y = pr[1];
        double ex = q[1][x] - q[0][x], ey = q[1][y] - q[0][y];
        double fx = q[3][x] - q[0][x], fy = q[3][y] - q[0][y];
        double gx = q[0][x] - q[1][x] + q[2][x] - q[3][x];
        double gy = q[0][y] - q[1][y] + q[2][y] - q[3][y];
        double hx = p[x] - q[0][x], hy = p[y] - q[0][y];
        // Eliminating u leaves k2 v^2 + k1 v + k0 = 0. For the unit square and p = (0.25, 0.75), g
        // is zero, so k2 = 0, k1 = 1 and k0 = -0.75, which gives v = 0.75 and then u = 0.25.
        double k2 = gx * fy - gy * fx;
        double k1 = ex * fy - ey * fx + hx * gy - hy * gx;
        double k0 = hx * ey - hy * ex;
        double roots[2];
        int n = 0;
        // For a parallelogram g vanishes and the equation is linear; the quadratic formula would
        // divide by nearly zero.
        if (std::fabs(k2) < 1e-12) {
            if (std::fabs(k1) > 1e-12)
                roots[n++] = -k0 / k1;
        } else {
            double disc = k1 * k1 - 4 * k2 * k0;
            if (disc >= 0) {
                double s = std::sqrt(disc);
                roots[n++] = (-k1 - s) / (2 * k2);
                roots[n++] = (-k1 + s) / (2 * k2);
            }
        }
        for (int i = 0; i < n; i++) {
            double vv = roots[i];
            if (vv < -eps || vv > 1 + eps)
                continue;
            double den_x = ex + gx * vv, den_y = ey + gy * vv;
            double uu;
            // Either axis can yield u, and the larger denominator loses less precision. If the
            // larger one is zero both are, and this root is given up.
            if (std::fabs(den_x) >= std::fabs(den_y)) {
                if (den_x == 0)
                    continue;
                uu = (hx - fx * vv) / den_x;
            } else {
                uu = (hy - fy * vv) / den_y;
            }
            if (uu < -eps || uu > 1 + eps)
                continue;
            // The result may lie outside 0 to 1 by up to eps; it is not clamped.
            u = float(uu);
            v = float(vv);
            return 1;
        }
    }
    return 0;
}

// Catches a ray that passes within tol of an open side of the mesh. It reports the first segment
// that qualifies in loop order, the first and last column before the first and last row, which
// need not be the nearest. u and v come back in grid units.
int
GU_PrimMesh::intersectBoundary(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax,
                               float tol, float *dist, UT_Vector3 *pos, float *u,
                               float *v) const
{
    unsigned R = getNumRows(), C = getNumCols();
    float dd = vdot(dir, dir);
    if (dd == 0.0f || R == 0 || C == 0)
        return 0;
    // The nearest approach of the ray to segment a-b: 1 when within tol,
    // with the ray parameter and the fraction along the segment.
    auto near = [&](const UT_Vector3 &a, const UT_Vector3 &b, float &t, float &s) {
        UT_Vector3 e = sub(b, a), w = sub(org, a);
        float ee = vdot(e, e), de = vdot(dir, e), dw = vdot(dir, w), ew = vdot(e, w);
        float den = dd * ee - de * de;
        // The fraction is clamped to the segment first, and t is then computed for the clamped
        // point, so past an end the distance is measured to that end. A ray parallel to the
        // segment has den 0 and uses the start of the segment.
        s = den > 0 ? (dd * ew - de * dw) / den : 0.0f;
        s = s < 0 ? 0 : (s > 1 ? 1 : s);
        t = (de * s - dw) / dd;
        if (t < 0 || t >= tmax)
            return false;
        UT_Vector3 pr(org.x() + t * dir.x(), org.y() + t * dir.y(), org.z() + t * dir.z());
        UT_Vector3 ps(a.x() + s * e.x(), a.y() + s * e.y(), a.z() + s * e.z());
        UT_Vector3 gap = sub(pr, ps);
        // Compares squares, which avoids a square root; tol is a plain distance.
        return vdot(gap, gap) <= tol * tol;
    };
    auto report = [&](float t, float uu, float vv) {
        if (dist)
            *dist = t;
        if (pos)
            *pos = UT_Vector3(org.x() + t * dir.x(), org.y() + t * dir.y(),
                              org.z() + t * dir.z());
        if (u)
            *u = uu;
        if (v)
            *v = vv;
        return 1;
    };
    float t, s;
    // A wrapped direction has no open side. The segments along a side follow the other direction's
    // wrapping: 4 rows give 3 segments when open and 4 when wrapped.
    if (!isWrappedU() && C > 0) {
        unsigned sides[2] = {0, C - 1};
        for (unsigned c : sides)
            for (unsigned r = 0; r + 1 < R + unsigned(isWrappedV()); r++) {
                unsigned r1 = (r + 1) % R;
                if (!(*this)(r, c).getPt() || !(*this)(r1, c).getPt())
                    continue;
                if (near(pos3((*this)(r, c)), pos3((*this)(r1, c)), t, s))
                    return report(t, float(c), float(r) + s);
            }
    }
    if (!isWrappedV() && R > 0) {
        unsigned sides[2] = {0, R - 1};
        for (unsigned r : sides)
            for (unsigned c = 0; c + 1 < C + unsigned(isWrappedU()); c++) {
                unsigned c1 = (c + 1) % C;
                if (!(*this)(r, c).getPt() || !(*this)(r, c1).getPt())
                    continue;
                if (near(pos3((*this)(r, c)), pos3((*this)(r, c1)), t, s))
                    return report(t, float(c) + s, float(r));
            }
    }
    return 0;
}

// Returns the number of quads hit, not just a yes or no, while the outputs describe the nearest
// hit. A ray through a shared edge can count both quads. Each output pointer may be null.
int
GU_PrimMesh::intersectRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
                          float *dist, UT_Vector3 *pos, UT_Vector3 *nml, int boundary,
                          float *u, float *v, int)
{
    unsigned R = getNumRows(), C = getNumCols();
    int hits = 0;
    float best = 0;
    unsigned br = 0, bc = 0;
    UT_Vector3 bestN(0, 0, 0);
    if (R >= 2 && C >= 2) {
        unsigned quadsU = C - 1 + unsigned(isWrappedU()), quadsV = R - 1 + unsigned(isWrappedV());
        for (unsigned r = 0; r < quadsV; r++)
            for (unsigned c = 0; c < quadsU; c++) {
                float t;
                UT_Vector3 n;
                if (!intersectQuad(r, c, org, dir, tmax, t, n))
                    continue;
                // On equal distances the first quad in row order is kept.
                if (!hits || t < best) {
                    best = t;
                    bestN = n;
                    br = r;
                    bc = c;
                }
                hits++;
            }
    }
    if (hits) {
        UT_Vector3 hit(org.x() + best * dir.x(), org.y() + best * dir.y(),
                       org.z() + best * dir.z());
        if (dist)
            *dist = best;
        if (pos)
            *pos = hit;
        if (nml)
            *nml = bestN;
        // The coordinates are in grid units: a hit a quarter of the way across column 2 gives u =
        // 2.25. If quadParameters finds no solution, the zeros set here report the quad's first
        // corner.
        if (u || v) {
            float lu = 0, lv = 0;
            quadParameters(br, bc, hit, bestN, lu, lv);
            if (u)
                *u = float(bc) + lu;
            if (v)
                *v = float(br) + lv;
        }
        return hits;
    }
    // The side test runs only when no quad was hit, and it is the only user of tol. It returns 1
    // at most and does not write the normal.
    if (boundary)
        return intersectBoundary(org, dir, tmax, tol, dist, pos, u, v);
    return 0;
}

GU_RayIntersect *
GU_PrimMesh::getRayIntersector(int *created)
{
    return cachedRayIntersector(dynamic_cast<GU_Detail *>(getDetail()), created);
}

// ---------------------------------------------------------------------------
// Pieces and isoparms

GU_PrimMesh *
GU_PrimMesh::extractPieceMesh(int r1, int c1, int r2, int c2, unsigned flags)
{
    // Ranges are inclusive, with at least two rows and two columns. In flags, 0x1 and 0x2 wrap the
    // piece in U and V, while 0x4, 0x8, 0x10 and 0x20 ask for new points on its first row, first
    // column, last row and last column.
    int R = int(getNumRows()), C = int(getNumCols());
    if (r1 == r2 || c1 == c2 || r1 < 0 || c1 < 0 || r2 < r1 || c2 < c1 || r2 >= R || c2 >= C)
        return nullptr;
    // A piece that closes a wrapped mesh takes one more column (row) that
    // repeats column (row) 0.
    if (isWrappedU() && !(flags & 0x1u) && c2 == C - 1 && (flags & 0x20u))
        c2++;
    // Of 6 wrapped rows, a piece from 3 to 5 becomes rows 3, 4, 5 and 0. The index 6 is past the
    // end on purpose and is brought back by the modulo in the copy loop, so this has to follow the
    // range check above.
    if (isWrappedV() && !(flags & 0x2u) && r2 == R - 1 && (flags & 0x10u))
        r2++;
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    // Built without points: every vertex is given the source's point or a
    // copy below, so no unreferenced points are left in the detail.
    GU_PrimMesh *m = build(gdp, r2 - r1 + 1, c2 - c1 + 1, getConnectivity(), flags & 0x1u,
                           (flags >> 1) & 0x1u, 0);
    if (!m)
        return nullptr;
    int vsize = gdp->vertexAttribs().getDataSize();
    for (int r = r1; r <= r2; r++)
        for (int c = c1; c <= c2; c++) {
            const GEO_Vertex &src = (*this)(unsigned(r % R), unsigned(c % C));
            GEO_Vertex &dst = (*m)(unsigned(r - r1), unsigned(c - c1));
            // Only the marked border lines get copies of their points, which detaches the piece
            // there; elsewhere it goes on sharing points with the source.
            bool fresh = ((flags & 0x4u) && r == r1) || ((flags & 0x8u) && c == c1) ||
                         ((flags & 0x10u) && r == r2) || ((flags & 0x20u) && c == c2);
            GEO_Point *pt = src.getPt();
            if (fresh && pt) {
                GEO_Point *np = gdp->appendPoint();
                if (np) {
                    np->setPos(pt->getPos());
                    np->getData().copy(pt->getData(), gdp->pointAttribs().getDataSize());
                }
                pt = np;
            }
            dst.setPt(pt);
            dst.copyAttributes(src, vsize);
        }
    return m;
}

// With alongRows set, t is a fixed u and the polygon gets one vertex per row; otherwise t is a
// fixed v with one vertex per column. The result goes into dst, or into the mesh's own detail when
// dst is null.
GEO_PrimPoly *
GU_PrimMesh::isoparm(int alongRows, float t, GU_Detail *dst)
{
    auto *own = dynamic_cast<GU_Detail *>(getDetail());
    GU_Detail *out = dst ? dst : own;
    if (!out)
        return nullptr;
    unsigned R = getNumRows(), C = getNumCols();
    unsigned n = alongRows ? R : C;
    if (n == 0)
        return nullptr;
    // The polygon closes when the mesh is wrapped in the direction the polygon runs.
    int open = alongRows ? !isWrappedV() : !isWrappedU();
    GEO_PrimPoly *poly = GU_PrimPoly::build(out, int(n), open, 1);
    if (!poly)
        return nullptr;
    // Float point attributes are carried only within the mesh's own detail
    // (another detail's layout may differ).
    GB_AttribOffsetList attribs(GB_DICT_POINT, 0);
    if (!dst)
        own->pointAttribs().getFloatOffsets(attribs);
    for (unsigned i = 0; i < n; i++) {
        float uu, vv;
        // The row or column index is turned into a unit parameter, so the polygon's vertices fall
        // on the mesh's own lines.
        if (alongRows)
            realToUnitDomain(0.0f, float(i), uu, vv);
        else
            realToUnitDomain(float(i), 0.0f, uu, vv);
        UT_Vector4 p(0, 0, 0, 1);
        float eu = alongRows ? t : uu, ev = alongRows ? vv : t;
        GEO_Point *pt = poly->getVertex(i).getPt();
        if (attribs.entries())
            GEO_PrimMesh::evaluateWithAttributes(p, pt->getData(), attribs, eu, ev, 0, 0);
        else
            GEO_PrimMesh::evaluate(p, eu, ev, 0, 0);
        pt->setPos(p);
    }
    if (!dst)
        poly->copyAttributes(*this);
    return poly;
}

GEO_PrimPoly *
GU_PrimMesh::isoparmU(float u, GU_Detail *dst)
{
    return isoparm(1, u, dst);
}

GEO_PrimPoly *
GU_PrimMesh::isoparmV(float v, GU_Detail *dst)
{
    return isoparm(0, v, dst);
}

// ---------------------------------------------------------------------------
// Opening and extraction

int
GU_PrimMesh::indexAt(int alongU, float t)
{
    // Takes a unit parameter, while the refine calls work in grid units. Since they work on this
    // mesh itself, sizes read before the call must not be relied on afterwards.
    float ru, rv;
    unitToRealDomain(alongU ? t : 0.0f, alongU ? 0.0f : t, ru, rv);
    GB_AttribOffsetList attribs(GB_DICT_POINT, 0);
    getDetail()->pointAttribs().getFloatOffsets(attribs);
    const GB_AttribOffsetList *pl = attribs.entries() ? &attribs : nullptr;
    return alongU ? refineU(ru, pl, nullptr) : refineV(rv, pl, nullptr);
}

void
GU_PrimMesh::openAt(int alongU, float t)
{
    // A direction that is already open is left alone.
    if (!(alongU ? isWrappedU() : isWrappedV()))
        return;
    int index = indexAt(alongU, t);
    if (index < 0)
        return;
    // Cycling brings the chosen line to index 0, so that the seam opened below falls there; it has
    // to be done while the mesh is still wrapped.
    if (alongU)
        cycleU(-index);
    else
        cycleV(-index);
    GEO_Detail *gdp = getDetail();
    if (alongU) {
        unwrapU();
        // Read after unwrapping, so that it names the final last column. That column is given new
        // points before column 0 is copied into them, so the two sides of the seam match but no
        // longer share points.
        unsigned last = getNumCols() - 1;
        for (unsigned r = 0; r < getNumRows(); r++) {
            (*this)(r, last).setPt(gdp->appendPoint());
            gdp->copyVertex(&(*this)(r, last), &(*this)(r, 0), 0);
        }
    } else {
        unwrapV();
        unsigned last = getNumRows() - 1;
        for (unsigned c = 0; c < getNumCols(); c++) {
            (*this)(last, c).setPt(gdp->appendPoint());
            gdp->copyVertex(&(*this)(last, c), &(*this)(0, c), 0);
        }
    }
}

void
GU_PrimMesh::openAtU(float u)
{
    openAt(1, u);
}

void
GU_PrimMesh::openAtV(float v)
{
    openAt(0, v);
}

// i1 and i2 work both ways: a value of 0 or more is used as it stands, and a negative one is
// computed from a or b and written back. With make 0 the call only settles the indices and returns
// null.
GU_PrimMesh *
GU_PrimMesh::extract(int alongU, float a, float b, int *i1, int *i2, int make)
{
    if (!i1 || !i2)
        return nullptr;
    const float ends[2] = {a, b};
    int *idx[2] = {i1, i2};
    for (int k = 0; k < 2; k++) {
        if (*idx[k] >= 0)
            continue;
        *idx[k] = indexAt(alongU, ends[k]);
        // Index 0 reached from a non-zero parameter is the far end of a
        // wrapped mesh.
        if (*idx[k] == 0 && ends[k] != 0.0f)
            *idx[k] = int(alongU ? getNumCols() : getNumRows());
    }
    if (!make)
        return nullptr;
    // Both ends are included, so indices 1 to 3 make 3 lines; fewer than 2 would leave no span.
    int n = *i2 - *i1 + 1;
    if (n < 2 || *i1 < 0)
        return nullptr;
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    // Read only now because finding the indices above can refine the mesh. The new mesh is open in
    // the extracted direction and keeps the wrapping of the other.
    unsigned R = getNumRows(), C = getNumCols();
    GU_PrimMesh *m = alongU ? build(gdp, int(R), n, getConnectivity(), 0, isWrappedV(), 1)
                            : build(gdp, n, int(C), getConnectivity(), isWrappedU(), 0, 1);
    if (!m)
        return nullptr;
    m->copyAttributes(*this);
    for (unsigned r = 0; r < m->getNumRows(); r++)
        for (unsigned c = 0; c < m->getNumCols(); c++) {
            unsigned sr = alongU ? r : (unsigned(*i1) + r) % R;
            unsigned sc = alongU ? (unsigned(*i1) + c) % C : c;
            gdp->copyVertex(&(*m)(r, c), &(*this)(sr, sc), 0);
        }
    return m;
}

GU_PrimMesh *
GU_PrimMesh::extractU(float a, float b, int *i1, int *i2, int make)
{
    return extract(1, a, b, i1, i2, make);
}

GU_PrimMesh *
GU_PrimMesh::extractV(float a, float b, int *i1, int *i2, int make)
{
    return extract(0, a, b, i1, i2, make);
}

int
GU_PrimMesh::cutAlongEdges(const UT_LinkList &edges, UT_BitArray &out, unsigned flags)
{
    GEO_HullEdgeTable table;
    if (!buildEdgeTable(edges, table))
        return 0;
    int R = int(getNumRows()), C = int(getNumCols());
    // Bits 0 and 1 tell the cut which directions are wrapped. The low byte of the caller's flags
    // is masked off so that it cannot contradict them; higher bits pass through.
    unsigned sides = unsigned(isWrappedU()) | (unsigned(isWrappedV()) << 1) | GEO_CUT_SPLIT |
                     (flags & ~0xffu);
    int cut = GEO_Hull::cutAlongEdges(table, 0, 0, R - 1, C - 1, sides);
    // Done before the result is tested, so that out is handled on the -2 return as well. Otherwise
    // 0 means that all edges were used and -1 that some were not.
    int all = allEdgesUsed(out, table);
    if (cut == 1)
        return -2;
    return all ? 0 : -1;
}
