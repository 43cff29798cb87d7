// The element loops of the built-in op groups. Every op reads its argument
// values from the running instance's data segment (argument 1 is the
// result), walks the run's elements under the mask and returns the number
// of code cells of its instruction. One loop per shape:
//  - qelMap: r = f(inputs...), a varying result of uniform inputs computed
//    once and copied to the active elements;
//  - qelUpdate: r = f(r, inputs...), the first argument updated in place;
//  - qelEvery: like qelMap, but the loop runs over the active elements
//    whenever the run has more than one element, whatever the kind of the
//    result (a uniform result ends with the last active element's value);
//  - kMapEach: qelMap computing every active element, also of uniform
//    inputs.
// A uniform result, or a run of at most one element, is computed once from
// element 0 of every argument, and only when some element is active.
#pragma once

#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_Types.h"

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace qellib {

// Plain layouts of the value types: rows of floats, matrices row-major.
struct F3 { float v[3]; };
struct F4 { float v[4]; };
struct M3 { float v[9]; };
struct M4 { float v[16]; };
static_assert(sizeof(F3) == 12 && sizeof(F4) == 16 && sizeof(M3) == 36 && sizeof(M4) == 64,
              "value layouts are the element sizes of the data segment");

// A float truncated toward zero to a 32-bit integer: through a 64-bit
// integer whose low 32 bits are kept; NaN, infinities and magnitudes of
// 2^63 or more give 0.
inline int32_t truncToInt(double x)
{
    if (!(std::fabs(x) < 9223372036854775808.0))
        return 0;
    return (int32_t)(uint32_t)(uint64_t)(int64_t)x;
}

// The bit pattern of a float.
inline uint32_t floatBits(float x)
{
    uint32_t u;
    std::memcpy(&u, &x, sizeof(u));
    return u;
}

// Integer quotient and remainder truncated toward zero; a zero divisor
// gives 0, and the most negative integer by -1 gives itself, remainder 0.
inline int32_t intDiv(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return (int32_t)(0u - (uint32_t)a);
    return a / b;
}
inline int32_t intMod(int32_t a, int32_t b)
{
    if (b == 0 || b == -1)
        return 0;
    return a % b;
}

// Floor and ceiling by the float's bit pattern: zeros and denormals of
// either sign floor to +0; magnitudes below 1 floor to -1 or 0 and ceil to
// 0 or 1; whole numbers, infinities and NaN come back unchanged.
float bitFloor(float x);
float bitCeil(float x);

// kMapEach: qelMap without the broadcast (every active element computed).
enum LoopKind { kMap, kUpdate, kEvery, kMapEach };

template <class R, class... In, class F, size_t... I>
inline R callMapAt(F &f, void *const *in, const int *st, int i, std::index_sequence<I...>)
{
    return f(static_cast<const In *>(in[I])[i * st[I]]...);
}

template <class R, class... In, class F, size_t... I>
inline R callUpdateAt(F &f, const R &r, void *const *in, const int *st, int i,
                      std::index_sequence<I...>)
{
    return f(r, static_cast<const In *>(in[I])[i * st[I]]...);
}

// One word of dst's value: a unless keep is clear, then b, by bits.
template <class T> inline T selectWord(T a, T b, uint32_t keep)
{
    static_assert(sizeof(T) == 4, "selected values are whole words");
    uint32_t x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    x = (x & keep) | (y & ~keep);
    std::memcpy(&a, &x, 4);
    return a;
}

template <class R, class = void> struct HasWords : std::false_type {};
template <class R> struct HasWords<R, std::void_t<decltype(R::v)>> : std::true_type {};

template <class R, size_t... K>
inline void selectWords(R &dst, const R &v, uint32_t keep, std::index_sequence<K...>)
{
    ((dst.v[K] = selectWord(dst.v[K], v.v[K], keep)), ...);
}

// dst takes v unless inactive, by word masks rather than a branch (the
// mask of a run follows the data, which no branch predicts). Word by word
// in registers: a copy through a buffer of words would store the value in
// pieces and load it whole, which the processor cannot forward.
template <class R> inline void selectStore(R &dst, const R &v, uint8_t inactive)
{
    const uint32_t keep = 0u - (uint32_t)(inactive != 0);
    if constexpr (HasWords<R>::value) {
        selectWords(dst, v, keep, std::make_index_sequence<sizeof(R::v) / sizeof(R::v[0])>());
    } else {
        dst = selectWord(dst, v, keep);
    }
}

// A varying result over n > 1 elements with the kinds of the inputs known
// to the compiler (bit k of Varying: input k is varying): no stride
// multiplies, and the function inlined into the loop. Select computes every
// element and keeps the old value of the inactive ones, with no branch on
// the mask (for functions that only compute, cheaply, from their inputs).
template <unsigned Varying, int Kind, bool Masked, bool Select, class R, class... In, class F,
          size_t... I>
inline void qelVaryingLoop(F &f, R *r, void *const *in, int n, const uint8_t *mb,
                           std::index_sequence<I...>)
{
    auto eval = [&](int i) {
        if constexpr (Kind == kUpdate)
            return f(r[i], static_cast<const In *>(in[I])[((Varying >> I) & 1u) ? i : 0]...);
        else
            return f(static_cast<const In *>(in[I])[((Varying >> I) & 1u) ? i : 0]...);
    };
    for (int i = 0; i < n; i++) {
        if constexpr (!Masked) {
            r[i] = eval(i);
        } else if constexpr (Select) {
            selectStore(r[i], eval(i), mb[i]);
        } else if (!mb[i]) {
            r[i] = eval(i);
        }
    }
}

// Calls the loop of the input kinds given by varying.
template <int Kind, bool Masked, bool Select, class R, class... In, class F, unsigned... V>
inline void qelVaryingDispatch(unsigned varying, F &f, R *r, void *const *in, int n,
                               const uint8_t *mb, std::integer_sequence<unsigned, V...>)
{
    const auto seq = std::index_sequence_for<In...>();
    ((varying == V ? qelVaryingLoop<V, Kind, Masked, Select, R, In...>(f, r, in, n, mb, seq)
                   : void()),
     ...);
}

// Inputs up to which the loops of every mix of input kinds are made.
constexpr int kMaxDispatchInputs = 3;

template <int Kind, bool Masked, bool Select, class R, class... In, class F>
inline int qelLoopSel(QEL_Instance &inst, QEL_Mask &m, F f)
{
    constexpr int nin = sizeof...(In);
    R *r = static_cast<R *>(inst.value(1));
    const int rs = inst.isVarying(1) ? 1 : 0;
    void *in[nin + 1] = {};
    int st[nin + 1] = {};
    bool anyVarying = false;
    unsigned varying = 0;
    for (int k = 0; k < nin; k++) {
        in[k] = inst.value(k + 2);
        st[k] = inst.isVarying(k + 2) ? 1 : 0;
        anyVarying |= st[k] != 0;
        varying |= (unsigned)st[k] << k;
    }
    const auto seq = std::index_sequence_for<In...>();
    const int n = m.n;
    const uint8_t *mb = m.bytes.data();
    auto eval = [&](int i) {
        if constexpr (Kind == kUpdate)
            return callUpdateAt<R, In...>(f, r[i * rs], in, st, i, seq);
        else
            return callMapAt<R, In...>(f, in, st, i, seq);
    };
    if ((rs || Kind == kEvery) && n > 1) {
        if (Kind == kMap && !anyVarying) {
            const R v = eval(0);
            for (int i = 0; i < n; i++)
                if (!Masked || !mb[i])
                    r[i] = v;
        } else if constexpr (nin <= kMaxDispatchInputs) {
            if (rs) {
                qelVaryingDispatch<Kind, Masked, Select, R, In...>(
                    varying, f, r, in, n, mb, std::make_integer_sequence<unsigned, 1u << nin>());
            } else {
                for (int i = 0; i < n; i++)
                    if (!Masked || !mb[i])
                        r[0] = eval(i);
            }
        } else {
            for (int i = 0; i < n; i++)
                if (!Masked || !mb[i])
                    r[i * rs] = eval(i);
        }
    } else if (m.inactive < n) {
        r[0] = eval(0);
    }
    return 2 + nin;
}

template <int Kind, bool Masked, class R, class... In, class F>
inline int qelLoop(QEL_Instance &inst, QEL_Mask &m, F f)
{
    return qelLoopSel<Kind, Masked, false, R, In...>(inst, m, f);
}

// The masked and unmasked evaluation functions of an op computing Fn in
// the loop of the given kind; Select: Fn only computes, cheaply, from its
// inputs, so that masked loops may compute inactive elements and drop
// their values.
template <int Kind, auto Fn, bool Select, class R, class... In> struct EvalOf {
    // A closure of its own type: the loop inlines Fn.
    static constexpr auto call = [](const auto &...a) { return Fn(a...); };
    static int masked(QEL_Instance &inst, QEL_Mask &m)
    {
        return qelLoopSel<Kind, true, Select, R, In...>(inst, m, call);
    }
    static int plain(QEL_Instance &inst, QEL_Mask &m)
    {
        return qelLoopSel<Kind, false, Select, R, In...>(inst, m, call);
    }
};
template <int Kind, auto Fn, class R, class... In> using Eval = EvalOf<Kind, Fn, false, R, In...>;

// Registers the op of Fn: its argument count is 1 + the inputs; unmasked
// gives it an unmasked function of its own.
template <int Kind, auto Fn, class R, class... In>
void addLoopOp(QEL_Context &ctx, const char *text, bool unmasked, unsigned flags = 0,
               int cls = QEL_OPT_ORDINARY)
{
    using E = Eval<Kind, Fn, R, In...>;
    new QEL_Op(ctx, (int)(1 + sizeof...(In)), text, E::masked, nullptr,
               unmasked ? E::plain : nullptr, nullptr, nullptr, flags, cls);
}

// The same for an Fn that only computes, cheaply, from its inputs (see
// EvalOf).
template <int Kind, auto Fn, class R, class... In>
void addSelectLoopOp(QEL_Context &ctx, const char *text, bool unmasked, unsigned flags = 0,
                     int cls = QEL_OPT_ORDINARY)
{
    using E = EvalOf<Kind, Fn, true, R, In...>;
    new QEL_Op(ctx, (int)(1 + sizeof...(In)), text, E::masked, nullptr,
               unmasked ? E::plain : nullptr, nullptr, nullptr, flags, cls);
}

// Matrix values as the math library's matrices and back.
inline UT_Matrix3 toUT(const M3 &a)
{
    UT_Matrix3 m;
    std::memcpy(static_cast<void *>(&m), a.v, sizeof(a.v));
    return m;
}
inline UT_Matrix4 toUT(const M4 &a)
{
    UT_Matrix4 m;
    std::memcpy(static_cast<void *>(&m), a.v, sizeof(a.v));
    return m;
}
inline M3 fromUT(const UT_Matrix3 &m)
{
    M3 a;
    std::memcpy(a.v, static_cast<const void *>(&m), sizeof(a.v));
    return a;
}
inline M4 fromUT(const UT_Matrix4 &m)
{
    M4 a;
    std::memcpy(a.v, static_cast<const void *>(&m), sizeof(a.v));
    return a;
}

// The value of argument k at element i (element 0 when it is uniform).
template <class T> inline const T &argAt(QEL_Instance &inst, int k, int i)
{
    const T *p = static_cast<const T *>(inst.value(k));
    return p[inst.isVarying(k) ? i : 0];
}

// The type code of argument k's symbol.
inline int argType(QEL_Instance &inst, int k)
{
    return inst.getData()->getType(inst.arg(k).value);
}

// The longest text a string op builds.
constexpr size_t QEL_MAX_STRING = 1u << 20;
// Warns that a text was cut, once per run.
void warnStringCut();

// A text built in a 1024-byte stack buffer, or on the heap when longer;
// room for total bytes (at most QEL_MAX_STRING: longer texts are cut).
class TextBuilder {
public:
    explicit TextBuilder(size_t total);
    TextBuilder(const TextBuilder &) = delete;
    TextBuilder &operator=(const TextBuilder &) = delete;
    void append(const char *s, size_t n);
    const char *get() const { return myText; }
    size_t size() const { return myLen; }

private:
    char myStack[1024];
    std::unique_ptr<char[]> myHeap;
    char *myText;
    size_t myCap = 0, myLen = 0;
};

// Stores a new text into string argument k: the table's reference for the
// text replaces the argument's previous one.
inline void storeString(QEL_Instance &inst, int k, const char *text)
{
    QEL_DataSegment *seg = inst.getData();
    const int sym = inst.arg(k).value;
    const char *old = static_cast<const char *>(seg->getValue(sym));
    seg->setValue(sym, const_cast<char *>(QELstringAdd(text ? text : "")));
    QELstringFree(old);
}

} // namespace qellib
