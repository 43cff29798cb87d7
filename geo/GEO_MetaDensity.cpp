// The density leaves: the metaball through its quadric form and the meta
// superquadric through shared power tables.
#include "geo/GEO_MetaNode.h"

#include <algorithm>
#include <cmath>

using namespace GEO_MetaRange;

namespace {

// The upper 3x3 of m times g as a column: the world gradient of a field
// evaluated at p * m.
UT_Vector3 columnTimes(const UT_Matrix4 &m, const UT_Vector3 &g)
{
    return UT_Vector3(m(0, 0) * g.x() + m(0, 1) * g.y() + m(0, 2) * g.z(),
                      m(1, 0) * g.x() + m(1, 1) * g.y() + m(1, 2) * g.z(),
                      m(2, 0) * g.x() + m(2, 1) * g.y() + m(2, 2) * g.z());
}

// The kernel's value range of r scaled by the weight (a negative weight
// swaps the ends).
UT_Vector2 weighted(float w, const GEO_MetaKernel &k, const UT_Vector2 &r)
{
    return scale(w, k.valueRange(r));
}

} // namespace

// -- Quadric form --------------------------------------------------------------------------

double
GEO_MetaQuadric::value(const UT_Vector3 &p) const
{
    double x = p.x(), y = p.y(), z = p.z();
    return (d * y + e * z + g + a * x) * x + (b * y + f * z + h) * y + (c * z + i) * z + j;
}

double
GEO_MetaQuadric::quadraticPart(const UT_Vector3 &v) const
{
    double x = v.x(), y = v.y(), z = v.z();
    return (d * y + e * z + a * x) * x + (b * y + f * z) * y + c * z * z;
}

double
GEO_MetaQuadric::halfSlope(const UT_Vector3 &v, const UT_Vector3 &o) const
{
    double ox = o.x(), oy = o.y(), oz = o.z();
    return ((e * ox + f * oy + i) * 0.5 + c * oz) * v.z() +
           ((f * oz + d * ox + h) * 0.5 + b * oy) * v.y() +
           ((e * oz + d * oy + g) * 0.5 + a * ox) * v.x();
}

void
GEO_MetaQuadric::gradient(const UT_Vector3 &p, UT_Vector3 &out) const
{
    double x = p.x(), y = p.y(), z = p.z();
    out = UT_Vector3(float(2 * a * x + e * z + d * y + g), float(2 * b * y + d * x + f * z + h),
                     float(2 * c * z + e * x + f * y + i));
}

namespace {

template <typename M> void quadricToMatrix(const GEO_MetaQuadric &q, M &m)
{
    using T = typename M::value_type;
    m = M(T(q.a), T(q.d / 2), T(q.e / 2), T(q.g / 2), T(q.d / 2), T(q.b), T(q.f / 2), T(q.h / 2),
          T(q.e / 2), T(q.f / 2), T(q.c), T(q.i / 2), T(q.g / 2), T(q.h / 2), T(q.i / 2), T(q.j));
}

template <typename M> void quadricFromMatrix(GEO_MetaQuadric &q, const M &m)
{
    q.a = m(0, 0);
    q.b = m(1, 1);
    q.c = m(2, 2);
    q.j = m(3, 3);
    q.d = double(m(0, 1)) + m(1, 0);
    q.e = double(m(0, 2)) + m(2, 0);
    q.f = double(m(1, 2)) + m(2, 1);
    q.g = double(m(0, 3)) + m(3, 0);
    q.h = double(m(1, 3)) + m(3, 1);
    q.i = double(m(2, 3)) + m(3, 2);
}

} // namespace

void GEO_MetaQuadric::toMatrix(UT_Matrix4 &m) const { quadricToMatrix(*this, m); }
void GEO_MetaQuadric::toMatrix(UT_DMatrix4 &m) const { quadricToMatrix(*this, m); }
void GEO_MetaQuadric::fromMatrix(const UT_Matrix4 &m) { quadricFromMatrix(*this, m); }
void GEO_MetaQuadric::fromMatrix(const UT_DMatrix4 &m) { quadricFromMatrix(*this, m); }

void
GEO_MetaQuadric::scale(float s)
{
    for (double *v : {&a, &b, &c, &d, &e, &f, &g, &h, &i, &j})
        *v *= s;
}

void
GEO_MetaQuadric::divide(float s)
{
    for (double *v : {&a, &b, &c, &d, &e, &f, &g, &h, &i, &j})
        *v /= s;
}

void
GEO_MetaQuadric::transform(const UT_Matrix4 &m)
{
    UT_DMatrix4 A, D(m), T, Tt;
    toMatrix(A);
    UT_DMatrix4::multiply(D, A, T);
    T.transpose(Tt);
    UT_DMatrix4::multiply(D, Tt, T);
    fromMatrix(T);
}

namespace {

// The real roots of a x^2 + b x + c without the cancellation of the
// textbook formula, lowest first.
template <typename T> int solveQuadraticIn(T a, T b, T c, T *lo, T *hi)
{
    T disc = b * b - 4 * a * c;
    if (disc < 0)
        return 0;
    T s = std::sqrt(disc);
    T q = b >= 0 ? T(-0.5) * (b + s) : T(-0.5) * (b - s);
    T r1 = q / a, r2 = c / q;
    if (r1 < r2) {
        *lo = r1;
        *hi = r2;
    } else {
        *lo = r2;
        *hi = r1;
    }
    return 1;
}

} // namespace

int
GEO_MetaQuadric::solveQuadratic(float a, float b, float c, float *lo, float *hi)
{
    return solveQuadraticIn(a, b, c, lo, hi);
}

int
GEO_MetaQuadric::getBounds(UT_Vector3 &min, UT_Vector3 &max) const
{
    // The planes x_k = t touching the ellipsoid satisfy
    // adj(M)kk - 2 t adj(M)k3 + t^2 adj(M)33 = 0. In double precision: the
    // constant term grows with the square of the distance from the origin,
    // and single-precision cofactors of a ball some thousands of units out
    // cancel to a collapsed or undefined box.
    UT_DMatrix4 M;
    toMatrix(M);
    double c33 = M.coFactor(3, 3);
    for (int k = 0; k < 3; k++) {
        double lo, hi;
        if (!solveQuadraticIn(c33, -2 * M.coFactor(k, 3), M.coFactor(k, k), &lo, &hi))
            return 0;
        min[k] = float(lo);
        max[k] = float(hi);
    }
    return 1;
}

int
GEO_MetaQuadric::getBounds(UT_BoundingBox &box) const
{
    UT_Vector3 lo(box.xmin, box.ymin, box.zmin), hi(box.xmax, box.ymax, box.zmax);
    int ok = getBounds(lo, hi);
    box = UT_BoundingBox(lo, hi);
    return ok;
}

// -- Metaball -------------------------------------------------------------------------------

GEO_MetaBallDensity::GEO_MetaBallDensity() : myRayA(0), myRayB(0), myRayC(0), myPlaced(1)
{
    myQuadric.a = myQuadric.b = myQuadric.c = 1;
    updateBounds();
}

GEO_MetaBallDensity::GEO_MetaBallDensity(const GEO_MetaBallDensity &src)
    : GEO_MetaLeaf(src), myQuadric(src.myQuadric), myRayA(0), myRayB(0), myRayC(0),
      myPlaced(src.myPlaced)
{
}

void
GEO_MetaBallDensity::reset()
{
    GEO_MetaLeaf::reset();
    myQuadric = GEO_MetaQuadric();
    myQuadric.a = myQuadric.b = myQuadric.c = 1;
    myPlaced = 1;
    updateBounds();
}

void
GEO_MetaBallDensity::transform(const UT_Matrix4 &m)
{
    UT_Matrix4 inverse;
    if (m.invert(inverse) != 0) {
        // A flattened ball has no field: nothing to evaluate, and the box
        // of its flattened cube keeps the tree's bounds finite.
        myPlaced = 0;
        UT_BoundingBox(-1, -1, -1, 1, 1, 1).transform(m, myBounds);
        return;
    }
    myQuadric.transform(inverse);
    updateBounds();
}

void
GEO_MetaBallDensity::updateBounds()
{
    if (!myPlaced)
        return;
    GEO_MetaQuadric edge = myQuadric;
    edge.subtractConstant(1);
    edge.getBounds(myBounds);
}

float
GEO_MetaBallDensity::density(const UT_Vector3 &p) const
{
    if (!myPlaced)
        return 0;
    float r = float(myQuadric.value(p));
    return myWeight * myKernel.value(r);
}

float
GEO_MetaBallDensity::densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const
{
    float r = myPlaced ? float(myQuadric.value(p)) : 2.0f;
    if (r > 1 || r < 0) {
        grad = UT_Vector3(0, 0, 0);
        return 0;
    }
    myQuadric.gradient(p, grad);
    grad *= myWeight * myKernel.slope(r);
    return myWeight * myKernel.value(r);
}

UT_Vector2
GEO_MetaBallDensity::densityRange(const UT_BoundingBox &box) const
{
    if (!myPlaced)
        return UT_Vector2(0, 0);
    const GEO_MetaQuadric &q = myQuadric;
    UT_Vector2 X(box.xmin, box.xmax), Y(box.ymin, box.ymax), Z(box.zmin, box.zmax);
    UT_Vector2 R = product(X, add(scale(float(q.d), Y) + scale(float(q.e), Z), float(q.g)));
    R += scale(float(q.a), square(X));
    R += scale(float(q.b), square(Y));
    R += product(Y, add(scale(float(q.f), Z), float(q.h)));
    // Completing the square in z (c is positive for every ball).
    R += scale(float(q.c), square(add(Z, float(q.i / (q.c + q.c)))));
    R = add(R, float((q.i * q.i) / (q.c * -4)));
    R = add(R, float(q.j));
    return weighted(myWeight, myKernel, R);
}

int
GEO_MetaBallDensity::rayMayHit(const GEO_MetaRay &ray)
{
    if (!myPlaced)
        return 0;
    if (!holdsRay(ray)) {
        double A = myQuadric.quadraticPart(ray.direction);
        double c0 = myQuadric.value(ray.origin);
        double hs = myQuadric.halfSlope(ray.direction, ray.origin);
        double B = hs / A;
        myRayA = float(A);
        myRayB = float(B);
        myRayC = float(c0 - B * hs);
        holdRay(ray);
    }
    return myRayC <= 1 ? 1 : 0;
}

float
GEO_MetaBallDensity::rayDensity(float t, int)
{
    if (!myPlaced)
        return 0;
    float u = t + myRayB;
    float r = (u * myRayA) * u + myRayC;
    // The kernel is 1 for r <= 0: the centre itself (r = 0) and points a
    // rounding below it keep the full weight. Answering 0 there would punch
    // a hole in the density exactly where a ray crosses a ball's centre,
    // which the density in space does not have.
    return r < 1 ? myWeight * myKernel.value(r) : 0;
}

UT_Vector2
GEO_MetaBallDensity::rayDensityRange(const UT_Vector2 &segment, int)
{
    if (!myPlaced)
        return UT_Vector2(0, 0);
    UT_Vector2 U(segment.x() + myRayB, segment.y() + myRayB);
    UT_Vector2 S = square(U);
    UT_Vector2 AS = myRayA >= 0 ? UT_Vector2(myRayA * S.x(), myRayA * S.y())
                                : UT_Vector2(myRayA * S.y(), myRayA * S.x());
    UT_Vector2 R(myRayC + AS.x(), myRayC + AS.y());
    if (R.x() >= 1)
        return UT_Vector2(0, 0);
    UT_Vector2 K = myKernel.valueRange(R);
    return myWeight > 0 ? UT_Vector2(myWeight * K.x(), myWeight * K.y())
                        : UT_Vector2(myWeight * K.y(), myWeight * K.x());
}

// -- Power tables ------------------------------------------------------------------------------

namespace {

float powerSample(float exponent, float u)
{
    return float(std::pow(double(u), double(exponent)));
}

} // namespace

GEO_MetaPowTable::GEO_MetaPowTable(float exponent, int steps)
    : myTable(exponent, steps, powerSample)
{
}

float
GEO_MetaPowTable::lookup(float u) const
{
    const float *samples = myTable.getSamples();
    const int n = myTable.getCount();
    if (!(u >= 0))
        return samples[0];
    if (u >= 1)
        return samples[n];
    float x = u * myTable.getCountF();
    int k = int(x);
    // u just below 1 may round up to the last sample.
    if (k >= n)
        return samples[n];
    float f = x - float(k);
    return (1 - f) * samples[k] + f * samples[k + 1];
}

namespace {

const int POW_STEPS = 2048;
const size_t POW_CACHE = 30;

std::vector<std::shared_ptr<const GEO_MetaPowTable>> &powCache()
{
    static std::vector<std::shared_ptr<const GEO_MetaPowTable>> cache;
    return cache;
}

} // namespace

std::shared_ptr<const GEO_MetaPowTable>
GEO_MetaSQuadDensity::getPowTable(float e)
{
    auto &cache = powCache();
    for (size_t k = cache.size(); k-- > 0;)
        if (cache[k] && cache[k]->exponent() >= e - 1e-5f && cache[k]->exponent() <= e + 1e-5f)
            return cache[k];
    if (cache.size() >= POW_CACHE)
        cache.erase(cache.begin());
    // A table whose samples could not be allocated is kept as a null entry.
    auto table = std::make_shared<const GEO_MetaPowTable>(e, POW_STEPS);
    cache.push_back(table->valid() ? table : nullptr);
    return cache.back();
}

int
GEO_MetaSQuadDensity::powTableCount()
{
    return int(powCache().size());
}

// -- Meta superquadric -------------------------------------------------------------------------

GEO_MetaSQuadDensity::GEO_MetaSQuadDensity()
    : myExponentXY(1), myExponentZ(1), myRatio(1), myZPowMinusOne(0), myRatioMinusOne(0),
      myRayHits(0), myPlaced(1), myExponentsValid(1)
{
    myXform.identity();
    myInverse.identity();
    updateBounds();
}

GEO_MetaSQuadDensity::GEO_MetaSQuadDensity(const GEO_MetaSQuadDensity &src)
    : GEO_MetaLeaf(src), myExponentXY(src.myExponentXY), myExponentZ(src.myExponentZ),
      myRatio(src.myRatio), myZPowMinusOne(src.myZPowMinusOne),
      myRatioMinusOne(src.myRatioMinusOne), myTableXY(src.myTableXY), myTableZ(src.myTableZ),
      myTableInvZ(src.myTableInvZ), myXform(src.myXform), myInverse(src.myInverse), myRayHits(0),
      myPlaced(src.myPlaced), myExponentsValid(src.myExponentsValid)
{
}

void
GEO_MetaSQuadDensity::setExponentXY(float e)
{
    myExponentXY = 2 * e;
    updateDerived();
}

void
GEO_MetaSQuadDensity::setExponentZ(float e)
{
    myExponentZ = 2 * e;
    updateDerived();
}

void
GEO_MetaSQuadDensity::updateDerived()
{
    // Exponents must be positive and finite; others leave no field: zero
    // divides by zero below, and a negative one makes the tables infinite
    // at 0, so the field would be infinite or not a number on the axes.
    myExponentsValid = myExponentXY > 0 && myExponentZ > 0 && std::isfinite(myExponentXY) &&
                       std::isfinite(myExponentZ) && std::isfinite(1 / myExponentZ) &&
                       std::isfinite(myExponentZ / myExponentXY);
    if (!myExponentsValid)
        return;
    myRatio = myExponentZ / myExponentXY;
    myZPowMinusOne = 1 / myExponentZ - 1;
    myRatioMinusOne = myRatio - 1;
    myTableXY = getPowTable(myExponentXY);
    myTableZ = getPowTable(myExponentZ);
    myTableInvZ = getPowTable(1 / myExponentZ);
    // Without its tables the leaf has no field.
    myExponentsValid = myTableXY && myTableZ && myTableInvZ;
}

void
GEO_MetaSQuadDensity::updateBounds()
{
    UT_BoundingBox(-1, -1, -1, 1, 1, 1).transform(myXform, myBounds);
    myPlaced = myXform.invert(myInverse) == 0 ? 1 : 0;
    myRayId = 0;
    updateDerived();
}

void
GEO_MetaSQuadDensity::transform(const UT_Matrix4 &m)
{
    myXform *= m;
    updateBounds();
}

void
GEO_MetaSQuadDensity::reset()
{
    GEO_MetaLeaf::reset();
    myExponentXY = myExponentZ = 1;
    myXform.identity();
    updateBounds();
}

float
GEO_MetaSQuadDensity::localDensity(const UT_Vector3 &l) const
{
    float x2 = l.x() * l.x(), y2 = l.y() * l.y(), z2 = l.z() * l.z();
    float s = myTableXY->lookup(x2) + myTableXY->lookup(y2);
    float F = float(std::pow(s, myRatio)) + myTableZ->lookup(z2);
    if (!(F < 1))
        return 0;
    return myWeight * myKernel.value(myTableInvZ->lookup(F));
}

float
GEO_MetaSQuadDensity::density(const UT_Vector3 &p) const
{
    if (!usable())
        return 0;
    return localDensity(p * myInverse);
}

float
GEO_MetaSQuadDensity::densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const
{
    grad = UT_Vector3(0, 0, 0);
    if (!usable())
        return 0;
    UT_Vector3 l = p * myInverse;
    float x2 = l.x() * l.x(), y2 = l.y() * l.y(), z2 = l.z() * l.z();
    float S = myTableXY->lookup(x2) + myTableXY->lookup(y2);
    float F = float(std::pow(S, myRatio)) + myTableZ->lookup(z2);
    if (F > 1)
        return 0;
    float r = myTableInvZ->lookup(F);
    float dens = myWeight * myKernel.value(r);
    // r = F^(1/ez): dr/dx = 2 F^(1/ez - 1) S^(ratio - 1) x2^(exy - 1) x, and
    // likewise for y; dr/dz = 2 F^(1/ez - 1) z2^(ez - 1) z. The density
    // changes by the kernel's slope times that (the kernel's value there
    // would give a vector that is no gradient, and normals blended with the
    // balls' true gradients would lean the wrong way).
    double slope = double(myWeight) * myKernel.slope(r);
    double g1 = 2 * slope * std::pow(double(F) + 1e-15, double(myZPowMinusOne));
    double g2 = g1 * std::pow(double(S) + 1e-15, double(myRatioMinusOne));
    auto axisTerm = [](float u2, float u, float e, double scale) {
        // Nothing on the axis itself, where u2^(e - 1) may be unbounded.
        return u2 > 0 ? float(std::pow(double(u2), double(e) - 1) * u * scale) : 0.0f;
    };
    UT_Vector3 gl(axisTerm(x2, l.x(), myExponentXY, g2), axisTerm(y2, l.y(), myExponentXY, g2),
                  axisTerm(z2, l.z(), myExponentZ, g1));
    grad = columnTimes(myInverse, gl);
    return dens;
}

UT_Vector2
GEO_MetaSQuadDensity::localRange(const UT_Vector2 &lx, const UT_Vector2 &ly,
                                 const UT_Vector2 &lz) const
{
    UT_Vector2 X2 = square(lx), Y2 = square(ly), Z2 = square(lz);
    float Flo = float(std::pow(myTableXY->lookup(X2.x()) + myTableXY->lookup(Y2.x()), myRatio)) +
                myTableZ->lookup(Z2.x());
    if (Flo >= 1)
        return UT_Vector2(0, 0);
    float rlo = myTableInvZ->lookup(Flo);
    float Fhi = float(std::pow(myTableXY->lookup(X2.y()) + myTableXY->lookup(Y2.y()), myRatio)) +
                myTableZ->lookup(Z2.y());
    float rhi = float(std::pow(Fhi, 1 / myExponentZ));
    return weighted(myWeight, myKernel, UT_Vector2(rlo, rhi));
}

UT_Vector2
GEO_MetaSQuadDensity::densityRange(const UT_BoundingBox &box) const
{
    if (!usable())
        return UT_Vector2(0, 0);
    UT_BoundingBox local;
    box.transform(myInverse, local);
    return localRange(UT_Vector2(local.xmin, local.xmax), UT_Vector2(local.ymin, local.ymax),
                      UT_Vector2(local.zmin, local.zmax));
}

int
GEO_MetaSQuadDensity::rayMayHit(const GEO_MetaRay &ray)
{
    if (!holdsRay(ray)) {
        holdRay(ray);
        myLocalOrigin = ray.origin * myInverse;
        ray.direction.multiply3(myLocalDir, myInverse);
        myRayHits = 1;
    }
    return myRayHits;
}

float
GEO_MetaSQuadDensity::rayDensity(float t, int)
{
    if (!myRayHits || !usable())
        return 0;
    return localDensity(myLocalOrigin + myLocalDir * t);
}

UT_Vector2
GEO_MetaSQuadDensity::rayDensityRange(const UT_Vector2 &segment, int)
{
    if (!myRayHits || !usable())
        return UT_Vector2(0, 0);
    UT_Vector2 L[3];
    for (int m = 0; m < 3; m++)
        L[m] = add(scale(myLocalDir[m], segment), myLocalOrigin[m]);
    return localRange(L[0], L[1], L[2]);
}
