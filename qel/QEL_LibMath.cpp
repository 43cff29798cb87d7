// The math group's scalar functions: one-argument functions of floats,
// vectors and points (each component widened, evaluated in double and
// rounded once), rounding by the float's bit pattern, and the functions of
// several arguments (arctangent, power, attenuation, remainder, averages,
// extremes, interpolation). QELaddMathOps registers them first, then the
// vector, matrix and colour functions.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"

#include "util/UT_Rand.h"

#include <cmath>
#include <vector>

using namespace qellib;

namespace qelmath {

// x (biased exponent e from 127 to 149) truncated toward zero: its
// 150 - e lowest fraction bits cleared; any tells whether one was set.
float truncateFraction(uint32_t u, uint32_t e, bool &any)
{
    const uint32_t cut = (1u << (150 - e)) - 1u;
    any = (u & cut) != 0;
    u &= ~cut;
    float r;
    std::memcpy(&r, &u, sizeof(r));
    return r;
}

} // namespace qelmath

float qellib::bitFloor(float x)
{
    const uint32_t u = floatBits(x);
    const uint32_t e = (u >> 23) & 0xFFu;
    const bool neg = (u >> 31) != 0;
    if (e == 0)
        return 0.0f;
    if (e < 127)
        return neg ? -1.0f : 0.0f;
    if (e >= 150)
        return x;
    bool any;
    const float r = qelmath::truncateFraction(u, e, any);
    return neg && any ? r - 1.0f : r;
}

float qellib::bitCeil(float x)
{
    const uint32_t u = floatBits(x);
    const uint32_t e = (u >> 23) & 0xFFu;
    const bool neg = (u >> 31) != 0;
    if (e < 127)
        return (e == 0 || neg) ? 0.0f : 1.0f;
    if (e >= 150)
        return x;
    bool any;
    const float r = qelmath::truncateFraction(u, e, any);
    return !neg && any ? r + 1.0f : r;
}

namespace qelmath {

// --- per-component functions ------------------------------------------------

float fSin(float x) { return (float)std::sin((double)x); }
float fCos(float x) { return (float)std::cos((double)x); }
float fTan(float x) { return (float)std::tan((double)x); }
// Below -1 and NaN count as -1, above 1 as 1.
inline double clampUnit(float x) { return !(x >= -1.0f) ? -1.0 : x > 1.0f ? 1.0 : (double)x; }
float fAsin(float x) { return (float)std::asin(clampUnit(x)); }
float fAcos(float x) { return (float)std::acos(clampUnit(x)); }
float fAtan(float x) { return (float)std::atan2((double)x, 1.0); }
float fSinh(float x) { return (float)std::sinh((double)x); }
float fCosh(float x) { return (float)std::cosh((double)x); }
float fTanh(float x) { return (float)std::tanh((double)x); }
// Not positive (and NaN) give 0.
float fSqrt(float x) { return x > 0.0f ? (float)std::sqrt((double)x) : 0.0f; }
float fExp(float x) { return (float)std::exp((double)x); }
float fLog(float x) { return x > 0.0f ? (float)std::log((double)x) : 0.0f; }
float fLog10(float x) { return x > 0.0f ? (float)std::log10((double)x) : 0.0f; }
float fAbs(float x)
{
    uint32_t u = floatBits(x) & 0x7FFFFFFFu;
    std::memcpy(&x, &u, sizeof(x));
    return x;
}
float fNeg(float x)
{
    uint32_t u = floatBits(x) ^ 0x80000000u;
    std::memcpy(&x, &u, sizeof(x));
    return x;
}
int32_t iAbs(int32_t x) { return x >= 0 ? x : (int32_t)(0u - (uint32_t)x); }
int32_t iNeg(int32_t x) { return (int32_t)(0u - (uint32_t)x); }
float fInt(float x) { return (float)std::floor((double)x); }
float fRint(float x) { return (float)UTround(x); }
float fFloor(float x) { return bitFloor(x); }
int32_t iFloor(float x) { return truncToInt(bitFloor(x)); }
float fCeil(float x) { return bitCeil(x); }
float fRadians(float x) { return (float)((double)x * (double)0.0055555557f * 3.141592653589793); }
float fDegrees(float x) { return (float)((double)x * 57.29577951308232); }
// t = x + 1 held in double: a tiny x comes back as itself.
float fFracF(float x)
{
    const double t = (double)x + 1.0;
    return (float)(t - bitFloor((float)t));
}
// t rounded to float first: a tiny x gives 0.
float fFracV(float x)
{
    const float t = (float)((double)x + 1.0);
    return (float)((double)t - bitFloor(t));
}

template <float (*Fn)(float)> F3 each3(F3 a)
{
    for (float &c : a.v)
        c = Fn(c);
    return a;
}
template <float (*Fn)(float)> F4 each4(F4 a)
{
    for (float &c : a.v)
        c = Fn(c);
    return a;
}

// --- several arguments ------------------------------------------------------

float fAtan2(float a, float b) { return (float)std::atan2((double)a, (double)b); }
// A negative (or NaN) base meets only whole exponents.
float fPow(float a, float b)
{
    if (a >= 0.0f)
        return (float)std::pow((double)a, (double)b);
    return (float)std::pow((double)a, UTround(b));
}
// No guard: b + a = 0 gives the division's infinity or NaN.
float fAtten(float a, float b) { return (float)((double)a / ((double)b + (double)a)); }
int32_t iMod(int32_t a, int32_t b) { return intMod(a, b); }
float fMod(float a, float b) { return (float)std::fmod((double)a, (double)b); }
F3 vMod(F3 a, float b)
{
    for (float &c : a.v)
        c = fMod(c, b);
    return a;
}
F4 pMod(F4 a, float b)
{
    for (float &c : a.v)
        c = fMod(c, b);
    return a;
}
float fLerp(float a, float b, float t)
{
    return (float)((double)a * (1.0 - (double)t) + (double)b * (double)t);
}
template <class T> T vLerp(T a, T b, float t)
{
    for (size_t k = 0; k < sizeof(T) / sizeof(float); k++)
        a.v[k] = fLerp(a.v[k], b.v[k], t);
    return a;
}

float minFV(F3 a)
{
    const float x = a.v[0], y = a.v[1], z = a.v[2];
    if (y <= x)
        return y <= z ? y : z;
    return x <= z ? x : z;
}
float maxFV(F3 a)
{
    const float x = a.v[0], y = a.v[1], z = a.v[2];
    if (y >= x)
        return y >= z ? y : z;
    return x >= z ? x : z;
}
// In float, in this order: z + y first, then x, then the float nearest 1/3.
float avgFV(F3 a)
{
    const float sum = (a.v[2] + a.v[1]) + a.v[0];
    return sum * 0.33333334f;
}

// --- variable-count accumulators ------------------------------------------

// Entries for every element of the run (three-sample runs included) on the
// stack; a longer run takes a heap array.
template <class T> class Accumulator {
public:
    explicit Accumulator(int n)
    {
        if (n > kStack) {
            myHeap.resize((size_t)n);
            myData = myHeap.data();
        } else {
            myData = myStack;
        }
    }
    T &operator[](int i) { return myData[i]; }

private:
    static constexpr int kStack = 768;
    T myStack[kStack];
    std::vector<T> myHeap;
    T *myData;
};

// Input k at element i as a float of an F op (integers converted).
inline float scalarInput(QEL_Instance &inst, int k, int i)
{
    const int at = inst.isVarying(k) ? i : 0;
    if (argType(inst, k) == QEL_TYPE_INT)
        return (float)static_cast<const int32_t *>(inst.value(k))[at];
    return static_cast<const float *>(inst.value(k))[at];
}

template <class T> inline T valueInput(QEL_Instance &inst, int k, int i)
{
    return static_cast<const T *>(inst.value(k))[inst.isVarying(k) ? i : 0];
}

template <> inline float valueInput<float>(QEL_Instance &inst, int k, int i)
{
    return scalarInput(inst, k, i);
}

template <class T> inline void addInto(T &acc, const T &v)
{
    for (size_t c = 0; c < sizeof(T) / sizeof(float); c++)
        acc.v[c] += v.v[c];
}
inline void addInto(float &acc, float v) { acc += v; }

template <class T> inline T scaled(T a, float s)
{
    for (size_t c = 0; c < sizeof(T) / sizeof(float); c++)
        a.v[c] *= s;
    return a;
}
inline float scaled(float a, float s) { return a * s; }

// The mean of every input, per active element below m (a uniform result
// is written only when element 0 is active).
template <class T, bool Masked> int avgOp(QEL_Instance &inst, QEL_Mask &mask)
{
    const int argc = inst.current->count;
    const int m = inst.isVarying(1) ? mask.n : std::min(mask.n, 1);
    const uint8_t *mb = mask.bytes.data();
    Accumulator<T> acc(m);
    for (int i = 0; i < m; i++)
        acc[i] = T{};
    for (int k = 2; k <= argc; k++)
        for (int i = 0; i < m; i++)
            if (!Masked || !mb[i])
                addInto(acc[i], valueInput<T>(inst, k, i));
    const float s = 1.0f / (float)(argc - 1);
    T *r = static_cast<T *>(inst.value(1));
    for (int i = 0; i < m; i++)
        if (!Masked || !mb[i])
            r[i] = scaled(acc[i], s);
    return argc + 1;
}

// Smallest or largest of every input; equal values keep the earlier one.
template <bool Max, bool Masked> int extremeOp(QEL_Instance &inst, QEL_Mask &mask)
{
    const int argc = inst.current->count;
    const int m = inst.isVarying(1) ? mask.n : std::min(mask.n, 1);
    const uint8_t *mb = mask.bytes.data();
    Accumulator<float> acc(m);
    for (int i = 0; i < m; i++)
        if (!Masked || !mb[i])
            acc[i] = scalarInput(inst, 2, i);
    for (int k = 3; k <= argc; k++) {
        for (int i = 0; i < m; i++) {
            if (Masked && mb[i])
                continue;
            const float v = scalarInput(inst, k, i);
            if (Max ? !(acc[i] >= v) : acc[i] > v)
                acc[i] = v;
        }
    }
    float *r = static_cast<float *>(inst.value(1));
    for (int i = 0; i < m; i++)
        if (!Masked || !mb[i])
            r[i] = acc[i];
    return argc + 1;
}

// --- registration -----------------------------------------------------------

template <auto Fn, class R, class... In>
void reg(QEL_Context &ctx, const char *text, bool unmasked, int cls = QEL_OPT_ORDINARY)
{
    addLoopOp<kMap, Fn, R, In...>(ctx, text, unmasked, 0, cls);
}

// The F form (with an unmasked function), then the V and P forms.
template <float (*Fn)(float)>
void unary(QEL_Context &ctx, const char *f, const char *v, const char *p, bool unmasked = true)
{
    reg<Fn, float, float>(ctx, f, unmasked);
    reg<each3<Fn>, F3, F3>(ctx, v, false);
    reg<each4<Fn>, F4, F4>(ctx, p, false);
}

} // namespace qelmath

void QELaddMathOps(QEL_Context &ctx)
{
    using namespace qelmath;
    using F = float;
    using I = int32_t;
    unary<fSin>(ctx, "sin@FF", "sin@VV", "sin@PP");
    unary<fCos>(ctx, "cos@FF", "cos@VV", "cos@PP");
    unary<fTan>(ctx, "tan@FF", "tan@VV", "tan@PP");
    unary<fAsin>(ctx, "asin@FF", "asin@VV", "asin@PP");
    unary<fAcos>(ctx, "acos@FF", "acos@VV", "acos@PP");
    unary<fAtan>(ctx, "atan@FF", "atan@VV", "atan@PP");
    reg<fAtan2, F, F, F>(ctx, "atan@FFF", false);
    reg<fAtan2, F, F, F>(ctx, "atan2@FFF", false);
    unary<fSinh>(ctx, "sinh@FF", "sinh@VV", "sinh@PP");
    unary<fCosh>(ctx, "cosh@FF", "cosh@VV", "cosh@PP");
    unary<fTanh>(ctx, "tanh@FF", "tanh@VV", "tanh@PP");
    unary<fSqrt>(ctx, "sqrt@FF", "sqrt@VV", "sqrt@PP");
    unary<fExp>(ctx, "exp@FF", "exp@VV", "exp@PP");
    unary<fLog>(ctx, "log@FF", "log@VV", "log@PP");
    unary<fLog10>(ctx, "log10@FF", "log10@VV", "log10@PP");
    reg<iAbs, I, I>(ctx, "abs@II", true);
    unary<fAbs>(ctx, "abs@FF", "abs@VV", "abs@PP");
    reg<iNeg, I, I>(ctx, "neg@II", true);
    unary<fNeg>(ctx, "neg@FF", "neg@VV", "neg@PP");
    unary<fInt>(ctx, "int@FF", "int@VV", "int@PP");
    unary<fRint>(ctx, "rint@FF", "rint@VV", "rint@PP");
    reg<iFloor, I, F>(ctx, "floor@IF", false);
    unary<fFloor>(ctx, "floor@FF", "floor@VV", "floor@PP");
    unary<fCeil>(ctx, "ceil@FF", "ceil@VV", "ceil@PP");
    unary<fRadians>(ctx, "radians@FF", "radians@VV", "radians@PP");
    unary<fDegrees>(ctx, "degrees@FF", "degrees@VV", "degrees@PP");
    reg<fPow, F, F, F>(ctx, "pow@FFF", true, QEL_OPT_POW);
    reg<fAtten, F, F, F>(ctx, "atten@FFF", false);
    reg<fFracF, F, F>(ctx, "frac@FF", false);
    reg<each3<fFracV>, F3, F3>(ctx, "frac@VV", false);
    reg<each4<fFracV>, F4, F4>(ctx, "frac@PP", false);
    reg<iMod, I, I, I>(ctx, "mod@III", true);
    reg<fMod, F, F, F>(ctx, "mod@FFF", true);
    reg<vMod, F3, F3, F>(ctx, "mod@VVF", true);
    reg<pMod, F4, F4, F>(ctx, "mod@PPF", false);
    new QEL_Op(ctx, -4, "avg@FFF", avgOp<F, true>, nullptr, avgOp<F, false>);
    new QEL_Op(ctx, -4, "avg@VVV", avgOp<F3, true>);
    new QEL_Op(ctx, -4, "avg@PPP", avgOp<F4, true>);
    new QEL_Op(ctx, -4, "min@FFF", extremeOp<false, true>, nullptr, extremeOp<false, false>);
    new QEL_Op(ctx, -4, "max@FFF", extremeOp<true, true>, nullptr, extremeOp<true, false>);
    reg<minFV, F, F3>(ctx, "min@FV", false);
    reg<maxFV, F, F3>(ctx, "max@FV", false);
    reg<avgFV, F, F3>(ctx, "avg@FV", false);
    reg<fLerp, F, F, F, F>(ctx, "lerp@FFFF", true);
    new QEL_Op(ctx, 4, "lerp@VVVF", Eval<kMap, vLerp<F3>, F3, F3, F3, F>::masked, nullptr,
               Eval<kMap, vLerp<F3>, F3, F3, F3, F>::masked);
    new QEL_Op(ctx, 4, "lerp@PPPF", Eval<kMap, vLerp<F4>, F4, F4, F4, F>::masked, nullptr,
               Eval<kMap, vLerp<F4>, F4, F4, F4, F>::masked);
    QELaddVectorOps(ctx);
    QELaddMatrixOps(ctx);
}
