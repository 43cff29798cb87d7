// The math group's shaping and vector geometry functions: clamp, smooth
// steps, range fitting, lengths and distances, the distance to a segment,
// reflection, refraction, Fresnel factors, dot and cross products, normal
// flipping and clipping a segment against a plane or a box. Intermediate
// values are doubles; float results are rounded once, when stored.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLanes.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"

#include <cmath>

using namespace qellib;

namespace qelvector {

// Double-precision working form of a vector. Ops widen their float arguments to it, compute, and
// round back through narrow once, so rounding errors do not build up between steps.
struct D3 {
    double x, y, z;
};
inline D3 wide(const F3 &a) { return D3{a.v[0], a.v[1], a.v[2]}; }
inline F3 narrow(const D3 &a) { return F3{{(float)a.x, (float)a.y, (float)a.z}}; }
inline double dot(const D3 &a, const D3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3 operator-(const D3 &a, const D3 &b) { return D3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 operator+(const D3 &a, const D3 &b) { return D3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3 operator*(double s, const D3 &a) { return D3{s * a.x, s * a.y, s * a.z}; }

// The lower bound is tested first, so with crossed bounds it wins for small values: clampOp(5, 10,
// 0) gives 10, while 20 gives 0. A NaN v fails both comparisons and comes back unchanged.
template <class T> T clampOp(T v, T lo, T hi) { return v < lo ? lo : v > hi ? hi : v; }
template <class V> V clampEach(V v, V lo, V hi)
{
    // The component count comes from the size of V, 3 for F3 and 4 for F4, so V must hold nothing
    // but floats.
    for (size_t k = 0; k < sizeof(V) / sizeof(float); k++)
        v.v[k] = clampOp(v.v[k], lo.v[k], hi.v[k]);
    return v;
}

double smoothStep(double lo, double hi, double v)
{
    // The bounds are tested before the width. With lo equal to hi this leaves a step: 0 below, 1
    // above and 0.5 exactly on the edge. With lo above hi the result jumps from 0 to 1 at lo.
    if (v < lo)
        return 0.0;
    if (v > hi)
        return 1.0;
    const double d = hi - lo;
    // Keeps the division below away from a zero or tiny width.
    if (std::fabs(d) <= 1e-8)
        return 0.5;
    // Here t lies in 0 .. 1 and the result is 3t^2 - 2t^3. For lo 0, hi 2 and v 0.5, t is 0.25 and
    // the result 0.15625.
    const double t = (v - lo) / d;
    return t * ((3.0 - (t + t)) * t);
}
float smooth4(float lo, float hi, float v) { return (float)smoothStep(lo, hi, v); }
// Smooth step with a roll-off r. From 1 up, r is an exponent that holds the curve down; between 0
// and 1 the mirrored form lifts it. At s = 0.5, r = 2 gives 0.25 and r = 0.5 gives 0.75. An r of 0
// or less gives 1 even for v below lo.
float smooth5(float lo, float hi, float v, float r)
{
    if (r <= 0.0f)
        return 1.0f;
    const double s = smoothStep(lo, hi, v);
    if (r >= 1.0f)
        return (float)std::pow(s, (double)r);
    return (float)(1.0 - std::pow(1.0 - s, 1.0 / (double)r));
}

// Maps v from the range a .. b to c .. e, held at c and e outside it: fitF(5, 0, 10, 100, 200) is
// 5 * 100 / 10 + 100 = 150.
float fitF(float v, float a, float b, float c, float e)
{
    const float d = (float)((double)b - a);
    // A source range this narrow gives the middle of the target range whatever v is. Unlike
    // smoothStep, this test comes before the bounds.
    if (d >= -1e-5f && d <= 1e-5f)
        return (float)(((double)e + c) * 0.5);
    if (v < a)
        return c;
    // A source range with a above b does not get here with a true test: v is either below a,
    // giving c, or above b, giving e.
    if (v <= b)
        return (float)(((double)v - a) * ((double)e - c) / (double)d + c);
    return e;
}
template <class V> V fitEach(V v, V a, V b, V c, V e)
{
    for (size_t k = 0; k < sizeof(V) / sizeof(float); k++)
        v.v[k] = fitF(v.v[k], a.v[k], b.v[k], c.v[k], e.v[k]);
    return v;
}

// Unit length unless the squared length (as a float) is at most the
// smallest normal float or exactly 1: zero vectors stay zero.
D3 normalized(D3 v)
{
    const float s = (float)dot(v, v);
    // A NaN length fails the first comparison, so such a vector is returned as it is.
    if (s > 1.1754944e-38f && s != 1.0f) {
        const double k = 1.0 / std::sqrt((double)s);
        v = k * v;
    }
    return v;
}
F3 normalizeV(F3 a)
{
    // The same test as in normalized, made first so that a vector needing no scaling is returned
    // directly. The two tests must stay alike.
    const float s = (float)dot(wide(a), wide(a));
    if (!(s > 1.1754944e-38f && s != 1.0f))
        return a;
    return narrow(normalized(wide(a)));
}
// The squares are summed as doubles, so a component of 1e30, whose square no float can hold, still
// has a finite length.
float lengthV(F3 a) { return (float)std::sqrt(dot(wide(a), wide(a))); }
float length2V(F3 a) { return (float)dot(wide(a), wide(a)); }
float distanceVV(F3 a, F3 b)
{
    const D3 d = wide(a) - wide(b);
    return (float)std::sqrt(dot(d, d));
}
float distance2VV(F3 a, F3 b)
{
    const D3 d = wide(a) - wide(b);
    return (float)dot(d, d);
}

} // namespace qelvector

// Projects q on the line through a and b and picks one of three distances: to a, to the line, or
// to b. For a = (0,0,0), b = (2,0,0), q = (1,3,0), t is 2 / 4 = 0.5 and the squared distance 10 -
// 0.25 * 4 = 9, so the result is 3.
float QELdistanceToSegment(const float *a3, const float *b3, const float *q3)
{
    using namespace qelvector;
    const D3 a{a3[0], a3[1], a3[2]}, b{b3[0], b3[1], b3[2]}, q{q3[0], q3[1], q3[2]};
    const D3 d = b - a, w = q - a;
    const double dd = dot(d, d);
    // A segment shorter than about 1e-6 counts as the point a, which also keeps dd from dividing
    // by zero.
    if (dd < 1e-12)
        return (float)std::sqrt(dot(w, w));
    const double t = dot(w, d) / (double)(float)dd;
    if (t < 0.0)
        return (float)std::sqrt(dot(w, w));
    const float tf = (float)t;
    if (tf <= 1.0f) {
        const double s = dot(w, w) - (double)tf * tf * dd;
        // For q on or very near the line, rounding can take the difference just below zero, where
        // the square root would give NaN.
        return s < 0.0 ? 0.0f : (float)std::sqrt(s);
    }
    const D3 e = q - b;
    return (float)std::sqrt(dot(e, e));
}

void QELfresnelFactors(const float *I3, const float *N3, float eta, float &kr, float &kt)
{
    using namespace qelvector;
    const D3 I{I3[0], I3[1], I3[2]}, N{N3[0], N3[1], N3[2]};
    const double p = dot(I, N);
    double c, e;
    // c becomes the cosine without its sign. A ray running along N takes the reciprocal of eta, as
    // if crossing the surface the other way.
    if (p <= 0.0) {
        c = -p;
        e = eta;
    } else {
        c = p;
        e = 1.0 / (double)eta;
    }
    const float e2 = (float)(e * e);
    const double g2 = c * c + 1.0 / (double)e2 - 1.0;
    // Total reflection: no transmitted ray exists, and the square root below would have no real
    // value.
    if (g2 <= 0.0) {
        kr = 1.0f;
        kt = 0.0f;
        return;
    }
    const double g = std::sqrt(g2);
    const float a = (float)(g - c);
    const double b = g + c;
    const float u = (float)((double)a * c + 1.0);
    kr = (float)(0.5 * (double)a * a / (b * b));
    const double cb = c * b - 1.0;
    kr = (float)((cb * cb / ((double)u * u) + 1.0) * kr);
    kt = (float)((1.0 - (double)kr) * e2);
}

void QELfresnelFull(const float *I3, const float *N3, float eta, float &kr, float &kt,
                    float *R3, float *T3)
{
    using namespace qelvector;
    const D3 I{I3[0], I3[1], I3[2]}, N{N3[0], N3[1], N3[2]};
    double c = -dot(I, N);
    D3 T = I;
    // With equal media the ray passes unchanged. A cosine of exactly 0 has to be caught here
    // because rp divides by c.
    if (eta == 1.0f || c == 0.0) {
        kr = 0.0f;
        kt = 1.0f;
        c = std::fabs(c);
    } else {
        double e;
        if (c < 0.0) {
            c = -c;
            e = 1.0 / (double)eta;
        } else {
            e = eta;
        }
        const float e2 = (float)(e * e);
        // For unit vectors this is the squared cosine of the refracted ray's angle; zero or less
        // means total reflection.
        const double k = 1.0 - (1.0 - c * c) * e2;
        if (k <= 0.0) {
            kr = 1.0f;
            kt = 0.0f;
        } else {
            const double g = std::sqrt(k);
            // The amplitudes of the two polarizations; kr is the mean of their squares. With c = 1
            // and e = 0.5 both are 1/3, giving kr = 1/9 and kt = 2/9 as in QELfresnelFactors.
            const double rs = (c - g * e) / (g * e + c);
            const double rp = (1.0 / c - e / g) / (1.0 / c + e / g);
            kr = (float)(0.5 * rs * rs + 0.5 * rp * rp);
            kt = (float)((1.0 - (double)kr) * e2);
            T = normalized(e * I + (c * e - g) * N);
        }
    }
    const D3 R = I + (2.0 * c) * N;
    R3[0] = (float)R.x, R3[1] = (float)R.y, R3[2] = (float)R.z;
    T3[0] = (float)T.x, T3[1] = (float)T.y, T3[2] = (float)T.z;
}

// Moves m along the segment toward o onto the plane (a, b, c, d), held at
// double: the box planes are intermediate values.
void QELclipToPlane(float *m, const float *o, const double *plane)
{
    // The step is num / den, m's plane value over the change in that value from o to m. For the
    // plane (1, 0, 0, -1), m = (3,0,0) and o = (0,0,0), it is 2 / 3, which moves m to x = 1.
    const double mn = (double)m[0] * plane[0] + (double)m[1] * plane[1] + (double)m[2] * plane[2];
    const double on = (double)o[0] * plane[0] + (double)o[1] * plane[1] + (double)o[2] * plane[2];
    const float den = (float)(mn - on);
    const float num = (float)(plane[3] + mn);
    double t;
    // Comparing num with den first settles the steps that would fall beyond o or behind m, so
    // those are held at 1 or 0 without dividing. The comparisons turn round with the sign of den.
    if (den <= 0.0f)
        t = num < den ? 1.0 : num <= 0.0f ? (double)num / den : 0.0;
    else
        t = num >= den ? 1.0 : num < 0.0f ? 0.0 : (double)num / den;
    for (int k = 0; k < 3; k++)
        m[k] = (float)((1.0 - t) * m[k] + t * o[k]);
}

namespace qelvector {

float ptlined(F3 a, F3 b, F3 q) { return QELdistanceToSegment(a.v, b.v, q.v); }

// N is not normalized here, so it must have unit length: (1,-1,0) on (0,1,0) gives (1,1,0).
F3 reflectV(F3 i, F3 n)
{
    const D3 I = wide(i), N = wide(n);
    return narrow(I - (2.0 * dot(N, I)) * N);
}

F3 refractV(F3 i, F3 n, float eta)
{
    const D3 I = wide(i), N = wide(n);
    const double c = -dot(N, I);
    const double k = 1.0 - (1.0 - c * c) * (double)eta * eta;
    if (k < 0.0)
        return F3{{0, 0, 0}};
    return narrow((double)eta * I + ((double)eta * c - std::sqrt(k)) * N);
}

float dotVV(F3 a, F3 b) { return (float)dot(wide(a), wide(b)); }
// dotVV on four elements: the products and sums in double lanes in the
// same order, each rounded once to a float.
struct DotLanes {
    typedef double D2 __attribute__((vector_size(16)));
    typedef float F2 __attribute__((vector_size(8)));
    // Widens the lower (h = 0) or upper (h = 1) two of four floats to doubles.
    static D2 half(Lanes4 v, int h)
    {
        const F2 f = h ? __builtin_shufflevector(v, v, 2, 3) : __builtin_shufflevector(v, v, 0, 1);
        return __builtin_convertvector(f, D2);
    }
    // Each operand is three lane vectors, the x, y and z of four elements. The two halves are
    // computed apart and joined again in element order.
    Lanes4 operator()(const Lanes4 *a, const Lanes4 *b) const
    {
        F2 out[2];
        for (int h = 0; h < 2; h++) {
            const D2 s = half(a[0], h) * half(b[0], h) + half(a[1], h) * half(b[1], h) +
                         half(a[2], h) * half(b[2], h);
            out[h] = __builtin_convertvector(s, F2);
        }
        return __builtin_shufflevector(out[0], out[1], 0, 1, 2, 3);
    }
};
// The fourth component of b takes no part.
float dotVP(F3 a, F4 b) { return (float)((double)a.v[0] * b.v[0] + (double)a.v[1] * b.v[1] + (double)a.v[2] * b.v[2]); }
float dotPV(F4 a, F3 b) { return dotVP(b, a); }
F3 crossV(F3 a, F3 b)
{
    const D3 A = wide(a), B = wide(b);
    return narrow(D3{A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x});
}
// Only a and b decide the flip; n is not tested. A dot product of exactly 0 keeps n.
F3 frontface(F3 n, F3 a, F3 b)
{
    if (dot(wide(a), wide(b)) > 0.0)
        return F3{{-n.v[0], -n.v[1], -n.v[2]}};
    return n;
}

// The Fresnel ops run per active element when kr (argument 4) is varying
// and the run has several elements; otherwise once. Unmasked: every
// element is active, so no mask byte is read.
template <bool Full, bool Masked = true> int fresnelOp(QEL_Instance &inst, QEL_Mask &m)
{
    // Computed once, a varying output's element 0 is written only when
    // that element is active.
    const bool skipVarying = Masked && m.n > 0 && m.bytes[0];
    // Computes element i into locals and only then stores, so inputs are read before any output is
    // written.
    auto one = [&](int i, bool once) {
        const F3 &I = argAt<F3>(inst, 1, i);
        const F3 &N = argAt<F3>(inst, 2, i);
        const float eta = argAt<float>(inst, 3, i);
        float kr, kt, R[3], T[3];
        if (Full)
            QELfresnelFull(I.v, N.v, eta, kr, kt, R, T);
        else
            QELfresnelFactors(I.v, N.v, eta, kr, kt);
        // A varying output is indexed by element and component count, a uniform one is written at
        // its single value.
        auto store = [&](int k, const float *v, int comps) {
            if (once && skipVarying && inst.isVarying(k))
                return;
            float *p = static_cast<float *>(inst.value(k));
            std::memcpy(p + (inst.isVarying(k) ? i * comps : 0), v, sizeof(float) * comps);
        };
        store(4, &kr, 1);
        store(5, &kt, 1);
        if (Full) {
            store(6, R, 3);
            store(7, T, 3);
        }
    };
    if (inst.isVarying(4) && m.n > 1) {
        for (int i = 0; i < m.n; i++)
            if (!Masked || !m.bytes[i])
                one(i, false);
    } else if (m.inactive < m.n) {
        // With a single element, an inactive count below m.n already means it is active, so
        // skipping applies only to longer runs.
        one(0, m.n > 1);
    }
    return Full ? 8 : 6;
}

// Entries in these lists count arguments from 0, while inst.value counts from 1: 3 and 4 are kr
// and kt, the arguments 4 and 5.
const int *fresnelRefList(QEL_Op &)
{
    static const int list[] = {3, 4, QEL_REFLIST_END};
    return list;
}
const int *fresnelFullRefList(QEL_Op &)
{
    static const int list[] = {3, 4, 5, 6, QEL_REFLIST_END};
    return list;
}
// Argument 0 written; the end points read and written.
const int *clipRefList(QEL_Op &)
{
    static const int list[] = {0, ~1, ~2, QEL_REFLIST_END};
    return list;
}

// A true distance only when the plane's normal has unit length; clipSegment needs just the sign.
inline double planeDistance(const float *p, const double *plane)
{
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// Keeps the part of p0 p1 on the negative side of the plane: 1 when some
// part is kept.
int32_t clipSegment(float *p0, float *p1, const double *plane)
{
    // Bit 1 stands for p0 kept, bit 2 for p1. A point exactly on the plane counts as outside. With
    // both bits set neither point moves; with one, the outside point is pulled toward the kept
    // one.
    const int code = (planeDistance(p0, plane) < 0.0 ? 1 : 0) |
                     (planeDistance(p1, plane) < 0.0 ? 2 : 0);
    if (code == 0)
        return 0;
    if (code == 1)
        QELclipToPlane(p1, p0, plane);
    else if (code == 2)
        QELclipToPlane(p0, p1, plane);
    return 1;
}

// Every active element clips its end points (uniform ones again at every
// element); a uniform result holds the last active element's code.
template <bool Box> int clipOp(QEL_Instance &inst, QEL_Mask &m)
{
    int32_t *r = static_cast<int32_t *>(inst.value(1));
    F3 *p0 = static_cast<F3 *>(inst.value(2));
    F3 *p1 = static_cast<F3 *>(inst.value(3));
    // Used as strides: 0 keeps a uniform argument at its one value for every element.
    const int rs = inst.isVarying(1), s0 = inst.isVarying(2), s1 = inst.isVarying(3);
    // The box's margins and planes are intermediate values, held at
    // double; the plane argument is widened.
    double planes[6][4];
    int count = 1;
    if (Box) {
        const F3 lo = *static_cast<const F3 *>(inst.value(4));
        const F3 hi = *static_cast<const F3 *>(inst.value(5));
        count = 6;
        for (int a = 0; a < 3; a++) {
            // Widens the box a little on both sides, since points exactly on a plane are dropped.
            // For an axis from 0 to 2 the margin is 0.00002, and x is kept strictly between
            // -0.00002 and 2.00002.
            const double eps = ((double)hi.v[a] - lo.v[a]) * 1e-5;
            double *lower = planes[2 * a], *upper = planes[2 * a + 1];
            for (int k = 0; k < 3; k++)
                lower[k] = upper[k] = 0.0;
            lower[a] = -1.0;
            lower[3] = (double)lo.v[a] - eps;
            upper[a] = 1.0;
            upper[3] = -(double)hi.v[a] - eps;
        }
    } else {
        const F4 &plane = *static_cast<const F4 *>(inst.value(4));
        for (int k = 0; k < 4; k++)
            planes[0][k] = plane.v[k];
    }
    for (int i = 0; i < m.n; i++) {
        if (m.bytes[i])
            continue;
        int32_t code = 1;
        // Each plane clips what the planes before it left, and the first that leaves nothing ends
        // the loop. End points moved by earlier planes stay moved even when the result is 0.
        for (int p = 0; p < count && code; p++)
            code = clipSegment(p0[i * s0].v, p1[i * s1].v, planes[p]);
        r[i * rs] = code;
    }
    return Box ? 6 : 5;
}

// smooth@FFFFF with a uniform roll-off of exactly 1 is smooth@FFFF.
int smooth5Masked(QEL_Instance &inst, QEL_Mask &m)
{
    // The bit pattern is that of 1.0f. A power of 1 changes nothing, so the shorter function gives
    // the same curve without calling pow.
    if (!inst.isVarying(5) && floatBits(*static_cast<const float *>(inst.value(5))) == 0x3F800000u) {
        qelLoop<kMap, true, float, float, float, float>(inst, m, smooth4);
        // Stated outright because the loop above handles one argument fewer than this instruction
        // has.
        return 6;
    }
    return qelLoop<kMapEach, true, float, float, float, float, float>(inst, m, smooth5);
}

template <auto Fn, class R, class... In>
void reg(QEL_Context &ctx, const char *text, bool unmasked, bool broadcast = true)
{
    // The mode is a template argument of addLoopOp, so the run-time flag has to choose between two
    // instantiations.
    if (broadcast)
        addLoopOp<kMap, Fn, R, In...>(ctx, text, unmasked);
    else
        addLoopOp<kMapEach, Fn, R, In...>(ctx, text, unmasked);
}

} // namespace qelvector

void QELaddVectorOps(QEL_Context &ctx)
{
    using namespace qelvector;
    using F = float;
    using I = int32_t;
    reg<clampOp<I>, I, I, I, I>(ctx, "clamp@IIII", false);
    reg<clampOp<F>, F, F, F, F>(ctx, "clamp@FFFF", true);
    reg<clampEach<F3>, F3, F3, F3, F3>(ctx, "clamp@VVVV", false);
    reg<clampEach<F4>, F4, F4, F4, F4>(ctx, "clamp@PPPP", false);
    reg<smooth4, F, F, F, F>(ctx, "smooth@FFFF", true);
    new QEL_Op(ctx, 5, "smooth@FFFFF", smooth5Masked);
    reg<fitF, F, F, F, F, F, F>(ctx, "fit@FFFFFF", false, false);
    reg<fitEach<F3>, F3, F3, F3, F3, F3, F3>(ctx, "fit@VVVVVV", false, false);
    reg<fitEach<F4>, F4, F4, F4, F4, F4, F4>(ctx, "fit@PPPPPP", false, false);
    reg<normalizeV, F3, F3>(ctx, "normalize@VV", true);
    reg<lengthV, F, F3>(ctx, "length@FV", true);
    reg<distanceVV, F, F3, F3>(ctx, "distance@FVV", false);
    reg<length2V, F, F3>(ctx, "length2@FV", true);
    reg<distance2VV, F, F3, F3>(ctx, "distance2@FVV", false);
    reg<ptlined, F, F3, F3, F3>(ctx, "ptlined@FVVV", false);
    reg<reflectV, F3, F3, F3>(ctx, "reflect@VVV", true);
    reg<refractV, F3, F3, F3, F>(ctx, "refract@VVVF", true);
    // The outputs come last here, not first, hence the reference list. This form also supplies the
    // instantiation that reads no mask; the seven-argument one has only the masked version.
    new QEL_Op(ctx, 5, "fresnel@VVFFF", fresnelOp<false>, nullptr, fresnelOp<false, false>,
               fresnelRefList);
    new QEL_Op(ctx, 7, "fresnel@VVFFFVV", fresnelOp<true>, nullptr, nullptr,
               fresnelFullRefList);
    addPairLaneOp<dotVV, DotLanes, F, F3, F3>(ctx, "dot@FVV");
    reg<dotVP, F, F3, F4>(ctx, "dot@FVP", false);
    reg<dotPV, F, F4, F3>(ctx, "dot@FPV", false);
    reg<crossV, F3, F3, F3>(ctx, "cross@VVV", true);
    reg<frontface, F3, F3, F3, F3>(ctx, "frontface@VVVV", true, false);
    new QEL_Op(ctx, 4, "clip@IVVP", clipOp<false>, nullptr, nullptr, clipRefList);
    new QEL_Op(ctx, 5, "clip@IVVVV", clipOp<true>, nullptr, nullptr, clipRefList);
}
