// Editing of spline surfaces: joins, uniform refinement, reversal, copying
// the spline data, the point cache, weights and texture coordinates.
#include "geo/GEO_Detail.h"
#include "geo/GEO_SplineSurface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Vertex (line, idx) along U (line = row, idx = column) or along V.
inline GEO_Vertex &seVtx(GEO_Hull &h, int alongU, unsigned line, unsigned idx)
{
    return alongU ? h(line, idx) : h(idx, line);
}

// Const twin of the accessor above, needed because attachSurface reads the other surface through a
// const pointer.
inline const GEO_Vertex &seVtx(const GEO_Hull &h, int alongU, unsigned line, unsigned idx)
{
    return alongU ? h(line, idx) : h(idx, line);
}

// Takes x, y and z as stored and drops w without dividing by it. A vertex without a point counts
// as the origin, so callers need no null test.
inline UT_Vector3 sePos3(const GEO_Vertex &v)
{
    if (!v.getPt())
        return UT_Vector3(0, 0, 0);
    const UT_Vector4 &p = v.getPt()->getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// Scales to unit length, but returns a vector whose squared length is below FLT_MIN unchanged
// instead of dividing by almost nothing. Two coincident points therefore give a zero direction,
// and an offset along it moves nothing.
inline UT_Vector3 seUnit(UT_Vector3 v)
{
    float l2 = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    if (l2 >= FLT_MIN && l2 != 1.0f) {
        float l = std::sqrt(l2);
        v.assign(v.x() / l, v.y() / l, v.z() / l);
    }
    return v;
}

// Writes the position with weight 1, whatever weight the point had before; a vertex without a
// point is left alone.
inline void seSetPos(GEO_Vertex &v, const UT_Vector3 &p)
{
    if (v.getPt())
        v.getPt()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1.0f));
}

} // namespace

// -- Joining ------------------------------------------------------------------------------

int
GEO_SplineSurface::attachU(const GEO_Primitive *other, int blend, float bias, float tangent,
                           int closeKnots, GB_PointGroup *freedPoints)
{
    return attachSurface(1, other, blend, bias, tangent, closeKnots, freedPoints);
}

int
GEO_SplineSurface::attachV(const GEO_Primitive *other, int blend, float bias, float tangent,
                           int closeKnots, GB_PointGroup *freedPoints)
{
    return attachSurface(0, other, blend, bias, tangent, closeKnots, freedPoints);
}

// Joins the end of this surface to the start of the other along one direction, or closes the
// surface when the other is this one. Lines run along the join (rows for U, columns for V), so a
// single body serves both directions through seVtx. Blending merges the two end vertices of each
// line; otherwise both are kept and order - 2 new vertices bridge the gap. Returns 0 when joined
// and -1 when refused.
int
GEO_SplineSurface::attachSurface(int alongU, const GEO_Primitive *otherPrim, int blend,
                                 float bias, float tangent, int closeKnots,
                                 GB_PointGroup *freedPoints)
{
    // The cast also turns a null argument into null, so one test covers a missing primitive and
    // one of another kind.
    const auto *other = dynamic_cast<const GEO_SplineSurface *>(otherPrim);
    if (!other || other->getTypeId() == GEOPRIMMESH)
        return -1;
    GB_Basis *mine = alongU ? myUBasis.get() : myVBasis.get();
    const GB_Basis *theirs = alongU ? other->myUBasis.get() : other->myVBasis.get();
    // Both bases of both surfaces must exist, not just the pair being joined, because the orders
    // are compared in both directions next.
    if (!mine || !theirs || !myUBasis || !myVBasis || !other->myUBasis || !other->myVBasis)
        return -1;
    if (getUOrder() != other->getUOrder() || getVOrder() != other->getVOrder())
        return -1;
    // Bases of different kinds cannot be joined.
    if (mine->getType() != theirs->getType())
        return -1;
    // A direction that is already wrapped has no free end to attach to, so it is refused further
    // down.
    int wrapped = alongU ? isWrappedU() : isWrappedV();
    unsigned lines = alongU ? getNumRows() : getNumCols();
    unsigned C = alongU ? getNumCols() : getNumRows();
    if (wrapped || !lines || !C)
        return -1;
    // Attaching a surface to itself means closing it; the checks on the other surface's line count
    // and wrapping are then skipped, since they would compare it with itself.
    const int self = other == this;
    unsigned C2 = alongU ? other->getNumCols() : other->getNumRows();
    if (!self) {
        if ((alongU ? other->getNumRows() : other->getNumCols()) != lines || !C2 ||
            (alongU ? other->isWrappedU() : other->isWrappedV()))
            return -1;
    }
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList pointList(GB_DICT_POINT, 0), vertexList(GB_DICT_VERTEX, 0);
    d->pointAttribs().getFloatOffsets(pointList);
    d->vertexAttribs().getFloatOffsets(vertexList);
    // The lists stay null when there are no float attributes, and lerpVertex is given that null.
    const GB_AttribOffsetList *pl = pointList.entries() ? &pointList : nullptr;
    const GB_AttribOffsetList *vl = vertexList.entries() ? &vertexList : nullptr;
    tangent = std::max(0.0f, std::min(1.0f, tangent));
    int p = mine->getOrder();
    // Grows only the grid, by naming the hull's own insertion. The knots for the new lines come
    // from the basis attach, so each caller below attaches the bases first.
    auto insertLine = [&](unsigned at) {
        return alongU ? GEO_Hull::insertCol(at, 1) : GEO_Hull::insertRow(at, 1);
    };
    if (blend) {
        bias = std::max(0.0f, std::min(1.0f, bias));
        if (self) {
            // The seam is blended into the first vertex, since the last line is deleted
            // afterwards. The first vertex is the destination here, while the last one is in the
            // join of two surfaces, so the factor is 1 - bias: the bias then favours the same side
            // of the seam in both cases.
            for (unsigned r = 0; r < lines; r++) {
                d->lerpVertex(&seVtx(*this, alongU, r, 0), &seVtx(*this, alongU, r, C - 1),
                              1 - bias, pl, vl);
                // The point has to be noted before its line is deleted, while the vertex can still
                // be reached.
                if (freedPoints && seVtx(*this, alongU, r, C - 1).getPt())
                    freedPoints->add(seVtx(*this, alongU, r, C - 1).getPt());
            }
            if (closeKnots) {
                if ((alongU ? deleteCol(C - 1) : deleteRow(C - 1)) < 0)
                    return -1;
                mine->close();
            } else if ((alongU ? GEO_Hull::deleteCol(C - 1) : GEO_Hull::deleteRow(C - 1)) < 0) {
                return -1;
            }
            // Bit 1 is set for a surface closed along U and bit 2 for one closed along V; the
            // other flags are kept.
            setFlags(getFlags() | (alongU ? 1u : 2u));
        } else {
            // The basis join goes first: a refused join changes nothing.
            if (mine->attach(*theirs, 1, closeKnots) < 0)
                return -1;
            // The last vertex of each line becomes the shared seam, which is why the copy below
            // starts at the other surface's vertex 1. With C = 4 and C2 = 4 the result has 7
            // vertices per line.
            for (unsigned r = 0; r < lines; r++)
                d->lerpVertex(&seVtx(*this, alongU, r, C - 1), &seVtx(*other, alongU, r, 0),
                              bias, pl, vl);
            // Each pass inserts at the current end of the grid: for C = 4 the first goes to index
            // 4, the next to 5. The vertices are looked up after the insertion, because a
            // reference taken before it might not survive the grid growing.
            for (unsigned c = 1; c < C2; c++) {
                if (insertLine(C + c - 1) < 0)
                    return -1;
                for (unsigned r = 0; r < lines; r++)
                    d->copyVertex(&seVtx(*this, alongU, r, C + c - 1),
                                  &seVtx(*other, alongU, r, c), 0);
            }
        }
    } else if (self) {
        if (alongU)
            wrapU(0, 1);
        else
            wrapV(0, 1);
    } else {
        // As in the blended join, the bases are attached before the grid grows, so a refusal
        // leaves the vertices as they were.
        if (mine->attach(*theirs, 0, 0) < 0)
            return -1;
        // Room for the other surface's C2 lines plus the p - 2 bridging ones. With p = 4, C = 4
        // and C2 = 4 that is 6 new lines: 4 and 5 form the bridge, and 6 to 9 take the other
        // surface's vertices.
        for (unsigned c = 0; c < C2 + unsigned(p) - 2; c++)
            if (insertLine(C + c) < 0)
                return -1;
        for (unsigned r = 0; r < lines; r++)
            for (unsigned c = 0; c < C2; c++)
                d->copyVertex(&seVtx(*this, alongU, r, C + unsigned(p) - 2 + c),
                              &seVtx(*other, alongU, r, c), 0);
        // Order 2 needs no bridge, as the other surface's first vertex directly follows this one's
        // last. For higher orders, indices C to C + p - 3 are filled here, separately for each
        // line.
        if (p > 2)
            for (unsigned r = 0; r < lines; r++) {
                const GEO_Vertex &lastV = seVtx(*this, alongU, r, C - 1);
                const GEO_Vertex &firstO = seVtx(*other, alongU, r, 0);
                UT_Vector3 A = sePos3(lastV), B = sePos3(firstO);
                // Without a tangent the bridge is spaced evenly between the two end vertices,
                // attributes included. For p = 4 the factors are 1/3 and 2/3; neither 0 nor 1 is
                // reached, so no bridge vertex repeats an end.
                if (tangent <= 0) {
                    for (int i = 0; i <= p - 3; i++) {
                        GEO_Vertex &g = seVtx(*this, alongU, r, C + unsigned(i));
                        float t = float(i + 1) / float(p - 1);
                        d->copyVertex(&g, &firstO, 0);
                        d->lerpVertex(&g, &lastV, t, pl, vl);
                    }
                    continue;
                }
                UT_Vector3 AB(A.x() - B.x(), A.y() - B.y(), A.z() - B.z());
                // Each side reaches at most half the gap. With ends 4 apart, tangent 1 moves a
                // bridge vertex 2 away from its end and tangent 0.5 moves it 1.
                float s = tangent * 0.5f * std::sqrt(AB.x() * AB.x() + AB.y() * AB.y() +
                                                     AB.z() * AB.z());
                // A line of a single vertex has no direction of its own; using A itself makes the
                // difference zero, so A2 falls on A.
                UT_Vector3 prevA = C >= 2 ? sePos3(seVtx(*this, alongU, r, C - 2)) : A;
                UT_Vector3 da = seUnit(UT_Vector3(A.x() - prevA.x(), A.y() - prevA.y(),
                                                  A.z() - prevA.z()));
                // A2 continues the line from the second last vertex through the last, so the
                // surface leaves its old end in the direction it arrived.
                UT_Vector3 A2(A.x() + s * da.x(), A.y() + s * da.y(), A.z() + s * da.z());
                // Order 3 has a single bridge vertex, which cannot follow both ends. Its
                // attributes are blended halfway, while its position follows this surface's end
                // direction. The position is set last so that it replaces the blended one.
                if (p == 3) {
                    GEO_Vertex &g = seVtx(*this, alongU, r, C);
                    d->copyVertex(&g, &lastV, 0);
                    d->lerpVertex(&g, &firstO, 0.5f, pl, vl);
                    seSetPos(g, A2);
                    continue;
                }
                // The mirror of the step above: the direction runs from the other surface's second
                // vertex to its first, so B2 lies before its start, towards the gap.
                UT_Vector3 nextB = C2 >= 2 ? sePos3(seVtx(*other, alongU, r, 1)) : B;
                UT_Vector3 db = seUnit(UT_Vector3(B.x() - nextB.x(), B.y() - nextB.y(),
                                                  B.z() - nextB.z()));
                UT_Vector3 B2(B.x() + s * db.x(), B.y() + s * db.y(), B.z() + s * db.z());
                // g0 and g1 are the first and last bridge vertices, at C and C + p - 3; for p = 4
                // they are neighbours. Each takes the attributes of the end it belongs to, and
                // then its own position, since the copy is made from the end vertex. No line is
                // inserted in this loop, so the references stay usable below.
                GEO_Vertex &g0 = seVtx(*this, alongU, r, C);
                GEO_Vertex &g1 = seVtx(*this, alongU, r, C + unsigned(p) - 3);
                d->copyVertex(&g0, &lastV, 0);
                seSetPos(g0, A2);
                d->copyVertex(&g1, &firstO, 0);
                seSetPos(g1, B2);
                // Orders above 4 leave vertices between g0 and g1, blended from those two and not
                // from the surface ends. For p = 6 these are C + 1 and C + 2 with factors 1/3 and
                // 2/3. The loop must run after both positions are set.
                for (int i = 1; i <= p - 4; i++) {
                    GEO_Vertex &g = seVtx(*this, alongU, r, C + unsigned(i));
                    float t = float(i) / float(p - 3);
                    d->copyVertex(&g, &g1, 0);
                    d->lerpVertex(&g, &g0, t, pl, vl);
                }
            }
    }
    // The flag is only raised here: joining a non-rational surface to a rational one does not
    // clear it.
    if (!myRational && other->myRational)
        myRational = 1;
    return 0;
}

// -- Refinement and reversal --------------------------------------------------------------

void
GEO_SplineSurface::subdivideSpans(int alongU, const GB_AttribOffsetList *list, int divisions)
{
    // Splits each span between neighbouring breakpoints into divisions + 1 equal parts by
    // inserting one knot at a time. Nothing happens without a basis, without divisions, or with
    // fewer than two breakpoints.
    const GB_Basis *b = alongU ? myUBasis.get() : myVBasis.get();
    if (divisions < 1 || !b)
        return;
    // The breakpoints are collected before any knot is inserted. Reading them from the basis
    // inside the loop would pick up the new knots and split the spans again.
    std::vector<float> breaks;
    b->getBreakpoints(breaks);
    if (breaks.size() < 2)
        return;
    for (size_t i = 0; i + 1 < breaks.size(); i++) {
        // With breakpoints 0, 1 and 3 and one division, h is 0.5 and then 1, so knots go in at 0.5
        // and 2. The loop over k stops short of the span's end, so existing breakpoints gain no
        // multiplicity.
        float b0 = breaks[i], h = (breaks[i + 1] - b0) / float(divisions + 1);
        for (int k = 1; k <= divisions; k++) {
            float x = b0 + float(k) * h;
            // A null list selects the refinement overload that takes no attribute offsets.
            if (alongU)
                list ? refineU(x, *list, 1) : refineU(x, 1);
            else
                list ? refineV(x, *list, 1) : refineV(x, 1);
        }
    }
}

void
GEO_SplineSurface::subdivideUSpans(int divisions)
{
    subdivideSpans(1, nullptr, divisions);
}

void
GEO_SplineSurface::subdivideUSpans(const GB_AttribOffsetList &list, int divisions)
{
    subdivideSpans(1, &list, divisions);
}

void
GEO_SplineSurface::subdivideVSpans(int divisions)
{
    subdivideSpans(0, nullptr, divisions);
}

void
GEO_SplineSurface::subdivideVSpans(const GB_AttribOffsetList &list, int divisions)
{
    subdivideSpans(0, &list, divisions);
}

// Vertices and knots must be reversed together, or each vertex would be paired with the knots of
// its mirror image. The basis is told about wrapping because it cannot see the surface's flags.
void
GEO_SplineSurface::reverseU()
{
    GEO_Hull::reverseU();
    if (myUBasis)
        myUBasis->reverse(isWrappedU());
}

void
GEO_SplineSurface::reverseV()
{
    GEO_Hull::reverseV();
    if (myVBasis)
        myVBasis->reverse(isWrappedV());
}

// Refines the hull and then gives both bases evenly spaced knots over the range they covered
// before, so parameters keep their old extent although the knot values inside it change.
void
GEO_SplineSurface::subdivideUniform(int divisions, GB_PointGroup *newPoints)
{
    // The start and length must be noted before the hull is subdivided and the knots respaced, as
    // both are lost afterwards. Knots from 2 to 5 give k0 = 2 and len = 3, and the mapping below
    // returns the new knots to that range. A missing or empty basis gives 0 for both.
    auto note = [](const GB_Basis *b, float &k0, float &len) {
        int n = b ? b->getLength() : 0;
        k0 = n ? b->getKnot(0) : 0;
        len = n ? b->getKnot(n - 1) - k0 : 0;
    };
    float uk0, ul, vk0, vl;
    note(myUBasis.get(), uk0, ul);
    note(myVBasis.get(), vk0, vl);
    GEO_Hull::subdivideUniform(divisions, newPoints);
    if (myUBasis) {
        myUBasis->respaceKnots(1.0f);
        myUBasis->mapKnots(myUBasis->knots(), ul, &uk0);
    }
    if (myVBasis) {
        myVBasis->respaceKnots(1.0f);
        myVBasis->mapKnots(myVBasis->knots(), vl, &vk0);
    }
}

// -- Copying ----------------------------------------------------------------------------------

void
GEO_SplineSurface::copySplineData(const GEO_SplineSurface &src)
{
    // Copying onto itself has to stop here: the profiles are cleared before the source's are
    // merged, so the surface would lose its own.
    if (&src == this)
        return;
    // A basis of the same kind is reused and overwritten; one of another kind is replaced by a new
    // one first. Where the source has no basis, the present one is kept.
    auto take = [](std::unique_ptr<GB_Basis> &dst, const GB_Basis *s) {
        if (!s)
            return;
        if (!dst || dst->getType() != s->getType())
            dst.reset(GBnewBasis(s->getType()));
        if (dst)
            dst->copy(*s, 0);
    };
    take(myUBasis, src.myUBasis.get());
    take(myVBasis, src.myVBasis.get());
    // Clearing first makes the merge a replacement; without it the old curves would stay beside
    // the copied ones.
    if (myProfiles)
        myProfiles->clear();
    if (src.myProfiles)
        if (GEO_Profiles *p = profiles(1))
            p->merge(*src.myProfiles, 0);
    myRational = src.myRational;
    // The cached values are not copied but evaluated again on this surface, after its bases and
    // rational flag are in place, since its control points may differ from the source's.
    if (src.myCache.getRows())
        rebuildCachedPoints(1);
}

// -- Point cache -------------------------------------------------------------------------------

int
GEO_SplineSurface::rebuildCachedPoints(int resize)
{
    // Fills the cache with one surface point per control vertex, taken at the vertex's Greville
    // parameters. With resize the cache first takes the size of the grid; without it only the part
    // common to both is filled. A failed evaluation stops the work, and the entries already
    // written stay.
    if (!myUBasis || !myVBasis)
        return -1;
    unsigned R = getNumRows(), C = getNumCols();
    if (resize && (myCache.getRows() != R || myCache.getCols() != C))
        myCache.resize(R, C);
    unsigned rows = std::min(R, myCache.getRows()), cols = std::min(C, myCache.getCols());
    for (unsigned c = 0; c < cols; c++) {
        float u = myUBasis->getGreville(int(c), 1);
        for (unsigned r = 0; r < rows; r++) {
            GEO_CachedPoint &cp = myCache(r, c);
            cp.u = u;
            cp.v = myVBasis->getGreville(int(r), 1);
            if (evaluateSpline(cp.u, cp.v, cp.pos) < 0)
                return -1;
        }
    }
    return 0;
}

// Recomputes the parameters of one entry from the bases and then its position, so it suits a
// change of knots. An empty cache gives -1, because no row lies within it.
int
GEO_SplineSurface::updateCachedPoint(int row, int col)
{
    if (!myUBasis || !myVBasis || row < 0 || col < 0 || unsigned(row) >= myCache.getRows() ||
        unsigned(col) >= myCache.getCols())
        return -1;
    GEO_CachedPoint &cp = myCache(unsigned(row), unsigned(col));
    cp.u = myUBasis->getGreville(col, 1);
    cp.v = myVBasis->getGreville(row, 1);
    return evaluateSpline(cp.u, cp.v, cp.pos) < 0 ? -1 : 0;
}

// Evaluates one entry again at the parameters it already holds, which is enough when only control
// points have moved. Unlike updateCachedPoint, an empty cache counts as success here, as there is
// nothing to bring up to date.
int
GEO_SplineSurface::reevaluateCachedPoint(int row, int col)
{
    if (!myCache.getRows())
        return 0;
    if (row < 0 || col < 0 || unsigned(row) >= myCache.getRows() ||
        unsigned(col) >= myCache.getCols())
        return -1;
    GEO_CachedPoint &cp = myCache(unsigned(row), unsigned(col));
    return evaluateSpline(cp.u, cp.v, cp.pos);
}

int
GEO_SplineSurface::updateCachedPoints(int, int)
{
    return 0;
}

// Refreshes at the cost the change calls for: resize rebuilds everything at the grid's size,
// parameters recomputes both parameters and positions at the present size, and otherwise only the
// positions are evaluated again. When both are set, resize wins. A surface that has no cache does
// not get one.
int
GEO_SplineSurface::refreshCachedPoints(short parameters, short resize)
{
    if (!myCache.getRows())
        return 0;
    if (resize)
        return rebuildCachedPoints(resize) < 0 ? -1 : 0;
    if (parameters)
        return rebuildCachedPoints(0) < 0 ? -1 : 0;
    for (unsigned r = 0; r < myCache.getRows(); r++)
        for (unsigned c = 0; c < myCache.getCols(); c++) {
            GEO_CachedPoint &cp = myCache(r, c);
            if (evaluateSpline(cp.u, cp.v, cp.pos) < 0)
                return 0;
        }
    return 0;
}

// Estimates the surface's direction at a cached point by a finite difference along U or V. The
// neighbouring entry gives only the direction in parameter space; the second position is evaluated
// a distance step away. Without normalize the result is the plain difference, not divided by step.
int
GEO_SplineSurface::cachedPointDirection(int alongU, int row, int col, UT_Vector3 &out,
                                        int normalize, float step)
{
    if (!myCache.getRows() && rebuildCachedPoints(1) < 0)
        return -1;
    int R = int(myCache.getRows()), C = int(myCache.getCols());
    if (row < 0 || col < 0 || row >= R || col >= C)
        return -1;
    const GEO_CachedPoint &P = myCache(unsigned(row), unsigned(col));
    // The last column or row has no next entry, so the one before it is used. With a single column
    // or row that index becomes -1 and is refused below.
    int last = alongU ? col == C - 1 : row == R - 1;
    int nr = alongU ? row : (last ? row - 1 : row + 1);
    int nc = alongU ? (last ? col - 1 : col + 1) : col;
    if (nr < 0 || nc < 0)
        return -1;
    const GEO_CachedPoint &Q = myCache(unsigned(nr), unsigned(nc));
    // Swapping the operands for the last entry keeps the parameter direction pointing towards
    // increasing index, whichever neighbour was used.
    float du = last ? P.u - Q.u : Q.u - P.u;
    float dv = last ? P.v - Q.v : Q.v - P.v;
    float l = std::sqrt(du * du + dv * dv);
    // Entries with equal parameters leave du and dv at zero; the same point is then evaluated
    // again instead of dividing by zero.
    if (l != 0) {
        du /= l;
        dv /= l;
    }
    // The step goes towards increasing index; where that leaves the
    // domain (the last column or row) it goes back and the difference is
    // taken the other way, so the direction still points towards
    // increasing index.
    float a0, a1, b0, b1;
    getUDomain(a0, a1);
    getVDomain(b0, b1);
    float u = P.u + step * du, v = P.v + step * dv;
    float sign = 1;
    // For a domain of 0 to 1, a last column at u = 1 and a step of 0.1, u would be 1.1. It becomes
    // 0.9 instead, and sign -1 turns S(0.9) - S(1) into S(1) - S(0.9).
    if (u > a1 + theTol || v > b1 + theTol || u < a0 - theTol || v < b0 - theTol) {
        u = P.u - step * du;
        v = P.v - step * dv;
        sign = -1;
    }
    // The clamp catches parameters within the tolerance outside the domain, and a step back that
    // overshoots the opposite end.
    u = std::max(a0, std::min(u, a1));
    v = std::max(b0, std::min(v, b1));
    UT_Vector4 pos;
    if (evaluateSpline(u, v, pos) < 0)
        return -1;
    out.assign(sign * (pos.x() - P.pos.x()), sign * (pos.y() - P.pos.y()),
               sign * (pos.z() - P.pos.z()));
    if (normalize)
        out = seUnit(out);
    return 0;
}

int
GEO_SplineSurface::cachedPointDirectionU(int row, int col, UT_Vector3 &out, int normalize,
                                         float step)
{
    return cachedPointDirection(1, row, col, out, normalize, step);
}

int
GEO_SplineSurface::cachedPointDirectionV(int row, int col, UT_Vector3 &out, int normalize,
                                         float step)
{
    return cachedPointDirection(0, row, col, out, normalize, step);
}

// -- Weights ----------------------------------------------------------------------------------

int
GEO_SplineSurface::setWeight(int row, int col, float w)
{
    int R = int(getNumRows()), C = int(getNumCols());
    // Only interior vertices take a weight: on a 4 by 4 grid these are rows and columns 1 and 2. A
    // grid with fewer than three rows or columns has none.
    if (!(row > 0 && row < R - 1 && col > 0 && col < C - 1))
        return -1;
    GEO_Point *p = (*this)(unsigned(row), unsigned(col)).getPt();
    if (!p)
        return -1;
    if (w == 1 && !myRational)
        return 0;
    // A zero or negative weight is raised to FLT_EPSILON, so that a later division by it stays
    // possible.
    p->getPos().w() = w <= 0 ? FLT_EPSILON : w;
    checkRational(1);
    updateCachedPoints(row, col);
    return 0;
}

// Returns -1 for an index outside the grid or a vertex without a point, a value that setWeight
// never stores.
float
GEO_SplineSurface::getWeight(int row, int col) const
{
    if (row < 0 || col < 0 || unsigned(row) >= getNumRows() || unsigned(col) >= getNumCols())
        return -1.0f;
    const GEO_Point *p = (*this)(unsigned(row), unsigned(col)).getPt();
    return p ? p->getPos().w() : -1.0f;
}

// Every control vertex can be moved, the last row and column included:
// the surface passes through its boundary vertices, so refusing them would
// leave the surface's own edges out of reach of the editing tools.
int
GEO_SplineSurface::setPosition(int row, int col, const UT_Vector4 &pos)
{
    if (row < 0 || col < 0 || unsigned(row) >= getNumRows() || unsigned(col) >= getNumCols())
        return -1;
    GEO_Point *p = (*this)(unsigned(row), unsigned(col)).getPt();
    if (!p)
        return -1;
    p->setPos(pos);
    updateCachedPoints(row, col);
    return 0;
}

// Rescales the weights of each row so that its first and last become 1. Rows are handled
// independently, and a row with no point at either end is skipped.
void
GEO_SplineSurface::normalizeRowWeights()
{
    unsigned C = getNumCols();
    if (!C)
        return;
    auto fix = [](float w) { return w <= 0 ? FLT_EPSILON : w; };
    for (unsigned r = 0; r < getNumRows(); r++) {
        GEO_Point *first = (*this)(r, 0).getPt();
        // In a wrapped row the end is the first vertex itself, so both weights agree and only the
        // plain division by w0 further down applies.
        GEO_Point *last = (*this)(r, isWrappedU() ? 0 : C - 1).getPt();
        if (!first || !last)
            continue;
        float w0 = first->getPos().w(), wE = last->getPos().w();
        if (std::fabs(w0 - wE) > FLT_EPSILON) {
            w0 = fix(w0);
            wE = fix(wE);
            float rho = std::pow(w0 / wE, 1.0f / float(C));
            for (unsigned c = 1; c + 1 < C; c++)
                if (GEO_Point *p = (*this)(r, c).getPt())
                    p->getPos().w() = fix(p->getPos().w() * std::pow(rho, float(c)) / w0);
            first->getPos().w() = 1.0f;
            last->getPos().w() = 1.0f;
        } else if (w0 != 1.0f) {
            w0 = fix(w0);
            // The first point may appear again later in the row, and must be divided only once: a
            // weight of 2 becomes 1, and a second division would make it 0.5.
            for (unsigned c = 0; c < C; c++)
                if (GEO_Point *p = (*this)(r, c).getPt())
                    if (p != first || c == 0)
                        p->getPos().w() = fix(p->getPos().w() / w0);
        }
    }
}

// Maps both knot vectors onto the same length. A length of zero or less stands for the longer of
// the two present extents: with extents 3 and 5 both become 5. The extents are read before either
// vector is mapped.
void
GEO_SplineSurface::setDomainLength(float length, const float *uStart, const float *vStart)
{
    if (!myUBasis || !myVBasis || !myUBasis->getLength() || !myVBasis->getLength())
        return;
    if (length <= 0) {
        float lu = myUBasis->knots().back() - myUBasis->knots().front();
        float lv = myVBasis->knots().back() - myVBasis->knots().front();
        length = std::max(lu, lv);
    }
    myUBasis->mapKnots(myUBasis->knots(), length, uStart);
    myVBasis->mapKnots(myVBasis->knots(), length, vStart);
}

// Inserts a knot at the given fraction in from both ends of the domain, in each direction. A
// fraction of 0.1 on a domain of 0 to 4 gives 0.4 and 3.6. A multiplicity of 1 or less, or a
// fraction that is not positive, leaves that direction alone.
void
GEO_SplineSurface::insertEndKnots(float uFraction, float vFraction, int uMultiplicity,
                                  int vMultiplicity)
{
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList vlist(GB_DICT_VERTEX, 0);
    d->vertexAttribs().getFloatOffsets(vlist);
    auto ends = [&](int alongU, float fraction, int mult) {
        if (!(fraction > 0) || mult <= 1)
            return;
        float a0, a1;
        if (alongU)
            getUDomain(a0, a1);
        else
            getVDomain(a0, a1);
        // Both parameters are computed before the first insertion.
        for (float x : {a0 + (a1 - a0) * fraction, a1 - (a1 - a0) * fraction}) {
            int idx = alongU ? (vlist.entries() ? refineU(x, vlist, 1) : refineU(x, 1))
                             : (vlist.entries() ? refineV(x, vlist, 1) : refineV(x, 1));
            // The single knot is already in place, so only multiplicities above 2 need more work.
            // The index range is read again after each insertion, as the refinement has just
            // changed the knots.
            if (idx >= 0 && mult > 2) {
                int s, e;
                if (alongU) {
                    getUIndexRange(s, e);
                    refineColumns(2 - mult, s, e);
                } else {
                    getVIndexRange(s, e);
                    refineRows(2 - mult, s, e);
                }
            }
        }
    };
    ends(1, uFraction, uMultiplicity);
    ends(0, vFraction, vMultiplicity);
}

// -- Texture coordinates ------------------------------------------------------------------------

int
GEO_SplineSurface::writeTextureCoordinates(int mode, int offset, int onPoints)
{
    // Writes three floats per control vertex into a texture attribute, on points or on vertices,
    // and returns the offset used, so that a caller passing a negative one learns where the values
    // went. Mode 0 spaces the parameters evenly, mode 1 uses the Greville parameters and mode 2
    // follows chord length.
    unsigned R = getNumRows(), C = getNumCols();
    // Two rows and columns are the least that work, as the even spacing divides by C - 1 and R -
    // 1.
    if (R < 2 || C < 2 || !myUBasis || !myVBasis)
        return -1;
    GEO_Detail *d = getDetail();
    int cls = onPoints ? GEO_POINT_DICT : GEO_VERTEX_DICT;
    // A negative offset asks for the existing texture attribute, or for a new one where there is
    // none. The data size is read only afterwards, since adding an attribute enlarges it.
    if (offset < 0) {
        offset = d->findTextureAttribute(cls);
        if (offset < 0)
            offset = d->addTextureAttribute(cls);
        if (offset < 0)
            return -1;
    }
    int size = onPoints ? d->pointAttribs().getDataSize() : d->vertexAttribs().getDataSize();
    // The three floats take 12 bytes and must fit inside the block, or the writes would run past
    // its end.
    if (offset + 12 > size)
        return -1;
    // Gives null for a vertex without a point or without data, and each writer below skips it.
    // When points are written, a point shared by several vertices keeps the last value written.
    auto slot = [&](unsigned r, unsigned c) -> float * {
        GEO_Vertex &v = (*this)(r, c);
        GB_AttributeData *data = onPoints ? (v.getPt() ? &v.getPt()->getData() : nullptr)
                                          : &v.getData();
        return data && data->data() ? data->floatAt(offset) : nullptr;
    };
    float u0, u1, v0, v1;
    getUDomain(u0, u1);
    getVDomain(v0, v1);
    if (mode != 2) {
        for (unsigned r = 0; r < R; r++)
            for (unsigned c = 0; c < C; c++)
                if (float *f = slot(r, c)) {
                    if (mode == 0) {
                        // With a domain of 0 to 1 and 5 columns, column 2 gets 0.5; the first and
                        // last columns fall on the domain's ends.
                        f[0] = u0 + float(c) * (u1 - u0) / float(C - 1);
                        f[1] = v0 + float(r) * (v1 - v0) / float(R - 1);
                    } else {
                        f[0] = myUBasis->getGreville(int(c), 1);
                        f[1] = myVBasis->getGreville(int(r), 1);
                    }
                    f[2] = 0;
                }
        return offset;
    }
    // Chord lengths: uniform parameters mapped from uniform knots onto the
    // chord-length knots of the iso-curve through each row (column).
    std::unique_ptr<GB_Basis> BU(GBnewBasis(myUBasis->getType()));
    std::unique_ptr<GB_Basis> BV(GBnewBasis(myVBasis->getType()));
    std::unique_ptr<GB_Basis> CU(GBnewBasis(myUBasis->getType()));
    std::unique_ptr<GB_Basis> CV(GBnewBasis(myVBasis->getType()));
    if (!BU || !BV || !CU || !CV || BU->copy(*myUBasis, 0) < 0 || BV->copy(*myVBasis, 0) < 0)
        return -1;
    BU->respaceKnots(1.0f);
    BV->respaceKnots(1.0f);
    // Shifts and scales the knots so that the valid interval, not the whole vector, covers the
    // domain. With knots 0 to 9, a valid interval from 3 to 6 and a domain of 0 to 1, knot 4
    // becomes 1/3 and knot 0 becomes -1. k0 and k1 are copies, because the loop overwrites the
    // knots they came from.
    auto fit = [](GB_Basis &b, float a0, float a1) {
        int s, e;
        b.getValidInterval(s, e);
        float k0 = b.getKnot(s), k1 = b.getKnot(e);
        if (k1 - k0 == 0)
            return;
        for (float &k : b.knots())
            k = a0 + (k - k0) / (k1 - k0) * (a1 - a0);
    };
    fit(*BU, u0, u1);
    fit(*BV, v0, v1);
    for (unsigned r = 0; r < R; r++) {
        float v = myVBasis->getGreville(int(r), 1);
        if (chordKnotsU(v, *CU) < 0)
            return -1;
        // The parameter rises from column to column, so the span found for one is a good start for
        // the next. A failed lookup keeps the earlier hint, and each row starts afresh at -1
        // because its chord knots differ.
        int hint = -1;
        for (unsigned c = 0; c < C; c++) {
            float u = u0 + float(c) * (u1 - u0) / float(C - 1);
            int s = BU->mapParameter(*CU, u, hint);
            if (s >= 0)
                hint = s;
            if (float *f = slot(r, c)) {
                f[0] = u;
                f[2] = 0;
            }
        }
    }
    // The second pass runs along the columns and fills only the second component; the first and
    // third were written above. The passes are separate because the chord knots of U belong to a
    // row and those of V to a column.
    for (unsigned c = 0; c < C; c++) {
        float u = myUBasis->getGreville(int(c), 1);
        if (chordKnotsV(u, *CV) < 0)
            return -1;
        int hint = -1;
        for (unsigned r = 0; r < R; r++) {
            float v = v0 + float(r) * (v1 - v0) / float(R - 1);
            int s = BV->mapParameter(*CV, v, hint);
            if (s >= 0)
                hint = s;
            if (float *f = slot(r, c))
                f[1] = v;
        }
    }
    return offset;
}

int
GEO_SplineSurface::setUniformTextureCoordinates(int offset, int onPoints)
{
    return writeTextureCoordinates(0, offset, onPoints);
}

int
GEO_SplineSurface::setGrevilleTextureCoordinates(int offset, int onPoints)
{
    return writeTextureCoordinates(1, offset, onPoints);
}

int
GEO_SplineSurface::setChordTextureCoordinates(int offset, int onPoints)
{
    return writeTextureCoordinates(2, offset, onPoints);
}
