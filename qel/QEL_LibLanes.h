// Four elements at a time for the ops whose value is one float function of
// every word: the float, vector and point copies and their add, sub and
// mul with a value of their own type or with a float. A block of four
// elements of W words is W groups of four words; the function runs on a
// group at once, with the words of a float input and of the mask spread
// to the words of their element. Every word gets exactly the operation the
// op's per-element function gives it, so results are bit for bit those of
// the per-element loop; the elements past the last whole block run one at
// a time through the same function. Ops of a one-word value from two
// inputs (comparisons, the dot product) run four elements at a time too,
// each input's components in lanes of their own.
#pragma once

#include "qel/QEL_Context.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"

#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qellib {

typedef float Lanes4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
typedef uint8_t Bytes4 __attribute__((vector_size(4)));

// The lane functions: the same text serves one float and a group of four.
// Each names the step a fused chain makes of its op.
struct LaneCopy {
    static constexpr QEL_FuseKind fuse = QEL_FUSE_SET;
    template <class T> T operator()(T a) const { return a; }
};
struct LaneAdd {
    static constexpr QEL_FuseKind fuse = QEL_FUSE_ADD;
    template <class T> T operator()(T a, T b) const { return a + b; }
};
struct LaneSub {
    static constexpr QEL_FuseKind fuse = QEL_FUSE_SUB;
    template <class T> T operator()(T a, T b) const { return a - b; }
};
struct LaneMul {
    static constexpr QEL_FuseKind fuse = QEL_FUSE_MUL;
    template <class T> T operator()(T a, T b) const { return a * b; }
};

inline Lanes4 loadLanes(const float *p)
{
    Lanes4 l;
    std::memcpy(&l, p, sizeof(l));
    return l;
}
inline void storeLanes(float *p, Lanes4 l) { std::memcpy(p, &l, sizeof(l)); }

// Group Q of a block of four elements of W words: lane l is word 4Q + l,
// which belongs to element (4Q + l) / W; e holds one value per element.
template <int W, int Q, class V> inline V spreadLanes(V e)
{
    return __builtin_shufflevector(e, e, (4 * Q) / W, (4 * Q + 1) / W, (4 * Q + 2) / W,
                                   (4 * Q + 3) / W);
}

// v where the element is active (act all ones), else old, by bits.
inline Lanes4 selectLanes(Ints4 act, Lanes4 v, Lanes4 old)
{
    return (Lanes4)(((Ints4)v & act) | ((Ints4)old & ~act));
}

// The active flags of four elements' mask bytes: all ones where 0.
inline Ints4 activeLanes(const uint8_t *mb)
{
#if defined(__SSE2__)
    // Compared as bytes, then each byte's flag widened to its lane: the
    // generic conversion takes the bytes out one at a time.
    int32_t w;
    std::memcpy(&w, mb, sizeof(w));
    const __m128i z = _mm_cmpeq_epi8(_mm_cvtsi32_si128(w), _mm_setzero_si128());
    const __m128i h = _mm_unpacklo_epi8(z, z);
    return (Ints4)_mm_unpacklo_epi16(h, h);
#else
    Bytes4 b;
    std::memcpy(&b, mb, sizeof(b));
    return __builtin_convertvector(b, Ints4) == 0;
#endif
}

// One group of a block: r's words 4Q..4Q+3 from the block's inputs.
// Update: r = f(r, a); map: r = f(a). AW: words of a per element (W, or 1
// for a float spread over its element's words); varying a: as (the four
// elements' floats) or the block's words at a; uniform a: the group's
// pattern in au.
template <int Kind, int W, int AW, bool AVarying, bool Masked, int Q, class L>
inline void laneGroup(L f, float *rb, const float *ab, Lanes4 as, const Lanes4 *au, Ints4 act)
{
    Lanes4 a;
    if constexpr (!AVarying)
        a = au[Q];
    else if constexpr (AW == W)
        a = loadLanes(ab + 4 * Q);
    else
        a = spreadLanes<W, Q>(as);
    Lanes4 v;
    if constexpr (Kind == kUpdate)
        v = f(loadLanes(rb + 4 * Q), a);
    else
        v = f(a);
    if constexpr (Masked)
        v = selectLanes(spreadLanes<W, Q>(act), v, loadLanes(rb + 4 * Q));
    storeLanes(rb + 4 * Q, v);
}

// Elements ahead of a block whose values the varying loops ask for: the
// values of a run come in short arrays (a batch of a few kilobytes, often
// the next batch right after it in the same block), which the processor's
// own prefetch picks up late at every start.
constexpr int kLaneAhead = 64;

template <int Kind, int W, int AW, bool AVarying, bool Masked, class L, int... Q>
inline void laneBlocks(L f, float *r, const float *a, int n, const uint8_t *mb,
                       std::integer_sequence<int, Q...>)
{
    // A uniform input's words as they fall in each group.
    Lanes4 au[W] = {};
    if constexpr (!AVarying)
        for (int w = 0; w < 4 * W; w++)
            au[w / 4][w % 4] = a[(w % W) % AW];
    const int whole = n & ~3;
    for (int i = 0; i < whole; i += 4) {
        if constexpr (AVarying)
            __builtin_prefetch(a + (i + kLaneAhead) * AW);
        if constexpr (Kind == kUpdate)
            __builtin_prefetch(r + (i + kLaneAhead) * W, 1);
        Ints4 act = {};
        if constexpr (Masked)
            act = activeLanes(mb + i);
        Lanes4 as = {};
        if constexpr (AVarying && AW != W)
            as = loadLanes(a + i);
        (laneGroup<Kind, W, AW, AVarying, Masked, Q>(f, r + i * W, a + i * W, as, au, act), ...);
    }
    for (int i = whole; i < n; i++) {
        if (Masked && mb[i])
            continue;
        for (int w = 0; w < W; w++) {
            const float x = AVarying ? a[AW == W ? i * W + w : i] : a[w % AW];
            if constexpr (Kind == kUpdate)
                r[i * W + w] = f(r[i * W + w], x);
            else
                r[i * W + w] = f(x);
        }
    }
}

// The evaluation functions of a lane op: value type of W words, its input
// of AW words. A varying result over more than one element of a varying
// input, or updated in place, runs by blocks; the rest is the op's
// per-element loop of Fn.
template <int Kind, auto Fn, class L, class R, class In> struct LaneEval {
    static constexpr int W = (int)(sizeof(R) / sizeof(float));
    static constexpr int AW = (int)(sizeof(In) / sizeof(float));
    static_assert(AW == W || AW == 1, "the input is a value like the result or a float");

    template <bool Masked> static int run(QEL_Instance &inst, QEL_Mask &m)
    {
        const bool av = inst.isVarying(2);
        if (!inst.isVarying(1) || m.n <= 1 || (Kind != kUpdate && !av)) {
            using E = EvalOf<Kind, Fn, true, R, In>;
            return Masked ? E::masked(inst, m) : E::plain(inst, m);
        }
        float *r = static_cast<float *>(inst.value(1));
        const float *a = static_cast<const float *>(inst.value(2));
        const auto groups = std::make_integer_sequence<int, W>();
        const uint8_t *mb = m.bytes.data();
        if (av)
            laneBlocks<Kind, W, AW, true, Masked>(L(), r, a, m.n, mb, groups);
        else
            laneBlocks<Kind, W, AW, false, Masked>(L(), r, a, m.n, mb, groups);
        return 3;
    }
    static int masked(QEL_Instance &inst, QEL_Mask &m) { return run<true>(inst, m); }
    static int plain(QEL_Instance &inst, QEL_Mask &m) { return run<false>(inst, m); }
};

// Ops of a one-word value (a float or an integer) from two inputs of one,
// three or four words: four elements at a time, each input's components
// in lanes of their own (component k of the four elements in one group).
// B computes the four values' bits from the components; Fn is the op's
// per-element function, which computes the elements past the last whole
// block.
template <int AW> inline void componentLanes(const float *p, Lanes4 *out)
{
    if constexpr (AW == 1) {
        out[0] = loadLanes(p);
    } else if constexpr (AW == 3) {
        // Three loads of the four elements' twelve words, moved into place
        // (one element by one, the words come in singly).
        const Lanes4 v0 = loadLanes(p), v1 = loadLanes(p + 4), v2 = loadLanes(p + 8);
        const Lanes4 x = __builtin_shufflevector(v0, v1, 0, 3, 6, 1);
        const Lanes4 y = __builtin_shufflevector(v0, v1, 1, 4, 7, 0);
        const Lanes4 z = __builtin_shufflevector(v0, v1, 2, 5, 0, 0);
        out[0] = __builtin_shufflevector(x, v2, 0, 1, 2, 5);
        out[1] = __builtin_shufflevector(y, v2, 0, 1, 2, 6);
        out[2] = __builtin_shufflevector(z, v2, 0, 1, 4, 7);
    } else {
        for (int k = 0; k < AW; k++)
            out[k] = Lanes4{p[k], p[AW + k], p[2 * AW + k], p[3 * AW + k]};
    }
}

template <auto Fn, class B, class R, class In0, class In1> struct PairLaneEval {
    static constexpr int AW = (int)(sizeof(In0) / sizeof(float));
    static constexpr int BW = (int)(sizeof(In1) / sizeof(float));
    static_assert(sizeof(R) == 4, "the value is one word");

    template <bool Masked, bool AV, bool BV>
    static void blocks(R *r, const In0 *a, const In1 *b, int n, const uint8_t *mb)
    {
        const float *af = reinterpret_cast<const float *>(a);
        const float *bf = reinterpret_cast<const float *>(b);
        Lanes4 ac[AW], bc[BW];
        // A uniform input's components, the same in every lane.
        for (int k = 0; k < AW && !AV; k++)
            ac[k] = Lanes4{} + af[k];
        for (int k = 0; k < BW && !BV; k++)
            bc[k] = Lanes4{} + bf[k];
        const int whole = n & ~3;
        for (int i = 0; i < whole; i += 4) {
            if constexpr (AV)
                __builtin_prefetch(af + (i + kLaneAhead) * AW);
            if constexpr (BV)
                __builtin_prefetch(bf + (i + kLaneAhead) * BW);
            if constexpr (AV)
                componentLanes<AW>(af + i * AW, ac);
            if constexpr (BV)
                componentLanes<BW>(bf + i * BW, bc);
            Lanes4 v = B()(ac, bc);
            float *rf = reinterpret_cast<float *>(r + i);
            if constexpr (Masked)
                v = selectLanes(activeLanes(mb + i), v, loadLanes(rf));
            storeLanes(rf, v);
        }
        for (int i = whole; i < n; i++)
            if (!Masked || !mb[i])
                r[i] = Fn(a[AV ? i : 0], b[BV ? i : 0]);
    }

    template <bool Masked> static int run(QEL_Instance &inst, QEL_Mask &m)
    {
        const bool av = inst.isVarying(2), bv = inst.isVarying(3);
        if (!inst.isVarying(1) || m.n <= 1 || (!av && !bv)) {
            using E = EvalOf<kMap, Fn, true, R, In0, In1>;
            return Masked ? E::masked(inst, m) : E::plain(inst, m);
        }
        R *r = static_cast<R *>(inst.value(1));
        const In0 *a = static_cast<const In0 *>(inst.value(2));
        const In1 *b = static_cast<const In1 *>(inst.value(3));
        const uint8_t *mb = m.bytes.data();
        if (av && bv)
            blocks<Masked, true, true>(r, a, b, m.n, mb);
        else if (av)
            blocks<Masked, true, false>(r, a, b, m.n, mb);
        else
            blocks<Masked, false, true>(r, a, b, m.n, mb);
        return 4;
    }
    static int masked(QEL_Instance &inst, QEL_Mask &m) { return run<true>(inst, m); }
    static int plain(QEL_Instance &inst, QEL_Mask &m) { return run<false>(inst, m); }
};

// Registers a two-input op of a one-word value (see PairLaneEval).
template <auto Fn, class B, class R, class In0, class In1>
void addPairLaneOp(QEL_Context &ctx, const char *text, unsigned flags = 0,
                   int cls = QEL_OPT_ORDINARY)
{
    using E = PairLaneEval<Fn, B, R, In0, In1>;
    new QEL_Op(ctx, 3, text, E::masked, nullptr, E::plain, nullptr, nullptr, flags, cls);
}

// Registers a lane op: Fn is its per-element function, L the same
// arithmetic on every word (which the optimiser may fuse with its
// neighbours').
template <int Kind, auto Fn, class L, class R, class In>
void addLaneOp(QEL_Context &ctx, const char *text, unsigned flags, int cls)
{
    using E = LaneEval<Kind, Fn, L, R, In>;
    QEL_Op *op = new QEL_Op(ctx, 2, text, E::masked, nullptr, E::plain, nullptr, nullptr, flags, cls);
    op->setFuseKind(L::fuse);
}

} // namespace qellib
