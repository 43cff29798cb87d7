// Ray intersection, clipping and the editing operations of polygons.
#include "gu/GU_PrimPoly.h"

#include "gu/GU_Detail.h"
#include "gu/ray/GU_RayIntersect.h"
#include "gu/ray/GU_RayTree.h"
#include "util/UT_BitArray.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

inline UT_Vector3 xyz(const GEO_Vertex &v)
{
    const UT_Vector4 &p = v.getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

inline UT_Vector3 sub(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

inline float dot3(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

inline UT_Vector3 crossOf(const UT_Vector3 &a, const UT_Vector3 &b)
{
    UT_Vector3 n;
    n.cross(a, b);
    return n;
}

int insertAt(GEO_Face &f, float u)
{
    GB_AttribOffsetList vtx(GB_DICT_VERTEX, 0), pt(GB_DICT_POINT, 0);
    GU_PrimPoly::floatAttributes(*f.getDetail(), vtx, pt);
    if (vtx.entries())
        return f.insertVertexAtRealWithAttributes(u, vtx);
    if (pt.entries())
        return f.insertVertexAtRealWithAttributes(u, pt);
    return f.insertVertexAtReal(u);
}

// The ray test against the triangle (p0, pi, pj) in the plane through p0
// with normal n (normalised here).
int triangleHit(const UT_Vector3 &p0, const UT_Vector3 &pi, const UT_Vector3 &pj, UT_Vector3 n,
                const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax, float *tOut,
                UT_Vector3 *nOut)
{
    GU_Primitive::normalizeUnlessTiny(n);
    float d = -dot3(n, p0);
    float t = GU_PrimPoly::planeHitParameter(n, origin, direction, d);
    // Written so that a ray parallel to the plane (t not a number) misses.
    if (!(t >= 0.0f && t <= tmax))
        return 0;
    int a, b;
    GU_PrimPoly::projectionAxes(n, &a, &b);
    UT_Vector3 e1 = sub(pi, p0), e2 = sub(pj, p0);
    UT_Vector3 hit(origin.x() + t * direction.x(), origin.y() + t * direction.y(),
                   origin.z() + t * direction.z());
    UT_Vector3 h = sub(hit, p0);
    float det = e2[b] * e1[a] - e1[b] * e2[a];
    float u = (e2[b] * h[a] - e2[a] * h[b]) / det;
    float v = (e1[a] * h[b] - e1[b] * h[a]) / det;
    // A degenerate triangle gives u and v that are not numbers: no hit.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && u + v <= 1.0f && t < tmax))
        return 0;
    if (tOut)
        *tOut = t;
    if (nOut)
        *nOut = n;
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Ray queries

void
GU_PrimPoly::floatAttributes(const GEO_Detail &d, GB_AttribOffsetList &vtx,
                             GB_AttribOffsetList &pt)
{
    d.vertexAttribs().getFloatOffsets(vtx);
    if (!vtx.entries())
        d.pointAttribs().getFloatOffsets(pt);
}

void
GU_PrimPoly::projectionAxes(const UT_Vector3 &n, int *a, int *b)
{
    int k = std::fabs(n.x()) < std::fabs(n.y()) ? 1 : 0;
    if (std::fabs(n[k]) < std::fabs(n.z()))
        k = 2;
    *a = k == 0 ? 1 : 0;
    *b = k == 2 ? 1 : 2;
}

float
GU_PrimPoly::planeHitParameter(const UT_Vector3 &n, const UT_Vector3 &origin,
                               const UT_Vector3 &direction, float d)
{
    return -(dot3(n, origin) + d) / dot3(n, direction);
}

int
GU_PrimPoly::intersectTriangle(const GEO_PrimPoly &poly, const UT_Vector3 &origin,
                               const UT_Vector3 &direction, float tmax, float *t,
                               UT_Vector3 *normal)
{
    if (poly.getVertexCount() < 3)
        return 0;
    UT_Vector3 p0 = xyz(poly.getVertex(0)), p1 = xyz(poly.getVertex(1)),
               p2 = xyz(poly.getVertex(2));
    return triangleHit(p0, p1, p2, crossOf(sub(p1, p0), sub(p2, p1)), origin, direction, tmax,
                       t, normal);
}

int
GU_PrimPoly::intersectQuad(const GEO_PrimPoly &poly, const UT_Vector3 &origin,
                           const UT_Vector3 &direction, float tmax, float *t, UT_Vector3 *normal)
{
    if (poly.getVertexCount() < 4)
        return 0;
    UT_Vector3 p[4];
    for (int i = 0; i < 4; i++)
        p[i] = xyz(poly.getVertex(unsigned(i)));
    auto tiny = [&](int i, int j) { return sub(p[j], p[i]).length2() < 1e-7; };
    int flags = 0;
    if (tiny(0, 1) || tiny(1, 2))
        flags |= 1;
    if (tiny(2, 3) || tiny(3, 0))
        flags |= 2;
    UT_Vector3 n012 = crossOf(sub(p[1], p[0]), sub(p[2], p[1]));
    switch (flags) {
    case 1:
        return triangleHit(p[0], p[3], p[2], crossOf(sub(p[3], p[0]), sub(p[2], p[3])), origin,
                           direction, tmax, t, normal);
    case 2:
        return triangleHit(p[0], p[1], p[2], n012, origin, direction, tmax, t, normal);
    case 3:
        return triangleHit(p[0], p[1], p[2], n012, origin, direction, tmax, t, normal) ||
               triangleHit(p[0], p[2], p[3], n012, origin, direction, tmax, t, normal);
    default:
        return triangleHit(p[0], p[1], p[2], n012, origin, direction, tmax, t, normal) ||
               triangleHit(p[0], p[2], p[3], crossOf(sub(p[3], p[2]), sub(p[0], p[3])), origin,
                           direction, tmax, t, normal);
    }
}

int
GU_PrimPoly::intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                          float, float *tOut, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal,
                          int, float *, float *, int)
{
    int n = getVertexCount();
    float t = 0;
    UT_Vector3 nml(0, 0, 0);
    if (n <= 2)
        return 0;
    if (n == 3) {
        if (!intersectTriangle(*this, origin, direction, tmax, &t, &nml))
            return 0;
    } else if (n == 4) {
        if (!intersectQuad(*this, origin, direction, tmax, &t, &nml))
            return 0;
    } else {
        nml = computeNormal();
        UT_Vector3 p0 = xyz(getVertex(0));
        float d = -dot3(nml, p0);
        int a, b;
        projectionAxes(nml, &a, &b);
        t = planeHitParameter(nml, origin, direction, d);
        if (!(t >= 0.0f && t <= tmax))
            return 0;
        float ha = origin[a] + t * direction[a];
        float hb = origin[b] + t * direction[b];
        // The side of the last vertex off the line through the hit.
        float dp = 0;
        bool found = false;
        for (int j = n - 1; j >= 0; j--) {
            float diff = getVertex(unsigned(j)).getPos()[a] - ha;
            if (diff != 0) {
                dp = diff;
                found = true;
                break;
            }
        }
        if (!found)
            return 0;
        // Crossings of the polygon's edges with the half-line from the hit
        // towards smaller b.
        int c = 0;
        for (int i = 0; i < n; i++) {
            const UT_Vector4 &A = getVertex(unsigned(i)).getPos();
            const UT_Vector4 &B = getVertex(unsigned((i + 1) % n)).getPos();
            float da = A[a] - ha, db = B[a] - ha;
            bool test = true;
            if (da == 0) {
                // A through a vertex counts as no hit at all.
                if (A[b] == hb)
                    return 0;
                if (db != 0 && db * dp <= 0) {
                    if (A[b] < hb) {
                        c++;
                        test = false;
                    }
                } else {
                    test = false;
                }
            }
            if (!test)
                continue;
            dp = da;
            if (da * db < 0) {
                if (A[b] < hb && B[b] < hb)
                    c++;
                else if (A[b] > hb && B[b] > hb)
                    ;
                else if (A[b] - (B[b] - A[b]) * da / (db - da) < hb)
                    c++;
            }
        }
        if (!(c & 1) || !(t < tmax))
            return 0;
    }
    if (t < 0)
        return 0;
    if (tOut)
        *tOut = t;
    if (hitPosition)
        *hitPosition = UT_Vector3(origin.x() + t * direction.x(), origin.y() + t * direction.y(),
                                  origin.z() + t * direction.z());
    if (hitNormal)
        *hitNormal = nml;
    return 1;
}

int
GU_PrimPoly::intersect(GU_Primitive &other, std::vector<UT_Vector4> &hitsThis,
                       std::vector<UT_Vector4> &hitsOther, float tolerance,
                       UT_Interrupt *interrupt)
{
    int createdThis = 0, createdOther = 0;
    GU_RayIntersect *mine = getPolyRayIntersector(&createdThis);
    GEO_Primitive *op = other.getPrimitive();
    GU_PrimPoly *otherPoly = op ? dynamic_cast<GU_PrimPoly *>(op) : nullptr;
    GU_RayIntersect *theirs = otherPoly ? otherPoly->getPolyRayIntersector(&createdOther)
                                        : other.getRayIntersector(&createdOther);
    // Every crossing of the two trees: this polygon's edge runs against the
    // other's leaves. Each hit gives this polygon's parameter (t) and the
    // other's (u, v); the records are (u, v, 0, gap) on each side. Edges
    // that pass within the caller's tolerance count as crossing.
    int count = -1;
    GU_RayTree *a = GUbuiltRayTree(mine), *b = a ? GUbuiltRayTree(theirs) : nullptr;
    if (a && b) {
        GU_RayInfo info;
        info.init(1e17f, 0, GU_FIND_ALL, tolerance);
        info.myInterrupt = interrupt;
        info.myHitTol = 0.01f;
        info.myStepsPerUnit = 100;
        count = a->intersect(*b, info);
        if (count >= 0 && info.hitList())
            for (const GU_RayHit &h : *info.hitList()) {
                hitsThis.push_back(UT_Vector4(h.t, 0, 0, h.d));
                hitsOther.push_back(UT_Vector4(h.u, h.v, 0, h.d));
            }
    }
    if (createdThis)
        delete mine;
    if (createdOther)
        delete theirs;
    return count;
}

// ---------------------------------------------------------------------------
// Clipping

void
GU_PrimPoly::clip(UT_Vector3 &normal, float d, int normalize, GEO_Primitive *prim,
                  GB_PrimitiveGroup *deleteGroup)
{
    // Only open polylines are clipped here: closed polygons are cut by the
    // quad-edge clip that runs before, and cutting its pieces again would
    // split the ones whose crossing points round to a hair below the plane.
    if (isClosed()) {
        if (normalize)
            normalizeUnlessTiny(normal);
        return;
    }
    GU_Detail *gdp = getGUDetail();
    if (!gdp)
        return;
    // Each vertex's side goes into "__aboveplane__": the detail's clip adds
    // it once for all its polygons; a polygon clipped alone adds it for the
    // call and takes it away again.
    static const char *const aboveName = "__aboveplane__";
    int aboveOffset = gdp->vertexAttribs().getOffset(aboveName, 4, GB_ATTRIB_INT);
    const bool added = aboveOffset < 0;
    if (added) {
        int zero = 0;
        gdp->addAttribute(aboveName, 4, GB_ATTRIB_INT, &zero, GEO_VERTEX_DICT);
        aboveOffset = gdp->vertexAttribs().getOffset(aboveName, 4, GB_ATTRIB_INT);
    }
    clipWorker(normal, d, normalize, prim, deleteGroup, 0, nullptr, nullptr, aboveOffset);
    if (added)
        gdp->destroyAttribute(aboveName, 4, GB_ATTRIB_INT, GEO_VERTEX_DICT);
}

void
GU_PrimPoly::clipByPlane(UT_Vector3 &normal, float d, int normalize, GB_PrimitiveGroup *above,
                         GB_PrimitiveGroup *below)
{
    // No side attribute here: the crease calls this once per polygon
    // without adding "__aboveplane__" first, and adding and removing a
    // vertex attribute per polygon would touch every vertex of the detail
    // for each one.
    clipWorker(normal, d, normalize, this, nullptr, 1, above, below);
}

void
GU_PrimPoly::clipWorker(UT_Vector3 &normal, float d, int normalize, GEO_Primitive *prim,
                        GB_PrimitiveGroup *deleteGroup, int keepBoth, GB_PrimitiveGroup *aboveGrp,
                        GB_PrimitiveGroup *belowGrp, int aboveOffset)
{
    if (normalize)
        normalizeUnlessTiny(normal);
    GU_Detail *gdp = getGUDetail();
    int n = getVertexCount();
    if (!gdp || n == 0)
        return;
    std::vector<float> dist(static_cast<size_t>(n));
    std::vector<char> above(static_cast<size_t>(n));
    int nAbove = 0;
    for (int i = 0; i < n; i++) {
        dist[size_t(i)] = dot3(normal, xyz(getVertex(unsigned(i)))) + d;
        above[size_t(i)] = dist[size_t(i)] >= 0 ? 1 : 0;
        nAbove += above[size_t(i)];
        if (aboveOffset >= 0) {
            GB_AttributeData &data = getVertex(unsigned(i)).getData();
            if (data.data())
                *data.intAt(aboveOffset) = above[size_t(i)];
        }
    }
    // A closed polygon split with both sides kept: a vertex on the plane
    // (within 1e-5, the reach of the quad-edge cut that moves points onto
    // it, and the rounding of its distance) belongs to both sides and cuts
    // nothing. So the pieces of a polygon cut before are not cut again on
    // their own edge into polygons of no area; a polygon on one side is
    // filed as the quad-edge cut files its pieces, by the sum of its
    // distances.
    const bool creaseClosed = keepBoth && isClosed();
    std::vector<signed char> sideOf(creaseClosed ? static_cast<size_t>(n) : 0u);
    if (creaseClosed) {
        int nPos = 0, nNeg = 0;
        double sum = 0;
        for (int i = 0; i < n; i++) {
            const UT_Vector3 p = xyz(getVertex(unsigned(i)));
            const double reach =
                1e-5 + 8.0 * FLT_EPSILON *
                           (std::fabs(double(normal.x()) * p.x()) +
                            std::fabs(double(normal.y()) * p.y()) +
                            std::fabs(double(normal.z()) * p.z()) + std::fabs(double(d)));
            const double v = dist[size_t(i)];
            sideOf[size_t(i)] = v > reach ? 1 : (v < -reach ? -1 : 0);
            nPos += sideOf[size_t(i)] > 0;
            nNeg += sideOf[size_t(i)] < 0;
            sum += v;
            above[size_t(i)] = sideOf[size_t(i)] > 0 ? 1 : 0;
        }
        if (nPos == 0 || nNeg == 0) {
            if (GB_PrimitiveGroup *g = sum > 1e-5 ? aboveGrp : belowGrp)
                g->add(this);
            return;
        }
        nAbove = nPos;
    }
    if (keepBoth && (nAbove == n || nAbove == 0)) {
        // Split with both sides kept and wholly on one side: the polygon
        // stays as it is, filed with its side.
        if (nAbove == n && aboveGrp)
            aboveGrp->add(this);
        if (nAbove == 0 && belowGrp)
            belowGrp->add(this);
        return;
    }
    // A clipped polyline wholly above still goes through the walk below:
    // its one piece is a new polygon at the end of the detail and this one
    // goes, so the pieces of a detail's polylines keep their order.
    if (nAbove == 0) {
        if (deleteGroup)
            deleteGroup->add(prim);
        else
            gdp->deletePrimitive(prim, 1);
        return;
    }

    bool closed = isClosed() != 0;
    int edges = closed ? n : n - 1;
    GB_AttribOffsetList ptFloats(GB_DICT_POINT, 0), vtxFloats(GB_DICT_VERTEX, 0);
    gdp->pointAttribs().getFloatOffsets(ptFloats);
    gdp->vertexAttribs().getFloatOffsets(vtxFloats);
    int ptSize = gdp->pointAttribs().getDataSize();
    int vtxSize = gdp->vertexAttribs().getDataSize();

    // One new point where an edge changes side, shared by both sides, with
    // the vertex values it carries.
    struct Crossing {
        GEO_Point *pt = nullptr;
        float w = 0;
    };
    std::vector<Crossing> cross(static_cast<size_t>(edges));
    auto crossingOf = [&](int i) -> Crossing & {
        Crossing &c = cross[size_t(i)];
        if (c.pt)
            return c;
        int j = (i + 1) % n;
        float s0 = dist[size_t(i)], s1 = dist[size_t(j)];
        float den = s1 - s0;
        if (std::fabs(den) < 1e-5f)
            den = 1.0f;
        c.w = -s0 / den;
        const GEO_Point *a = getVertex(unsigned(i)).getPt();
        const GEO_Point *b = getVertex(unsigned(j)).getPt();
        c.pt = gdp->appendPoint();
        if (a && b) {
            const UT_Vector4 &pa = a->getPos(), &pb = b->getPos();
            c.pt->setPos(pa + c.w * (pb - pa));
            if (ptSize > 0 && c.pt->getData().data() && a->getData().data()) {
                c.pt->copyValuesFrom(a, ptSize);
                if (ptFloats.entries() && b->getData().data())
                    c.pt->getData().lerp(a->getData(), b->getData(), ptFloats, c.w);
            }
        }
        return c;
    };
    auto newPiece = [&](int open, GB_PrimitiveGroup *grp) {
        auto *piece = static_cast<GEO_PrimPoly *>(build(gdp, 0, open, 0));
        if (piece) {
            piece->copyAttributes(*this);
            if (grp)
                grp->add(piece);
        }
        return piece;
    };
    auto appendOriginal = [&](GEO_PrimPoly *piece, int i) {
        unsigned at = piece->appendVertex(getVertex(unsigned(i)).getPt());
        piece->getVertex(at).copyAttributes(getVertex(unsigned(i)), vtxSize);
    };
    auto appendCrossing = [&](GEO_PrimPoly *piece, int i) {
        Crossing &c = crossingOf(i);
        unsigned at = piece->appendVertex(c.pt);
        GEO_Vertex &v = piece->getVertex(at);
        const GEO_Vertex &va = getVertex(unsigned(i));
        const GEO_Vertex &vb = getVertex(unsigned((i + 1) % n));
        v.copyAttributes(va, vtxSize);
        if (vtxFloats.entries() && v.getData().data() && va.getData().data() &&
            vb.getData().data())
            v.getData().lerp(va.getData(), vb.getData(), vtxFloats, c.w);
    };

    for (int side = 1; side >= (keepBoth ? 0 : 1); side--) {
        GB_PrimitiveGroup *grp = side ? aboveGrp : belowGrp;
        if (closed) {
            // A closed outline keeps one closed polygon per side.
            GEO_PrimPoly *piece = newPiece(0, grp);
            if (!piece)
                return;
            for (int i = 0; i < n; i++) {
                if (creaseClosed) {
                    // Vertices on the plane go to both pieces; only edges
                    // from one side to the other are cut.
                    const int si = sideOf[size_t(i)], sj = sideOf[size_t((i + 1) % n)];
                    if (si == 0 || (si > 0) == (side == 1))
                        appendOriginal(piece, i);
                    if (si * sj < 0)
                        appendCrossing(piece, i);
                    continue;
                }
                if (above[size_t(i)] == side)
                    appendOriginal(piece, i);
                if (above[size_t(i)] != above[size_t((i + 1) % n)])
                    appendCrossing(piece, i);
            }
            continue;
        }
        // An open polyline breaks into one open piece per run on the side.
        GEO_PrimPoly *piece = newPiece(1, grp);
        if (!piece)
            return;
        for (int i = 0; i < n; i++) {
            if (above[size_t(i)] == side)
                appendOriginal(piece, i);
            if (i >= edges || above[size_t(i)] == above[size_t(i + 1)])
                continue;
            if (above[size_t(i)] == side) {
                // Leaving the side: the crossing ends this piece.
                appendCrossing(piece, i);
            } else {
                // Entering it: the crossing starts a piece (the current one
                // when it is still empty).
                if (piece->getVertexCount() > 0) {
                    piece = newPiece(1, grp);
                    if (!piece)
                        return;
                }
                appendCrossing(piece, i);
            }
        }
        if (piece->getVertexCount() == 0)
            gdp->deletePrimitive(piece, 0);
    }
    if (deleteGroup)
        deleteGroup->add(prim);
    else
        gdp->deletePrimitive(this, 1);
}

// ---------------------------------------------------------------------------
// Editing

int
GU_PrimPoly::isPlanar(float tolerance) const
{
    int n = getVertexCount();
    if (n < 3)
        return 0;
    // Three points always share a plane; rounding in the normal must not
    // say otherwise at a zero tolerance.
    if (n == 3)
        return tolerance >= 0 ? 1 : 0;
    UT_Vector3 nml = computeNormal();
    float d = -dot3(nml, xyz(getVertex(0)));
    for (int i = 1; i < n; i++) {
        float s = dot3(nml, xyz(getVertex(unsigned(i)))) + d;
        if (s < -tolerance || s > tolerance)
            return 0;
    }
    return 1;
}

int
GU_PrimPoly::openAt(float u)
{
    if (!isClosed() || getVertexCount() == 0)
        return -1;
    int r = insertAt(*this, u);
    if (r < 0)
        return -1;
    shift(-r);
    unwrap(1);
    return 0;
}

GEO_PrimPoly *
GU_PrimPoly::extractRange(float u0, float u1, int *i0, int *i1, int create)
{
    if (!i0 || !i1)
        return nullptr;
    if (*i0 < 0)
        *i0 = insertAt(*this, u0);
    if (*i1 < 0)
        *i1 = insertAt(*this, u1);
    int n = getVertexCount();
    if (*i1 == 0 && u1 != 0)
        *i1 = n;
    if (*i0 == 0 && u0 != 0)
        *i0 = n;
    if (!create || n == 0 || *i0 < 0 || *i1 < 0)
        return nullptr;
    int k = *i1 - *i0 + 1;
    if (k <= 1)
        return nullptr;
    GU_Detail *gdp = getGUDetail();
    auto *piece = static_cast<GEO_PrimPoly *>(build(gdp, k, 1, 0));
    if (!piece)
        return nullptr;
    for (int j = 0; j < k; j++)
        gdp->copyVertex(&piece->getVertex(unsigned(j)), &getVertex(unsigned((*i0 + j) % n)), 1);
    piece->copyAttributes(*this);
    return piece;
}

int
GU_PrimPoly::deleteEdges(const UT_BitArray &edges, GEO_PrimPoly **pieces)
{
    if (pieces)
        *pieces = nullptr;
    int n = getVertexCount();
    int ne = isClosed() ? n : n - 1;
    if (ne <= 0)
        return 0;
    std::vector<char> mark(static_cast<size_t>(ne));
    int marked = 0;
    for (int i = 0; i < ne; i++) {
        mark[size_t(i)] = i < edges.size() && edges.getBit(i) ? 1 : 0;
        marked += mark[size_t(i)];
    }
    if (marked == ne)
        return -2;
    if (marked == 0)
        return 0;
    if (isClosed()) {
        // A marked edge becomes the closing one, which opening drops.
        int k = 0;
        while (!mark[size_t(k)])
            k++;
        shift(-(k + 1));
        std::vector<char> rotated(static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            rotated[size_t(i)] = mark[size_t((i + k + 1) % n)];
        rotated.pop_back();
        mark.swap(rotated);
        GEO_Face::open();
    }
    // The vertices of the marked runs at either end go, each run in one
    // pass: one at a time, each would move every vertex after it.
    auto dropVertices = [this](unsigned from, unsigned to) {
        if (from >= to)
            return;
        unsigned k = 0;
        deleteVerticesWhere([&](const GEO_Vertex &) {
            const bool gone = k >= from && k < to;
            k++;
            return gone;
        });
    };
    size_t lead = 0;
    while (lead < mark.size() && mark[lead])
        lead++;
    dropVertices(0, unsigned(lead));
    mark.erase(mark.begin(), mark.begin() + long(lead));
    size_t trail = 0;
    while (trail < mark.size() && mark[mark.size() - 1 - trail])
        trail++;
    dropVertices(unsigned(getVertexCount()) - unsigned(trail), unsigned(getVertexCount()));
    mark.resize(mark.size() - trail);
    GU_Detail *gdp = getGUDetail();
    ne = int(mark.size());
    int firstEnd = 0;
    while (firstEnd < ne && !mark[size_t(firstEnd)])
        firstEnd++;
    // Every later run of unmarked edges becomes a piece of its own.
    int i = firstEnd;
    while (i < ne) {
        while (i < ne && mark[size_t(i)])
            i++;
        if (i >= ne)
            break;
        int start = i;
        while (i < ne && !mark[size_t(i)])
            i++;
        int count = i - start + 1;
        auto *piece = static_cast<GEO_PrimPoly *>(build(gdp, count, 1, 0));
        if (!piece)
            continue;
        for (int j = 0; j < count; j++)
            gdp->copyVertex(&piece->getVertex(unsigned(j)), &getVertex(unsigned(start + j)), 1);
        piece->copyAttributes(*this);
        if (pieces)
            *pieces = piece;
    }
    // This polygon keeps the first run.
    dropVertices(unsigned(firstEnd + 1), unsigned(getVertexCount()));
    return 0;
}
