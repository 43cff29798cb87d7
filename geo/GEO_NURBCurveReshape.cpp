// Reshaping NURB curves: moving the curve point at a parameter, joining
// another NURB curve, and moving or transforming breakpoints through a
// square system of basis weights.
#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace {

// Serves both as the distance at which two knots count as equal and as the margin by which one
// basis weight has to beat another.
const float NX_TOL = 1e-5f;
// Below this a basis weight is too small to divide a move by.
const float NX_MIN_WEIGHT = 1e-6f;
// The largest breakpoint system solved: callers name a handful.
const int NX_MAX_BREAKS = 4096;

// Maps an index, negative ones included, into 0..n-1: with n = 6, -1 gives 5 and 7 gives 1. The
// second modulo is needed because % keeps the sign of its left operand.
int nxWrap(int i, int n)
{
    return n > 0 ? ((i % n) + n) % n : i;
}

// Changes x, y and z only, so a rational point keeps its weight.
void nxMovePoint(GEO_Point *pt, const UT_Vector3 &delta, float scale)
{
    if (!pt)
        return;
    UT_Vector4 &p = pt->getPos();
    p.x() += scale * delta.x();
    p.y() += scale * delta.y();
    p.z() += scale * delta.z();
}

} // namespace

// Moves the curve point at u by delta and returns the index of the vertex used, or the first of
// two, or -1. Sharpness above zero first inserts knots so that one vertex sits at u; otherwise, or
// if the knot would fall outside the valid range, two neighbouring vertices share the move in the
// ratio given by bias.
int
GEO_PrimNURBCurve::translateAt(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *list,
                               float sharpness, float bias)
{
    GB_NURBBasis *b = nurb();
    int n = getVertexCount();
    if (!b || n < 1 || isDegenerate())
        return -1;
    int count = b->getLength(), p = getOrder() - 1;
    if (p < 1 || count < 3 || !(u >= b->getKnot(1) && u <= b->getKnot(count - 2)))
        return -1;
    int lastJ = count - p - 2;
    // i0 becomes the last vertex whose Greville abscissa is not beyond u. The default covers a u
    // past all of them, and starting the loop at 1 keeps i0 at 0 or above.
    int i0 = lastJ;
    for (int j = 1; j <= lastJ; j++)
        if (b->getGreville(j) > u) {
            i0 = j - 1;
            break;
        }
    i0 = std::max(i0, 0);
    sharpness = std::min(std::max(sharpness, 0.0f), 1.0f);
    // Only the upper side is limited, because a negative bias asks for the share to be worked out
    // from u.
    bias = std::min(bias, 1.0f);
    // Truncated, so at p = 3 a sharpness of 0.5 inserts one knot, 1 inserts three and 0.3 none.
    int m = int(float(p) * sharpness);
    if (m > 0) {
        float sum = 0;
        for (int i = i0 + 2; i <= i0 + 1 + p - m && i < count; i++)
            sum += b->getKnot(i);
        // Picks t so that the average of t taken m times and p - m existing knots is u. With p =
        // 3, m = 1, existing knots 1 and 2 and u = 1.2, t = 3.6 - 3 = 0.6, and (0.6 + 1 + 2) / 3
        // is 1.2 again.
        float t = (float(p) * u - sum) / float(m);
        if (t >= b->getKnot(p) && t <= b->getKnot(count - p - 1)) {
            int r = list ? insertKnotWithAttributes(t, *list, m) : insertKnot(t, m);
            if (r < 0)
                return -1;
            b = nurb();
            count = b->getLength();
            n = getVertexCount();
            int j;
            // With m == p the sum is empty and t equals u. Vertex j is governed by knots j + 1 to
            // j + p, so the first knot at t, less one, names the vertex.
            if (m == p) {
                j = -1;
                for (int k = i0 + 1; k < count; k++)
                    if (std::fabs(b->getKnot(k) - t) <= NX_TOL) {
                        j = k - 1;
                        break;
                    }
                if (j < 0)
                    return -1;
            } else {
                // If knots i0 + 1 to i0 + p are all at t, vertex i0 already has its abscissa
                // there; otherwise the vertex wanted is the next one.
                j = std::fabs(b->getKnot(i0 + 1) - t) <= NX_TOL &&
                            std::fabs(b->getKnot(i0 + p) - b->getKnot(i0 + 1)) <= NX_TOL
                        ? i0
                        : i0 + 1;
            }
            float N = rationalBasisValue(u, j);
            if (!(std::fabs(N) >= NX_MIN_WEIGHT))
                return -1;
            // Dividing by the weight makes the curve point move by exactly delta: at N = 0.5 the
            // vertex moves twice as far.
            nxMovePoint(rec(unsigned(nxWrap(j, n))).getPt(), delta, 1.0f / N);
            pointChanged(nxWrap(j, n));
            return j;
        }
    }
    if (bias < 0) {
        float g0 = b->getGreville(i0), g1 = b->getGreville(i0 + 1);
        // Before the first abscissa this is negative: the shares are
        // extrapolated, and still move the curve point by exactly delta.
        bias = i0 < lastJ && g1 != g0 ? (u - g0) / (g1 - g0) : 0;
    }
    // The factor that scales the shared move. With weights 0.6 and 0.3 and bias 0.5, den is 0.45,
    // each vertex moves 1.11 delta, and 0.6 * 1.11 + 0.3 * 1.11 gives back 1.
    float den = bias * rationalBasisValue(u, i0 + 1) + (1 - bias) * rationalBasisValue(u, i0);
    // A blend too small to divide by would throw the points far away.
    if (!(std::fabs(den) >= NX_MIN_WEIGHT))
        return -1;
    float s = 1.0f / den;
    nxMovePoint(rec(unsigned(nxWrap(i0, n))).getPt(), delta, (1 - bias) * s);
    nxMovePoint(rec(unsigned(nxWrap(i0 + 1, n))).getPt(), delta, bias * s);
    pointChanged(nxWrap(i0, n));
    pointChanged(nxWrap(i0 + 1, n));
    return i0;
}

// Prepares the ends of both curves and leaves the joining to attachCurve. Both have to be open
// NURB curves of the same order. Where the other curve would need changing, a temporary copy is
// changed and joined instead.
int
GEO_PrimNURBCurve::attach(GEO_Face *other, int blend, float weight, float cut, int adjustBasis,
                          GB_PointGroup *leftovers)
{
    auto *o = dynamic_cast<GEO_PrimNURBCurve *>(other);
    if (!other || other->getTypeId() != GEOPRIMNURBCURVE || !o || !nurb() || !o->nurb() ||
        o->getOrder() != getOrder() || isClosed() || o->isClosed())
        return -1;
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = chooseAttributes(vl, pl);
    cut = std::min(std::max(cut, 0.0f), 1.0f);
    int k = getOrder();
    auto duplicate = [&]() -> GEO_PrimNURBCurve * {
        // A curve attached to itself is used directly. The release below compares with o, so that
        // case is never deleted.
        return o == this ? this : dynamic_cast<GEO_PrimNURBCurve *>(o->copy(0));
    };
    auto release = [&](GEO_PrimNURBCurve *c) {
        if (c && c != o)
            d->deletePrimitive(c, 1);
    };
    if (blend) {
        if (cut == 0)
            return attachCurve(other, 0, weight, 0, 0, leftovers);
        if (cut == 1)
            return attachCurve(other, blend, weight, 1, adjustBasis, leftovers);
        const GB_NURBBasis *b = nurb();
        int m = b->getLength();
        float a0 = b->getKnot(m - k - 1), a1 = b->getKnot(m - k);
        // Splits the last span here and the first span of the other curve in proportion to cut.
        // With cut = 0.25, a last span of 2..3 gets a knot at 2.75 and a first span of 0..1 gets
        // one at 0.25.
        if (a1 > a0)
            insertKnotAt(a0 + (1 - cut) * (a1 - a0), list, 1);
        GEO_PrimNURBCurve *c = duplicate();
        if (!c)
            return -1;
        const GB_NURBBasis *cb = c->nurb();
        float b0 = cb->getKnot(k - 1), b1 = cb->getKnot(k);
        if (b1 > b0)
            c->insertKnotAt(b0 + cut * (b1 - b0), list, 1);
        int r = attachCurve(c, blend, weight, cut, adjustBasis, leftovers);
        release(c);
        return r;
    }
    if (k > 2 && cut != 0 && adjustBasis) {
        int wasClamped = getEndInterpolation();
        if (wasClamped)
            unclamp();
        GEO_PrimNURBCurve *c = duplicate();
        if (!c)
            return -1;
        c->unclamp();
        int r = attachCurve(c, 0, weight, cut, adjustBasis, leftovers);
        if (r == 0 && c != this && wasClamped)
            clamp(nullptr);
        release(c);
        return r;
    }
    return attachCurve(other, 0, weight, cut, adjustBasis, leftovers);
}

// Tries the cheap cases before the linear system: moving every breakpoint shifts the whole curve,
// and a clamped curve with two breakpoints has them on its end vertices. All indices are checked
// before any point moves.
int
GEO_PrimNURBCurve::moveBreakpoints(const std::vector<int> &indices, const UT_Vector3 &delta,
                                   int useAlternate, GB_PointGroup *movedPoints)
{
    const GB_NURBBasis *b = nurb();
    if (!b)
        return -1;
    int nb = b->getNumBreakpoints();
    for (int i : indices)
        if (i < 0 || i >= nb)
            return -1;
    int n = getVertexCount();
    // On a closed curve the first and last breakpoints are the same place, so nb - 1 indices
    // already cover it.
    if (int(indices.size()) == (isClosed() ? nb - 1 : nb)) {
        // A point shared by two vertices still moves once.
        std::set<GEO_Point *> seen;
        for (int i = 0; i < n; i++) {
            GEO_Point *pt = rec(unsigned(i)).getPt();
            if (!pt || !seen.insert(pt).second)
                continue;
            nxMovePoint(pt, delta, 1);
            if (movedPoints)
                movedPoints->add(pt);
        }
        refreshNodePositions();
        return 0;
    }
    if (nb == 2 && getEndInterpolation() && n > 0) {
        for (int i : indices)
            nxMovePoint(rec(unsigned(i == 0 ? 0 : n - 1)).getPt(), delta, 1);
        refreshNodePositions();
        return 0;
    }
    int k = getOrder();
    if (useAlternate && k % 2 == 0 && k > 3)
        return moveBreakpointsAlternate(indices, delta, movedPoints);
    return moveBreakpointsDirect(indices, delta, movedPoints);
}

int
GEO_PrimNURBCurve::moveBreakpointsAlternate(const std::vector<int> &indices,
                                            const UT_Vector3 &delta, GB_PointGroup *movedPoints)
{
    return moveBreakpointsDirect(indices, delta, movedPoints);
}

int
GEO_PrimNURBCurve::moveBreakpointsDirect(const std::vector<int> &indices,
                                         const UT_Vector3 &delta, GB_PointGroup *movedPoints)
{
    return solveBreakpointOffsets(indices, std::vector<UT_Vector3>(indices.size(), delta),
                                  movedPoints);
}

int
GEO_PrimNURBCurve::transformBreakpoints(const std::vector<int> &indices, const UT_Matrix4 &xform,
                                        int, GB_PointGroup *movedPoints)
{
    return transformBreakpointsAlternate(indices, xform, movedPoints);
}

// Turns the transform into one offset per breakpoint, the transformed curve point minus the
// present one, and passes these to the solver. For a curve point at (1, 0, 0) and a scale of 2,
// the offset is (1, 0, 0).
int
GEO_PrimNURBCurve::transformBreakpointsAlternate(const std::vector<int> &indices,
                                                 const UT_Matrix4 &xform,
                                                 GB_PointGroup *movedPoints)
{
    const GB_NURBBasis *b = nurb();
    if (!b)
        return -1;
    int n = getVertexCount();
    if (isClosed() && int(indices.size()) == n) {
        std::set<GEO_Point *> seen;
        for (int i = 0; i < n; i++) {
            GEO_Point *pt = rec(unsigned(i)).getPt();
            if (!pt || !seen.insert(pt).second)
                continue;
            pt->setPos(pt->getPos() * xform);
            if (movedPoints)
                movedPoints->add(pt);
        }
        refreshNodePositions();
        return 0;
    }
    std::vector<float> bp;
    b->getBreakpoints(bp);
    std::vector<UT_Vector3> offsets;
    for (int i : indices) {
        if (i < 0 || size_t(i) >= bp.size())
            return -1;
        UT_Vector4 C;
        if (evaluateAt(bp[size_t(i)], C, 0) < 0)
            return -1;
        // With w at 1 the matrix's translation applies in full.
        C.w() = 1;
        UT_Vector4 T = C * xform;
        offsets.emplace_back(T.x() - C.x(), T.y() - C.y(), T.z() - C.z());
    }
    return solveBreakpointOffsets(indices, offsets, movedPoints);
}

// Picks one control vertex for each breakpoint, then solves for the vertex moves that together
// give each breakpoint its offset. An empty list succeeds without doing anything. Points move only
// after a finite solution is found, so a failed solve leaves them in place.
int
GEO_PrimNURBCurve::solveBreakpointOffsets(const std::vector<int> &indices,
                                          const std::vector<UT_Vector3> &offsets,
                                          GB_PointGroup *movedPoints)
{
    const GB_NURBBasis *b = nurb();
    int n = getVertexCount();
    if (!b || n < 1 || isDegenerate() || offsets.size() != indices.size())
        return -1;
    int count = int(indices.size());
    if (!count)
        return 0;
    // The matrix has count * count entries, so the limit also bounds memory: 4096 breakpoints
    // already mean about 16.8 million.
    if (count > NX_MAX_BREAKS)
        return -1;
    std::vector<float> bp;
    b->getBreakpoints(bp);
    std::vector<float> u;
    for (int i : indices) {
        if (i < 0 || size_t(i) >= bp.size())
            return -1;
        u.push_back(bp[size_t(i)]);
    }
    int lastJ = b->getLength() - getOrder() - 1;
    std::vector<int> V(size_t(count), 0);
    for (int q = 0; q < count; q++) {
        float best = 0;
        for (int j = 0; j <= lastJ; j++) {
            float e = std::fabs(b->getGreville(j) - u[size_t(q)]);
            // The nearest abscissa wins, and the strict comparison keeps the lower index on a tie.
            if (j == 0 || e < best) {
                best = e;
                V[size_t(q)] = j;
            }
        }
    }
    // The first control point of breakpoint q's range that no target uses.
    auto freeVertex = [&](int q, int &out) {
        int first, last;
        b->getBreakpointVertexRange(indices[size_t(q)], first, last);
        for (int j = first; j <= last; j++) {
            bool used = false;
            for (int t = 0; t < count && !used; t++)
                used = nxWrap(V[size_t(t)], n) == nxWrap(j, n);
            if (!used) {
                out = j;
                return true;
            }
        }
        return false;
    };
    bool done = false;
    // Two breakpoints on one vertex would give two equal columns and a singular matrix. Indices
    // are compared wrapped, because on a closed curve j and j + n are the same vertex.
    for (int a = 0; a < count && !done; a++)
        for (int c = a + 1; c < count; c++) {
            if (nxWrap(V[size_t(a)], n) != nxWrap(V[size_t(c)], n))
                continue;
            int j;
            if (freeVertex(c, j)) {
                V[size_t(c)] = j;
                continue;
            }
            // The later breakpoint is moved first; only if its range is full does the earlier one
            // give way. The inner loop then ends, since V[a] has changed to a vertex no target
            // uses.
            if (freeVertex(a, j)) {
                V[size_t(a)] = j;
                break;
            }
            // With no free vertex on either side, each breakpoint falls back to the first vertex
            // of its range, and the decomposition decides whether that can be solved.
            for (int q = 0; q < count; q++) {
                int last;
                b->getBreakpointVertexRange(indices[size_t(q)], V[size_t(q)], last);
            }
            done = true;
            break;
        }
    UT_MatrixF M(1, count, 1, count);
    UT_VectorF bx(1, count), by(1, count), bz(1, count);
    UT_IntVector perm(1, count);
    for (int q = 0; q < count; q++) {
        for (int r = 0; r < count; r++) {
            int j = V[size_t(r)];
            float w = rationalBasisValue(u[size_t(q)], j);
            if (isClosed()) {
                // On a closed curve a vertex can act under two indices, j and its partner n away.
                // The larger weight is taken, as the breakpoint may lie where only the partner has
                // influence.
                int alt = j >= n ? j - n : j + n;
                float x = rationalBasisValue(u[size_t(q)], alt);
                if (x > w + NX_TOL)
                    w = x;
            }
            // Row q is a breakpoint and column r a chosen vertex, counted from 1. For one
            // breakpoint with weight 2/3 and an offset of 1, the solution is a vertex move of 1.5.
            M(q + 1, r + 1) = w;
        }
        bx(q + 1) = offsets[size_t(q)].x();
        by(q + 1) = offsets[size_t(q)].y();
        bz(q + 1) = offsets[size_t(q)].z();
    }
    float parity;
    // One decomposition serves x, y and z. It overwrites M, and each substitution replaces the
    // offsets in its vector with the vertex moves.
    bool solved = UTluDecompose(M, perm, &parity, 1e-20f) == 1;
    if (solved) {
        UTluBackSubstitute(M, perm, bx);
        UTluBackSubstitute(M, perm, by);
        UTluBackSubstitute(M, perm, bz);
        // A nearly singular matrix can pass the decomposition and still give infinite or NaN
        // moves, so these are caught before they reach the points.
        for (int r = 1; r <= count && solved; r++)
            solved = std::isfinite(bx(r)) && std::isfinite(by(r)) && std::isfinite(bz(r));
    }
    if (!solved) {
        std::cerr << "Cannot solve!\n";
        return -1;
    }
    for (int r = 0; r < count; r++) {
        GEO_Point *pt = rec(unsigned(nxWrap(V[size_t(r)], n))).getPt();
        nxMovePoint(pt, UT_Vector3(bx(r + 1), by(r + 1), bz(r + 1)), 1);
        if (pt && movedPoints)
            movedPoints->add(pt);
    }
    refreshNodePositions();
    return 0;
}
