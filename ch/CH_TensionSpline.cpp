// Interpolating spline under tension (Cline). Between two points the curve
// is f = (w[i-1] sinh(s d2) + w[i] sinh(s d1)) / sinh(s h)
//        + ((y[i-1] - w[i-1]) d2 + (y[i] - w[i]) d1) / h
// with d1 = x - x[i-1], d2 = x[i] - x, h = x[i] - x[i-1], s the scaled
// tension and w the second derivatives divided by s^2. fit() solves the
// tridiagonal system that makes the first derivative continuous and meets
// the end slopes; everything is computed in single precision.
#include "ch/CH_TensionSpline.h"

#include <cstring>
#include <new>

#include <cmath>

namespace {

// Divisors that are exactly zero (coincident x values) count as one.
inline float
nz(float d)
{
    return d == 0.0f ? 1.0f : d;
}

// Beyond this argument exp() leaves the float range; the hyperbolic terms
// then use their limits, which equal the exact values to float precision.
const float theMaxExponent = 80.0f;

// The diagonal terms of one interval of length h with dels = s h:
//   diag   = (dels cosh(dels) - sinh(dels)) / (h sinh(dels))
//   spdiag = (sinh(dels) - dels) / (h sinh(dels))
void
intervalTerms(float h, float dels, float &diag, float &spdiag)
{
    if (dels <= theMaxExponent) {
        float exps = std::exp(dels);
        float sinhs = 0.5f * (exps - 1.0f / exps);
        float coshs = 0.5f * (exps + 1.0f / exps);
        float sinhin = 1.0f / nz(h * sinhs);
        diag = sinhin * (dels * coshs - sinhs);
        spdiag = sinhin * (sinhs - dels);
    } else {
        // cosh/sinh is 1 and dels/sinh is 0 in float at this size.
        float hinv = 1.0f / nz(h);
        diag = hinv * (dels - 1.0f);
        spdiag = hinv;
    }
}

}  // namespace

CH_TensionSpline::CH_TensionSpline()
    : mySlopeSwitch(0),
      myCount(0),
      myTension(1.0f),
      myStartSlope(-2.0f),
      myEndSlope(-1.0f),
      mySigma(0.0f)
{
    for (int i = 0; i < CH_SPLINE_MAX_POINTS; ++i)
        myPoints[i].x = myPoints[i].y = myPoints[i].curve =
            myPoints[i].scratch = 0.0f;
}

int
CH_TensionSpline::append(float x, float y)
{
    if (myCount < 0)
        myCount = 0;
    if (myCount >= CH_SPLINE_MAX_POINTS)
        return 0;
    Point &p = myPoints[myCount++];
    p.x = x;
    p.y = y;
    p.curve = p.scratch = 0.0f;
    return 1;
}

void
CH_TensionSpline::fit()
{
    if (myCount > CH_SPLINE_MAX_POINTS)
        myCount = CH_SPLINE_MAX_POINTS;
    if (myCount < 0)
        myCount = 0;
    int n = myCount;
    Point *p = myPoints;
    if (n < 2) {
        if (n == 1)
            p[0].curve = 0.0f;
        mySigma = 0.0f;
        return;
    }

    mySigma = std::fabs(myTension) * (float)(n - 1) / nz(p[n - 1].x - p[0].x);
    float sigma = mySigma;

    float delx1 = nz(p[1].x - p[0].x);
    float dx1 = (p[1].y - p[0].y) / delx1;

    float slpp1, slppn;
    if (mySlopeSwitch == 1) {
        slpp1 = myStartSlope;
        slppn = myEndSlope;
    } else if (n == 2) {
        // Two points without given slopes: a straight line.
        p[0].curve = p[1].curve = 0.0f;
        return;
    } else {
        // Three-point estimates of the end slopes.
        float delx2 = nz(p[2].x - p[1].x);
        float delx12 = nz(p[2].x - p[0].x);
        float c1 = -(delx12 + delx1) / delx12 / delx1;
        float c2 = delx12 / delx1 / delx2;
        float c3 = -delx1 / delx12 / delx2;
        slpp1 = c1 * p[0].y + c2 * p[1].y + c3 * p[2].y;

        float deln = nz(p[n - 1].x - p[n - 2].x);
        float delnm1 = nz(p[n - 2].x - p[n - 3].x);
        float delnn = nz(p[n - 1].x - p[n - 3].x);
        c1 = (delnn + deln) / delnn / deln;
        c2 = -delnn / deln / delnm1;
        c3 = deln / delnn / delnm1;
        slppn = c3 * p[n - 3].y + c2 * p[n - 2].y + c1 * p[n - 1].y;
    }

    // Forward elimination of the tridiagonal system; scratch holds the
    // eliminated super-diagonal.
    float diag1, spdiag;
    intervalTerms(delx1, sigma * delx1, diag1, spdiag);
    float diagin = 1.0f / nz(diag1);
    p[0].curve = diagin * (dx1 - slpp1);
    p[0].scratch = diagin * spdiag;
    for (int i = 1; i < n - 1; ++i) {
        float delx2 = nz(p[i + 1].x - p[i].x);
        float dx2 = (p[i + 1].y - p[i].y) / delx2;
        float diag2, spdiag2;
        intervalTerms(delx2, sigma * delx2, diag2, spdiag2);
        diagin = 1.0f / nz(diag1 + diag2 - spdiag * p[i - 1].scratch);
        p[i].curve = diagin * (dx2 - dx1 - spdiag * p[i - 1].curve);
        spdiag = spdiag2;
        p[i].scratch = diagin * spdiag;
        dx1 = dx2;
        diag1 = diag2;
    }
    diagin = 1.0f / nz(diag1 - spdiag * p[n - 2].scratch);
    p[n - 1].curve = diagin * (slppn - dx1 - spdiag * p[n - 2].curve);
    p[n - 1].scratch = 0.0f;

    // Back substitution.
    for (int i = n - 2; i >= 0; --i)
        p[i].curve -= p[i].scratch * p[i + 1].curve;
}

float
CH_TensionSpline::evaluate(float x) const
{
    int n = myCount;
    if (n > CH_SPLINE_MAX_POINTS)
        n = CH_SPLINE_MAX_POINTS;
    return evaluatePoints(myPoints, n, mySigma, x);
}

float
CH_TensionSpline::evaluatePoints(const Point *p, int n, float sigma, float x)
{
    if (n <= 0)
        return 0.0f;
    if (n == 1)
        return p[0].y;

    // The first point whose x exceeds the argument ends the interval; the
    // last interval when none does, the first when x lies before the start.
    int i = 1;
    while (i < n && !(p[i].x > x))
        ++i;
    if (i >= n)
        i = n - 1;

    float del1 = x - p[i - 1].x;
    float del2 = p[i].x - x;
    float dels = nz(p[i].x - p[i - 1].x);
    float a = sigma * del1;
    float b = sigma * del2;
    float w0 = p[i - 1].curve;
    float w1 = p[i].curve;

    float hyper;
    if (a + b <= theMaxExponent && a <= theMaxExponent &&
        b <= theMaxExponent) {
        float exps1 = std::exp(a);
        float sinhd1 = 0.5f * (exps1 - 1.0f / exps1);
        float exps = std::exp(b);
        float sinhd2 = 0.5f * (exps - 1.0f / exps);
        exps = exps1 * exps;
        float sinhs = 0.5f * (exps - 1.0f / exps);
        hyper = (w1 * sinhd1 + w0 * sinhd2) / nz(sinhs);
    } else {
        // sinh(u) / sinh(a + b) for large a + b, without overflow; points
        // outside the interval (negative a or b) keep the same limit.
        float ab = a + b;
        float r1 = std::exp(a - ab) * (1.0f - std::exp(-2.0f * a));
        float r2 = std::exp(b - ab) * (1.0f - std::exp(-2.0f * b));
        hyper = w1 * r1 + w0 * r2;
    }
    return hyper + ((p[i].y - w1) * del1 + (p[i - 1].y - w0) * del2) / dels;
}

// ---------------------------------------------------------------------
// Kept fits

CH_SplineFit::CH_SplineFit()
    : myPoints(nullptr), myCount(0), myCapacity(0), mySigma(0.0f),
      myGeneration(0)
{
}

CH_SplineFit::~CH_SplineFit()
{
    delete[] myPoints;
}

bool
CH_SplineFit::matches(const CH_TensionSpline &spline,
                      unsigned generation) const
{
    if (myCount <= 0 || generation != myGeneration ||
        spline.myCount != myCount)
        return false;
    for (int i = 0; i < myCount; i++) {
        const CH_TensionSpline::Point &a = spline.myPoints[i];
        const CH_TensionSpline::Point &b = myPoints[i];
        if (std::memcmp(&a.x, &b.x, sizeof(float)) != 0 ||
            std::memcmp(&a.y, &b.y, sizeof(float)) != 0)
            return false;
    }
    return true;
}

bool
CH_SplineFit::store(const CH_TensionSpline &spline, unsigned generation)
{
    int n = spline.myCount;
    if (n > CH_SPLINE_MAX_POINTS)
        n = CH_SPLINE_MAX_POINTS;
    if (n < 0)
        n = 0;
    if (n > myCapacity) {
        CH_TensionSpline::Point *points =
            new (std::nothrow) CH_TensionSpline::Point[(size_t)n];
        if (!points) {
            myCount = 0;
            return false;
        }
        delete[] myPoints;
        myPoints = points;
        myCapacity = n;
    }
    for (int i = 0; i < n; i++)
        myPoints[i] = spline.myPoints[i];
    myCount = n;
    mySigma = spline.getSigma();
    myGeneration = generation;
    return true;
}

float
CH_SplineFit::evaluate(float x) const
{
    return CH_TensionSpline::evaluatePoints(myPoints, myCount, mySigma, x);
}
