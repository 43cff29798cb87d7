// The op that runs a fused chain of copies, adds, subs and muls on one
// float, vector or point value (QEL_Optimizer.cpp makes it):
// four elements at a time, the value held in registers from the first
// step to the last and stored once, under the mask, instead of being
// written and read back by one op per step. Each word gets the float
// operations of the ops it replaces in their order, so results are bit for
// bit those of the ops run one by one.
#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_LibLanes.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_Types.h"

#include <cstdint>
#include <cstring>
#include <utility>

using namespace qellib;

namespace {

// Where a step's operand comes from.
enum StepForm : int {
    FORM_UNIFORM = 0, // one value, the same for every element
    FORM_VALUE = 1,   // one value of the chain's type per element
    FORM_FLOAT = 2    // one float per element, spread over its words
};

struct Step {
    const float *p;
    int kind;
    bool reversed;
    StepForm form;
    int words; // words of the operand per element: the chain's, or 1
};

// A chain's steps: steps 0 to split - 1 compute its value; with a
// condition, steps split to count - 1 compute the value the elements take
// whose condition is 0.
struct Chain {
    Step steps[QEL_CHAIN_MAX_STEPS];
    int count = 0;
    int split = 0;
    const int32_t *cond = nullptr;
    bool condVarying = false;
};

// The steps of the current instruction, checked against the symbols'
// types; false when the cells do not describe a chain of W words.
bool decodeSteps(QEL_Instance &inst, int W, Chain &ch)
{
    const QEL_DataSegment *seg = inst.getData();
    if (!(inst.arg(1).flags & QEL_CELL_SYMBOL))
        return false;
    const int destType = seg->getType(inst.arg(1).value);
    int first = 2;
    if (inst.current->count >= 2 && inst.arg(2).count == QEL_CHAIN_CONDITION) {
        const QEL_Cell &c = inst.arg(2);
        if (!(c.flags & QEL_CELL_SYMBOL) || seg->getType(c.value) != QEL_TYPE_INT ||
            !inst.value(2))
            return false;
        ch.cond = static_cast<const int32_t *>(inst.value(2));
        ch.condVarying = c.flags & QEL_CELL_VARYING;
        first = 3;
    }
    ch.count = inst.current->count - (first - 1);
    ch.split = ch.count;
    if (ch.count < 1 || ch.count > QEL_CHAIN_MAX_STEPS)
        return false;
    for (int s = 0; s < ch.count; s++) {
        const QEL_Cell &c = inst.arg(s + first);
        if (!(c.flags & QEL_CELL_SYMBOL))
            return false;
        const int type = seg->getType(c.value);
        const int kind = c.count & QEL_CHAIN_KIND;
        if ((c.count & ~(QEL_CHAIN_KIND | QEL_CHAIN_REVERSED)) ||
            (type != destType && type != QEL_TYPE_FLOAT) || kind > QEL_FUSE_MUL ||
            kind == QEL_FUSE_NONE)
            return false;
        // Each side starts with a copy, and only there.
        if (kind == QEL_FUSE_SET && s > 0) {
            if (!ch.cond || ch.split != ch.count)
                return false;
            ch.split = s;
        } else if ((kind == QEL_FUSE_SET) != (s == 0)) {
            return false;
        }
        Step &st = ch.steps[s];
        st.p = static_cast<const float *>(inst.value(s + first));
        if (!st.p)
            return false;
        st.kind = kind;
        st.reversed = c.count & QEL_CHAIN_REVERSED;
        st.words = type == destType ? W : 1;
        st.form = !(c.flags & QEL_CELL_VARYING) ? FORM_UNIFORM
                  : st.words == W                ? FORM_VALUE
                                                 : FORM_FLOAT;
    }
    return !ch.cond || ch.split < ch.count;
}

// acc = acc op x, or x op acc when reversed; the same text for a float and
// a group of four.
template <class T> inline T apply(int kind, bool reversed, T acc, T x)
{
    switch (kind) {
    case QEL_FUSE_SET:
        return x;
    case QEL_FUSE_ADD:
        return reversed ? x + acc : acc + x;
    case QEL_FUSE_SUB:
        return reversed ? x - acc : acc - x;
    default:
        return reversed ? x * acc : acc * x;
    }
}

// The operand's four words of group Q of the block at element i.
template <int W, int Form, int Q>
inline Lanes4 operandGroup(const float *p, const Lanes4 *uniform, int i)
{
    if constexpr (Form == FORM_UNIFORM)
        return uniform[Q];
    else if constexpr (Form == FORM_VALUE)
        return loadLanes(p + i * W + 4 * Q);
    else
        return spreadLanes<W, Q>(loadLanes(p + i));
}

// One step over B blocks of four elements from element i, its operation
// and its operand's form known to the compiler; the value is in acc: group
// J is group J % W of block J / W.
template <int W, int B, int Form, int Kind, bool Reversed, int... J>
__attribute__((always_inline)) inline void stepBlocks(const float *p, const Lanes4 *uniform, int i,
                                                      Lanes4 *acc, std::integer_sequence<int, J...>)
{
    if constexpr (Kind == QEL_FUSE_SET)
        ((acc[J] = operandGroup<W, Form, J % W>(p, uniform, i + 4 * (J / W))), ...);
    else
        ((acc[J] = apply(Kind, Reversed, acc[J],
                         operandGroup<W, Form, J % W>(p, uniform, i + 4 * (J / W)))),
         ...);
}

// A step's form, kind and order in one number, for one switch per step.
inline int stepCode(const Step &st)
{
    return (int)st.form * 16 + (st.reversed ? 8 : 0) + st.kind;
}

#define QEL_CHAIN_INLINE inline __attribute__((always_inline))

template <int W, int B, int Form, class G>
QEL_CHAIN_INLINE void formBlocks(int code, const float *p, const Lanes4 *uniform, int i, Lanes4 *acc, G g)
{
    switch (code - Form * 16) {
    case QEL_FUSE_SET:
        stepBlocks<W, B, Form, QEL_FUSE_SET, false>(p, uniform, i, acc, g);
        break;
    case QEL_FUSE_ADD:
        stepBlocks<W, B, Form, QEL_FUSE_ADD, false>(p, uniform, i, acc, g);
        break;
    case QEL_FUSE_SUB:
        stepBlocks<W, B, Form, QEL_FUSE_SUB, false>(p, uniform, i, acc, g);
        break;
    case QEL_FUSE_MUL:
        stepBlocks<W, B, Form, QEL_FUSE_MUL, false>(p, uniform, i, acc, g);
        break;
    case 8 + QEL_FUSE_ADD:
        stepBlocks<W, B, Form, QEL_FUSE_ADD, true>(p, uniform, i, acc, g);
        break;
    case 8 + QEL_FUSE_SUB:
        stepBlocks<W, B, Form, QEL_FUSE_SUB, true>(p, uniform, i, acc, g);
        break;
    default:
        stepBlocks<W, B, Form, QEL_FUSE_MUL, true>(p, uniform, i, acc, g);
        break;
    }
}

template <int W, bool Masked, int... Q>
inline void storeGroups(float *d, const Lanes4 *acc, Ints4 act, std::integer_sequence<int, Q...>)
{
    if constexpr (Masked)
        ((storeLanes(d + 4 * Q, selectLanes(spreadLanes<W, Q>(act), acc[Q], loadLanes(d + 4 * Q)))),
         ...);
    else
        ((storeLanes(d + 4 * Q, acc[Q])), ...);
}

// Steps from to end - 1 over B blocks of four elements from element i,
// into acc (the first of them a copy, which sets every group).
template <int W, int B>
QEL_CHAIN_INLINE void sideBlocks(const Chain &ch, const int *codes, int from, int end,
                                 const Lanes4 (*uniform)[W], int i, Lanes4 *acc)
{
    const auto g = std::make_integer_sequence<int, B * W>();
    const float *p0 = ch.steps[from].p;
    if (codes[from] < 16)
        stepBlocks<W, B, FORM_UNIFORM, QEL_FUSE_SET, false>(p0, uniform[from], i, acc, g);
    else if (codes[from] < 32)
        stepBlocks<W, B, FORM_VALUE, QEL_FUSE_SET, false>(p0, uniform[from], i, acc, g);
    else
        stepBlocks<W, B, FORM_FLOAT, QEL_FUSE_SET, false>(p0, uniform[from], i, acc, g);
    for (int s = from + 1; s < end; s++) {
        const int code = codes[s];
        const float *p = ch.steps[s].p;
        if (code < 16)
            formBlocks<W, B, FORM_UNIFORM>(code, p, uniform[s], i, acc, g);
        else if (code < 32)
            formBlocks<W, B, FORM_VALUE>(code, p, uniform[s], i, acc, g);
        else
            formBlocks<W, B, FORM_FLOAT>(code, p, uniform[s], i, acc, g);
    }
}

// The condition flags of four elements: all ones where not 0.
inline Ints4 conditionLanes(const Chain &ch, int i)
{
    Ints4 c;
    if (ch.condVarying)
        std::memcpy(&c, ch.cond + i, sizeof(c));
    else
        c = Ints4{} + ch.cond[0];
    return c != 0;
}

template <int W, int... Q>
inline void selectGroups(Lanes4 *acc, const Lanes4 *alt, Ints4 cond,
                         std::integer_sequence<int, Q...>)
{
    ((acc[Q] = selectLanes(spreadLanes<W, Q>(cond), acc[Q], alt[Q])), ...);
}

// B blocks of four elements from element i through every step in turn
// (both sides and the choice between them for a select), stored once
// (under the mask).
template <int W, int B, bool Masked, bool Select>
QEL_CHAIN_INLINE void chainBlocks(const Chain &ch, const int *codes, const Lanes4 (*uniform)[W],
                                  float *d, const uint8_t *mb, int i)
{
    Lanes4 acc[B * W];
    sideBlocks<W, B>(ch, codes, 0, ch.split, uniform, i, acc);
    const auto groups = std::make_integer_sequence<int, W>();
    if constexpr (Select) {
        Lanes4 alt[B * W];
        sideBlocks<W, B>(ch, codes, ch.split, ch.count, uniform, i, alt);
        for (int b = 0; b < B; b++)
            selectGroups<W>(acc + b * W, alt + b * W, conditionLanes(ch, i + 4 * b), groups);
    }
    for (int b = 0; b < B; b++) {
        Ints4 act = {};
        if constexpr (Masked)
            act = activeLanes(mb + i + 4 * b);
        storeGroups<W, Masked>(d + (i + 4 * b) * W, acc + b * W, act, groups);
    }
}

// Word w of element i of the step's operand.
inline float operandWord(const Step &st, int i, int w)
{
    if (st.form == FORM_UNIFORM)
        return st.p[st.words == 1 ? 0 : w];
    return st.words == 1 ? st.p[i] : st.p[i * st.words + w];
}

// Element i computed one word at a time (the elements past the last whole
// block, and every run that computes element 0 only).
template <int W> inline void oneElement(float *d, int i, const Chain &ch)
{
    int from = 0, end = ch.split;
    if (ch.cond && !ch.cond[ch.condVarying ? i : 0])
        from = ch.split, end = ch.count;
    for (int w = 0; w < W; w++) {
        float acc = 0.0f;
        for (int s = from; s < end; s++)
            acc = apply(ch.steps[s].kind, ch.steps[s].reversed, acc,
                        operandWord(ch.steps[s], i, w));
        d[i * W + w] = acc;
    }
}

// Blocks of four elements taken together per step.
constexpr int kChainBlocks = 4;

template <int W, bool Masked, bool Select>
void chainLoop(const Chain &ch, const int *codes, const Lanes4 (*uniform)[W], float *d,
               const uint8_t *mb, int n)
{
    constexpr int chunk = 4 * kChainBlocks;
    const int chunks = n - n % chunk, whole = n & ~3;
    int i = 0;
    // The varying values the steps read, each once (the value written
    // among them), asked for ahead of the blocks.
    const float *ahead[QEL_CHAIN_MAX_STEPS + 1];
    int aheadWords[QEL_CHAIN_MAX_STEPS + 1], streams = 0;
    auto stream = [&](const float *p, int words) {
        for (int k = 0; k < streams; k++)
            if (ahead[k] == p)
                return;
        ahead[streams] = p;
        aheadWords[streams++] = words;
    };
    stream(d, W);
    for (int s = 0; s < ch.count; s++)
        if (ch.steps[s].form != FORM_UNIFORM)
            stream(ch.steps[s].p, ch.steps[s].words);
    for (; i < chunks; i += chunk) {
        for (int k = 0; k < streams; k++)
            __builtin_prefetch(ahead[k] + (i + kLaneAhead) * aheadWords[k]);
        chainBlocks<W, kChainBlocks, Masked, Select>(ch, codes, uniform, d, mb, i);
    }
    for (; i < whole; i += 4)
        chainBlocks<W, 1, Masked, Select>(ch, codes, uniform, d, mb, i);
    for (; i < n; i++)
        if (!Masked || !mb[i])
            oneElement<W>(d, i, ch);
}

template <int W, bool Masked> int runChain(QEL_Instance &inst, QEL_Mask &m)
{
    const int cells = 1 + inst.current->count;
    Chain ch;
    if (!decodeSteps(inst, W, ch)) {
        QELerror(QEL_ERR_SYNTAX, "QEL: broken fused chain");
        inst.stopRun();
        return cells;
    }
    float *d = static_cast<float *>(inst.value(1));
    const int n = m.n;
    if (!inst.isVarying(1) || n <= 1) {
        // A uniform value, or a run of one element: element 0, when some
        // element is active (as every op of the chain would).
        if (m.inactive < n)
            oneElement<W>(d, 0, ch);
        return cells;
    }
    // Every uniform operand's words as they fall in each group.
    Lanes4 uniform[QEL_CHAIN_MAX_STEPS][W];
    int codes[QEL_CHAIN_MAX_STEPS];
    for (int s = 0; s < ch.count; s++) {
        const Step &st = ch.steps[s];
        codes[s] = stepCode(st);
        if (st.form == FORM_UNIFORM)
            for (int w = 0; w < 4 * W; w++)
                uniform[s][w / 4][w % 4] = st.p[st.words == 1 ? 0 : w % W];
    }
    const uint8_t *mb = m.bytes.data();
    if (ch.cond)
        chainLoop<W, Masked, true>(ch, codes, uniform, d, mb, n);
    else
        chainLoop<W, Masked, false>(ch, codes, uniform, d, mb, n);
    return cells;
}

template <bool Masked> int chainOp(QEL_Instance &inst, QEL_Mask &m)
{
    if (inst.current->count < 2) {
        QELerror(QEL_ERR_SYNTAX, "QEL: broken fused chain");
        inst.stopRun();
        return 1 + inst.current->count;
    }
    const int type =
        inst.arg(1).flags & QEL_CELL_SYMBOL ? inst.getData()->getType(inst.arg(1).value) : 0;
    switch (type) {
    case QEL_TYPE_FLOAT:
        return runChain<1, Masked>(inst, m);
    case QEL_TYPE_VECTOR:
        return runChain<3, Masked>(inst, m);
    case QEL_TYPE_VECTOR4:
        return runChain<4, Masked>(inst, m);
    default:
        QELerror(QEL_ERR_SYNTAX, "QEL: broken fused chain");
        inst.stopRun();
        return 1 + inst.current->count;
    }
}

} // namespace

void QELaddChainOp(QEL_Context &ctx)
{
    new QEL_Op(ctx, -1, QEL_CHAIN_OP_TEXT, chainOp<true>, nullptr, chainOp<false>, nullptr,
               nullptr, QEL_OP_READBACK);
}
