// Breakpoint displacement of NURB surfaces: control vertices are moved so
// that the surface points at named breakpoint pairs move by exactly the
// requested amounts, through a square system of basis weights.
#include "geo/GB_Group.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_Matrix4.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <cmath>
#include <iostream>

namespace {

// The largest system solved: callers name a handful of breakpoints.
const int NB_MAX_PAIRS = 4096;

// Brings any index, negative ones too, into 0..n-1. One remainder is not enough because % keeps
// the sign of its left operand: with n = 5, -1 gives -1, then 4, then 4 again. When n is not
// positive the index comes back unchanged, which avoids a division by zero.
int nbWrap(int i, int n)
{
    return n > 0 ? ((i % n) + n) % n : i;
}

} // namespace

// Walks the vertices in the range of this breakpoint pair, rows outermost, and returns the first
// that no entry of cu, cv has claimed. col and row are written only when 0 is returned, and they
// are unwrapped basis indices that may lie past the grid, so a caller must wrap them before
// indexing a vertex.
int
GEO_PrimNURBMesh::findFreeVertex(const GB_NURBBasis &uBasis, const GB_NURBBasis &vBasis,
                                 int uBreak, int vBreak, const std::vector<int> &cu,
                                 const std::vector<int> &cv, int cols, int rows, int &col,
                                 int &row)
{
    int uFirst, uLast, vFirst, vLast;
    uBasis.getBreakpointVertexRange(uBreak, uFirst, uLast);
    vBasis.getBreakpointVertexRange(vBreak, vFirst, vLast);
    for (int y = vFirst; y <= vLast; y++)
        for (int x = uFirst; x <= uLast; x++) {
            bool used = false;
            // Claims are compared after wrapping, since on a closed surface two basis indices can
            // name one vertex: with 5 columns, 6 and 1 are the same column.
            for (size_t k = 0; k < cu.size() && !used; k++)
                used = nbWrap(cu[k], cols) == nbWrap(x, cols) &&
                       nbWrap(cv[k], rows) == nbWrap(y, rows);
            if (!used) {
                col = x;
                row = y;
                return 0;
            }
        }
    return -1;
}

int
GEO_PrimNURBMesh::solveBreakpointDisplacements(const std::vector<int> &uBreaks,
                                               const std::vector<int> &vBreaks,
                                               const std::vector<UT_Vector3> &deltas,
                                               GB_PointGroup *group)
{
    const GB_NURBBasis *ub = uNURB(), *vb = vNURB();
    if (uBreaks.size() != vBreaks.size() || deltas.size() != uBreaks.size() || !ub || !vb ||
        isDegenerate())
        return -1;
    int n = int(uBreaks.size());
    if (!n)
        return 0;
    // Tested before A is allocated, because A holds n * n entries: 16,777,216 at the limit.
    if (n > NB_MAX_PAIRS)
        return -1;
    std::vector<float> ubp, vbp;
    ub->getBreakpoints(ubp);
    vb->getBreakpoints(vbp);
    std::vector<float> u(static_cast<size_t>(n), 0.0f), v(static_cast<size_t>(n), 0.0f);
    for (int q = 0; q < n; q++) {
        if (uBreaks[size_t(q)] < 0 || size_t(uBreaks[size_t(q)]) >= ubp.size() ||
            vBreaks[size_t(q)] < 0 || size_t(vBreaks[size_t(q)]) >= vbp.size())
            return -1;
        u[size_t(q)] = ubp[size_t(uBreaks[size_t(q)])];
        v[size_t(q)] = vbp[size_t(vBreaks[size_t(q)])];
    }
    int cols = int(getNumCols()), rows = int(getNumRows());
    int nU = ub->getNumBasisFunctions(), nV = vb->getNumBasisFunctions();
    // Picks the basis function whose Greville value lies closest to x. The strict comparison keeps
    // the lower index on a tie: for values 0, 1, 2 and x = 1.5 the answer is 1.
    auto nearest = [](const GB_NURBBasis &b, int count, float x) {
        int best = 0;
        float d = 0;
        for (int j = 0; j < count; j++) {
            float e = std::fabs(b.getGreville(j, 0) - x);
            if (j == 0 || e < d) {
                d = e;
                best = j;
            }
        }
        return best;
    };
    std::vector<int> cu(static_cast<size_t>(n), 0), cv(static_cast<size_t>(n), 0);
    for (int q = 0; q < n; q++) {
        cu[size_t(q)] = nearest(*ub, nU, u[size_t(q)]);
        cv[size_t(q)] = nearest(*vb, nV, v[size_t(q)]);
    }
    // Two pairs that share a vertex would give A two equal columns, which makes it singular. So
    // the later pair b of a clash looks for a free vertex in its own range, and if it has none the
    // earlier pair a does.
    bool fallback = false;
    for (int a = 0; a < n && !fallback; a++)
        for (int b = a + 1; b < n; b++) {
            if (nbWrap(cu[size_t(a)], cols) != nbWrap(cu[size_t(b)], cols) ||
                nbWrap(cv[size_t(a)], rows) != nbWrap(cv[size_t(b)], rows))
                continue;
            int c, r;
            if (findFreeVertex(*ub, *vb, uBreaks[size_t(b)], vBreaks[size_t(b)], cu, cv, cols,
                               rows, c, r) == 0) {
                cu[size_t(b)] = c;
                cv[size_t(b)] = r;
                continue;
            }
            if (findFreeVertex(*ub, *vb, uBreaks[size_t(a)], vBreaks[size_t(a)], cu, cv, cols,
                               rows, c, r) == 0) {
                cu[size_t(a)] = c;
                cv[size_t(a)] = r;
                // The vertex a has just taken was unclaimed by any pair, so a cannot clash with
                // the remaining b and the inner loop can stop.
                break;
            }
            // Neither pair could move: each pair goes back to the first vertex of its own range,
            // and the search ends. Vertices may still coincide here, and it is then left to the
            // decomposition to refuse the system. l only receives the unwanted end of the range.
            for (int q = 0; q < n; q++) {
                int l;
                ub->getBreakpointVertexRange(uBreaks[size_t(q)], cu[size_t(q)], l);
                vb->getBreakpointVertexRange(vBreaks[size_t(q)], cv[size_t(q)], l);
            }
            fallback = true;
            break;
        }
    // The matrix and vectors count from 1 while the std::vectors count from 0, hence the + 1 in
    // each access below.
    UT_MatrixF A(1, n, 1, n);
    UT_VectorF bx(1, n), by(1, n), bz(1, n);
    UT_IntVector perm(1, n);
    const float tol = theTol;
    for (int q = 0; q < n; q++) {
        for (int r = 0; r < n; r++) {
            int c0 = cu[size_t(r)], r0 = cv[size_t(r)];
            float w = rationalBasis(u[size_t(q)], v[size_t(q)], c0, r0);
            // The index of the same vertex one period away. With 5 columns, 6 becomes 1 and 1
            // becomes 6. On a wrapped surface the vertex may act at this breakpoint through either
            // index, so the candidates below are tried and w gives way only to a weight larger by
            // more than tol.
            int c1 = c0 >= cols ? c0 % cols : c0 + cols;
            int r1 = r0 >= rows ? r0 % rows : r0 + rows;
            auto better = [&](int c, int rr) {
                float x = rationalBasis(u[size_t(q)], v[size_t(q)], c, rr);
                if (x > w + tol)
                    w = x;
            };
            if (isWrappedU())
                better(c1, r0);
            if (isWrappedV())
                better(c0, r1);
            if (isWrappedU() && isWrappedV())
                better(c1, r1);
            A(q + 1, r + 1) = w;
        }
        bx(q + 1) = deltas[size_t(q)].x();
        by(q + 1) = deltas[size_t(q)].y();
        bz(q + 1) = deltas[size_t(q)].z();
    }
    float parity;
    if (UTluDecompose(A, perm, &parity, 1e-20f) != 1) {
        std::cerr << "Matrix is not solvable!\n";
        return -1;
    }
    // One decomposition serves all three coordinates; each call replaces its right-hand side with
    // the solution, so from here bx, by and bz hold vertex displacements instead of breakpoint
    // deltas.
    UTluBackSubstitute(A, perm, bx);
    UTluBackSubstitute(A, perm, by);
    UTluBackSubstitute(A, perm, bz);
    // A separate pass ahead of the one that moves points: checking inside that loop could stop
    // with some of the vertices already moved.
    for (int r = 0; r < n; r++) {
        if (!std::isfinite(bx(r + 1)) || !std::isfinite(by(r + 1)) || !std::isfinite(bz(r + 1))) {
            std::cerr << "Matrix is not solvable!\n";
            return -1;
        }
    }
    for (int r = 0; r < n; r++) {
        GEO_Point *pt =
            (*this)(unsigned(nbWrap(cv[size_t(r)], rows)), unsigned(nbWrap(cu[size_t(r)], cols)))
                .getPt();
        if (!pt)
            continue;
        // Only x, y and z change. The point's weight stays, so the rational basis values that A
        // was built from still hold for the moved surface.
        UT_Vector4 &P = pt->getPos();
        P.x() += bx(r + 1);
        P.y() += by(r + 1);
        P.z() += bz(r + 1);
        if (group)
            group->add(pt);
    }
    refreshCachedPoints(0, 0);
    return 0;
}

int
GEO_PrimNURBMesh::translateBreakpointsSolve(const std::vector<int> &uBreaks,
                                            const std::vector<int> &vBreaks,
                                            const UT_Vector3 &delta, GB_PointGroup *group)
{
    // The delta list takes its length from uBreaks, so a vBreaks of another length is still caught
    // by the size test in the solve.
    return solveBreakpointDisplacements(uBreaks, vBreaks,
                                        std::vector<UT_Vector3>(uBreaks.size(), delta), group);
}

// Turns a transform into one displacement per pair: the surface point is evaluated at the
// breakpoint, transformed, and the difference goes to the solve. Different pairs therefore get
// different deltas under a rotation or scale.
int
GEO_PrimNURBMesh::transformBreakpointsSolve(const std::vector<int> &uBreaks,
                                            const std::vector<int> &vBreaks,
                                            const UT_Matrix4 &xform, GB_PointGroup *group)
{
    // The lengths must agree before the loop below, which indexes vBreaks with positions counted
    // from uBreaks.
    if (uBreaks.size() != vBreaks.size() || !uNURB() || !vNURB())
        return -1;
    // On a surface closed both ways, as many pairs as there are vertices is taken to mean the
    // whole surface, so the control points are transformed directly without a system. The count
    // alone decides; the indices are not read on this path.
    if (isWrappedU() && isWrappedV() && uBreaks.size() == size_t(getNumRows()) * getNumCols()) {
        for (unsigned r = 0; r < getNumRows(); r++)
            for (unsigned c = 0; c < getNumCols(); c++)
                if (GEO_Point *pt = (*this)(r, c).getPt()) {
                    // The point holds Euclidean x, y, z and its weight: it is
                    // transformed as the 3D point (x, y, z, 1), its weight
                    // scaled by the w that gives. Multiplying (x, y, z, w)
                    // itself would move a point of weight w by w times a
                    // translation; for points of weight 1 both agree.
                    const UT_Vector4 P = pt->getPos();
                    UT_Vector4 T = UT_Vector4(P.x(), P.y(), P.z(), 1.0f) * xform;
                    T.w() *= P.w();
                    pt->setPos(T);
                    if (group)
                        group->add(pt);
                }
        refreshCachedPoints(0, 0);
        return 0;
    }
    std::vector<float> ubp, vbp;
    uNURB()->getBreakpoints(ubp);
    vNURB()->getBreakpoints(vbp);
    std::vector<UT_Vector3> deltas;
    for (size_t q = 0; q < uBreaks.size(); q++) {
        if (uBreaks[q] < 0 || size_t(uBreaks[q]) >= ubp.size() || vBreaks[q] < 0 ||
            size_t(vBreaks[q]) >= vbp.size())
            return -1;
        UT_Vector4 S;
        evaluateSpline(ubp[size_t(uBreaks[q])], vbp[size_t(vBreaks[q])], S);
        // On a rational surface the evaluated w is the blend of the weights,
        // not 1: the surface point is transformed as the 3D point it is, so
        // that it lands on S times the transform rather than being moved by
        // w times its translation.
        S.w() = 1.0f;
        UT_Vector4 T = S * xform;
        deltas.emplace_back(T.x() - S.x(), T.y() - S.y(), T.z() - S.z());
    }
    return solveBreakpointDisplacements(uBreaks, vBreaks, deltas, group);
}

int
GEO_PrimNURBMesh::translateBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                                const std::vector<int> &vBreaks,
                                                const UT_Vector3 &delta, GB_PointGroup *group)
{
    return translateBreakpointsSolve(uBreaks, vBreaks, delta, group);
}

int
GEO_PrimNURBMesh::transformBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                                const std::vector<int> &vBreaks,
                                                const UT_Matrix4 &xform, GB_PointGroup *group)
{
    return transformBreakpointsSolve(uBreaks, vBreaks, xform, group);
}

// Chooses between moving the whole surface and solving for the named breakpoints. Moving each
// control point by delta moves every surface point by delta, so the first case needs no matrix and
// is not bound by NB_MAX_PAIRS.
int
GEO_PrimNURBMesh::translateBreakpoints(const std::vector<int> &uBreaks,
                                       const std::vector<int> &vBreaks, const UT_Vector3 &delta,
                                       int allowEvenOrderForm, GB_PointGroup *group)
{
    if (!uNURB() || !vNURB())
        return -1;
    // In a wrapped direction the last breakpoint is the first one again, so it is not counted: 6
    // breakpoints in a wrapped u and 4 in an open v make 5 * 4 = 20 pairs.
    size_t all = size_t(uNURB()->getNumBreakpoints() - isWrappedU()) *
                 size_t(vNURB()->getNumBreakpoints() - isWrappedV());
    // Both lists must name every breakpoint: lists of different lengths
    // are a caller's mistake, refused by the solve below rather than
    // answered by moving the whole surface.
    if (uBreaks.size() == all && vBreaks.size() == all) {
        for (unsigned r = 0; r < getNumRows(); r++)
            for (unsigned c = 0; c < getNumCols(); c++)
                if (GEO_Point *pt = (*this)(r, c).getPt()) {
                    UT_Vector4 &P = pt->getPos();
                    P.x() += delta.x();
                    P.y() += delta.y();
                    P.z() += delta.z();
                    if (group)
                        group->add(pt);
                }
        refreshCachedPoints(0, 0);
        return 0;
    }
    int ku = getUOrder(), kv = getVOrder();
    if (allowEvenOrderForm && ku % 2 == 0 && kv % 2 == 0 && ku >= 4 && kv >= 4)
        return translateBreakpointsEvenOrder(uBreaks, vBreaks, delta, group);
    return translateBreakpointsSolve(uBreaks, vBreaks, delta, group);
}

// Has no whole-surface test of its own, unlike translateBreakpoints; that shortcut sits in
// transformBreakpointsSolve and applies only to surfaces wrapped both ways.
int
GEO_PrimNURBMesh::transformBreakpoints(const std::vector<int> &uBreaks,
                                       const std::vector<int> &vBreaks, const UT_Matrix4 &xform,
                                       int allowEvenOrderForm, GB_PointGroup *group)
{
    int ku = getUOrder(), kv = getVOrder();
    if (allowEvenOrderForm && ku % 2 == 0 && kv % 2 == 0 && ku >= 4 && kv >= 4)
        return transformBreakpointsEvenOrder(uBreaks, vBreaks, xform, group);
    return transformBreakpointsSolve(uBreaks, vBreaks, xform, group);
}
