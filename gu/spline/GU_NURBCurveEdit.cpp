// Editing a NURB curve through its breakpoints and through constraints.
//
// Moving breakpoints re-interpolates the curve with its own knots: one row
// per control point, holding either a breakpoint's new position, a rate of
// change at an end, or a rate just before or after a repeated knot, taken
// from the current curve so that the ends and the joints keep their shape.
//
// The constrained edit changes positions and rates at given parameters by
// given amounts while moving the control points as little as possible: the
// least-norm change Aᵀ (A Aᵀ)⁻¹ d over the control points that reach the
// parameters.
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "math/UT_DenseSolve.h"
#include "math/UT_IntVector.h"
#include "math/UT_Matrix4.h"
#include "math/UT_MatrixF.h"
#include "math/UT_Vector3.h"
#include "math/UT_VectorF.h"
#include "util/UT_IntArray.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const float GE_SAME = 1e-5f;
const float GE_JOINT_STEP = 2e-5f;
const float GE_PIVOT_FLOOR = 1e-20f;

struct GeRow {
    float u;
    int rate;
    UT_Vector4 value;
};

bool geEvenOrder(const GEO_PrimNURBCurve &c)
{
    int k = c.getOrder();
    return k >= 4 && k % 2 == 0;
}

// The curve's breakpoint count when it has a basis and every index listed
// names one of its breakpoints (copied to out); else -1.
int geBreakpointList(const GEO_PrimNURBCurve &c, const UT_IntArray &list, std::vector<int> &out)
{
    const GB_NURBBasis *b = c.nurb();
    if (!b)
        return -1;
    const int count = b->getNumBreakpoints();
    out.clear();
    for (unsigned i = 0; i < list.count(); i++) {
        if (list[i] < 0 || list[i] >= count)
            return -1;
        out.push_back(list[i]);
    }
    return count;
}

// The k basis values (or rates) at u, and the first control point's index
// (not yet wrapped); -1 outside the basis. Before the first valid knot no
// span exists, and past the last the values would extrapolate a curve that
// is not there: both ends answer -1 alike.
int geBasisAt(const GB_NURBBasis &b, float u, int rate, float *values)
{
    const int k = b.getOrder(), L = b.getLength();
    if (!std::isfinite(u) || L < 2 * k || u < b.getKnot(k - 1) - GE_SAME ||
        u > b.getKnot(L - k) + GE_SAME)
        return -1;
    int span = b.findSpanHinted(u, 0);
    if (span < 0)
        return -1;
    b.evalBasis(u, span, rate, values);
    return span - (b.getOrder() - 1);
}

int geWrap(int i, int n)
{
    int c = i % n;
    return c < 0 ? c + n : c;
}

} // namespace

void
GU_PrimNURBCurve::evaluateRate(UT_Vector4 &out, const GU_PrimNURBCurve *curve, float u, int rate)
{
    out = UT_Vector4(0, 0, 0, 0);
    const GB_NURBBasis *b = curve->nurb();
    const int V = curve->getVertexCount();
    float values[GB_Basis::theMaxOrder];
    int first = b && V ? geBasisAt(*b, u, rate, values) : -1;
    if (first < 0)
        return;
    const bool rational = curve->isRational();
    for (int j = 0; j < b->getOrder(); j++) {
        UT_Vector4 P = curve->getVertex(unsigned(geWrap(first + j, V))).getPos();
        if (rational) {
            P.x() *= P.w();
            P.y() *= P.w();
            P.z() *= P.w();
        }
        for (int q = 0; q < 4; q++)
            out[q] += values[j] * P[q];
    }
}

float
GU_PrimNURBCurve::weightRate(const GU_PrimNURBCurve *curve, float u, int rate)
{
    const GB_NURBBasis *b = curve->nurb();
    const int V = curve->getVertexCount();
    float values[GB_Basis::theMaxOrder];
    int first = b && V ? geBasisAt(*b, u, rate, values) : -1;
    if (first < 0)
        return rate ? 0.0f : 1.0f;
    float w = 0;
    for (int j = 0; j < b->getOrder(); j++)
        w += values[j] * curve->getVertex(unsigned(geWrap(first + j, V))).getPos().w();
    return w;
}

int
GU_PrimNURBCurve::translateBreakpoints(const UT_IntArray &breakpoints, const UT_Vector3 &delta,
                                       GB_PointGroup *changedPoints)
{
    std::vector<int> indices;
    const int count = geBreakpointList(*this, breakpoints, indices);
    if (count < 0)
        return -1;
    if (!geEvenOrder(*this))
        return moveBreakpoints(indices, delta, 0, changedPoints);
    GU_PositionArray positions;
    for (int i = 0; i < count; i++) {
        UT_Vector4 p;
        evaluateBreakpoint(i, p);
        positions.append(p);
    }
    auto move = [&](int i) {
        positions[unsigned(i)].x() += delta.x();
        positions[unsigned(i)].y() += delta.y();
        positions[unsigned(i)].z() += delta.z();
    };
    for (int i : indices) {
        move(i);
        if (i == 0 && isClosed())
            move(count - 1);
    }
    return refitBreakpoints(this, positions, changedPoints);
}

int
GU_PrimNURBCurve::transformBreakpoints(const UT_IntArray &breakpoints, const UT_Matrix4 &xform,
                                       GB_PointGroup *changedPoints)
{
    std::vector<int> indices;
    const int count = geBreakpointList(*this, breakpoints, indices);
    if (count < 0)
        return -1;
    if (!geEvenOrder(*this))
        return GEO_PrimNURBCurve::transformBreakpoints(indices, xform, 0, changedPoints);
    std::vector<float> bp;
    nurb()->getBreakpoints(bp);
    std::vector<char> selected(size_t(count), 0);
    int nselected = 0;
    for (int i : indices) {
        nselected += !selected[size_t(i)];
        selected[size_t(i)] = 1;
        if (i == 0 && isClosed() && !selected[size_t(count - 1)]) {
            selected[size_t(count - 1)] = 1;
            nselected++;
        }
    }
    // Every breakpoint transformed is the whole curve transformed: its
    // rates turn with it, which a refit holding the current end rates
    // would not do.
    if (nselected == count) {
        transformVertexPoints(*this, xform, changedPoints);
        return 0;
    }
    GU_PositionArray positions;
    for (int i = 0; i < count; i++) {
        UT_Vector4 p;
        if (selected[size_t(i)]) {
            // The point as a position (w = 1): the w evaluation leaves on a
            // rational curve would scale the matrix's translation.
            evaluateAt(bp[size_t(i)], p, 0);
            p.w() = 1;
            p *= xform;
        } else {
            evaluateBreakpoint(i, p);
        }
        positions.append(p);
    }
    return refitBreakpoints(this, positions, changedPoints);
}

void
GU_PrimNURBCurve::transformVertexPoints(GEO_Primitive &prim, const UT_Matrix4 &xform,
                                        GB_PointGroup *changedPoints)
{
    for (int i = 0; i < prim.getVertexCount(); i++) {
        GEO_Point *pt = prim.getVertex(unsigned(i)).getPt();
        if (!pt || (changedPoints && changedPoints->contains(pt)))
            continue;
        if (changedPoints)
            changedPoints->add(pt);
        UT_Vector4 &P = pt->getPos();
        UT_Vector4 q(P.x(), P.y(), P.z(), 1);
        q *= xform;
        P.x() = q.x();
        P.y() = q.y();
        P.z() = q.z();
    }
}

int
GU_PrimNURBCurve::refitBreakpoints(GU_PrimNURBCurve *curve, const GU_PositionArray &positions,
                                   GB_PointGroup *changedPoints)
{
    GB_NURBBasis *basis = curve->nurb();
    if (!basis)
        return -1;
    const int V = curve->getVertexCount();
    std::vector<float> bp;
    if (basis->getBreakpoints(bp) != int(positions.count()))
        return -1;
    // A rational curve is refitted in homogeneous space with its weights
    // kept: each position is scaled by the weight function there.
    const bool rational = curve->isRational();
    GU_PositionArray line;
    for (unsigned i = 0; i < positions.count(); i++) {
        UT_Vector4 v = positions[i];
        if (rational) {
            float w = weightRate(curve, bp[i], 0);
            v.x() *= w;
            v.y() *= w;
            v.z() *= w;
        }
        line.append(v);
    }
    UT_MatrixF ctrl;
    auto rateAt = [&](float u, int rate) {
        UT_Vector4 v;
        evaluateRate(v, curve, u, rate);
        return v;
    };
    if (!interpBreakpoints(line, *basis, curve->isClosed(), V, rateAt, ctrl))
        return -1;
    for (int i = 0; i < V; i++) {
        GEO_Point *pt = curve->getVertex(unsigned(i)).getPt();
        if (!pt)
            continue;
        if (changedPoints)
            changedPoints->add(pt);
        UT_Vector4 &P = pt->getPos();
        float w = rational && P.w() != 0 ? P.w() : 1.0f;
        P.x() = ctrl(i, 0) / w;
        P.y() = ctrl(i, 1) / w;
        P.z() = ctrl(i, 2) / w;
    }
    return 0;
}

int
GU_PrimNURBCurve::interpBreakpoints(const GU_PositionArray &positions, GB_NURBBasis &basis,
                                    int closed, int vertexCount,
                                    const std::function<UT_Vector4(float, int)> &rateAt,
                                    UT_MatrixF &controls)
{
    const int k = basis.getOrder(), V = vertexCount;
    const int b = int(positions.count()) - 1;
    const int n = closed ? b - 1 : b;
    if (n < 1 || k < 4 || k % 2 || V < 1)
        return 0;
    std::vector<float> bp;
    if (basis.getBreakpoints(bp) != b + 1)
        return 0;
    const bool ends = !closed || basis.getEndInterpolation();
    const int s = ends ? (k - 4) / 2 + 1 : 0, e = ends ? k - s - 2 : 0;

    std::vector<GeRow> rows;
    for (int i = s; i >= 1; i--)
        rows.push_back(GeRow{bp[0], i, rateAt(bp[0], i)});
    for (int i = 0; i <= n; i++)
        rows.push_back(GeRow{bp[size_t(i)], 0, positions[unsigned(i)]});
    for (int i = 1; i <= e; i++)
        rows.push_back(GeRow{bp[size_t(b)], i, rateAt(bp[size_t(b)], i)});

    // Joint rows: each further copy of a knot holds a rate of the current
    // line just before (odd repeat) or at (even repeat) the joint.
    int first, lastValid;
    basis.getValidInterval(first, lastValid);
    const std::vector<float> &U = basis.knots();
    const int L = int(U.size());
    for (int t = first, i = 0, c = 1; i <= b;) {
        if (t >= L)
            return 0;
        float knot = U[size_t(t)];
        if (std::fabs(knot - bp[size_t(i)]) <= GE_SAME && (i < b || t >= lastValid)) {
            t++;
            i++;
            c = 1;
            continue;
        }
        int rate = (c + 1) / 2 + (i == 1 ? s : 0);
        float u;
        if (c % 2) {
            u = knot - GE_JOINT_STEP;
            if (i == 1)
                u = closed ? bp[size_t(b)] : knot;
        } else {
            u = knot;
            if (closed && std::fabs(knot - bp[size_t(i)]) <= GE_SAME)
                u = bp[0];
        }
        rows.push_back(GeRow{u, rate, rateAt(u, rate)});
        t++;
        c++;
        if (int(rows.size()) > V)
            return 0;
    }
    if (int(rows.size()) != V)
        return 0;

    UT_MatrixF values(0, V - 1, 0, 2);
    UT_VectorF params(0, V - 1);
    UT_IntArray rates(static_cast<unsigned>(V), static_cast<unsigned>(V));
    for (int r = 0; r < V; r++) {
        params(r) = rows[size_t(r)].u;
        rates[unsigned(r)] = rows[size_t(r)].rate;
        for (int q = 0; q < 3; q++)
            values(r, q) = rows[size_t(r)].value[q];
    }
    return interpConstrained(values, params, basis, controls, rates);
}

int
GU_PrimNURBCurve::setupConstraints(const UT_VectorF &params, const UT_IntArray &rates,
                                   UT_MatrixF &solve, UT_IntArray &cvs)
{
    const GB_NURBBasis *b = nurb();
    const int V = getVertexCount(), r = params.length();
    if (!b || V < 1 || r < 1 || int(rates.count()) != r)
        return 0;
    const int k = b->getOrder(), p0 = params.getLow();
    std::vector<char> marked(size_t(V), 0);
    std::vector<int> firsts(static_cast<size_t>(r));
    std::vector<float> rows(size_t(r) * size_t(k));
    for (int i = 0; i < r; i++) {
        int first = geBasisAt(*b, params(p0 + i), rates[unsigned(i)], &rows[size_t(i) * size_t(k)]);
        if (first < 0 || rates[unsigned(i)] < 0 || rates[unsigned(i)] > 2)
            return 0;
        firsts[size_t(i)] = first;
        // The control points the basis lets influence the curve at u.
        int lo = 0, hi = -1;
        b->getVertexRange(params(p0 + i), params(p0 + i), lo, hi);
        for (int v = lo; v <= hi; v++)
            marked[size_t(geWrap(v, V))] = 1;
    }
    std::vector<int> column(size_t(V), -1);
    int m = 0;
    for (int v = 0; v < V; v++)
        if (marked[size_t(v)])
            column[size_t(v)] = m++;
    if (r > m)
        return 0;

    UT_MatrixF A(1, r, 1, m);
    A.zero();
    for (int i = 0; i < r; i++)
        for (int j = 0; j < k; j++) {
            // A basis value on a point outside the influence range would
            // have no column: such a basis is refused, not written astray.
            const int col = column[size_t(geWrap(firsts[size_t(i)] + j, V))];
            if (col < 0)
                return 0;
            A(i + 1, col + 1) += rows[size_t(i) * size_t(k) + size_t(j)];
        }
    UT_MatrixF AAt(1, r, 1, r), inverse(1, r, 1, r);
    for (int i = 1; i <= r; i++)
        for (int j = 1; j <= r; j++) {
            double sum = 0;
            for (int q = 1; q <= m; q++)
                sum += double(A(i, q)) * double(A(j, q));
            AAt(i, j) = float(sum);
        }
    UT_IntVector perm(1, r);
    float parity;
    if (UTluDecompose(AAt, perm, &parity, GE_PIVOT_FLOOR) != 1)
        return 0;
    UTluInvert(AAt, perm, inverse);
    solve.init(0, m - 1, 0, r - 1);
    for (int q = 0; q < m; q++)
        for (int j = 0; j < r; j++) {
            double sum = 0;
            for (int i = 1; i <= r; i++)
                sum += double(A(i, q + 1)) * double(inverse(i, j + 1));
            if (!std::isfinite(sum))
                return 0;
            solve(q, j) = float(sum);
        }
    cvs.resize(0);
    for (int v = 0; v < V; v++)
        if (marked[size_t(v)])
            cvs.append(v);
    return 1;
}

int
GU_PrimNURBCurve::applyConstraints(const UT_MatrixF &deltas, const UT_VectorF &params,
                                   const UT_IntArray &rates, const UT_IntArray &cvs,
                                   const UT_MatrixF &solve)
{
    const int V = getVertexCount(), r = deltas.rows(), m = int(cvs.count());
    if (m < 1 || solve.columns() < 1 || deltas.columns() != 3 || solve.rows() != m ||
        solve.columns() != r || params.length() != r || int(rates.count()) != r)
        return 0;
    for (int q = 0; q < m; q++)
        if (cvs[unsigned(q)] < 0 || cvs[unsigned(q)] >= V)
            return 0;
    const int d0 = deltas.getRowLow(), dc = deltas.getColLow(), p0 = params.getLow();
    std::vector<UT_Vector3> d(static_cast<size_t>(r));
    for (int i = 0; i < r; i++)
        d[size_t(i)] =
            UT_Vector3(deltas(d0 + i, dc), deltas(d0 + i, dc + 1), deltas(d0 + i, dc + 2));

    // A rational curve moves in homogeneous space: its position change is
    // w·d, and its rates pick up the weight's rates times the lower ones.
    if (isRational()) {
        std::vector<UT_Vector3> h(d);
        auto earlier = [&](int i, int rate) -> const UT_Vector3 * {
            for (int j = i - 1; j >= 0; j--)
                if (rates[unsigned(j)] == rate &&
                    std::fabs(params(p0 + j) - params(p0 + i)) <= GE_SAME)
                    return &d[size_t(j)];
            return nullptr;
        };
        for (int i = r - 1; i >= 0; i--) {
            float u = params(p0 + i);
            float w = weightRate(this, u, 0);
            UT_Vector3 v = d[size_t(i)] * w;
            const UT_Vector3 *pos = rates[unsigned(i)] >= 1 ? earlier(i, 0) : nullptr;
            if (rates[unsigned(i)] == 1 && pos)
                v += *pos * weightRate(this, u, 1);
            if (rates[unsigned(i)] == 2) {
                // (w C)'' = w C'' + 2 w' C' + w'' C.
                if (const UT_Vector3 *rate1 = earlier(i, 1))
                    v += *rate1 * (2 * weightRate(this, u, 1));
                if (pos)
                    v += *pos * weightRate(this, u, 2);
            }
            h[size_t(i)] = v;
        }
        d.swap(h);
    }

    for (int q = m - 1; q >= 0; q--) {
        UT_Vector3 change(0, 0, 0);
        for (int i = 0; i < r; i++)
            change += d[size_t(i)] * solve(solve.getRowLow() + q, solve.getColLow() + i);
        GEO_Point *pt = getVertex(unsigned(cvs[unsigned(q)])).getPt();
        if (!pt)
            continue;
        UT_Vector4 &P = pt->getPos();
        if (isRational() && P.w() > 0)
            change *= 1.0f / P.w();
        P.x() += change.x();
        P.y() += change.y();
        P.z() += change.z();
    }
    return 1;
}

int
GU_PrimNURBCurve::modifyByConstraints(const UT_VectorF &params, const UT_IntArray &rates,
                                      const UT_MatrixF &deltas)
{
    UT_MatrixF solve;
    UT_IntArray cvs;
    if (!setupConstraints(params, rates, solve, cvs))
        return 0;
    return applyConstraints(deltas, params, rates, cvs, solve);
}
