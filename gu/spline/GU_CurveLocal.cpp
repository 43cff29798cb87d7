// Local cubic interpolation: chains of cubic pieces through data points,
// each piece set by its two end points and their tangents alone.
#include "gu/GU_Curve.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Point.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "math/UT_MatrixF.h"
#include "util/UT_PtrArray.h"

#include <new>

int
GU_Curve::buildLocalCubic(const UT_MatrixF &P, GEO_Point *const *src, int corners,
                          int cornerVertices, std::vector<double> &cumulative,
                          std::vector<unsigned char> &multiplicity)
{
    int n = P.rows() - 1;
    if (!myCurve || n < 3)
        return -1;
    int r0 = P.getRowLow();
    UT_MatrixF T(r0, r0 + n, 0, corners ? 5 : 2);
    computeAkimaTangents(P, T);
    // A corner: the arriving and leaving tangents differ.
    auto isCorner = [&](int i) {
        if (!corners)
            return false;
        const float *t = T.row(r0 + i);
        return t[0] != t[3] || t[1] != t[4] || t[2] != t[5];
    };
    cumulative.assign(size_t(n) + 1, 0.0);
    multiplicity.assign(size_t(n) + 1, 2);
    // Bezier: every data point is a vertex. NURB: only the two ends (and
    // the corners, once more) are; the double knots make the curve pass
    // through the others.
    long long count = cornerVertices ? 2LL * n + 2 : 3LL * n + 1;
    for (int i = 1; i < n; i++)
        if (cornerVertices && isCorner(i)) {
            multiplicity[size_t(i)] = 3;
            count++;
        }
    if (count > GB_Detail::theMaxElements)
        return -1;

    GEO_Detail *gdp = myCurve->getDetail();
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    if (src)
        gdp->pointAttribs().getFloatOffsets(list);
    int carry = list.entries() > 0;
    myCurve->setSize(0);
    myCurve->GEO_Face::open();
    myCurve->setSize(unsigned(count));
    int v = 0;
    // A new point at p for the next vertex; each listed value is wa times
    // that of data point a plus wb times that of data point b. A data
    // point's own vertex (wb 0) copies its values, so that an infinite one
    // does not become inf x 0 = NaN.
    auto emit = [&](const float *p, int a, int b, float wa, float wb) {
        GEO_Point *pt = gdp->appendPoint();
        if (!pt)
            return;
        pt->setPos(UT_Vector4(p[0], p[1], p[2], 1.0f));
        if (carry && src[a] && src[b] && pt->getData().data()) {
            const GB_AttributeData &va = src[a]->getData(), &vb = src[b]->getData();
            GB_AttributeData &out = pt->getData();
            for (int k = list.entries(); k-- > 0;)
                *out.floatAt(list(k)) = wb == 0.0f ? *va.floatAt(list(k))
                                                   : *va.floatAt(list(k)) * wa +
                                                         *vb.floatAt(list(k)) * wb;
        }
        myCurve->setVertexPoint(unsigned(v++), pt);
    };
    // The weights of the two inner control points of a segment. The Bezier
    // curve's are fixed constants; the NURB curve's are the thirds 1 - t
    // and t.
    const float nearA = cornerVertices ? 1.0f - 0.33333334f : 0.6666667f;
    const float nearB = cornerVertices ? 0.33333334f : 0.3333333f;
    const float farA = cornerVertices ? 1.0f - 0.6666666f : 0.33333334f;
    const float farB = 0.6666666f;
    emit(P.row(r0) + P.getColLow(), 0, 0, 1.0f, 0.0f);
    for (int i = 0; i < n; i++) {
        float alpha = localCubicSpeed(P, T, r0 + i);
        cumulative[size_t(i) + 1] = cumulative[size_t(i)] + alpha;
        float s = alpha * 0.33333334f;
        const float *p0 = P.row(r0 + i) + P.getColLow();
        const float *p1 = P.row(r0 + i + 1) + P.getColLow();
        const float *leave = T.row(r0 + i);
        const float *arrive = T.row(r0 + i + 1) + (corners ? 3 : 0);
        float q[3];
        for (int c = 0; c < 3; c++)
            q[c] = p0[c] + s * leave[c];
        emit(q, i, i + 1, nearA, nearB);
        for (int c = 0; c < 3; c++)
            q[c] = p1[c] - s * arrive[c];
        emit(q, i, i + 1, farA, farB);
        if (!cornerVertices || i + 1 == n || multiplicity[size_t(i) + 1] == 3)
            emit(p1, i + 1, i + 1, 1.0f, 0.0f);
    }
    return v;
}

namespace {

// The data positions of points (or positions) as rows 0..n of x, y, z.
void
positionRows(UT_MatrixF &P, int count, const UT_Vector4 *pos, GEO_Point *const *pts)
{
    P.init(0, count - 1, 0, 2);
    for (int i = 0; i < count; i++) {
        const UT_Vector4 &p = pts ? pts[i]->getPos() : pos[i];
        float *r = P.row(i);
        r[0] = p.x();
        r[1] = p.y();
        r[2] = p.z();
    }
}

// Collects the array's point pointers; false when one is null.
bool
pointsOf(const UT_PtrArray &points, std::vector<GEO_Point *> &out)
{
    out.resize(points.count());
    for (unsigned i = 0; i < points.count(); i++) {
        out[i] = static_cast<GEO_Point *>(points[i]);
        if (!out[i])
            return false;
    }
    return true;
}

// The rows of the local cubic's positions from a list of points (at least
// four, each a point of the detail); false when there are none to use.
bool
cubicRowsOfPoints(const UT_PtrArray &points, UT_MatrixF &P, std::vector<GEO_Point *> &pts)
{
    if (points.count() < 4 || !pointsOf(points, pts))
        return false;
    positionRows(P, int(pts.size()), nullptr, pts.data());
    return true;
}

// The same from positions only (the curve then makes its own points).
bool
cubicRowsOfPositions(const std::vector<UT_Vector4> &positions, UT_MatrixF &P)
{
    if (positions.size() < 4 || positions.size() > size_t(GB_Detail::theMaxElements))
        return false;
    positionRows(P, int(positions.size()), positions.data(), nullptr);
    return true;
}

} // namespace

// -- NURB curve -----------------------------------------------------------------------------

int
GU_PrimNURBCurve::localCubic(const UT_MatrixF &P, GEO_Point *const *points, int order,
                             int closed, int corners)
{
    std::vector<double> sum;
    std::vector<unsigned char> mult;
    int nv = buildLocalCubic(P, points, corners, 1, sum, mult);
    if (nv < 0)
        return 0;
    int n = int(sum.size()) - 1;
    // Knots 0 x 4, each inner data point's share of the summed magnitudes
    // (2 or 3 times), 1 x 4. Coincident data points give no length at
    // all: the inner knots are then spaced evenly.
    std::vector<float> knots(size_t(nv) + 4, 0.0f);
    double total = sum[size_t(n)];
    size_t at = 4;
    for (int i = 1; i < n; i++) {
        float u = total > 0 ? float(sum[size_t(i)] / total) : float(i) / float(n);
        for (int m = 0; m < mult[size_t(i)] && at < knots.size(); m++)
            knots[at++] = u;
    }
    for (size_t k = knots.size() - 4; k < knots.size(); k++)
        knots[k] = 1.0f;
    auto *b = new (std::nothrow) GB_NURBBasis(knots.data(), int(knots.size()), 4, 1);
    if (!b || !b->checkValid(nv, b->getLength(), 0)) {
        delete b;
        return 0;
    }
    setBasis(b);
    if (order > 4)
        GU_Curve::raiseOrder(order);
    if (closed)
        close(1, 1);
    return 1;
}

int
GU_PrimNURBCurve::interpLocal(const UT_PtrArray &points, int order, int closed, int corners)
{
    std::vector<GEO_Point *> pts;
    UT_MatrixF P;
    return cubicRowsOfPoints(points, P, pts) ? localCubic(P, pts.data(), order, closed, corners)
                                             : 0;
}

int
GU_PrimNURBCurve::interpLocalPositions(const std::vector<UT_Vector4> &positions, int order,
                                       int closed, int corners)
{
    UT_MatrixF P;
    return cubicRowsOfPositions(positions, P) ? localCubic(P, nullptr, order, closed, corners)
                                              : 0;
}

// -- Bezier curve ---------------------------------------------------------------------------

int
GU_PrimBezierCurve::localCubic(const UT_MatrixF &P, GEO_Point *const *points, int order,
                               int closed, int corners)
{
    std::vector<double> sum;
    std::vector<unsigned char> mult;
    int nv = buildLocalCubic(P, points, corners, 0, sum, mult);
    if (nv < 0)
        return 0;
    // Breakpoints 0, 1, ..., n whatever the spacing: the magnitudes only
    // place the inner control points.
    int n = int(sum.size()) - 1;
    auto *b = new (std::nothrow) GB_BezierBasis(0.0f, 1.0f, n + 1, 4);
    if (!b || !b->checkValid(nv, b->getLength(), 0)) {
        delete b;
        return 0;
    }
    setBasis(b);
    if (order > 4)
        GU_Curve::raiseOrder(order);
    if (closed)
        close(1, 1);
    return 1;
}

int
GU_PrimBezierCurve::interpLocal(const UT_PtrArray &points, int order, int closed, int corners)
{
    std::vector<GEO_Point *> pts;
    UT_MatrixF P;
    return cubicRowsOfPoints(points, P, pts) ? localCubic(P, pts.data(), order, closed, corners)
                                             : 0;
}

int
GU_PrimBezierCurve::interpLocalPositions(const std::vector<UT_Vector4> &positions, int order,
                                         int closed, int corners)
{
    UT_MatrixF P;
    return cubicRowsOfPositions(positions, P) ? localCubic(P, nullptr, order, closed, corners)
                                              : 0;
}
