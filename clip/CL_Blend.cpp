/*
 * Computes the weights, curves and rotation mixes with which clip samples are joined or laid over
 * each other. Scalar helpers turn a position into a weight, fill runs of blend weights or cubic
 * samples, and mix two values, if asked on a periodic scale. Rotations pass from Euler degrees to
 * quaternions, are interpolated there and come back as degrees. The clip's slerp and composite
 * methods only resolve a rotation triple and hand over to blendRotation, which overwrites the
 * clip's own tracks; evaluateRotations reads the tracks and changes nothing.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

// With all four times at 0, evaluate gives 1 at x = 0 and 0 everywhere else until set is called.
void CL_Envelope::init()
{
    t[0] = t[1] = t[2] = t[3] = 0.0f;
    amplitude = 1.0f;
    inShape = CL_SHAPE_EASE_OUT;
    outShape = CL_SHAPE_LINEAR;
}

void CL_Envelope::set(float t0, float t1, float t2, float t3, float amp,
                      int in, int out)
{
    t[0] = t0;
    t[1] = t1;
    t[2] = t2;
    t[3] = t3;
    // The times may come in any order; evaluate tests them in turn and relies on t[0] <= t[1] <=
    // t[2] <= t[3].
    std::sort(t, t + 4);
    amplitude = amp;
    inShape = in;
    outShape = out;
}

// Zero before t[0], rising to t[1], full to t[2], falling through t[3], then zero, all scaled by
// amplitude. The rise cannot divide by zero, since its branch is reached only when t[0] < t[1].
// The fall is one unit longer than t[3] - t[2], so equal times are harmless and the last position
// still counts: with t[2] = 10, t[3] = 13 and a linear fall, x = 13 gives 1 - 3/4 = 0.25. A NaN x
// gives 0.
float CL_Envelope::evaluate(float x) const
{
    float v;
    if (x < t[0])
        v = 0.0f;
    else if (x < t[1])
        v = CLshapeValue(inShape, (x - t[0]) / (t[1] - t[0]), 1);
    else if (x < t[2])
        v = 1.0f;
    else if (x <= t[3])
        v = CLshapeValue(outShape, (x - t[2]) / (t[3] - t[2] + 1.0f), 0);
    else
        v = 0.0f;
    return v * amplitude;
}

// For t from 0 to 1. Except for CL_SHAPE_ADD (constant 1) and unknown shapes (constant 0), the
// falling curve is 1 minus the rising one, so a fade out and a fade in of the same shape sum to 1.
// CL_SHAPE_EASE_IN at t = 0.5 gives about 0.293 rising and 0.707 falling.
float CLshapeValue(int shape, float t, int rising)
{
    const float halfPi = float(M_PI * 0.5);
    float u = 1.0f - t;
    switch (shape)
    {
    case CL_SHAPE_LINEAR:
        return rising ? t : u;
    case CL_SHAPE_EASE_IN:
        return rising ? 1.0f - std::cos(t * halfPi) : std::sin(u * halfPi);
    case CL_SHAPE_EASE_OUT:
        return rising ? std::sin(t * halfPi) : 1.0f - std::cos(u * halfPi);
    case CL_SHAPE_EASE_IN_OUT:
    {
        float v = 0.5f - 0.5f * std::cos(float(M_PI) * t);
        return rising ? v : 1.0f - v;
    }
    case CL_SHAPE_CUBIC:
    {
        float v = (3.0f - 2.0f * t) * t * t;
        return rising ? v : 1.0f - v;
    }
    case CL_SHAPE_ADD:
        return 1.0f;
    default:
        return 0.0f;
    }
}

void CLblendWeights(int n, float *out, float bias, int shape)
{
    CLblendWeightsPart(n, 0, n, out, bias, shape);
}

// Writes weights first to first + count - 1 of a run of n, with out[0] holding weight number
// first. Positions depend on n alone, so a run filled in pieces equals one filled at once.
void CLblendWeightsPart(int n, int first, int count, float *out, float bias, int shape)
{
    if (n < 1 || first < 0 || count < 1 || first >= n)
        return;
    count = std::min(count, n - first);
    // The n weights lie strictly between the two ends: n = 3 gives t = 0.25, 0.5 and 0.75, never 0
    // or 1.
    double h = 1.0 / (n + 1);
    double e;
    // Bias becomes an exponent e such that 0.5 to the power e is 1 - bias: bias 0.75 gives e = 2
    // and a middle weight of 0.25. Near bias 1 the logarithm would run to infinity, so a huge
    // exponent stands in and drives the weights to 0; bias 0 or less gives e = 0 and weights of 1.
    // Only the linear and ease-in-out shapes use e.
    if (bias == 0.5f)
        e = 1.0;
    else if (bias >= 0.0f && bias <= 1.0f)
        e = std::fabs(1.0 - bias) <= 1e-5 ? 1e10
                                          : std::log(1.0 - bias) / std::log(0.5);
    else if (bias < 0.0f)
        e = 0.0;
    else
        e = 1e10;
    for (int k = 0; k < count; k++)
    {
        double t = (first + k + 1) * h;
        double w;
        switch (shape)
        {
        case CL_SHAPE_LINEAR:
            w = e != 1.0 ? std::pow(t, e) : t;
            break;
        case CL_SHAPE_EASE_IN:
            w = std::exp(5.0 * t - 5.0);
            break;
        case CL_SHAPE_EASE_OUT:
            w = 1.0 - std::exp(-5.0 * t);
            break;
        case CL_SHAPE_EASE_IN_OUT:
            w = (std::sin((2.0 * t - 1.0) * M_PI * 0.5) + 1.0) * 0.5;
            if (e != 1.0)
                w = std::pow(w, e);
            break;
        case CL_SHAPE_ADD:
            if (k == 0)
                std::fprintf(stderr, "Internal programming error: BLEND_ADD "
                                     "does not require blend values\n");
            return;
        default:
            return;
        }
        out[k] = float(w);
    }
}

// Finds c, highest power first, so that c[0]x^3 + c[1]x^2 + c[2]x + c[3] meets both points with
// the given slopes. Returns 0 when there is no such solution, with c still usable as the constant
// y0.
int CLcubicSegment(float x0, float y0, float slope0, float x1, float y1,
                   float slope1, float c[4])
{
    if (x0 == x1)
    {
        c[0] = c[1] = c[2] = 0.0f;
        c[3] = y0;
        return 0;
    }
    // The rows state, in order, the value at x0, the value at x1, the slope at x0 and the slope at
    // x1; rhs must keep this order.
    UT_Matrix4 m(x0 * x0 * x0, x0 * x0, x0, 1.0f, //
                 x1 * x1 * x1, x1 * x1, x1, 1.0f, //
                 3 * x0 * x0, 2 * x0, 1.0f, 0.0f, //
                 3 * x1 * x1, 2 * x1, 1.0f, 0.0f);
    if (m.invert() != 0)
    {
        c[0] = c[1] = c[2] = 0.0f;
        c[3] = y0;
        return 0;
    }
    float rhs[4] = {y0, y1, slope0, slope1};
    for (int i = 0; i < 4; i++)
    {
        double s = 0.0;
        for (int j = 0; j < 4; j++)
            s += double(m(i, j)) * rhs[j];
        c[i] = float(s);
    }
    return 1;
}

void CLcubicFill(int n, float *out, float x0, float y0, float slope0,
                 float x1, float y1, float slope1)
{
    CLcubicFillPart(0, n, out, x0, y0, slope0, x1, y1, slope1);
}

void CLcubicFillPart(int first, int count, float *out, float x0, float y0,
                     float slope0, float x1, float y1, float slope1)
{
    float c[4];
    // The result can be ignored because a failed fit leaves the constant y0 in c.
    CLcubicSegment(x0, y0, slope0, x1, y1, slope1, c);
    for (int k = 0; k < count; k++)
    {
        // Samples start one unit after x0, which is itself not written: x0 = 10 and first = 0 give
        // x = 11, 12, 13.
        float x = x0 + float(first + k + 1);
        out[k] = ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
    }
}

namespace {

// Angles are in degrees. The transpose before the quaternion is made pairs with the one applied
// after getRotationMatrix where angles are extracted; dropping just one of them would yield the
// inverse rotation.
UT_Quaternion clEulerToQuaternion(float x, float y, float z,
                                  const UT_TransformOrder &order)
{
    const float toRad = float((1.0 / 180.0) * M_PI);
    UT_Matrix3 identity;
    identity.identity();
    UT_Matrix3 m;
    identity.rotate(x * toRad, y * toRad, z * toRad, order, m);
    UT_Matrix3 t;
    m.transpose(t);
    UT_Quaternion q;
    q.updateFromRotationMatrix(t);
    return q;
}

// q and -q are the same rotation: b is negated when it lies in the other
// half of the sphere from a, so that blending them takes the shorter of
// the two arcs (a blend of 350 and 10 degrees passes 0, not 180).
void clSameHemisphere(const UT_Quaternion &a, UT_Quaternion &b)
{
    if (a.dot(b) < 0.0)
        b.assign(-b.x(), -b.y(), -b.z(), -b.w());
}

// Brings b within half a period of a (both already reduced).
float clNearPeriod(float a, float b, float period)
{
    float half = period * 0.5f;
    // A difference of exactly half a period is left alone. With period 360, a = 350 and b = 10 the
    // second loop moves b to 370.
    while (b - a > half)
        b -= period;
    while (a - b > half)
        b += period;
    return b;
}

} // namespace

// Blends one fixed pair of rotations n times, a weight for each output. Null weights mean 1
// throughout and null spins mean 0. The angles are extracted afresh for each output, so
// neighbouring results may differ by whole turns; blendRotation unwraps its tracks for that
// reason.
void CLfillRotationBlend(float *outX, float *outY, float *outZ, float ax,
                         float ay, float az, float bx, float by, float bz,
                         int n, const float *weights, const float *spins,
                         const UT_TransformOrder &order)
{
    UT_Quaternion qa = clEulerToQuaternion(ax, ay, az, order);
    UT_Quaternion qb = clEulerToQuaternion(bx, by, bz, order);
    clSameHemisphere(qa, qb);
    for (int k = 0; k < n; k++)
    {
        float t = weights ? weights[k] : 1.0f;
        float s = spins ? spins[k] : 0.0f;
        UT_Quaternion q;
        qa.interpolate(q, qb, t, s);
        UT_Matrix3 m, mt;
        q.getRotationMatrix(m);
        m.transpose(mt);
        UT_Vector3 angles(0.0f, 0.0f, 0.0f);
        mt.extractAngles(angles, order);
        outX[k] = angles.x() * 57.29577951308232f;
        outY[k] = angles.y() * 57.29577951308232f;
        outZ[k] = angles.z() * 57.29577951308232f;
    }
}

float CLblendValue(float a, float b, float mix, float weight, float period)
{
    if (period > 0.0f)
    {
        a = std::fmod(a, period);
        b = clNearPeriod(a, std::fmod(b, period), period);
    }
    return (1.0f - mix * weight) * a + weight * b;
}

int CL_Clip::slerpRotation(int triple, const float *x, const float *y,
                           const float *z, int n, float index,
                           const float *spin, const CL_Track *weights)
{
    int ix = -1, iy = -1, iz = -1;
    // Checked here because blendRotation returns nothing and so cannot report a triple that does
    // not resolve.
    if (!getRotation(triple, ix, iy, iz))
        return 0;
    blendRotation(triple, x, y, z, n, index, spin, 0.0f, weights, nullptr);
    return 1;
}

int CL_Clip::slerpRotationShape(int triple, const float *x, const float *y,
                                const float *z, int n, float index,
                                const float *spin, const CL_Envelope &shape)
{
    int ix = -1, iy = -1, iz = -1;
    if (!getRotation(triple, ix, iy, iz))
        return 0;
    blendRotation(triple, x, y, z, n, index, spin, 0.0f, nullptr, &shape);
    return 1;
}

// Passes base as one constant for all samples where slerpRotation passes a spin array. Note that
// index comes before n here, the reverse of slerpRotation; int and float convert silently, so
// swapped arguments would still compile.
int CL_Clip::compositeRotations(int triple, const float *x, const float *y,
                                const float *z, float index, int n, float base,
                                const CL_Track *effect)
{
    int ix = -1, iy = -1, iz = -1;
    if (!getRotation(triple, ix, iy, iz))
        return 0;
    blendRotation(triple, x, y, z, n, index, nullptr, base, effect, nullptr);
    return 1;
}

int CL_Clip::compositeRotations(int triple, const float *x, const float *y,
                                const float *z, float index, int n, float base,
                                const CL_Envelope &effect)
{
    int ix = -1, iy = -1, iz = -1;
    if (!getRotation(triple, ix, iy, iz))
        return 0;
    blendRotation(triple, x, y, z, n, index, nullptr, base, nullptr, &effect);
    return 1;
}

// Samples n evenly spaced positions with both start and end included; a single sample is taken at
// the midpoint. From 0 to 10, n = 5 reads 0, 2.5, 5, 7.5 and 10, while n = 1 reads 5.
int CL_Clip::evaluateRotations(int triple, float start, float end, float *x,
                               float *y, float *z, int n) const
{
    int ix = -1, iy = -1, iz = -1;
    if (!getRotation(triple, ix, iy, iz))
        return 0;
    const CL_Track *tx = getTrack(ix), *ty = getTrack(iy), *tz = getTrack(iz);
    if (!tx || !ty || !tz)
        return 0;
    if (n < 1)
        return 1;
    const UT_TransformOrder order(UT_TransformOrder::TSR, myRotationOrder);
    const CL_Track *tracks[3] = {tx, ty, tz};
    float *out[3] = {x, y, z};
    // Positions are made relative to the clip's start, as evaluateSingle takes track indices.
    // Doubles keep the fraction f fine enough for the rounding test below.
    const double from = double(start) - myStart, to = double(end) - myStart;
    const double step = n > 1 ? (to - from) / double(n - 1) : 0.0;
    const float toRad = float(M_PI / 180.0);
    const float toDeg = 57.29577951308232f;
    for (int k = 0; k < n; k++)
    {
        const double at = n > 1 ? from + double(k) * step : 0.5 * (from + to);
        // An infinite or NaN position has no neighbouring samples to blend, so each track answers
        // for it directly.
        if (!std::isfinite(at))
        {
            for (int c = 0; c < 3; c++)
                out[c][k] = tracks[c]->evaluateSingle(float(at));
            continue;
        }
        const double whole = std::floor(at);
        const double f = at - whole;
        // On (or within rounding of) a sample: that sample's angles as they
        // are stored, extend rules outside the data.
        if (f < 1e-5 || f > 1.0 - 1e-5)
        {
            const float i = float(f < 0.5 ? whole : whole + 1.0);
            for (int c = 0; c < 3; c++)
                out[c][k] = tracks[c]->evaluateSingle(i);
            continue;
        }
        float a[3], b[3];
        for (int c = 0; c < 3; c++)
        {
            a[c] = tracks[c]->evaluateSingle(float(whole));
            b[c] = tracks[c]->evaluateSingle(float(whole + 1.0));
        }
        UT_Quaternion qa = clEulerToQuaternion(a[0], a[1], a[2], order);
        UT_Quaternion qb = clEulerToQuaternion(b[0], b[1], b[2], order);
        clSameHemisphere(qa, qb);
        UT_Quaternion q;
        qa.interpolate(q, qb, float(f), 0.0f);
        UT_Matrix3 m, mt;
        q.getRotationMatrix(m);
        m.transpose(mt);
        // Of the Euler triples of the blended rotation, the one nearest the
        // straight blend of the two samples' angles, so that the result
        // keeps the tracks' own turns (no jump from 359 to -1).
        float ref[3], r[3];
        for (int c = 0; c < 3; c++)
            ref[c] = float((1.0 - f) * a[c] + f * b[c]) * toRad;
        mt.extractAnglesNear(order, &r[0], &r[1], &r[2], ref[0], ref[1],
                             ref[2]);
        for (int c = 0; c < 3; c++)
            out[c][k] = r[c] * toDeg;
    }
    return 1;
}

// The weight at sample k of a clip of length n from a weight track: the
// value at the same fraction of the weight track's own index range.
float CLweightAt(const CL_Track *weights, int k, int n)
{
    if (!weights)
        return 1.0f;
    float u = n > 1 ? float(k) / float(n - 1) : 0.0f;
    const CL_Clip *wc = weights->getClip();
    float s = wc ? wc->getStart() : 0.0f;
    // The start s cancels out in the end, leaving u * (length - 1). With n = 5, k = 2 and a weight
    // track of 9 samples, u is 0.5 and the index read is 4.
    float e = s + float(weights->getLength()) - 1.0f;
    return weights->evaluateSingle((1.0f - u) * s + u * e - s);
}

// The clip's own angles are the first rotation and x, y, z the second. x, y, z and spin are
// indexed by k but the tracks by i, so input lying before the clip's start is skipped, not
// shifted. A given shape takes precedence over weights, and spin over keep.
void CL_Clip::blendRotation(int triple, const float *x, const float *y,
                            const float *z, int n, float index,
                            const float *spin, float keep,
                            const CL_Track *weights, const CL_Envelope *shape)
{
    int ix = -1, iy = -1, iz = -1;
    getRotation(triple, ix, iy, iz);
    CL_Track *tx = getTrack(ix), *ty = getTrack(iy), *tz = getTrack(iz);
    if (!tx || !ty || !tz)
        return;
    UT_TransformOrder order(UT_TransformOrder::TSR, myRotationOrder);
    // Adding 0.5 before truncating rounds to the nearest sample: index 12.6 in a clip starting at
    // 10 gives 3. The value stays a double until the range test has passed, so the conversion to
    // int cannot overflow.
    double k0d = std::trunc(double(index) - myStart + 0.5);
    int len = myTrackLength;
    for (int k = 0; k < n; k++)
    {
        double at = k0d + k;
        // Only samples of the clip are replaced; a NaN start (from a damaged
        // clip) replaces none.
        if (!(at >= 0 && at < len))
            continue;
        int i = int(at);
        // The envelope is evaluated at a position that includes the clip's start, whereas a weight
        // track is stretched over the clip's whole length len, not over the n samples being
        // blended.
        float w = shape ? shape->evaluate(float(at) + myStart)
                        : CLweightAt(weights, i, len);
        float s = spin ? spin[k] : keep;
        float ox, oy, oz;
        CLfillRotationBlend(&ox, &oy, &oz, (*tx)(i), (*ty)(i), (*tz)(i), x[k],
                            y[k], z[k], 1, &w, &s, order);
        (*tx)(i) = ox;
        (*ty)(i) = oy;
        (*tz)(i) = oz;
    }
    // Done once after the loop, when all blended samples are stored, since an extracted angle may
    // sit a whole turn away from its neighbours.
    tx->unwrap(180.0f);
    ty->unwrap(180.0f);
    tz->unwrap(180.0f);
}
