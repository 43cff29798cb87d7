// The arithmetic group: in-place add, sub, mul and div over every pair of
// value types the language combines, vector-by-matrix products, copies and
// conversions, constructors, decompositions and component access.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLanes.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <cstring>

using namespace qellib;

namespace qelarith {

// --- componentwise helpers ------------------------------------------------

template <class T> constexpr int comps() { return (int)(sizeof(T) / sizeof(float)); }

// The component count comes from the size of T, so one template serves F3, F4, M3 and M4 alike.
// This needs T to be nothing but floats reached through v. Both operands arrive by value and the
// changed copy is returned, so storing the result is left to the loop that calls the function.
template <class T> T addC(T d, T s)
{
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] += s.v[k];
    return d;
}
template <class T> T subC(T d, T s)
{
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] -= s.v[k];
    return d;
}
// This multiplies component by component and is registered for F3 and F4 only. Matrices take mul33
// and mul44 instead, since a matrix product mixes rows and columns.
template <class T> T mulC(T d, T s)
{
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] *= s.v[k];
    return d;
}

// Three components of d combined with the first three of s (the w of a P
// destination is kept; the w of a P operand is ignored).
template <class D, class S> D add3(D d, S s)
{
    for (int k = 0; k < 3; k++)
        d.v[k] += s.v[k];
    return d;
}
template <class D, class S> D sub3(D d, S s)
{
    for (int k = 0; k < 3; k++)
        d.v[k] -= s.v[k];
    return d;
}
template <class D, class S> D mul3(D d, S s)
{
    // The bound is a fixed 3 rather than comps<D>(), because D and S differ in size here: four
    // components would run past the end of an F3.
    for (int k = 0; k < 3; k++)
        d.v[k] *= s.v[k];
    return d;
}

// Every component with a float scalar, in single precision.
template <class T> T addS(T d, float s)
{
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] += s;
    return d;
}
template <class T> T subS(T d, float s)
{
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] -= s;
    return d;
}
template <class T> T mulS(T d, float s)
{
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] *= s;
    return d;
}
// A zero or NaN divisor gives zero; else every component times the
// reciprocal, formed once in double.
template <class T> T divS(T d, float s)
{
    // The comparison s != s holds only for NaN. The zero result covers every component, so a P of
    // (1, 2, 3, 1) divided by 0 becomes (0, 0, 0, 0), with w cleared too.
    if (s == 0.0f || s != s)
        return T{};
    const double rec = 1.0 / (double)s;
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] = (float)(d.v[k] * rec);
    return d;
}

// Every component with an integer scalar, in double.
template <class T> T addI(T d, int32_t s)
{
    // A float holds whole numbers exactly only up to 16777216, so the sum is formed in double and
    // rounded once. With d = -16777216 and s = 16777217 this gives 1, where converting s to float
    // first would give 0.
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] = (float)((double)d.v[k] + s);
    return d;
}
template <class T> T subI(T d, int32_t s)
{
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] = (float)((double)d.v[k] - s);
    return d;
}
template <class T> T mulI(T d, int32_t s)
{
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] = (float)((double)d.v[k] * s);
    return d;
}
template <class T> T divI(T d, int32_t s)
{
    // An integer divisor has no NaN, so the zero test is enough here, unlike in divS.
    if (s == 0)
        return T{};
    const double rec = 1.0 / (double)s;
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] = (float)(d.v[k] * rec);
    return d;
}

// --- scalar ops -----------------------------------------------------------

float addFF(float d, float s) { return d + s; }
float subFF(float d, float s) { return d - s; }
float mulFF(float d, float s) { return d * s; }
// This divides directly in single precision instead of multiplying by a reciprocal as divS does. A
// divisor of -0.0 also compares equal to zero and gives 0.
float divFF(float d, float s) { return (s == 0.0f || s != s) ? 0.0f : d / s; }

// Signed overflow is undefined in C++, so the integer add, subtract and multiply work on unsigned
// values and wrap around: 2147483647 + 1 gives -2147483648.
int32_t addII(int32_t d, int32_t s) { return (int32_t)((uint32_t)d + (uint32_t)s); }
int32_t subII(int32_t d, int32_t s) { return (int32_t)((uint32_t)d - (uint32_t)s); }
int32_t mulII(int32_t d, int32_t s) { return (int32_t)((uint32_t)d * (uint32_t)s); }
int32_t divII(int32_t d, int32_t s) { return intDiv(d, s); }

float addFI(float d, int32_t s) { return (float)((double)d + s); }
float subFI(float d, int32_t s) { return (float)((double)d - s); }
float mulFI(float d, int32_t s) { return (float)((double)d * s); }
float divFI(float d, int32_t s) { return s == 0 ? 0.0f : (float)((double)d / s); }

// The arithmetic is done in double and converted to an integer once at the end, so the fraction of
// s takes part: 5 + 0.75 hands 5.75 to truncToInt, not 5 plus a converted 0.75.
int32_t addIF(int32_t d, float s) { return truncToInt((double)d + s); }
int32_t subIF(int32_t d, float s) { return truncToInt((double)d - s); }
int32_t mulIF(int32_t d, float s) { return truncToInt((double)d * s); }
// Here the divisor is converted before the division, unlike in mulIF. For 7 times 0.5 truncToInt
// receives 3.5, but for 7 divided by 0.5 it receives 0.5, and intDiv sees only the integer that
// comes back.
int32_t divIF(int32_t d, float s) { return intDiv(d, truncToInt(s)); }

// --- matrix products ------------------------------------------------------

M3 mul33(M3 d, M3 s)
{
    // The destination is the left factor and the source the right one. Matrix products do not
    // commute, so exchanging the two would change the result.
    UT_Matrix3 a = toUT(d);
    a *= toUT(s);
    return fromUT(a);
}
M4 mul44(M4 d, M4 s)
{
    UT_Matrix4 a = toUT(d);
    a *= toUT(s);
    return fromUT(a);
}
F3 mulV3(F3 d, M3 s)
{
    UT_Vector3 v(d.v[0], d.v[1], d.v[2]);
    v *= toUT(s);
    return F3{{v.x(), v.y(), v.z()}};
}
F3 mulV4(F3 d, M4 s)
{
    UT_Vector3 v(d.v[0], d.v[1], d.v[2]);
    v *= toUT(s);
    return F3{{v.x(), v.y(), v.z()}};
}
// The stored w goes through the product and comes back in the result, while mulV4 carries three
// components in and out.
F4 mulP4(F4 d, M4 s)
{
    UT_Vector4 v(d.v[0], d.v[1], d.v[2], d.v[3]);
    v *= toUT(s);
    return F4{{v.x(), v.y(), v.z(), v.w()}};
}

// --- copies and conversions -----------------------------------------------

template <class T> T copy(T s) { return s; }
float setFI(int32_t s) { return (float)s; }
int32_t setIF(float s) { return truncToInt(s); }
// All components receive the scalar, including the w of an F4: setting a P from 2 gives (2, 2, 2,
// 2). Setting a P from a vector goes through setPV instead, which puts 1 in w.
template <class T, class S> T splat(S s)
{
    T d;
    for (int k = 0; k < comps<T>(); k++)
        d.v[k] = (float)s;
    return d;
}
// The w is dropped, not divided out: (2, 4, 6, 2) becomes (2, 4, 6).
F3 setVP(F4 s) { return F3{{s.v[0], s.v[1], s.v[2]}}; }
F4 setPV(F3 s) { return F4{{s.v[0], s.v[1], s.v[2], 1.0f}}; }
template <class S> float setFX(S s) { return s.v[0]; }
template <class S> M3 diag3(S s)
{
    // The empty braces zero all nine floats, and the off-diagonal entries rely on that. Element
    // (r, c) lies at 3 * r + c, which puts the diagonal at 0, 4 and 8.
    M3 d{};
    d.v[0] = d.v[4] = d.v[8] = (float)s;
    return d;
}
template <class S> M4 diag4(S s)
{
    M4 d{};
    // With four floats to a row the diagonal lies at 4 * r + r, that is 0, 5, 10 and 15.
    d.v[0] = d.v[5] = d.v[10] = d.v[15] = (float)s;
    return d;
}
M3 set34(M4 s)
{
    return fromUT(UT_Matrix3(toUT(s)));
}
M4 set43(M3 s)
{
    UT_Matrix4 m;
    m = toUT(s);
    return fromUT(m);
}

F3 setVFFF(float a, float b, float c) { return F3{{a, b, c}}; }
F4 setPFFFF(float a, float b, float c, float d) { return F4{{a, b, c, d}}; }
// The arguments fill v in order, one row after another, matching the 3 * r + c index of getF3II:
// the sixth argument lands in v[5], which is row 1, column 2.
template <class... F> M3 set3F(F... f) { return M3{{f...}}; }
template <class... F> M4 set4F(F... f) { return M4{{f...}}; }

// --- component access -----------------------------------------------------

inline int clampIndex(int32_t i, int last) { return i < 0 ? 0 : i > last ? last : i; }

// An index outside the vector picks the nearest end instead of reading past it: -1 reads component
// 0 and 7 reads component 2.
float getFVI(F3 v, int32_t i) { return v.v[clampIndex(i, 2)]; }
float getFPI(F4 v, int32_t i) { return v.v[clampIndex(i, 3)]; }
// The change is made to a copy that is returned whole, so the components not named by i keep their
// values only because the old destination was passed in as v.
F3 setcompVFI(F3 v, float f, int32_t i)
{
    v.v[clampIndex(i, 2)] = f;
    return v;
}
F4 setcompPFI(F4 v, float f, int32_t i)
{
    v.v[clampIndex(i, 3)] = f;
    return v;
}
// Row and column are clamped separately before they are combined, so (5, -1) reads row 2, column
// 0, which is v[6]. Clamping only the combined index would let a bad column slip into a
// neighbouring row.
float getF3II(M3 m, int32_t r, int32_t c) { return m.v[3 * clampIndex(r, 2) + clampIndex(c, 2)]; }
float getF4II(M4 m, int32_t r, int32_t c) { return m.v[4 * clampIndex(r, 3) + clampIndex(c, 3)]; }
M3 setcomp3(M3 m, float f, int32_t r, int32_t c)
{
    m.v[3 * clampIndex(r, 2) + clampIndex(c, 2)] = f;
    return m;
}
M4 setcomp4(M4 m, float f, int32_t r, int32_t c)
{
    m.v[4 * clampIndex(r, 3) + clampIndex(c, 3)] = f;
    return m;
}

// setcomp on a matrix reads the destination: the loop runs per active
// element whatever the destination's kind.
template <class M, M (*Fn)(M, float, int32_t, int32_t)>
int setcompMatrix(QEL_Instance &inst, QEL_Mask &m)
{
    M *d = static_cast<M *>(inst.value(1));
    // A stride of 0 makes every element address d[0] when the destination is uniform, while a
    // varying destination has one matrix per element.
    const int ds = inst.isVarying(1) ? 1 : 0;
    auto one = [&](int i) {
        // Each call starts from the matrix as it stands, so with a uniform destination the writes
        // build up: three active elements naming columns 0, 1 and 2 of a row leave all three
        // entries set. Where two name the same entry, the later element wins.
        d[i * ds] = Fn(d[i * ds], argAt<float>(inst, 2, i), argAt<int32_t>(inst, 3, i),
                       argAt<int32_t>(inst, 4, i));
    };
    if (m.n > 1) {
        // A nonzero mask byte marks an inactive element, which keeps its old matrix.
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                one(i);
    } else if (m.inactive < m.n) {
        // With a single element the mask bytes are not consulted and the inactive count decides,
        // so that count must be up to date. For n = 0 the test 0 < 0 fails and nothing is written.
        one(0);
    }
    // The instruction takes five cells: its own and the four arguments.
    return 5;
}

// --- decompositions -------------------------------------------------------

// The first N arguments receive the source's N components (the source is
// argument N + 1). The unmasked form (Masked false) runs when every element
// is active and does not read the mask bytes.
template <int N, class S, bool Masked = true> int assignOp(QEL_Instance &inst, QEL_Mask &m)
{
    const S *src = static_cast<const S *>(inst.value(N + 1));
    const int ss = inst.isVarying(N + 1) ? 1 : 0;
    float *out[N];
    int os[N];
    bool anyVarying = false;
    for (int k = 0; k < N; k++) {
        out[k] = static_cast<float *>(inst.value(k + 1));
        os[k] = inst.isVarying(k + 1) ? 1 : 0;
        anyVarying |= os[k] != 0;
    }
    // The loop is needed only if some output can hold a value per element. When all outputs are
    // uniform, a single write from the source's first element is made, even if the source varies.
    if (m.n > 1 && anyVarying) {
        for (int i = 0; i < m.n; i++) {
            if (Masked && m.bytes[i])
                continue;
            const S &s = src[i * ss];
            // Outputs may be a mix of varying and uniform. A uniform one has stride 0 and is
            // overwritten on each pass, so it ends with the value of the last active element.
            for (int k = 0; k < N; k++)
                out[k][i * os[k]] = s.v[k];
        }
    } else if (m.inactive < m.n) {
        // This branch needs at least one active element: with n = 8 it writes when inactive is 7
        // and leaves the outputs alone when it is 8.
        const S s = src[0];
        for (int k = 0; k < N; k++)
            out[k][0] = s.v[k];
    }
    // The count covers the instruction's own cell, the N outputs and the source, so assign@FFFV
    // with N = 3 returns 5.
    return N + 2;
}

// Gives the zero-based positions of the arguments assignOp writes, closed by QEL_REFLIST_END. For
// N = 3 the list is 0, 1, 2 and the end mark, leaving out the source at position 3.
template <int N> const int *assignRefList(QEL_Op &)
{
    // The lambda runs once for each N, on the first call. The array is static as well, so the
    // returned pointer stays valid after the function returns.
    static const int *list = [] {
        static int l[N + 1];
        for (int k = 0; k < N; k++)
            l[k] = k;
        l[N] = QEL_REFLIST_END;
        return l;
    }();
    return list;
}

// --- registration ---------------------------------------------------------

// The ops of this group only compute from their inputs; those of values
// up to four floats are cheap enough for masked runs to compute every
// element and keep the inactive ones' values.
template <int Kind, auto Fn, class R, class... In>
void reg(QEL_Context &ctx, const char *text, bool unmasked, unsigned flags, int cls)
{
    // The size is known at compile time, so only one branch is instantiated. Results of type
    // float, int32_t, F3 and F4 take the select form, while M3 with nine floats and M4 with
    // sixteen take the plain loop.
    if constexpr (sizeof(R) <= sizeof(F4))
        addSelectLoopOp<Kind, Fn, R, In...>(ctx, text, unmasked, flags, cls);
    else
        addLoopOp<Kind, Fn, R, In...>(ctx, text, unmasked, flags, cls);
}

// An arithmetic update: read-back flag, class 4 (add, sub) or 8 (mul, div).
template <auto Fn, class D, class S>
void arith(QEL_Context &ctx, const char *text, int cls, bool unmasked = true)
{
    // D stands both for the result and for the first input, because an update reads the old
    // destination before replacing it. That is what the read-back flag records.
    reg<kUpdate, Fn, D, S>(ctx, text, unmasked, QEL_OP_READBACK, cls);
}

// The same ops run four elements at a time (see QEL_LibLanes.h): L is Fn's
// arithmetic on every word.
template <auto Fn, class L, class D, class S> void laneArith(QEL_Context &ctx, const char *text, int cls)
{
    // Fn and L must agree on every word, or an element's result would depend on which of the two
    // computed it. An op that does more than plain float arithmetic, such as a zero test or a
    // conversion to integer, belongs in arith.
    addLaneOp<kUpdate, Fn, L, D, S>(ctx, text, QEL_OP_READBACK, cls);
}
template <auto Fn, class D, class S> void laneConv(QEL_Context &ctx, const char *text)
{
    // A conversion overwrites its destination without reading it, so it passes no read-back flag.
    addLaneOp<kMap, Fn, LaneCopy, D, S>(ctx, text, 0, QEL_OPT_ORDINARY);
}

template <auto Fn, class D, class... S>
void conv(QEL_Context &ctx, const char *text, bool unmasked)
{
    reg<kMap, Fn, D, S...>(ctx, text, unmasked, 0, QEL_OPT_ORDINARY);
}

// Z marks add and sub, where a zero source leaves the destination unchanged (x + 0, x - 0). O
// marks mul and div, where one does the same (x * 1, x / 1).
constexpr int Z = QEL_OPT_ZERO_IDENTITY;
constexpr int O = QEL_OPT_ONE_IDENTITY;
using F = float;
using I = int32_t;

} // namespace qelarith

void QELaddArithmeticOps(QEL_Context &ctx)
{
    using namespace qelarith;
    conv<set3F<F, F, F, F, F, F, F, F, F>, M3, F, F, F, F, F, F, F, F, F>(
        ctx, "set@3FFFFFFFFF", false);
    conv<set4F<F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F>, M4, F, F, F, F, F, F, F, F, F,
         F, F, F, F, F, F, F>(ctx, "set@4FFFFFFFFFFFFFFFF", false);
    // The ten arguments are nine float outputs followed by the matrix, so the count has to be N +
    // 1 for assignOp<N>.
    new QEL_Op(ctx, 10, "assign@FFFFFFFFF3", assignOp<9, M3>, nullptr, nullptr,
               assignRefList<9>);
    new QEL_Op(ctx, 17, "assign@FFFFFFFFFFFFFFFF4", assignOp<16, M4>, nullptr, nullptr,
               assignRefList<16>);

    laneConv<copy<F>, F, F>(ctx, "set@FF");
    laneArith<addFF, LaneAdd, F, F>(ctx, "add@FF", Z);
    laneArith<subFF, LaneSub, F, F>(ctx, "sub@FF", Z);
    laneArith<mulFF, LaneMul, F, F>(ctx, "mul@FF", O);
    // Division stays out of the lane form because divFF first tests for a zero or NaN divisor.
    arith<divFF, F, F>(ctx, "div@FF", O);
    conv<copy<I>, I, I>(ctx, "set@II", true);
    arith<addII, I, I>(ctx, "add@II", Z);
    arith<subII, I, I>(ctx, "sub@II", Z);
    arith<mulII, I, I>(ctx, "mul@II", O);
    arith<divII, I, I>(ctx, "div@II", O);
    laneConv<copy<F3>, F3, F3>(ctx, "set@VV");
    laneArith<addC<F3>, LaneAdd, F3, F3>(ctx, "add@VV", Z);
    laneArith<subC<F3>, LaneSub, F3, F3>(ctx, "sub@VV", Z);
    laneArith<mulC<F3>, LaneMul, F3, F3>(ctx, "mul@VV", O);
    laneConv<copy<F4>, F4, F4>(ctx, "set@PP");
    laneArith<addC<F4>, LaneAdd, F4, F4>(ctx, "add@PP", Z);
    laneArith<subC<F4>, LaneSub, F4, F4>(ctx, "sub@PP", Z);
    laneArith<mulC<F4>, LaneMul, F4, F4>(ctx, "mul@PP", O);
    conv<copy<M3>, M3, M3>(ctx, "set@33", true);
    // A scalar assigned to a matrix goes on the diagonal, not into every entry: 2 gives twice the
    // identity matrix.
    conv<diag3<F>, M3, F>(ctx, "set@3F", false);
    conv<diag3<I>, M3, I>(ctx, "set@3I", false);
    arith<addC<M3>, M3, M3>(ctx, "add@33", Z);
    arith<subC<M3>, M3, M3>(ctx, "sub@33", Z);
    arith<mul33, M3, M3>(ctx, "mul@33", O);
    conv<copy<M4>, M4, M4>(ctx, "set@44", true);
    conv<diag4<F>, M4, F>(ctx, "set@4F", false);
    conv<diag4<I>, M4, I>(ctx, "set@4I", false);
    arith<addC<M4>, M4, M4>(ctx, "add@44", Z);
    arith<subC<M4>, M4, M4>(ctx, "sub@44", Z);
    arith<mul44, M4, M4>(ctx, "mul@44", O);
    conv<setFI, F, I>(ctx, "set@FI", true);
    arith<addFI, F, I>(ctx, "add@FI", Z);
    arith<subFI, F, I>(ctx, "sub@FI", Z);
    arith<mulFI, F, I>(ctx, "mul@FI", O);
    arith<divFI, F, I>(ctx, "div@FI", O);
    conv<setIF, I, F>(ctx, "set@IF", true);
    arith<addIF, I, F>(ctx, "add@IF", Z);
    arith<subIF, I, F>(ctx, "sub@IF", Z);
    arith<mulIF, I, F>(ctx, "mul@IF", O);
    arith<divIF, I, F>(ctx, "div@IF", O);
    conv<setVP, F3, F4>(ctx, "set@VP", true);
    arith<add3<F3, F4>, F3, F4>(ctx, "add@VP", Z);
    arith<sub3<F3, F4>, F3, F4>(ctx, "sub@VP", Z);
    arith<mul3<F3, F4>, F3, F4>(ctx, "mul@VP", O);
    conv<setPV, F4, F3>(ctx, "set@PV", true);
    // Only the set form touches w. Adding (1, 1, 1) to a P of (1, 2, 3, 4) gives (2, 3, 4, 4),
    // whereas set@PV would leave w at 1.
    arith<add3<F4, F3>, F4, F3>(ctx, "add@PV", Z);
    arith<sub3<F4, F3>, F4, F3>(ctx, "sub@PV", Z);
    arith<mul3<F4, F3>, F4, F3>(ctx, "mul@PV", O);
    laneConv<splat<F3, F>, F3, F>(ctx, "set@VF");
    laneArith<addS<F3>, LaneAdd, F3, F>(ctx, "add@VF", Z);
    laneArith<subS<F3>, LaneSub, F3, F>(ctx, "sub@VF", Z);
    laneArith<mulS<F3>, LaneMul, F3, F>(ctx, "mul@VF", O);
    arith<divS<F3>, F3, F>(ctx, "div@VF", O);
    laneConv<splat<F4, F>, F4, F>(ctx, "set@PF");
    laneArith<addS<F4>, LaneAdd, F4, F>(ctx, "add@PF", Z);
    laneArith<subS<F4>, LaneSub, F4, F>(ctx, "sub@PF", Z);
    laneArith<mulS<F4>, LaneMul, F4, F>(ctx, "mul@PF", O);
    arith<divS<F4>, F4, F>(ctx, "div@PF", O);
    conv<splat<F3, I>, F3, I>(ctx, "set@VI", true);
    arith<addI<F3>, F3, I>(ctx, "add@VI", Z);
    arith<subI<F3>, F3, I>(ctx, "sub@VI", Z);
    arith<mulI<F3>, F3, I>(ctx, "mul@VI", O);
    arith<divI<F3>, F3, I>(ctx, "div@VI", O);
    conv<splat<F4, I>, F4, I>(ctx, "set@PI", true);
    arith<addI<F4>, F4, I>(ctx, "add@PI", Z);
    arith<subI<F4>, F4, I>(ctx, "sub@PI", Z);
    arith<mulI<F4>, F4, I>(ctx, "mul@PI", O);
    arith<divI<F4>, F4, I>(ctx, "div@PI", O);
    arith<mulV3, F3, M3>(ctx, "mul@V3", O, false);
    arith<mulV4, F3, M4>(ctx, "mul@V4", O, false);
    arith<mulP4, F4, M4>(ctx, "mul@P4", O, false);
    conv<setFX<F3>, F, F3>(ctx, "set@FV", false);
    conv<setFX<F4>, F, F4>(ctx, "set@FP", false);
    conv<set34, M3, M4>(ctx, "set@34", true);
    conv<set43, M4, M3>(ctx, "set@43", true);
    conv<setVFFF, F3, F, F, F>(ctx, "set@VFFF", true);
    conv<setPFFFF, F4, F, F, F, F>(ctx, "set@PFFFF", true);
    // Unlike the matrix forms above, these two also supply the unmasked variant, which skips the
    // test of the mask bytes.
    new QEL_Op(ctx, 4, "assign@FFFV", assignOp<3, F3>, nullptr, assignOp<3, F3, false>,
               assignRefList<3>);
    new QEL_Op(ctx, 5, "assign@FFFFP", assignOp<4, F4>, nullptr, assignOp<4, F4, false>,
               assignRefList<4>);
    conv<getFVI, F, F3, I>(ctx, "getcomp@FVI", true);
    conv<getFPI, F, F4, I>(ctx, "getcomp@FPI", false);
    // Setting one component keeps the others, so the old destination is an input and the op
    // carries the read-back flag even though it is no arithmetic update.
    reg<kUpdate, setcompVFI, F3, F, I>(ctx, "setcomp@VFI", true, QEL_OP_READBACK,
                                       QEL_OPT_ORDINARY);
    reg<kUpdate, setcompPFI, F4, F, I>(ctx, "setcomp@PFI", false, QEL_OP_READBACK,
                                       QEL_OPT_ORDINARY);
    // setcompMatrix brings its own element loop, so it is registered directly instead of through
    // reg. Its four arguments are the matrix, the new value, the row and the column.
    new QEL_Op(ctx, 4, "setcomp@3FII", setcompMatrix<M3, setcomp3>, nullptr, nullptr, nullptr,
               nullptr, QEL_OP_READBACK);
    new QEL_Op(ctx, 4, "setcomp@4FII", setcompMatrix<M4, setcomp4>, nullptr, nullptr, nullptr,
               nullptr, QEL_OP_READBACK);
    reg<kEvery, getF3II, F, M3, I, I>(ctx, "getcomp@F3II", false, 0, QEL_OPT_ORDINARY);
    reg<kEvery, getF4II, F, M4, I, I>(ctx, "getcomp@F4II", false, 0, QEL_OPT_ORDINARY);
    QELaddChainOp(ctx);
}
