// The logic group: bit operations on integers, logical not, and, or and
// xor on integers and floats, the comparisons of integers, floats and
// strings, and the test whether a program has a global or exported symbol.
// Every logic and comparison result is exactly 0 or 1.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_LibLanes.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"

#include <cstring>

using namespace qellib;

namespace qellogic {

// A float operand is true when its truncation toward zero (through 64
// bits) has non-zero low 32 bits: |x| < 1 and 2^32 are false.
inline bool truthF(float x) { return truncToInt(x) != 0; }
inline bool truthI(int32_t x) { return x != 0; }
inline bool truth(float x) { return truthF(x); }
inline bool truth(int32_t x) { return truthI(x); }

int32_t bnotII(int32_t a) { return (int32_t)~(uint32_t)a; }
int32_t bandIII(int32_t a, int32_t b) { return a & b; }
int32_t borIII(int32_t a, int32_t b) { return a | b; }
int32_t bxorIII(int32_t a, int32_t b) { return a ^ b; }
int32_t notII(int32_t a) { return a == 0; }
// Only the pattern of +0.0 is false: -0.0 gives 0.
int32_t notIF(float a) { return floatBits(a) == 0; }

template <class A, class B> int32_t andOp(A a, B b) { return truth(a) && truth(b); }
template <class A, class B> int32_t orOp(A a, B b) { return truth(a) || truth(b); }
// The complement of exclusive or: 1 when both are true or both false.
template <class A, class B> int32_t xorOp(A a, B b) { return truth(a) == truth(b); }

template <class T> int32_t leOp(T a, T b) { return a <= b; }
template <class T> int32_t ltOp(T a, T b) { return a < b; }
template <class T> int32_t geOp(T a, T b) { return a >= b; }
template <class T> int32_t gtOp(T a, T b) { return a > b; }
template <class T> int32_t eqOp(T a, T b) { return a == b; }
template <class T> int32_t neOp(T a, T b) { return a != b; }

// The float comparisons on four elements: 1 where the comparison holds,
// else 0.
template <class C> struct CompareLanes {
    Lanes4 operator()(const Lanes4 *a, const Lanes4 *b) const
    {
        return (Lanes4)(C()(a[0], b[0]) & 1);
    }
};
struct LaneLe {
    Ints4 operator()(Lanes4 a, Lanes4 b) const { return a <= b; }
};
struct LaneLt {
    Ints4 operator()(Lanes4 a, Lanes4 b) const { return a < b; }
};
struct LaneGe {
    Ints4 operator()(Lanes4 a, Lanes4 b) const { return a >= b; }
};
struct LaneGt {
    Ints4 operator()(Lanes4 a, Lanes4 b) const { return a > b; }
};
struct LaneEq {
    Ints4 operator()(Lanes4 a, Lanes4 b) const { return a == b; }
};
struct LaneNe {
    Ints4 operator()(Lanes4 a, Lanes4 b) const { return a != b; }
};

// A float comparison on four elements at a time, registered with its
// masked evaluation only: the unmasked and three-sample slots fall back to
// it, as for every op of the group.
template <auto Fn, class C> void regCompare(QEL_Context &ctx, const char *text)
{
    new QEL_Op(ctx, 3, text, PairLaneEval<Fn, CompareLanes<C>, int32_t, float, float>::masked);
}

// Every logic op only computes from its numeric inputs: masked runs
// compute all elements and keep the inactive ones' values.
template <auto Fn, class... In> void reg(QEL_Context &ctx, const char *text)
{
    addSelectLoopOp<kMap, Fn, int32_t, In...>(ctx, text, false);
}

// Stores one value computed once into the result: every active element of
// a varying result, or the uniform result unless every element is
// inactive.
int storeOnce(QEL_Instance &inst, QEL_Mask &m, int32_t v, int cells)
{
    int32_t *r = static_cast<int32_t *>(inst.value(1));
    if (inst.isVarying(1) && m.n > 1) {
        for (int i = m.n - 1; i >= 0; i--)
            if (!m.bytes[i])
                r[i] = v;
    } else if (m.inactive < m.n) {
        r[0] = v;
    }
    return cells;
}

// Strings are read once: element 0. The shared table makes equal texts
// the same reference; the order compares bytes as unsigned characters.
enum StrCmp { kLe, kLt, kGe, kGt, kEq, kNe };
template <int Cmp> int stringCompare(QEL_Instance &inst, QEL_Mask &m)
{
    const char *a = static_cast<const char *>(inst.value(2));
    const char *b = static_cast<const char *>(inst.value(3));
    int32_t v = 0;
    if (Cmp == kEq || Cmp == kNe) {
        v = (a == b) == (Cmp == kEq);
    } else {
        const int c = std::strcmp(a ? a : "", b ? b : "");
        v = Cmp == kLe ? c <= 0 : Cmp == kLt ? c < 0 : Cmp == kGe ? c >= 0 : c > 0;
    }
    return storeOnce(inst, m, v, 4);
}

// 1 when the program's last symbol of the name is a family global or an
// exported output.
int isbound(QEL_Instance &inst, QEL_Mask &m)
{
    const char *name = static_cast<const char *>(inst.value(2));
    const QEL_DataSegment *seg = inst.getData();
    // The segment's own lookup answers the last symbol declared with the
    // name.
    const int i = seg && name ? seg->findSymbol(name) : -1;
    const int32_t v = i >= 0 && seg->getStorage(i) >= QEL_STORE_GUNIFORM;
    return storeOnce(inst, m, v, 3);
}

using F = float;
using I = int32_t;

} // namespace qellogic

void QELaddLogicOps(QEL_Context &ctx)
{
    using namespace qellogic;
    reg<bnotII, I>(ctx, "bnot@II");
    reg<bandIII, I, I>(ctx, "band@III");
    reg<borIII, I, I>(ctx, "bor@III");
    reg<bxorIII, I, I>(ctx, "bxor@III");
    reg<notII, I>(ctx, "not@II");
    reg<andOp<I, I>, I, I>(ctx, "and@III");
    reg<orOp<I, I>, I, I>(ctx, "or@III");
    reg<xorOp<I, I>, I, I>(ctx, "xor@III");
    reg<notIF, F>(ctx, "not@IF");
    reg<andOp<F, F>, F, F>(ctx, "and@IFF");
    reg<orOp<F, F>, F, F>(ctx, "or@IFF");
    reg<xorOp<F, F>, F, F>(ctx, "xor@IFF");
    reg<andOp<I, F>, I, F>(ctx, "and@IIF");
    reg<orOp<I, F>, I, F>(ctx, "or@IIF");
    reg<xorOp<I, F>, I, F>(ctx, "xor@IIF");
    reg<andOp<F, I>, F, I>(ctx, "and@IFI");
    reg<orOp<F, I>, F, I>(ctx, "or@IFI");
    reg<xorOp<F, I>, F, I>(ctx, "xor@IFI");
    reg<leOp<I>, I, I>(ctx, "le@III");
    reg<ltOp<I>, I, I>(ctx, "lt@III");
    reg<geOp<I>, I, I>(ctx, "ge@III");
    reg<gtOp<I>, I, I>(ctx, "gt@III");
    reg<eqOp<I>, I, I>(ctx, "eq@III");
    reg<neOp<I>, I, I>(ctx, "ne@III");
    regCompare<leOp<F>, LaneLe>(ctx, "le@IFF");
    regCompare<ltOp<F>, LaneLt>(ctx, "lt@IFF");
    regCompare<geOp<F>, LaneGe>(ctx, "ge@IFF");
    regCompare<gtOp<F>, LaneGt>(ctx, "gt@IFF");
    regCompare<eqOp<F>, LaneEq>(ctx, "eq@IFF");
    regCompare<neOp<F>, LaneNe>(ctx, "ne@IFF");
    new QEL_Op(ctx, 3, "le@ISS", stringCompare<kLe>);
    new QEL_Op(ctx, 3, "lt@ISS", stringCompare<kLt>);
    new QEL_Op(ctx, 3, "ge@ISS", stringCompare<kGe>);
    new QEL_Op(ctx, 3, "gt@ISS", stringCompare<kGt>);
    new QEL_Op(ctx, 3, "eq@ISS", stringCompare<kEq>);
    new QEL_Op(ctx, 3, "ne@ISS", stringCompare<kNe>);
    new QEL_Op(ctx, 2, "isbound@IS", isbound);
}
