#include "math/UT_RootFinder.h"

#include <cmath>

int UTsolveQuadratic(float a, float b, float c, float *r1, float *r2)
{
    const double inf = HUGE_VAL;
    if (std::fabs(c) < 1e-5f)
    {
        *r1 = 0.0f;
        // With a = 0 the second root lies at infinity; 0/0 would give NaN.
        double r = a != 0.0f ? -double(b) / a : (b > 0.0f ? -inf : inf);
        *r2 = float(r);
        return 2;
    }
    double db = b;
    double d = db * db - 4.0 * double(a) * c;
    // !(d >= 0) also refuses NaN input.
    if (!(d >= 0.0))
        return 0;
    double sq = std::sqrt(d);
    double q = b > 0.0f ? (db - sq) * -0.5 : (db + sq) * -0.5;
    *r1 = float(double(c) / q);
    *r2 = float(a != 0.0f ? q / a : (q == 0.0 ? inf : q / a));
    return 2;
}

int UTfindRootBrent(float (*fn)(float x, void *data), void *data, float x1,
                    float x2, float tol, float *root, int maxIter)
{
    // The iterate is kept in double precision: the convergence bound
    // 1e-8·|b| + tol/2 can lie below the spacing of floats, where a float
    // iterate could never meet it. The function is evaluated at the
    // iterate rounded to float, and the root is returned as a float.
    double a = x1, b = x2, c = x2;
    double fa = fn(x1, data), fb = fn(x2, data);
    if ((fa > 0.0 && fb > 0.0) || (fa < 0.0 && fb < 0.0))
        return 0;
    double fc = fb;
    double d = 0.0, e = 0.0;
    for (int iter = 0; iter < maxIter; iter++)
    {
        if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0))
        {
            c = a;
            fc = fa;
            e = d = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb))
        {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        double tol1 = 1e-8 * std::fabs(b) + 0.5 * double(tol);
        double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0.0)
        {
            *root = float(b);
            return 1;
        }
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb))
        {
            // Inverse quadratic interpolation, or a secant step when a = c.
            double p, q;
            double s = fb / fa;
            if (a == c)
            {
                p = 2.0 * xm * s;
                q = 1.0 - s;
            }
            else
            {
                double qq = fa / fc;
                double r = fb / fc;
                p = s * (2.0 * xm * qq * (qq - r) - (b - a) * (r - 1.0));
                q = (qq - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0)
                q = -q;
            p = std::fabs(p);
            double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
            double min2 = std::fabs(e * q);
            if (2.0 * p < (min1 < min2 ? min1 : min2))
            {
                e = d;
                d = p / q;
            }
            else
            {
                d = xm;
                e = d;
            }
        }
        else
        {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        if (std::fabs(d) > tol1)
            b += d;
        else
            b += xm >= 0.0 ? tol1 : -tol1;
        fb = fn(float(b), data);
    }
    return 0;
}

int UTfindRootNewton(void (*fn)(float x, float *f, float *df, void *data),
                     void *data, float x1, float x2, float accuracy,
                     float *root, int maxIter)
{
    float fl, fh, df;
    fn(x1, &fl, &df, data);
    fn(x2, &fh, &df, data);
    if ((fl > 0.0f && fh > 0.0f) || (fl < 0.0f && fh < 0.0f))
        return 0;
    if (fl == 0.0f)
    {
        *root = x1;
        return 1;
    }
    if (fh == 0.0f)
    {
        *root = x2;
        return 1;
    }
    float xl, xh;
    if (fl < 0.0f)
    {
        xl = x1;
        xh = x2;
    }
    else
    {
        xh = x1;
        xl = x2;
    }
    float rts = 0.5f * (x1 + x2);
    float dxold = std::fabs(x2 - x1);
    float dx = dxold;
    float f;
    fn(rts, &f, &df, data);
    if (maxIter < 1)
        return 0;
    for (int j = 1; j <= maxIter; j++)
    {
        // Bisect when the Newton step would leave the bracket or is not
        // shrinking fast enough (also when df is 0).
        if ((double(rts - xh) * df - f) * (double(rts - xl) * df - f) >= 0.0 ||
            std::fabs(2.0 * f) > std::fabs(double(dxold) * df))
        {
            dxold = dx;
            dx = 0.5f * (xh - xl);
            rts = xl + dx;
            if (xl == rts)
            {
                *root = rts;
                return 1;
            }
        }
        else
        {
            dxold = dx;
            dx = f / df;
            float temp = rts;
            rts -= dx;
            if (temp == rts)
            {
                *root = rts;
                return 1;
            }
        }
        if (std::fabs(dx) < accuracy)
        {
            *root = rts;
            return 1;
        }
        fn(rts, &f, &df, data);
        if (f < 0.0f)
            xl = rts;
        else
            xh = rts;
    }
    return 0;
}

float UTunwrapAngle(float reference, float angle)
{
    if (!std::isfinite(reference) || !std::isfinite(angle))
        return angle;
    const double turn = 6.283185307179586;
    const double ref = reference;
    double a = angle;
    // Step towards the reference; a step that leaves the distance equal is
    // taken, one that makes it grow is not.
    double step = ref <= a ? -turn : turn;
    // Whole turns are removed at once (fmod is exact), leaving a within one
    // turn of the reference on the side it started from.
    a = ref + std::fmod(a - ref, turn);
    // At most a few single steps remain; the bound guards against angles so
    // large that a step no longer changes them.
    for (int i = 0; i < 8; i++)
    {
        double next = a + step;
        if (std::fabs(next - ref) > std::fabs(a - ref) || next == a)
            break;
        a = next;
    }
    return float(a);
}
