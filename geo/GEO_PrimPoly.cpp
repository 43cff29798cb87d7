/*
 * Samples and edits polygons through their vertex records and the points behind them. Interior
 * sampling blends the corners of closed triangles and quads and hands other shapes to the general
 * evaluate(). The editing methods open, refine, move and join polygons; where they need new points
 * they take them from the owning detail, then fill in position and attributes. Vertices are
 * addressed by index, and an insertion shifts the later ones, so records are fetched again after
 * each change.
 */
#include "geo/GEO_PrimPoly.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_Detail.h"

#include <cstring>

int
GEO_PrimPoly::getVertexPosition(int i, UT_Vector4 &out) const
{
    if (i < 0)
        return -1;
    const GEO_Vertex &v = getVertex(unsigned(i));
    // A vertex without a point reads as the origin with weight 1, and the call still succeeds.
    out = v.getPt() ? v.getPos() : UT_Vector4(0, 0, 0, 1);
    return 0;
}

int
GEO_PrimPoly::evaluateInteriorPoint(UT_Vector4 &out, float u, float v) const
{
    unsigned n = getFastVertexCount();
    if (!isClosed() || (n != 3 && n != 4))
        return evaluate(out, u, v, 0, 0);
    const UT_Vector4 &p0 = rec(0).getPos(), &p1 = rec(1).getPos(), &p2 = rec(2).getPos();
    if (n == 3) {
        float w0 = 1 - u - v;
        // Past the diagonal, where u + v > 1, the sample is folded back into the triangle. With u
        // = 0.8 and v = 0.6, w0 is -0.4 and the weights become 0.4, 0.2 and 0.4, which again add
        // up to 1.
        if (w0 < 0) {
            u = 1 - u;
            v = 1 - v;
            w0 = -w0;
        }
        for (int c = 0; c < 4; c++)
            out[c] = w0 * p0[c] + u * p1[c] + v * p2[c];
        return 0;
    }
    const UT_Vector4 &p3 = rec(3).getPos();
    // Bilinear blend: (u, v) of (0, 0), (0, 1), (1, 1) and (1, 0) give corners 0, 1, 2 and 3 in
    // turn.
    for (int c = 0; c < 4; c++)
        out[c] = (1 - u) * ((1 - v) * p0[c] + v * p1[c]) + u * (v * p2[c] + (1 - v) * p3[c]);
    return 0;
}

int
GEO_PrimPoly::evaluateInteriorPointWithAttributes(UT_Vector4 &out, GB_AttributeData &values,
                                                  const GB_AttribOffsetList &list, float u,
                                                  float v) const
{
    unsigned n = getFastVertexCount();
    if (!isClosed() || (n != 3 && n != 4))
        return evaluateWithAttributes(out, values, list, u, v, 0, 0);
    int size = valueSize(list);
    if (n == 3) {
        float w0 = 1 - u - v;
        if (w0 < 0) {
            u = 1 - u;
            v = 1 - v;
            w0 = -w0;
        }
        const UT_Vector4 &p0 = rec(0).getPos(), &p1 = rec(1).getPos(), &p2 = rec(2).getPos();
        for (int c = 0; c < 4; c++)
            out[c] = w0 * p0[c] + u * p1[c] + v * p2[c];
        // The copy overwrites values, so it has to come before the scaling, and both before the
        // other corners are added. The weights are those used for the position.
        values.copy(valuesOf(1, list), size);
        values.scaleFloats(u, list);
        values.addScaled(valuesOf(0, list), list, w0);
        values.addScaled(valuesOf(2, list), list, v);
        return 0;
    }
    evaluateInteriorPoint(out, u, v);
    // The bilinear weights multiplied out, one per corner, so that the attributes match the
    // position; they add up to 1. At u = v = 0.5 each is 0.25.
    float w0 = (1 - u) * (1 - v), w1 = (1 - u) * v, w2 = u * v, w3 = u * (1 - v);
    values.copy(valuesOf(0, list), size);
    values.scaleFloats(w0, list);
    values.addScaled(valuesOf(1, list), list, w1);
    values.addScaled(valuesOf(2, list), list, w2);
    values.addScaled(valuesOf(3, list), list, w3);
    return 0;
}

// Turns a closed polygon into an open one of the same outline by repeating the first vertex at the
// end: a closed quad becomes an open polyline of 5 vertices. The ends share a point unless
// newPoint asks for a copy. An already open polygon gives -1.
int
GEO_PrimPoly::unwrap(int newPoint)
{
    if (!isClosed())
        return -1;
    open();
    if (!getFastVertexCount())
        return 0;
    GEO_Detail *d = getDetail();
    GEO_Point *first = rec(0).getPt();
    GEO_Point *p = first;
    if (newPoint && first) {
        p = d->appendPoint();
        p->setPos(first->getPos());
        p->copyValuesFrom(first, d->pointAttribs().getDataSize());
    }
    unsigned at = appendVertex(p);
    rec(at).copyAttributes(rec(0), d->vertexAttribs().getDataSize());
    return 0;
}

int
GEO_PrimPoly::findLongestEdge(float &lengthSquared, int start, int end) const
{
    int n = int(getFastVertexCount());
    int best = -1;
    // Starts below any squared length, so even an edge of length 0 can be chosen. The strict
    // comparison below keeps the first of equal edges.
    lengthSquared = -1;
    if (!n)
        return -1;
    if (start < 0)
        start = 0;
    // k may run past the vertex count and is returned unwrapped, so callers apply the modulo
    // themselves.
    for (int k = start; k < end; k++) {
        const UT_Vector4 &a = rec(unsigned(k % n)).getPos();
        const UT_Vector4 &b = rec(unsigned((k + 1) % n)).getPos();
        float dx = b.x() - a.x(), dy = b.y() - a.y(), dz = b.z() - a.z();
        float l = dx * dx + dy * dy + dz * dz;
        if (l > lengthSquared) {
            lengthSquared = l;
            best = k;
        }
    }
    return best;
}

// A target of 0 or more is the final vertex count, a negative one the number to add: with 4
// vertices, 6 and -2 both add two. Each pass halves the longest edge in the range, counting edges
// made by earlier passes. A target below the current count gives -1.
int
GEO_PrimPoly::refineToCount(int target, int start, int end)
{
    int count = int(getFastVertexCount());
    int n;
    if (target >= 0) {
        if (target < count)
            return -1;
        if (target == count)
            return 0;
        n = target - count;
    } else {
        n = -target;
    }
    GEO_Detail *d = getDetail();
    // The point floats: a list of up to 24 lives in the list itself.
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    d->pointAttribs().getFloatOffsets(list);
    if (start < 0)
        start = 0;
    // An open polygon of 4 vertices has 3 edges, a closed one has 4, the last leading back to
    // vertex 0.
    if (end < 0)
        end = count - 1 + (isClosed() ? 1 : 0);
    int ptSize = d->pointAttribs().getDataSize();
    int vtxSize = d->vertexAttribs().getDataSize();
    for (int m = 0; m < n; m++) {
        float l2;
        int k = findLongestEdge(l2, start, end);
        if (k < 0)
            return -1;
        // The split turns one edge into two, so the range grows by one to keep covering the same
        // stretch.
        end++;
        int cnt = int(getFastVertexCount());
        GEO_Point *a = rec(unsigned(k % cnt)).getPt();
        GEO_Point *b = rec(unsigned((k + 1) % cnt)).getPt();
        GEO_Point *np = d->appendPoint();
        for (int c = 0; c < 4; c++)
            np->getPos()[c] = 0.5f * (a->getPos()[c] + b->getPos()[c]);
        // Takes a's values whole, then halves the floats and adds half of b's. The new vertex, by
        // contrast, copies its attributes from the edge's start without blending.
        np->copyValuesFrom(a, ptSize);
        if (np->getData().data()) {
            np->getData().scaleFloats(0.5f, list);
            np->getData().addScaled(b->getData(), list, 0.5f);
        }
        // For the closing edge this equals the vertex count, so the new vertex goes at the end.
        unsigned at = unsigned(k % cnt) + 1;
        insertVertex(np, at);
        rec(at).copyAttributes(rec(unsigned(k % cnt)), vtxSize);
    }
    return 0;
}

int
GEO_PrimPoly::translateAt(float r, const UT_Vector3 &delta, const GB_AttribOffsetList *list,
                          float insert)
{
    int n = int(getFastVertexCount());
    if (!n)
        return -1;
    int i, j;
    float t = GEOsplitRealParameter(r, i, j, n - 1, isClosed());
    auto move = [&](GEO_Point *p) {
        if (!p)
            return;
        p->getPos().x() += delta.x();
        p->getPos().y() += delta.y();
        p->getPos().z() += delta.z();
    };
    // Strictly between two vertices, a positive insert adds a vertex there and moves it alone.
    // Otherwise the neighbours move by the full delta, unweighted by t.
    if (insert > 0 && t > 0 && t < 1) {
        int k = list ? insertVertexAtRealWithAttributes(r, *list) : insertVertexAtReal(r);
        if (k >= 0)
            move(rec(unsigned(k)).getPt());
        return k;
    }
    if (t != 1)
        move(rec(unsigned(i)).getPt());
    // Two vertices may share a point, which must not be moved twice.
    if (t != 0 && rec(unsigned(j)).getPt() != rec(unsigned(i)).getPt())
        move(rec(unsigned(j)).getPt());
    return i;
}

// Joins another open polygon onto the end of this one, or closes this one when other is itself.
// Without blending the vertices are simply appended; with it, this end point and the other's first
// point are merged into one.
int
GEO_PrimPoly::attach(GEO_Face *other, int blend, float bias, float cut,
                     GB_PointGroup *leftovers)
{
    if (!other || other->getTypeId() != GEOPRIMPOLY || isClosed() || other->isClosed())
        return -1;
    GEO_Detail *d = getDetail();
    // The point floats: a list of up to 24 lives in the list itself.
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    int nFloats = d->pointAttribs().getFloatOffsets(list);
    cut = cut < 0 ? 0 : (cut > 1 ? 1 : cut);
    int a = int(getFastVertexCount());
    if (!blend || cut == 0) {
        if (other == this) {
            close();
            return 0;
        }
        int b = other->getVertexCount();
        insertVertices(unsigned(a), unsigned(b), 1);
        for (int k = 0; k < b; k++)
            d->copyVertex(&rec(unsigned(a + k)), &other->getVertex(unsigned(k)), 0);
        return 0;
    }
    GEO_Face *dup = other;
    // Extra vertices on both sides of the joint keep the rest of each edge in place while the end
    // moves. With 4 vertices and cut = 0.25 they go in at 2.75 here and at 0.25 on the other side.
    // The other polygon is cut on a copy, so it gains no vertex itself.
    if (cut < 1) {
        if (nFloats)
            insertVertexAtRealWithAttributes(float(a - 1) - cut, list);
        else
            insertVertexAtReal(float(a - 1) - cut);
        if (other != this)
            dup = static_cast<GEO_Face *>(other->copy(0));
        if (!dup)
            return -1;
        if (nFloats)
            dup->insertVertexAtRealWithAttributes(cut, list);
        else
            dup->insertVertexAtReal(cut);
    }
    bias = bias < 0 ? 0 : (bias > 1 ? 1 : bias);
    // Taken after the insertions, which shift the end; when a polygon joins itself both land in
    // this one.
    unsigned last = getFastVertexCount() - 1;
    GEO_Point *lp = rec(last).getPt();
    GEO_Point *fp = dup->getVertex(0).getPt();
    if (lp && fp && lp != fp) {
        // A bias of 1 keeps this end where it is, 0 moves it onto the other's start and 0.5 meets
        // halfway.
        for (int c = 0; c < 4; c++)
            lp->getPos()[c] = bias * lp->getPos()[c] + (1 - bias) * fp->getPos()[c];
        if (nFloats && lp->getData().data() && fp->getData().data())
            lp->getData().lerp(fp->getData(), lp->getData(), list, bias);
    }
    if (other != this) {
        int b = dup->getVertexCount();
        unsigned at = getFastVertexCount();
        if (b > 1) {
            insertVertices(at, unsigned(b - 1), 1);
            // Starts at 1 because vertex 0 has been merged into this polygon's last vertex.
            for (int k = 1; k < b; k++)
                d->copyVertex(&rec(at + unsigned(k - 1)), &dup->getVertex(unsigned(k)), 0);
        }
        if (dup != other)
            d->deletePrimitive(dup, 1);
        return 0;
    }
    // Recorded before the deletion, after which index 0 is a different vertex.
    if (leftovers && rec(0).getPt())
        leftovers->add(rec(0).getPt(), 0);
    deleteVertex(0u);
    close();
    return 0;
}

GD_Primitive *
GEO_PrimPoly::buildTrimCurve(GD_Detail *trim, int copyPositions) const
{
    // A trim polygon of as many vertices, each on a new point; with
    // copyPositions the points take x, y and the weight of this polygon's.
    const int n = getVertexCount();
    GD_PrimPoly *p = GD_PrimPoly::build(trim, n, isClosed(), 1);
    if (!p || !copyPositions)
        return p;
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &q = getVertex(unsigned(i)).getPos();
        // The weight lands in the third component and z is dropped: (2, 3, 5, 1) becomes (2, 3,
        // 1).
        p->getPoint(unsigned(i))->setPos(UT_Vector3(q.x(), q.y(), q.w()));
    }
    return p;
}
