// The interpolating builders of the NURB curve: they choose the order, the
// parameters and the knots, solve for the control points and then replace
// the curve's vertices and basis, one new point per control point.
//
// Every request is checked and solved before the curve changes: an order
// outside 2..11, too few points, parameters that are not finite or a
// failed solve answer 0 and leave the curve as it was.
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Point.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"
#include "util/UT_PtrArray.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool giOrderUsable(int k)
{
    return k >= 2 && k <= GB_Basis::theMaxOrder;
}

// Parameters of the rows of pts by kind over x, y and z: 0 uniform, 2
// centripetal, any other kind chord length.
void giParameters(const UT_MatrixF &pts, int closed, int kind, UT_VectorF &t)
{
    if (kind == 0)
        GBparamUniform(pts, closed, t, pts.getColLow() + 2);
    else if (kind == 2)
        GBparamCentripetal(pts, closed, t, pts.getColLow() + 2);
    else
        GBparamChordLength(pts, closed, t, pts.getColLow() + 2);
}

// Caller parameters over indices 0..n; false when there are too few or one
// is not finite.
bool giCopyParams(const UT_VectorF &from, int n, UT_VectorF &t);

// The parameters of values' rows: the caller's when given, else by kind.
bool giParamsFor(const UT_MatrixF &values, int closed, int kind, const UT_VectorF *given,
                 UT_VectorF &t)
{
    if (given)
        return giCopyParams(*given, values.rows() - 1, t);
    giParameters(values, closed, kind, t);
    return true;
}

bool giCopyParams(const UT_VectorF &from, int n, UT_VectorF &t)
{
    if (from.length() < n + 1)
        return false;
    t.init(0, n);
    for (int i = 0; i <= n; i++) {
        t(i) = from(from.getLow() + i);
        if (!std::isfinite(t(i)))
            return false;
    }
    return true;
}

// The float point attribute components the builders carry.
void giPointAttributes(const GEO_Detail *d, GB_AttribOffsetList &list)
{
    list.clear();
    if (d)
        d->pointAttribs().getFloatOffsets(list);
}

// Replaces the curve's vertices and basis: N = ctrl's rows control points,
// each on a new point with weight 1 whose listed attribute components are
// the columns after z (as many as both have).
void giInstall(GU_PrimNURBCurve &c, const UT_MatrixF &ctrl, std::unique_ptr<GB_NURBBasis> basis,
               int closed, const GB_AttribOffsetList &list)
{
    GEO_Detail *d = c.getDetail();
    const int N = ctrl.rows(), r0 = ctrl.getRowLow(), c0 = ctrl.getColLow();
    const int extra = std::min(list.entries(), ctrl.columns() - 3);
    c.setSize(unsigned(N));
    if (closed)
        c.GEO_Face::close();
    else
        c.GEO_Face::open();
    c.setBasis(basis.release());
    for (int i = 0; i < N; i++) {
        GEO_Point *pt = d->appendPoint();
        pt->setPos(UT_Vector4(ctrl(r0 + i, c0), ctrl(r0 + i, c0 + 1), ctrl(r0 + i, c0 + 2), 1.0f));
        if (pt->getData().data())
            for (int a = 0; a < extra; a++)
                *pt->getData().floatAt(list(a)) = ctrl(r0 + i, c0 + 3 + a);
        c.getVertex(unsigned(i)).setPt(pt);
    }
    c.updateRational(1);
}

// Rows of positions (x, y, z) and, with list, the points' listed values.
bool giPointValues(const UT_PtrArray &points, const GB_AttribOffsetList &list, UT_MatrixF &v)
{
    const int N = int(points.count());
    v.init(0, N - 1, 0, 2 + list.entries());
    for (int i = 0; i < N; i++) {
        const auto *pt = static_cast<const GEO_Point *>(points[unsigned(i)]);
        if (!pt)
            return false;
        const UT_Vector4 &p = pt->getPos();
        v(i, 0) = p.x();
        v(i, 1) = p.y();
        v(i, 2) = p.z();
        for (int a = 0; a < list.entries(); a++)
            v(i, 3 + a) = pt->getData().data() ? *pt->getData().floatAt(list(a)) : 0.0f;
    }
    return true;
}

void giPositionValues(const GU_PositionArray &positions, UT_MatrixF &v)
{
    const int N = int(positions.count());
    v.init(0, N - 1, 0, 2);
    for (int i = 0; i < N; i++) {
        v(i, 0) = positions[unsigned(i)].x();
        v(i, 1) = positions[unsigned(i)].y();
        v(i, 2) = positions[unsigned(i)].z();
    }
}

// Interpolation of the rows of values with order k; see interpolate.
int giInterpolate(GU_PrimNURBCurve &c, const UT_MatrixF &values, int k, int order, int closed,
                  int paramType, int averageKnots, const UT_VectorF *params,
                  const GB_AttribOffsetList &list)
{
    const int N = values.rows();
    if (!giOrderUsable(order) || !giOrderUsable(k) || !c.getDetail())
        return 0;
    UT_VectorF t(0, 0);
    if (!giParamsFor(values, closed, paramType, params, t))
        return 0;
    std::unique_ptr<GB_NURBBasis> basis = GUinterpolationBasis(N, k, closed, averageKnots, t);
    UT_MatrixF ctrl;
    if (!basis || !GU_PrimNURBCurve::interpGlobal(values, t, *basis, ctrl, 0))
        return 0;
    giInstall(c, ctrl, std::move(basis), closed, list);
    if (k < order)
        GUraiseCurveOrder(c, order);
    return 1;
}

// The natural interpolation of values (rows 0..n) with the even order k.
int giNatural(GU_PrimNURBCurve &c, const UT_MatrixF &values, int order, int paramType,
              const UT_VectorF *params, const GB_AttribOffsetList &list)
{
    const int n = values.rows() - 1;
    const int k = order & ~1, s = (k - 4) / 2;
    const int N = n + k - 1;
    if (!giOrderUsable(order) || !c.getDetail())
        return 0;
    UT_VectorF t(0, 0);
    if (!giParamsFor(values, 0, paramType, params, t))
        return 0;
    // s + 1 zero rows ahead of the points and e + 1 after them, where the
    // solver's end-rate rows ask for vanishing rates.
    const int c0 = values.getColLow(), c1 = values.getColHigh();
    UT_MatrixF rows(0, N - 1, c0, c1);
    rows.zero();
    UT_VectorF u(0, N - 1);
    for (int r = 0; r < N; r++) {
        int i = std::min(std::max(r - (s + 1), 0), n);
        u(r) = t(i);
        if (r >= s + 1 && r <= s + 1 + n)
            for (int j = c0; j <= c1; j++)
                rows(r, j) = values(values.getRowLow() + i, j);
    }
    auto basis = std::make_unique<GB_NURBBasis>(0.0f, 1.0f, N + k, k, short(1));
    basis->setEndKnots(t);
    UT_MatrixF ctrl;
    if (!basis->checkValid(N, basis->getLength(), 0) ||
        !GU_PrimNURBCurve::interpGlobal(rows, u, *basis, ctrl, 1))
        return 0;
    giInstall(c, ctrl, std::move(basis), 0, list);
    if (k < order)
        GUraiseCurveOrder(c, order);
    return 1;
}

// Interpolation with rates: count = 2 (slopes) or 3 (second rates too).
int giWithRates(GU_PrimNURBCurve &c, const UT_MatrixF *const *parts, int count, int order,
                int closed, int paramType, int averageKnots)
{
    const int n1 = parts[0]->rows(), N = count * n1;
    if (n1 < 1 || parts[0]->columns() < 3 || !giOrderUsable(order) || !c.getDetail())
        return 0;
    const int k = std::max(std::min(N, order), count + 1);
    if (!giOrderUsable(k))
        return 0;
    UT_VectorF t(0, 0);
    giParameters(*parts[0], closed, paramType, t);
    UT_VectorF repeated(0, N - 1);
    for (int i = 0; i < n1; i++)
        for (int q = 0; q < count; q++)
            repeated(count * i + q) = t(i);
    std::unique_ptr<GB_NURBBasis> basis = GUinterpolationBasis(N, k, closed, averageKnots, repeated);
    UT_MatrixF ctrl;
    int ok = basis && (count == 2 ? GU_PrimNURBCurve::interpWithSlopes(
                                        *parts[0], *parts[1], repeated, *basis, ctrl)
                                  : GU_PrimNURBCurve::interpWithSecondRates(
                                        *parts[0], *parts[1], *parts[2], repeated, *basis,
                                        ctrl));
    if (!ok)
        return 0;
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    giPointAttributes(c.getDetail(), list);
    giInstall(c, ctrl, std::move(basis), closed, list);
    if (k < order)
        GUraiseCurveOrder(c, order);
    return 1;
}

} // namespace

std::unique_ptr<GB_NURBBasis>
GUinterpolationBasis(int N, int k, int closed, int averageKnots, const UT_VectorF &t)
{
    int length = closed ? N + 2 * k - 1 : N + k;
    auto b = std::make_unique<GB_NURBBasis>(0.0f, 1.0f, length, k, short(closed ? 0 : 1));
    if (averageKnots)
        b->setKnotsByAveraging(t, closed);
    else
        b->setUniformInterpolationKnots(t, closed);
    if (!b->checkValid(N, b->getLength(), closed))
        return nullptr;
    return b;
}

int
GUclosedInterpolationOrder(int N, int k, int closed)
{
    if (closed && N % 2 == 0 && k % 2 == 1)
        return k == 3 ? 4 : k - 1;
    return k;
}

int
GUraiseCurveOrder(GEO_PrimNURBCurve &curve, int order)
{
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = curve.floatAttributes(vl, pl);
    return list ? curve.raiseOrderWithAttributes(order, *list) : curve.raiseOrder(order);
}

int
GU_PrimNURBCurve::interpolate(const UT_PtrArray &points, int order, int closed, int paramType,
                              int averageKnots, const UT_VectorF *params)
{
    const int N = int(points.count());
    if (N < 1)
        return 0;
    const int k = GUclosedInterpolationOrder(N, std::min(N, order), closed);
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    giPointAttributes(getDetail(), list);
    UT_MatrixF values;
    if (!giPointValues(points, list, values))
        return 0;
    return giInterpolate(*this, values, k, order, closed, paramType, averageKnots, params, list);
}

int
GU_PrimNURBCurve::interpolatePositions(const GU_PositionArray &positions, int order, int closed,
                                       int paramType, int averageKnots, const UT_VectorF *params)
{
    const int N = int(positions.count());
    if (N < 1)
        return 0;
    UT_MatrixF values;
    giPositionValues(positions, values);
    GB_AttribOffsetList none(GB_DICT_POINT, 0);
    return giInterpolate(*this, values, std::min(N, order), order, closed, paramType,
                         averageKnots, params, none);
}

int
GU_PrimNURBCurve::interpolateSlopes(const UT_MatrixF &points, const UT_MatrixF &slopes,
                                    int order, int closed, int paramType, int averageKnots)
{
    const UT_MatrixF *parts[2] = {&points, &slopes};
    return giWithRates(*this, parts, 2, order, closed, paramType, averageKnots);
}

int
GU_PrimNURBCurve::interpolateSecondRates(const UT_MatrixF &points, const UT_MatrixF &slopes,
                                         const UT_MatrixF &secondRates, int order, int closed,
                                         int paramType, int averageKnots)
{
    const UT_MatrixF *parts[3] = {&points, &slopes, &secondRates};
    return giWithRates(*this, parts, 3, order, closed, paramType, averageKnots);
}

int
GU_PrimNURBCurve::interpolateNatural(const UT_PtrArray &points, int order, int closed,
                                     int paramType, const UT_VectorF *params)
{
    if (points.count() < 2 || order < 4 || closed)
        return interpolate(points, order, closed, paramType, 1, params);
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    giPointAttributes(getDetail(), list);
    UT_MatrixF values;
    if (!giPointValues(points, list, values))
        return 0;
    return giNatural(*this, values, order, paramType, params, list);
}

int
GU_PrimNURBCurve::interpolateNaturalPositions(const GU_PositionArray &positions, int order,
                                              int closed, int paramType,
                                              const UT_VectorF *params)
{
    if (positions.count() < 2 || order < 4 || closed)
        return interpolatePositions(positions, order, closed, paramType, 1, params);
    UT_MatrixF values;
    giPositionValues(positions, values);
    GB_AttribOffsetList none(GB_DICT_POINT, 0);
    return giNatural(*this, values, order, paramType, params, none);
}
