// Re-parameterisation of NURB curves by moving their knots.
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Basis.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Sends every knot through the piecewise linear map that takes each from value to its to value,
// leaving the control points alone. Returns 0, or -1 with no knot changed.
int
GU_PrimNURBCurve::warpKnots(const UT_VectorF &from, const UT_VectorF &to, float tol)
{
    const int n = from.getHigh() - from.getLow() + 1;
    GB_Basis *b = getBasis();
    if (!b || n < 2 || to.getHigh() - to.getLow() + 1 != n)
        return -1;
    std::vector<double> f(static_cast<size_t>(n)), t(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        f[size_t(i)] = from(from.getLow() + i);
        t[size_t(i)] = to(to.getLow() + i);
        if (!std::isfinite(f[size_t(i)]) || !std::isfinite(t[size_t(i)]))
            return -1;
        // Rising from values keep the slope's divisor above zero for a tol of zero or more; rising
        // to values keep the knots in order.
        if (i > 0 && (f[size_t(i)] - f[size_t(i - 1)] <= tol || t[size_t(i)] <= t[size_t(i - 1)]))
            return -1;
    }
    // Knots beyond either end extend the end segment: with from 0, 1, 3 and to 0, 2, 3, knot 2
    // becomes 2.5 and knot 4 becomes 3.5.
    auto map = [&](double k) {
        size_t i = 0;
        while (i + 2 < f.size() && k > f[i + 1])
            i++;
        const double s = (t[i + 1] - t[i]) / (f[i + 1] - f[i]);
        return t[i] + (k - f[i]) * s;
    };
    std::vector<float> knots(static_cast<size_t>(b->getLength()));
    for (int i = 0; i < b->getLength(); i++) {
        knots[size_t(i)] = float(map(b->getKnot(i)));
        // Equal neighbours pass, so repeated knots stay repeated.
        if (!std::isfinite(knots[size_t(i)]) || (i > 0 && knots[size_t(i)] < knots[size_t(i - 1)]))
            return -1;
    }
    for (int i = 0; i < b->getLength(); i++)
        b->setKnot(i, knots[size_t(i)]);
    return 0;
}

int
GU_PrimNURBCurve::setSeam(float u)
{
    GB_Basis *b = getBasis();
    if (!b || !isClosed() || !std::isfinite(u) || getVertexCount() < 2)
        return -1;
    int s = 0, e = 0;
    b->getValidInterval(s, e);
    if (s < 0 || e >= b->getLength() || e <= s)
        return -1;
    const double lo = b->getKnot(s), hi = b->getKnot(e), period = hi - lo;
    if (!(period > 0.0) || !std::isfinite(period))
        return -1;
    // The parameter brought into [lo, hi); a seam there already stays.
    double t = u;
    // The second fmod handles parameters below lo: on [0, 4), -1 gives -1, then 3.
    if (t < lo || t >= hi)
        t = lo + std::fmod(std::fmod(t - lo, period) + period, period);
    // Both interval ends are the present seam, so landing near either succeeds without rotating.
    const double tol = 1e-5 * std::max(1.0, period);
    if (t - lo <= tol || hi - t <= tol)
        return 0;
    return rotateStart(float(t)) ? 0 : -1;
}
