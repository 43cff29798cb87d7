#include "geo/GD_Curve.h"
#include "geo/GB_BasisMatrix.h"
#include "geo/GB_Group.h"
#include "geo/GD_Detail.h"
#include "geo/GD_TrimLoop.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Every span of a curve becomes one Bezier trim piece of the curve's order,
// whose splits and evaluation work in a fixed table: the largest order must
// fit it.
static_assert(GB_Basis::theMaxOrder <= GD_TrimPiece::theMaxPoints,
              "a curve span fits the trim pieces' construction table");

namespace {

// Binomial coefficients of the rational rate recurrence.
float gdBinomial(int n, int k)
{
    float r = 1;
    for (int i = 1; i <= k; i++)
        r = r * float(n - k + i) / float(i);
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// GD_Curve

GD_Curve::~GD_Curve() {}

int
GD_Curve::isDegenerate() const
{
    if (!myBasis)
        return 1;
    return myBasis->isValid(getVertexCount(), isClosed()) ? 0 : 1;
}

int
GD_Curve::create(int n, int closed, int appendPoints)
{
    if (n < 0)
        return -1;
    setSize(unsigned(n));
    setClosedFlag(closed);
    if (appendPoints)
        for (int i = 0; i < n; i++)
            myVertices[size_t(i)].setPt(getDetail()->appendPoint());
    return 0;
}

GD_Curve *
GD_Curve::appendBuilt(GD_Detail *d, unsigned type, int n, int closed, int appendPoints,
                      std::unique_ptr<GB_Basis> basis)
{
    auto *c = static_cast<GD_Curve *>(d->appendPrimitive(type, nullptr));
    if (!c)
        return nullptr;
    if (c->create(n, closed, appendPoints) < 0) {
        d->deletePrimitive(c, appendPoints);
        return nullptr;
    }
    c->myBasis = std::move(basis);
    return c;
}

void
GD_Curve::mapKnots(float length, float start)
{
    if (!myBasis || !myBasis->getLength())
        return;
    std::vector<float> k;
    myBasis->mapKnots(k, length, &start);
    if (k.size() == size_t(myBasis->getLength()))
        myBasis->knots() = k;
}

UT_Vector3
GD_Curve::controlPoint(int i) const
{
    int n = getVertexCount();
    if (n <= 0)
        return UT_Vector3(0, 0, 1);
    i = ((i % n) + n) % n;
    const GD_Point *p = getPoint(unsigned(i));
    if (myRational)
        return UT_Vector3(p->x * p->w, p->y * p->w, p->w);
    return UT_Vector3(p->x, p->y, p->w);
}

void
GD_Curve::sumSpan(const float rows[][11], int first, int fromRow, int toRow,
                  double sums[][4]) const
{
    const int k = getOrder();
    for (int d = fromRow; d <= toRow; d++) {
        double *s = sums[d - fromRow];
        s[0] = s[1] = s[2] = s[3] = 0;
        for (int j = 0; j < k; j++) {
            const UT_Vector3 p = controlPoint(first + j);
            const double n = rows[d][j];
            s[0] += n * p.x();
            s[1] += n * p.y();
            s[2] += n * p.z();
            s[3] += n * p.z() * p.z();
        }
    }
}

int
GD_Curve::evaluate(float u, UT_Vector3 &out, int deriv, int hint) const
{
    if (myRational && deriv > 0)
        return evaluateRationalRates(u, out, deriv, hint);
    out = UT_Vector3(0, 0, 0);
    if (!myBasis || deriv < 0 || deriv >= GB_Basis::theMaxOrder)
        return 0;
    float rows[1][11];
    int first;
    if (evaluateBasis(u, rows[0], first, deriv, hint) < 0)
        return 0;
    // Non-rational: the sums of (x, y, w). Rational: the sums of w (x, y,
    // w) over the sum of w, so the third coordinate is the weights' own
    // weighted mean; with a sum of w of 0 the undivided sums stand.
    double s[1][4];
    sumSpan(rows, first, 0, 0, s);
    const double x = s[0][0], y = s[0][1], w = s[0][2], ww = s[0][3];
    if (!myRational)
        out = UT_Vector3(float(x), float(y), float(w));
    else if (w != 0)
        out = UT_Vector3(float(x / w), float(y / w), float(ww / w));
    else
        out = UT_Vector3(float(x), float(y), float(ww));
    return 0;
}

int
GD_Curve::evaluateRationalRates(float u, UT_Vector3 &out, int deriv, int hint,
                                float *weightRate) const
{
    out = UT_Vector3(0, 0, 0);
    if (!myBasis || deriv >= GB_Basis::theMaxOrder)
        return 0;
    float rows[GB_Basis::theMaxOrder][11];
    int first;
    if (evaluateBasisRates(u, rows, first, deriv, hint) < 0)
        return 0;
    // A_d: the sums of the d-th basis rates times w (x, y, w); W_d: times w.
    double s[GB_Basis::theMaxOrder][4];
    sumSpan(rows, first, 0, deriv, s);
    if (s[0][2] == 0)
        return -1;
    // The scratch table lives on the stack: evaluation stays reentrant.
    double C[11][3];
    for (int d = 0; d <= deriv; d++) {
        double c[3] = {s[d][0], s[d][1], s[d][3]};
        for (int i = 1; i <= d; i++) {
            double b = gdBinomial(d, i) * s[i][2];
            for (int a = 0; a < 3; a++)
                c[a] -= b * C[d - i][a];
        }
        for (int a = 0; a < 3; a++)
            C[d][a] = c[a] / s[0][2];
    }
    out = UT_Vector3(float(C[deriv][0]), float(C[deriv][1]), float(C[deriv][2]));
    if (weightRate)
        *weightRate = float(s[deriv][2]);
    return 0;
}

int
GD_Curve::getParameterRange(int &k0, int &k1) const
{
    if (!myBasis) {
        k0 = k1 = 0;
        return 0;
    }
    myBasis->getValidInterval(k0, k1);
    return k1;
}

void
GD_Curve::getParameterRange(float &u0, float &u1) const
{
    int k0, k1;
    getParameterRange(k0, k1);
    if (!myBasis || k0 < 0 || k1 >= myBasis->getLength() || k1 < k0) {
        u0 = u1 = 0;
        return;
    }
    u0 = myBasis->getKnot(k0);
    u1 = myBasis->getKnot(k1);
}

int
GD_Curve::getSpanCount() const
{
    if (!myBasis)
        return 0;
    int k0, k1;
    myBasis->getValidInterval(k0, k1);
    return k1 > k0 ? k1 - k0 : 0;
}

int
GD_Curve::evaluatePoints(int startKnot, int endKnot, int divisions, UT_Vector3 *out, int deriv)
{
    return samplePoints(startKnot, endKnot, divisions, out, deriv, 0, 0);
}

int
GD_Curve::samplePoints(int startKnot, int endKnot, int divisions, UT_Vector3 *out, int deriv,
                       int differenced, int localRates)
{
    if (!myBasis || divisions < 0)
        return -1;
    int count = 0;
    int len = myBasis->getLength();
    if (startKnot < 0 || endKnot >= len || endKnot < startKnot)
        return -1;
    const int k = getOrder();
    // The rational rates of change come from the quotient rule, one by one:
    // dividing the rates of the homogeneous form by the rate of its weight
    // is not a rate of change of the curve.
    if (deriv < 0 || deriv >= k || (myRational && deriv > 0))
        differenced = 0;
    GB_BasisMatrix m;
    if (differenced && localRates)
        m.compute(k - deriv, 1.0f / float(divisions + 1));
    // A rational curve's positions are differenced homogeneously, and the
    // sum of w w alongside, so that every sample is the evaluation's.
    std::vector<UT_Vector3> weightSums;
    if (differenced && myRational)
        weightSums.resize(size_t(divisions) + 1);
    // Rational rates of change take x and y from the quotient rule (the
    // homogeneous curve's rates divided by the rate of w are not the
    // curve's rates); their third coordinate stays the rate of the sum of
    // w, as sampling the homogeneous curve gives it.
    auto sampleAt = [&](float u, UT_Vector3 &p, int hint) {
        if (!(myRational && deriv > 0))
            return evaluate(u, p, deriv, hint);
        float weightRate = 0;
        int r = evaluateRationalRates(u, p, deriv, hint, &weightRate);
        if (r >= 0)
            p.z() = weightRate;
        return r;
    };
    for (int i = startKnot; i < endKnot; i++) {
        float a = myBasis->getKnot(i), b = myBasis->getKnot(i + 1);
        // Only repeated knots are skipped: a short interval still carries a
        // stretch of the curve.
        if (!(b > a))
            continue;
        // A NURB interval's rates of change are per unit of the knot
        // parameter: over an interval shorter than 1e-5 they grow past what
        // float additions keep (for a cubic over 1e-30, past the float
        // range), so its samples are evaluated one by one. A Bezier span's
        // rates are per unit of its own parameter and do not grow so.
        if (differenced && (localRates || b - a > 1e-5f)) {
            // The interval's polynomial, homogeneous for a rational curve:
            // its rates of change at a, then additions only.
            float rows[GB_Basis::theMaxOrder][11];
            int first;
            if (evaluateBasisRates(a, rows, first, k - 1, i) < 0)
                return -1;
            float rates[3 * GB_Basis::theMaxOrder];
            float weightRates[3 * GB_Basis::theMaxOrder] = {};
            double sums[GB_Basis::theMaxOrder][4];
            sumSpan(rows, first, deriv, k - 1, sums);
            for (int d = deriv; d < k; d++) {
                const double *s = sums[d - deriv];
                rates[3 * (d - deriv)] = float(s[0]);
                rates[3 * (d - deriv) + 1] = float(s[1]);
                rates[3 * (d - deriv) + 2] = float(s[2]);
                weightRates[3 * (d - deriv)] = float(s[3]);
            }
            if (!localRates)
                m.compute(k - deriv, (b - a) / float(divisions + 1));
            m.forwardDifference(divisions + 1, count, rates, out);
            if (myRational) {
                m.forwardDifference(divisions + 1, 0, weightRates, weightSums.data());
                for (int j = 0; j <= divisions; j++) {
                    UT_Vector3 &q = out[count + j];
                    const float w = q.z(), ww = weightSums[size_t(j)].x();
                    q = w != 0 ? UT_Vector3(q.x() / w, q.y() / w, ww / w)
                               : UT_Vector3(q.x(), q.y(), ww);
                }
            }
            // Rates that still pass the float range (control points far
            // out) give no number when added up: the interval's samples
            // are then evaluated one by one too.
            bool finite = true;
            for (int j = 0; j <= divisions && finite; j++) {
                const UT_Vector3 &q = out[count + j];
                finite = std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z());
            }
            if (finite || localRates) {
                count += divisions + 1;
                continue;
            }
        }
        for (int j = 0; j <= divisions; j++) {
            float u = a + float(j) * (b - a) / float(divisions + 1);
            if (sampleAt(u, out[count], i) < 0)
                return -1;
            count++;
        }
    }
    int k0, k1;
    myBasis->getValidInterval(k0, k1);
    if (!(isClosed() && endKnot >= k1)) {
        if (sampleAt(myBasis->getKnot(endKnot), out[count], endKnot) < 0)
            return -1;
        count++;
    }
    return count;
}

void
GD_Curve::setRational(int check)
{
    myRational = 0;
    if (!check || myVertices.empty())
        return;
    float w0 = myVertices[0].getPt()->w;
    for (GD_Vertex &v : myVertices) {
        GD_Point *p = v.getPt();
        if (std::fabs(p->w - w0) > 1.1920929e-06f) {
            myRational = 1;
            return;
        }
        p->w = w0;
    }
}

int
GD_Curve::loadBasis(std::istream &is, int binary)
{
    std::unique_ptr<GB_Basis> b(newBasis());
    if (!b)
        return -1;
    // The basis replaces the old one only when it fits the vertex count
    // being read: a record can read well for a count it cannot carry.
    if (b->load(is, myLoadCount, isClosed(), binary) < 0 ||
        !b->isValid(myLoadCount, isClosed()))
        return -1;
    myBasis = std::move(b);
    return 0;
}

int
GD_Curve::validate() const
{
    if (isDegenerate() || !allVerticesHavePoints())
        return 0;
    const_cast<GD_Curve *>(this)->setRational(1);
    return 1;
}

void
GD_Curve::reverse()
{
    GD_Face::reverse();
    if (myBasis)
        myBasis->reverse(isClosed());
}

int
GD_Curve::copyFrom(const GD_Primitive &src, int pointOffset)
{
    if (&src == this)
        return 0;
    if (!(src.getTypeId() & (GD_PRIMNURBCURVE | GD_PRIMBEZCURVE)))
        return -1;
    if (GD_Face::copyFrom(src, pointOffset) < 0)
        return -1;
    const GD_Curve &c = static_cast<const GD_Curve &>(src);
    if (c.myBasis) {
        if (!myBasis || myBasis->getType() != c.myBasis->getType())
            myBasis.reset(GBnewBasis(c.myBasis->getType()));
        if (myBasis)
            myBasis->copy(*c.myBasis);
    }
    myRational = c.myRational;
    return 0;
}

GD_Primitive *
GD_Curve::copy(int sharePoints) const
{
    auto *c = static_cast<GD_Curve *>(GD_Face::copy(sharePoints));
    if (!c)
        return nullptr;
    if (myBasis) {
        c->myBasis.reset(GBnewBasis(myBasis->getType()));
        if (c->myBasis)
            c->myBasis->copy(*myBasis);
    }
    c->myRational = myRational;
    return c;
}

GD_TrimLoop *
GD_Curve::loopBetween(float u0, float u1)
{
    if (std::fabs(u1 - u0) <= 1e-5f || isDegenerate())
        return nullptr;
    float kmin, kmax;
    getParameterRange(kmin, kmax);
    std::unique_ptr<GD_TrimLoop> loop(makeWholeLoop());
    if (!loop || !loop->hasPieces())
        return nullptr;
    float s, e;
    if (u1 > u0) {
        s = std::max(u0, kmin);
        e = std::min(u1, kmax);
    } else {
        // The whole loop reversed runs over the mirrored parameters.
        loop->reverse();
        s = kmin + kmax - std::min(u0, kmax);
        e = kmin + kmax - std::max(u1, kmin);
    }
    if (s <= kmin && e >= kmax) {
        if (isClosed())
            loop->close(0);
        return loop.release();
    }
    return loop->extract(s, e);
}

// ---------------------------------------------------------------------------
// GD_PrimNURBCurve

GD_Primitive *
GDnewNURBCurve(GD_Detail *d)
{
    return new GD_PrimNURBCurve(d);
}

GD_PrimNURBCurve *
GD_PrimNURBCurve::build(GD_Detail *d, int n, int order, int closed, int interpEnds,
                        int appendPoints)
{
    if (!d || n < 0 || order < 2 || order > GB_Basis::theMaxOrder)
        return nullptr;
    int e = !closed ? 0 : interpEnds ? 1 : order - 1;
    std::unique_ptr<GB_NURBBasis> b(
        new GB_NURBBasis(0.0f, 1.0f, n + order + e, order, short(interpEnds ? 1 : 0)));
    if (!b->isValid(n, closed))
        return nullptr;
    return static_cast<GD_PrimNURBCurve *>(
        appendBuilt(d, GD_PRIMNURBCURVE, n, closed, appendPoints, std::move(b)));
}

GB_Basis *
GD_PrimNURBCurve::newBasis() const
{
    return new GB_NURBBasis(0.0f, 1.0f, 8, 4);
}

int
GD_PrimNURBCurve::getEndInterpolation() const
{
    auto *b = static_cast<const GB_NURBBasis *>(myBasis.get());
    return b ? b->getEndInterpolation() : 0;
}

void
GD_PrimNURBCurve::reverse()
{
    auto *b = static_cast<GB_NURBBasis *>(myBasis.get());
    if (isClosed() && getOrder() > 2 && (!b || !b->getEndInterpolation()))
        GD_Face::cycle(2 - getOrder());
    GD_Curve::reverse();
}

int
GD_PrimNURBCurve::cycle(int shift)
{
    GD_Face::cycle(shift);
    auto *b = static_cast<GB_NURBBasis *>(myBasis.get());
    if (isClosed() && b)
        return b->cycle(shift, 1);
    return 1;
}

int
GD_PrimNURBCurve::getPointUsage(const GB_Element *pt) const
{
    if (findVertex(pt) < 0)
        return 0;
    int n = getVertexCount();
    if (n < 2)
        return 3;
    return getOrder() < n ? 1 : 2;
}

int
GD_PrimNURBCurve::insertVertex(GD_Point *pt, unsigned index)
{
    if (index > unsigned(getVertexCount()))
        return -1;
    if (!pt)
        pt = getDetail()->appendPoint();
    if (GD_Face::insertVertex(pt, index) < 0)
        return -1;
    auto *b = static_cast<GB_NURBBasis *>(myBasis.get());
    if (b && (getVertexCount() >= getOrder() || b->getLength() < getOrder())) {
        // The basis inserts a knot only after one of the vertices it had;
        // a vertex added at the end gets the knot an appended one gets, so
        // that the knots stay in step with the vertices.
        if (b->insertVertex(int(index), isClosed()) < 0 &&
            index + 1 == unsigned(getVertexCount()))
            b->appendVertex(isClosed());
    }
    return int(index);
}

int
GD_PrimNURBCurve::appendVertex(GD_Point *pt)
{
    if (!pt)
        pt = getDetail()->appendPoint();
    int i = GD_Face::appendVertex(pt);
    if (i < 0)
        return -1;
    if (myBasis && (getVertexCount() >= getOrder() || myBasis->getLength() < 2 * getOrder()))
        myBasis->appendVertex(isClosed());
    return i;
}

int
GD_PrimNURBCurve::deleteVertex(unsigned index)
{
    if (index >= unsigned(getVertexCount()))
        return -1;
    // The knot goes first: a basis already at its smallest knot vector
    // refuses, and the vertex then stays, so that the knots never fall out
    // of step with the vertices.
    auto *b = static_cast<GB_NURBBasis *>(myBasis.get());
    if (b && b->removeVertex(int(index), isClosed()) < 0)
        return -1;
    return GD_Face::deleteVertex(index);
}

void
GD_PrimNURBCurve::close(int, int)
{
    if (isClosed())
        return;
    if (myBasis)
        myBasis->close();
    setClosedFlag(1);
}

void
GD_PrimNURBCurve::open(int keepKnots, int)
{
    if (!isClosed())
        return;
    setClosedFlag(0);
    auto *b = static_cast<GB_NURBBasis *>(myBasis.get());
    if (!b)
        return;
    b->open();
    if (!b->getEndInterpolation() && !keepKnots)
        b->toggleEndInterpolation();
}

int
GD_PrimNURBCurve::evaluationSpan(float u, int hint) const
{
    auto *b = static_cast<const GB_NURBBasis *>(myBasis.get());
    if (!b)
        return -1;
    int span = b->findSpan(u, hint);
    int p = b->getOrder();
    if (span < 0 || span > b->getLength() - p - 1 + 1)
        return -1;
    // The search gives the last span for any u from the end of the valid
    // range on; beyond the end (knots compared with 1e-5) u is outside.
    if (span == b->getLength() - p && u > b->getKnot(span) + 1e-5f)
        return -1;
    // The last valid knot belongs to the last span.
    if (span > b->getLength() - p - 1)
        span = b->getLength() - p - 1;
    if (span < p - 1)
        return -1;
    return span;
}

int
GD_PrimNURBCurve::evaluateBasisRates(float u, float rows[][11], int &first, int maxDeriv,
                                     int hint) const
{
    const int span = evaluationSpan(u, hint);
    if (span < 0)
        return -1;
    auto *b = static_cast<const GB_NURBBasis *>(myBasis.get());
    for (int d = 0; d <= maxDeriv && d < 11; d++)
        b->evalBasis(u, span, d, rows[d]);
    first = span - b->getOrder() + 1;
    return 0;
}

int
GD_PrimNURBCurve::evaluateBasis(float u, float *values, int &first, int deriv, int hint) const
{
    const int span = evaluationSpan(u, hint);
    if (span < 0 || deriv < 0 || deriv >= 11)
        return -1;
    auto *b = static_cast<const GB_NURBBasis *>(myBasis.get());
    b->evalBasis(u, span, deriv, values);
    first = span - b->getOrder() + 1;
    return 0;
}

int
GD_PrimNURBCurve::getVertexKnotRange(int v, int &k0, int &k1) const
{
    int n = getVertexCount(), k = getOrder();
    if (v < 0 || v >= n || !myBasis)
        return -1;
    k0 = v;
    k1 = k + v;
    if (isClosed() && v < k - 1)
        k1 = n + k + v;
    k0 = std::max(k0, k - 1);
    k1 = std::min(k1, myBasis->getLength() - 1);
    while (k1 > 0 && myBasis->getKnot(k1) == myBasis->getKnot(k1 - 1))
        k1--;
    return 0;
}

GD_TrimLoop *
GD_PrimNURBCurve::makeWholeLoop()
{
    auto *b = static_cast<GB_NURBBasis *>(myBasis.get());
    if (!b)
        return nullptr;
    const int k = b->getOrder(), p = k - 1, len = b->getLength();
    const std::vector<float> &U = b->knots();
    auto *loop = new GD_TrimLoop;
    // Each non-empty span becomes one Bezier piece: its control points are
    // the blossoms of the span's end knots (de Boor's construction with a
    // different argument on each level).
    for (int i = k - 1; i <= len - k - 1; i++) {
        float a = U[size_t(i)], e = U[size_t(i) + 1];
        if (!(e - a > 1e-5f))
            continue;
        auto *piece = new GD_TrimBezierPiece;
        piece->setSize(unsigned(k), a, e - a, myRational);
        for (int j = 0; j < k; j++) {
            UT_Vector3 d[GB_Basis::theMaxOrder];
            for (int m = 0; m < k; m++)
                d[m] = controlPoint(i - p + m);
            for (int r = 1; r <= p; r++) {
                float t = r <= p - j ? a : e;
                for (int m = p; m >= r; m--) {
                    int idx = i - p + m;
                    float lo = U[size_t(idx)], hi = U[size_t(idx + p + 1 - r)];
                    float al = hi != lo ? (t - lo) / (hi - lo) : 0;
                    const UT_Vector3 &q0 = d[m - 1], &q1 = d[m];
                    d[m] = UT_Vector3((1 - al) * q0.x() + al * q1.x(),
                                      (1 - al) * q0.y() + al * q1.y(),
                                      (1 - al) * q0.z() + al * q1.z());
                }
            }
            piece->points[size_t(j)] = d[p];
        }
        if (!myRational)
            for (UT_Vector3 &q : piece->points)
                q.z() = 1;
        piece->computeBBox();
        if (k > 2)
            piece->collapseIfStraight();
        piece->computeBBox();
        loop->appendPiece(piece);
    }
    return loop;
}

GD_TrimLoop *
GD_PrimNURBCurve::makeTrimLoop(float u0, float u1)
{
    return loopBetween(u0, u1);
}

int
GD_PrimNURBCurve::evaluatePoints(int startKnot, int endKnot, int divisions, UT_Vector3 *out,
                                 int deriv)
{
    // The basis's rates are per unit of the knot parameter.
    return samplePoints(startKnot, endKnot, divisions, out, deriv, divisions > getOrder(), 0);
}

// ---------------------------------------------------------------------------
// GD_PrimBezierCurve

GD_Primitive *
GDnewBezierCurve(GD_Detail *d)
{
    return new GD_PrimBezierCurve(d);
}

GD_PrimBezierCurve *
GD_PrimBezierCurve::build(GD_Detail *d, int n, int order, int closed, int appendPoints)
{
    if (!d || n < 0 || order < 2 || order > GB_Basis::theMaxOrder)
        return nullptr;
    int k = order;
    if (k > 2 && (closed ? n % (k - 1) != 0 : n % (k - 1) != 1))
        return nullptr;
    int e = (k >= 3 && n >= 3) || (k < 3 && closed) ? 1 : 0;
    int breaks = n / (k - 1) + e;
    if (breaks < 2)
        breaks = 2;
    std::unique_ptr<GB_BezierBasis> b(new GB_BezierBasis(0.0f, 1.0f, breaks, k));
    if (!b->isValid(n, closed))
        return nullptr;
    return static_cast<GD_PrimBezierCurve *>(
        appendBuilt(d, GD_PRIMBEZCURVE, n, closed, appendPoints, std::move(b)));
}

GB_Basis *
GD_PrimBezierCurve::newBasis() const
{
    return new GB_BezierBasis(0.0f, 0.0f, 2, 4);
}

void
GD_PrimBezierCurve::reverse()
{
    GD_Face::reverse();
    if (myBasis)
        myBasis->reverse(isClosed());
}

int
GD_PrimBezierCurve::getPointUsage(const GB_Element *pt) const
{
    if (findVertex(pt) < 0)
        return 0;
    int n = getVertexCount();
    if (n == 1)
        return 3;
    if (myBasis && (myBasis->checkValid(n - 1, myBasis->getLength(), isClosed()) ||
                    myBasis->checkValid(n - 1, myBasis->getLength() - 1, isClosed())))
        return 1;
    return 2;
}

int
GD_PrimBezierCurve::removeRepeatedPoints(int keepMultiplicity)
{
    if (!keepMultiplicity)
        return GD_Face::removeRepeatedPoints(0);
    int n = getVertexCount(), k = getOrder();
    if (n <= 1 || k < 2)
        return 0;
    int removed = 0;
    for (int i = 0; i < getVertexCount(); i += k - 1) {
        for (;;) {
            int cnt = getVertexCount();
            if (i + k - 1 > cnt) // the span runs past the vertices
                break;
            const GB_Element *p0 = myVertices[size_t(i)].getBasePt();
            int same = 1;
            for (int j = 1; j < k && same; j++) {
                int idx = i + j;
                const GB_Element *pj = idx >= cnt ? myVertices[0].getBasePt()
                                                  : myVertices[size_t(idx)].getBasePt();
                same = pj == p0;
            }
            // A closed curve's last span ends at vertex 0, which is not
            // removed: taking only the others would leave a vertex count
            // that is no whole number of spans, and no basis for it.
            if (!same || i + k - 1 >= cnt)
                break;
            // Through deleteVertex, so that the breakpoints follow.
            for (int j = i + k - 1; j > i; j--)
                if (deleteVertex(unsigned(j)) == 0)
                    removed++;
        }
    }
    return removed;
}

int
GD_PrimBezierCurve::insertVertex(GD_Point *pt, unsigned index)
{
    if (index > unsigned(getVertexCount()))
        return -1;
    if (!pt)
        pt = getDetail()->appendPoint();
    if (GD_Face::insertVertex(pt, index) < 0)
        return -1;
    if (myBasis &&
        myBasis->checkValid(getVertexCount(), myBasis->getLength() + 1, isClosed()))
        myBasis->appendVertex(0);
    return int(index);
}

int
GD_PrimBezierCurve::appendVertex(GD_Point *pt)
{
    if (!pt)
        pt = getDetail()->appendPoint();
    int i = GD_Face::appendVertex(pt);
    if (i < 0)
        return -1;
    if (myBasis &&
        myBasis->checkValid(getVertexCount(), myBasis->getLength() + 1, isClosed()))
        myBasis->appendVertex(0);
    return i;
}

int
GD_PrimBezierCurve::deleteVertex(unsigned index)
{
    if (GD_Face::deleteVertex(index) < 0)
        return -1;
    if (myBasis &&
        myBasis->checkValid(getVertexCount(), myBasis->getLength() - 1, isClosed()))
        myBasis->removeLastVertex(0);
    return 0;
}

void
GD_PrimBezierCurve::close(int addPoints, int smooth)
{
    if (isClosed() || isDegenerate())
        return;
    setClosedFlag(1);
    if (myBasis)
        myBasis->close();
    int c = getOrder() - 2;
    if (!addPoints || c <= 0)
        return;
    if (!smooth) {
        appendClosingPoints(c);
        return;
    }
    int n = getVertexCount();
    const GD_Point *L = getPoint(unsigned(n - 1)), *F = getPoint(0);
    const GD_Point *L1 = getPoint(unsigned(n >= 2 ? n - 2 : 0)), *F1 = getPoint(n >= 2 ? 1 : 0);
    auto unit = [](float &x, float &y) {
        float l2 = x * x + y * y;
        if (l2 > 1.1754944e-38f && l2 != 1.0f) {
            float l = std::sqrt(l2);
            x /= l;
            y /= l;
        }
    };
    float dxF = F->x - L->x, dyF = F->y - L->y;
    float d = std::sqrt(dxF * dxF + dyF * dyF) / float(c + 1);
    float tex = L->x - L1->x, tey = L->y - L1->y;
    float tsx = F->x - F1->x, tsy = F->y - F1->y;
    unit(tex, tey);
    unit(tsx, tsy);
    float ax = L->x + d * tex, ay = L->y + d * tey;
    float bx = F->x + d * tsx, by = F->y + d * tsy;
    for (int j = 0; j < c; j++) {
        float f = c > 1 ? float(j) / float(c - 1) : 0;
        GD_Face::appendVertex(
            getDetail()->appendPoint(UT_Vector3(ax + f * (bx - ax), ay + f * (by - ay), 1)));
    }
}

void
GD_PrimBezierCurve::open(int removePoints, int)
{
    if (!isClosed() || isDegenerate())
        return;
    setClosedFlag(0);
    if (myBasis)
        myBasis->open();
    if (!removePoints)
        return;
    int c = getOrder() - 2;
    if (c <= 0)
        return;
    // The points go through a group, so that a point the removed vertices
    // share is deleted once, and only when nothing uses it any more.
    GD_Detail *d = getDetail();
    GB_PointGroup *gone = d->pointGroups().newWorkingGroup("_open_", 1);
    for (int i = 0; i < c && !myVertices.empty(); i++) {
        if (GD_Point *p = myVertices.back().getPt())
            gone->add(p);
        myVertices.pop_back();
    }
    d->removeUnusedPoints(gone);
    d->destroyPointGroup(gone);
}

int
GD_PrimBezierCurve::evaluationSegment(float u, int hint) const
{
    auto *b = static_cast<const GB_BezierBasis *>(myBasis.get());
    if (!b || b->getLength() < 2)
        return -1;
    int nb = b->getLength();
    int s = hint >= 0 ? hint : b->findSegment(u);
    if (s < 0 || s >= nb)
        return -1;
    return std::min(s, nb - 2);
}

int
GD_PrimBezierCurve::evaluateBasisRates(float u, float rows[][11], int &first, int maxDeriv,
                                       int hint) const
{
    const int s = evaluationSegment(u, hint);
    if (s < 0)
        return -1;
    auto *b = static_cast<const GB_BezierBasis *>(myBasis.get());
    for (int d = 0; d <= maxDeriv && d < 11; d++)
        b->evaluateOnSegment(u, s, d, rows[d]);
    first = (b->getOrder() - 1) * s;
    return 0;
}

int
GD_PrimBezierCurve::evaluateBasis(float u, float *values, int &first, int deriv,
                                  int hint) const
{
    const int s = evaluationSegment(u, hint);
    if (s < 0 || deriv < 0 || deriv >= 11)
        return -1;
    auto *b = static_cast<const GB_BezierBasis *>(myBasis.get());
    b->evaluateOnSegment(u, s, deriv, values);
    first = (b->getOrder() - 1) * s;
    return 0;
}

int
GD_PrimBezierCurve::getVertexKnotRange(int v, int &k0, int &k1) const
{
    int n = getVertexCount(), k = getOrder();
    if (v < 0 || v >= n || !myBasis || k < 2)
        return -1;
    int b = myBasis->getLength();
    if (isClosed() && v == 0) {
        k0 = 0;
        k1 = b - 1;
        return 0;
    }
    k0 = v / (k - 1);
    k1 = k0 >= b - 1 ? k0 : k0 + 1;
    if (v != 0 && v % (k - 1) == 0)
        k0--;
    return 0;
}

int
GD_PrimBezierCurve::isSpanStraight(int firstVertex) const
{
    int n = getVertexCount(), k = getOrder();
    if (n < 3)
        return 1;
    auto pt = [&](int i) { return getPoint(unsigned(((i % n) + n) % n)); };
    const GD_Point *a = pt(firstVertex), *b = pt(firstVertex + 1);
    float e0x = b->x - a->x, e0y = b->y - a->y;
    for (int j = 1; j < k - 1; j++) {
        const GD_Point *p = pt(firstVertex + j), *q = pt(firstVertex + j + 1);
        float ex = q->x - p->x, ey = q->y - p->y;
        float c = ey * e0x - e0y * ex;
        if (c < -1e-5f || c > 1e-5f)
            return 0;
    }
    return 1;
}

GD_TrimLoop *
GD_PrimBezierCurve::makeWholeLoop()
{
    if (!myBasis)
        return nullptr;
    const int n = getVertexCount(), k = getOrder();
    const int nb = myBasis->getLength();
    auto *loop = new GD_TrimLoop;
    int s = 0;
    for (int i = 0; i < n + (isClosed() ? 1 : 0) - 1 && s + 1 < nb; i += k - 1, s++) {
        auto *piece = new GD_TrimBezierPiece;
        float a = myBasis->getKnot(s), len = myBasis->getKnot(s + 1) - a;
        if (isSpanStraight(i)) {
            piece->setSize(2, a, len, 0);
            const GD_Point *p0 = getPoint(unsigned(i % n));
            const GD_Point *p1 = getPoint(unsigned((i + k - 1) % n));
            piece->points[0] = UT_Vector3(p0->x, p0->y, 1);
            piece->points[1] = UT_Vector3(p1->x, p1->y, 1);
        } else {
            piece->setSize(unsigned(k), a, len, myRational);
            for (int j = 0; j < k; j++)
                piece->points[size_t(j)] = controlPoint(i + j);
        }
        piece->computeBBox();
        loop->appendPiece(piece);
    }
    return loop;
}

GD_TrimLoop *
GD_PrimBezierCurve::makeTrimLoop(float u0, float u1)
{
    return loopBetween(u0, u1);
}

int
GD_PrimBezierCurve::evaluatePoints(int startKnot, int endKnot, int divisions, UT_Vector3 *out,
                                   int deriv)
{
    // The basis's rates are per unit of the span's own parameter.
    return samplePoints(startKnot, endKnot, divisions, out, deriv, divisions > getOrder(), 1);
}

// ---------------------------------------------------------------------------
// Bezier pieces turn back into Bezier curves

GD_Primitive *
GD_TrimBezierPiece::makePrimitive(GD_Detail *d) const
{
    int n = numPoints();
    if (n < 2)
        return nullptr;
    GD_PrimBezierCurve *c = GD_PrimBezierCurve::build(d, n, n, 0, 1);
    if (!c)
        return nullptr;
    // A rational piece holds (x w, y w, w) while a point holds x, y and its
    // weight apart: the control points are divided by w on the way back, so
    // the curve traces the piece.
    for (int i = 0; i < n; i++) {
        const UT_Vector3 &p = points[size_t(i)];
        float w = rational ? p.z() : 1.0f;
        UT_Vector3 q = rational && w != 0 ? UT_Vector3(p.x() / w, p.y() / w, w)
                                          : UT_Vector3(p.x(), p.y(), 1);
        c->getPoint(unsigned(i))->setPos(q);
    }
    c->setRational(1);
    c->mapKnots(length, u0);
    return c;
}
