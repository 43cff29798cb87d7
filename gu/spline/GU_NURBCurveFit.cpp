// Least-squares fitting of a NURB curve to data points at given parameters,
// and the approximation that builds on it: from the polyline through the
// data, knots are removed within a tolerance and the order raised by one
// with a refit, until the requested order is reached.
//
// The over-determined system is kept sparse (k entries per data row, two per
// smoothing row) and solved by conjugate gradients on the normal equations,
// one coordinate at a time, preconditioned by the squared column norms. A
// solve that stops short of its tolerance still gives its last iterate;
// only a request the basis does not suit, a parameter outside it or an
// answer that is not a number answers 0 and leaves the curve as it was;
// the approximation then stops with its last good curve.
#include "gu/spline/GU_CurveSolverState.h"
#include "gu/GU_NURBCurveFitting.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_Poll.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Point.h"
#include "math/UT_MatrixF.h"
#include "math/UT_SparseMatrix.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The solves run to a relative error of 1e-5 (a loose 1e-3 leaves control
// points visibly off the least-squares answer) within the solver's own
// iteration limit.
const float GF_SOLVE_TOL = 1e-5f;
const float GF_SAME = 1e-5f;

float gfDistance(const UT_Vector4 &a, const UT_Vector4 &b)
{
    float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool gfDiffers(const UT_Vector4 &a, const UT_Vector4 &b)
{
    for (int q = 0; q < 4; q++)
        if (std::fabs(a[q] - b[q]) >= GF_SAME)
            return true;
    return false;
}

// The three coordinate vectors of the data.
void gfCoords(const GU_PositionArray &data, UT_VectorF *coords)
{
    const int D = int(data.count());
    for (int c = 0; c < 3; c++) {
        coords[c].init(0, D - 1);
        for (int i = 0; i < D; i++)
            coords[c](i) = data[unsigned(i)][c];
    }
}

// The last state of an approximation that kept every data point within
// the tolerance: the basis and the control points' positions. A least-
// squares refit can leave data farther away than the reductions before it
// allowed; the approximation then goes back to this state.
struct GfWithinTolerance {
    std::unique_ptr<GB_NURBBasis> basis;
    std::vector<UT_Vector4> positions;

    static float worst(const UT_VectorF &errors)
    {
        float w = 0;
        for (int i = errors.getLow(); i <= errors.getHigh(); i++)
            w = std::isfinite(errors(i)) ? std::max(w, errors(i)) : 1e30f;
        return w;
    }
    void remember(const GEO_PrimNURBCurve &c)
    {
        basis = std::make_unique<GB_NURBBasis>(*c.nurb());
        positions.resize(size_t(c.getVertexCount()));
        for (int i = 0; i < c.getVertexCount(); i++)
            positions[size_t(i)] = c.getVertex(unsigned(i)).getPos();
    }
    // Puts the state back; points of vertices that go join freed, new
    // vertices get new points.
    void restore(GEO_PrimNURBCurve &c, GEO_Detail &gdp, GB_PointGroup *freed) const
    {
        const int n = int(positions.size());
        for (int i = n; i < c.getVertexCount(); i++)
            if (GEO_Point *pt = c.getVertex(unsigned(i)).getPt(); pt && freed)
                freed->add(pt);
        c.setSize(unsigned(n));
        for (int i = 0; i < n; i++) {
            GEO_Vertex &v = c.getVertex(unsigned(i));
            if (!v.getPt())
                v.setPt(gdp.appendPoint());
            v.getPt()->setPos(positions[size_t(i)]);
        }
        c.setBasis(new GB_NURBBasis(*basis));
        c.updateRational(1);
    }
};

} // namespace

void
GUrepeatEveryKnot(std::vector<float> &knots)
{
    std::vector<float> raised;
    raised.reserve(knots.size() * 2);
    for (size_t i = 0; i < knots.size(); i++) {
        raised.push_back(knots[i]);
        if (i + 1 == knots.size() || knots[i + 1] > knots[i] + GF_SAME)
            raised.push_back(knots[i]);
    }
    knots.swap(raised);
}

int
GUfitSparseRows(const UT_VectorF &params, const GB_NURBBasis &b, int D, int m, float smooth,
                UT_SparseMatrix &A)
{
    const int k = b.getOrder();
    const char *who = "GU_PrimNURBCurve::fit";
    float basis[GB_Basis::theMaxOrder];
    int hint = 0;
    for (int i = 0; i < D; i++) {
        float u = params(i);
        int span = std::isfinite(u) && u >= b.getKnot(k - 1) - GF_SAME &&
                           u <= b.getKnot(b.getLength() - k) + GF_SAME
                       ? b.findSpanHinted(u, hint)
                       : -1;
        if (span < 0)
            return 0;
        hint = span;
        b.evalBasis(u, span, 0, basis);
        // A refused entry is reported and the rest are still stored: the
        // solve then works on the system it got.
        for (int j = 0; j < k; j++)
            GUsparseStoreOrReport(A, i, span - (k - 1) + j, basis[j], who);
    }
    if (smooth != 0)
        for (int j = 0; j < m; j++) {
            GUsparseStoreOrReport(A, D + j, j, smooth, who);
            GUsparseStoreOrReport(A, D + j, j + 1, -smooth, who);
        }
    return 1;
}

int
GU_PrimNURBCurve::fit(const GU_PositionArray &data, const UT_VectorF *coords, int order,
                      int oldLast, int newLast, UT_VectorF *solution, const UT_VectorF &params,
                      UT_VectorF &errors, float smooth)
{
    GB_NURBBasis *b = nurb();
    GEO_Detail *gdp = getDetail();
    const int D = int(data.count()), m = newLast, k = order;
    const int V = getVertexCount();
    if (!b || !gdp || D < 1 || m < 1 || b->getOrder() != k || b->getLength() != m + 1 + k ||
        oldLast < 0 || V < 1 || !std::isfinite(smooth) || params.getLow() > 0 ||
        params.getHigh() < D - 1)
        return 0;
    for (int c = 0; c < 3; c++)
        if (coords[c].getLow() > 0 || coords[c].getHigh() < D - 1)
            return 0;

    // The system: one row per data point, one per pair of neighbouring
    // control points when smoothing.
    const int rows = D + (smooth != 0 ? m : 0), cols = m + 1;
    UT_SparseMatrix A;
    A.init(rows, cols, D * k + (smooth != 0 ? 2 * m : 0));
    if (!GUfitSparseRows(params, *b, D, m, smooth, A))
        return 0;
    UT_VectorF norms(0, cols - 1);
    A.allColNorm2(norms);

    // The start: the current control points, or the old control polygon
    // resampled to the new count.
    for (int c = 0; c < 3; c++)
        solution[c].init(0, m);
    // The old polygon is read within the vertices there are.
    const int ol = std::min(oldLast, V - 1);
    auto pos = [&](int i) { return getVertex(unsigned(std::min(i, ol))).getPos(); };
    for (int i = 0; i <= m; i++) {
        UT_Vector4 P;
        if (m == V - 1) {
            P = pos(i);
        } else if (i == 0) {
            P = pos(0);
        } else if (i == m) {
            P = pos(ol);
        } else {
            float t = float(i) * (float(ol) / float(m));
            int j = std::min(int(std::floor(t)), std::max(ol - 1, 0));
            float f = t - float(j);
            const UT_Vector4 a = pos(j), bb = pos(j + 1);
            P = UT_Vector4((1 - f) * a.x() + f * bb.x(), (1 - f) * a.y() + f * bb.y(),
                           (1 - f) * a.z() + f * bb.z(), 1);
        }
        for (int c = 0; c < 3; c++)
            solution[c](i) = P[c];
    }

    {
        GU_CurveSolveScope scope(&A, nullptr, &norms);
        UT_VectorF rhs(0, rows - 1);
        for (int c = 0; c < 3; c++) {
            rhs.zero();
            for (int i = 0; i < D; i++)
                rhs(i) = coords[c](i);
            // A solve that stops short of the tolerance (the iteration
            // limit, a zero step) still gives its last iterate. Only one
            // that is not a number at all is refused, before anything is
            // written: a data coordinate or start that is not finite ends
            // with an infinite error (and x = 0), which would replace the
            // curve by points that fit nothing.
            float err = UTsolveLeastSquaresCG(GUfitMultiply, GUfitPrecondition, rows, cols,
                                              solution[c], rhs, GF_SOLVE_TOL, 2, -1);
            if (!std::isfinite(err))
                return 0;
            for (int i = 0; i <= m; i++)
                if (!std::isfinite(solution[c](i)))
                    return 0;
        }
    }

    // Only a system with a finite answer changes the curve.
    setSize(unsigned(m + 1));
    for (int i = 0; i <= m; i++) {
        GEO_Vertex &v = getVertex(unsigned(i));
        if (i > oldLast || !v.getPt())
            v.setPt(gdp->appendPoint());
        UT_Vector4 &P = v.getPt()->getPos();
        P.x() = solution[0](i);
        P.y() = solution[1](i);
        P.z() = solution[2](i);
    }
    updateRational(1);
    errors.init(0, D - 1);
    for (int i = 0; i < D; i++) {
        UT_Vector4 at;
        evaluateAt(params(i), at, 0);
        errors(i) = gfDistance(data[unsigned(i)], at);
    }
    return 1;
}

int
GU_PrimNURBCurve::approxGlobal(const GU_PositionArray &data, int order, int closed, float tol,
                               float smooth, int keepMultiplicity, UT_Interrupt *interrupt)
{
    GEO_Detail *gdp = getDetail();
    const int D = int(data.count()), n = D - 1;
    if (!gdp || D < 2 || order > GB_Basis::theMaxOrder || !std::isfinite(tol) ||
        !std::isfinite(smooth))
        return 0;
    for (int i = 0; i < D; i++)
        for (int q = 0; q < 4; q++)
            if (!std::isfinite(data[unsigned(i)][q]))
                return 0;

    UT_VectorF coords[3] = {UT_VectorF(0, 0), UT_VectorF(0, 0), UT_VectorF(0, 0)};
    UT_VectorF solution[3] = {UT_VectorF(0, 0), UT_VectorF(0, 0), UT_VectorF(0, 0)};
    gfCoords(data, coords);
    UT_VectorF params(0, 0), errors(0, n);
    {
        UT_MatrixF m(0, n, 0, 2);
        for (int i = 0; i <= n; i++)
            for (int c = 0; c < 3; c++)
                m(i, c) = coords[c](i);
        GBparamChordLength(m, 0, params, 2);
    }

    // The polyline through every data point.
    auto poly = std::make_unique<GB_NURBBasis>(0.0f, 1.0f, n + 3, 2, short(1));
    std::vector<float> &K = poly->knots();
    K[0] = K[1] = 0;
    for (int i = 1; i < n; i++)
        K[size_t(i + 1)] = params(i);
    K[size_t(n + 1)] = K[size_t(n + 2)] = 1;
    if (!poly->checkValid(D, n + 3, 0))
        return 0;
    GB_PointGroup *freed = gdp->pointGroups().newWorkingGroup("_approxGlobal_", 1);
    setSize(unsigned(D));
    GEO_Face::open();
    setBasis(poly.release());
    for (int i = 0; i <= n; i++) {
        GEO_Point *pt = gdp->appendPoint();
        pt->setPos(data[unsigned(i)]);
        getVertex(unsigned(i)).setPt(pt);
    }
    updateRational(1);
    errors.zero();

    int cur = 2;
    GU_Poll intr(interrupt);
    if (order >= 2) {
        GfWithinTolerance within;
        int lastBeforeFinal = -1;
        for (;;) {
            lastBeforeFinal = getVertexCount() - 1;
            reduceKnots(params, errors, tol, 0, freed, interrupt);
            if (GfWithinTolerance::worst(errors) <= tol)
                within.remember(*this);
            int last = getVertexCount() - 1;
            if (cur >= order || intr.stopped())
                break;
            GB_NURBBasis *b = nurb();
            auto saved = std::make_unique<GB_NURBBasis>(*b);
            int newLast;
            if (keepMultiplicity) {
                if (last + 1 > n) {
                    reduceKnots(params, errors, tol, 1, freed, interrupt);
                    last = getVertexCount() - 1;
                    saved = std::make_unique<GB_NURBBasis>(*nurb());
                }
                b = nurb();
                std::vector<float> &U = b->knots();
                U.insert(U.begin(), U.front());
                U.push_back(U.back());
                newLast = last + 1;
            } else {
                newLast = nurb()->getNumBreakpoints() + last - 1;
                while (newLast > n) {
                    int before = newLast;
                    reduceKnots(params, errors, tol, (newLast - n + 1) / 2, freed, interrupt);
                    last = getVertexCount() - 1;
                    newLast = nurb()->getNumBreakpoints() + last - 1;
                    if (newLast == before)
                        break;
                }
                saved = std::make_unique<GB_NURBBasis>(*nurb());
                b = nurb();
                GUrepeatEveryKnot(b->knots());
            }
            b->setOrder(cur + 1);
            if (!fit(data, coords, cur + 1, last, newLast, solution, params, errors, smooth)) {
                // Keep the last good curve.
                setBasis(saved.release());
                lastBeforeFinal = -1;
                break;
            }
            cur++;
            if (GfWithinTolerance::worst(errors) <= tol)
                within.remember(*this);
        }
        // A final reduction that removed knots gets one more fit at the
        // same count.
        int last = getVertexCount() - 1;
        if (lastBeforeFinal >= 0 && last != lastBeforeFinal && !intr.stopped() &&
            fit(data, coords, cur, lastBeforeFinal, last, solution, params, errors, smooth) &&
            GfWithinTolerance::worst(errors) <= tol)
            within.remember(*this);
        // A result outside the tolerance goes back to the last state within
        // it, raised to the order reached with its shape kept.
        if (GfWithinTolerance::worst(errors) > tol && within.basis) {
            within.restore(*this, *gdp, freed);
            if (getOrder() < cur)
                GUraiseCurveOrder(*this, cur);
        }
        // A stopped approximation ends at the asked order all the same.
        if (intr.stopped() && getOrder() < order)
            GUraiseCurveOrder(*this, order);
    }

    // The ends lie on the first and last data points.
    const int V = getVertexCount();
    GEO_Point *first = getVertex(0).getPt(), *lastPt = getVertex(unsigned(V - 1)).getPt();
    if (gfDiffers(first->getPos(), data[0]))
        first->setPos(data[0]);
    if (gfDiffers(lastPt->getPos(), data[unsigned(n)]))
        lastPt->setPos(data[unsigned(n)]);
    updateRational(1);

    if (closed && V > 2) {
        if (!gfDiffers(data[0], data[unsigned(n)])) {
            // The curve's own vertex deletion keeps the knots in step, so
            // that the wrapped basis validates.
            deleteVertex(unsigned(V - 1));
            close(1, 0);
            if (!gdp->isPointUsed(lastPt))
                gdp->deletePoint(unsigned(lastPt->getNum()), 0);
        } else {
            close(0, 1);
        }
    }
    gdp->deletePoints(*freed, 1);
    gdp->destroyPointGroup(freed);
    return 1;
}
