// Branches, loops, inline bodies and early returns. Flow over many elements
// works by masking: a mask byte is an element's disable depth, the mask's
// inactive count the number of elements whose depth is not 0.
#include "qel/QEL_Context.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"
#include "util/UT_Budget.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const int theEmptyRefList[1] = {QEL_REFLIST_END};

const int *controlRefList(QEL_Op &) { return theEmptyRefList; }

inline void disableAt(QEL_Mask &m, int i)
{
    if (!m.bytes[i])
        ++m.inactive;
    ++m.bytes[i];
}

inline void enableAt(QEL_Mask &m, int i)
{
    if (m.bytes[i] && !--m.bytes[i])
        --m.inactive;
}

#if defined(__SSE2__)
// Sixteen elements at a time in bytes (without vector bytes every element
// goes one at a time): flags are all ones where set.
constexpr int kMaskStep = 16;
typedef __m128i MaskBytes;
inline MaskBytes loadBytes(const uint8_t *b)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
}
inline void storeBytes(uint8_t *b, MaskBytes v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(b), v);
}
// The flags of the sixteen conditions that are 0.
inline MaskBytes zeroConditions(const int32_t *c)
{
    const __m128i z = _mm_setzero_si128();
    __m128i q[4];
    for (int k = 0; k < 4; k++)
        q[k] = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c + 4 * k)), z);
    return _mm_packs_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
}
inline MaskBytes bytesEqual(MaskBytes v, int x) { return _mm_cmpeq_epi8(v, _mm_set1_epi8((char)x)); }
inline MaskBytes bytesAnd(MaskBytes a, MaskBytes b) { return _mm_and_si128(a, b); }
// ~a & b.
inline MaskBytes bytesAndNot(MaskBytes a, MaskBytes b) { return _mm_andnot_si128(a, b); }
inline MaskBytes bytesNot(MaskBytes a) { return _mm_xor_si128(a, _mm_set1_epi8(-1)); }
// Adds 1 where the flag is set (subtracting the all-ones byte), or takes 1.
inline MaskBytes bytesUp(MaskBytes v, MaskBytes flags) { return _mm_sub_epi8(v, flags); }
inline MaskBytes bytesDown(MaskBytes v, MaskBytes flags) { return _mm_add_epi8(v, flags); }
// Counts set flags sixteen elements at a time: each byte of the sum takes
// 1 per set flag (subtracting the all-ones byte) and is added up into the
// total before it could wrap. Without a population-count instruction in
// the target, a popcount of the byte mask would be a library call.
class FlagTally {
public:
    void add(MaskBytes flags)
    {
        mySum = _mm_sub_epi8(mySum, flags);
        if (++myPending == 255)
            flush();
    }
    int total()
    {
        flush();
        return myTotal;
    }

private:
    void flush()
    {
        const __m128i s = _mm_sad_epu8(mySum, _mm_setzero_si128());
        myTotal += _mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8));
        mySum = _mm_setzero_si128();
        myPending = 0;
    }
    __m128i mySum = _mm_setzero_si128();
    int myPending = 0;
    int myTotal = 0;
};
#endif

// The condition operand k: its values and whether it is varying.
inline const int32_t *condition(QEL_Instance &inst, int k)
{
    return static_cast<const int32_t *>(inst.value(k));
}

int opReturn(QEL_Instance &inst, QEL_Mask &)
{
    // Ends the run explicitly: the next instruction is the end of the code.
    return (int)(inst.codeEnd() - inst.current);
}

int opNop(QEL_Instance &inst, QEL_Mask &) { return 1 + inst.current->count; }

int opSleep(QEL_Instance &inst, QEL_Mask &)
{
    // The player's event loop waits with the pause and programs come from
    // synths: one pause lasts at most a second, and a negative count none.
    int v = *condition(inst, 1);
    v = v < 0 ? 0 : v > 100 ? 100 : v;
    if (!v)
        return 2;
    // A pause is time the run spends: it lasts no longer than the run's time
    // budget, and a run or a frame whose time is used up stops here, so that
    // a loop of pauses ends with the budget instead of after 1,024 of them.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = QELstate().runDeadline;
    const Clock::time_point now = Clock::now();
    const Clock::duration pause = std::chrono::milliseconds(10 * v);
    std::this_thread::sleep_for(deadline > now ? std::min(pause, deadline - now)
                                               : Clock::duration::zero());
    UT_FrameBudget *frame = inst.getFrameBudget();
    if (Clock::now() >= deadline) {
        QELerror(QEL_ERR_SYNTAX, "QEL: run stopped: time budget exceeded");
        inst.stopRun();
    } else if (frame && !frame->checkClock()) {
        QELerror(QEL_ERR_SYNTAX, "%s", frame->refusal().c_str());
        inst.stopRun();
    }
    return 2;
}

int opPushInline(QEL_Instance &inst, QEL_Mask &m)
{
    m.push();
    return m.inactive < m.n ? 2 : inst.arg(1).value;
}

int opReturnInline(QEL_Instance &, QEL_Mask &m)
{
    for (int i = m.n - 1; i >= 0; i--)
        if (!m.bytes[i])
            disableAt(m, i);
    return 1;
}

int opPopInline(QEL_Instance &inst, QEL_Mask &m)
{
    if (!m.pop()) {
        QELerror(QEL_ERR_SYNTAX, "QEL: popinline without pushinline");
        inst.stopRun();
    }
    return 1;
}

int opBwhile(QEL_Instance &, QEL_Mask &m)
{
    for (int i = m.n - 1; i >= 0; i--)
        if (m.bytes[i])
            ++m.bytes[i];
    return 1;
}

int opWhile(QEL_Instance &inst, QEL_Mask &m)
{
    const int32_t *c = condition(inst, 2);
    bool run = false;
    if (inst.isVarying(2)) {
        for (int i = m.n - 1; i >= 0; i--) {
            if (m.bytes[i])
                continue;
            if (!c[i])
                disableAt(m, i);
            else
                run = true;
        }
    } else if (!c[0]) {
        for (int i = m.n - 1; i >= 0; i--)
            if (!m.bytes[i])
                disableAt(m, i);
    } else {
        run = m.inactive < m.n;
    }
    if (run)
        return 3;
    for (int i = m.n - 1; i >= 0; i--)
        enableAt(m, i);
    return inst.arg(1).value;
}

int opBreak(QEL_Instance &, QEL_Mask &m)
{
    for (int i = m.n - 1; i >= 0; i--)
        if (!m.bytes[i])
            disableAt(m, i);
    return 1;
}

int opJump(QEL_Instance &inst, QEL_Mask &) { return inst.arg(1).value; }

int opIf(QEL_Instance &inst, QEL_Mask &m)
{
    const int32_t *c = condition(inst, 2);
    if (inst.isVarying(2)) {
        // Counted without a branch on the data: the condition follows the
        // elements' values, which no branch predicts.
        int trues = 0, inactive = m.inactive;
        uint8_t *b = m.bytes.data();
        int i = 0;
#if defined(__SSE2__)
        FlagTally newlyOff, offs;
        for (; i + kMaskStep <= m.n; i += kMaskStep) {
            const MaskBytes off = zeroConditions(c + i), v = loadBytes(b + i);
            newlyOff.add(bytesAnd(off, bytesEqual(v, 0)));
            offs.add(off);
            storeBytes(b + i, bytesUp(v, off));
        }
        inactive += newlyOff.total();
        trues += i - offs.total();
#endif
        for (; i < m.n; i++) {
            const int off = c[i] == 0;
            inactive += off & (b[i] == 0);
            b[i] = (uint8_t)(b[i] + off);
            trues += 1 - off;
        }
        m.inactive = inactive;
        return trues ? 3 : inst.arg(1).value;
    }
    if (c[0])
        return m.inactive < m.n ? 3 : inst.arg(1).value;
    for (int i = m.n - 1; i >= 0; i--)
        disableAt(m, i);
    return inst.arg(1).value;
}

int opElse(QEL_Instance &inst, QEL_Mask &m)
{
    const int32_t *c = condition(inst, 2);
    if (inst.isVarying(2)) {
        // As disableAt where the condition holds and enableAt elsewhere,
        // without a branch on the data.
        int falses = 0, inactive = m.inactive;
        uint8_t *b = m.bytes.data();
        int i = 0;
#if defined(__SSE2__)
        FlagTally newlyOff, newlyOn, offs;
        for (; i + kMaskStep <= m.n; i += kMaskStep) {
            const MaskBytes off = zeroConditions(c + i), v = loadBytes(b + i);
            const MaskBytes zero = bytesEqual(v, 0);
            const MaskBytes down = bytesAndNot(zero, off);
            newlyOff.add(bytesAndNot(off, zero));
            newlyOn.add(bytesAnd(down, bytesEqual(v, 1)));
            offs.add(off);
            storeBytes(b + i, bytesDown(bytesUp(v, bytesNot(off)), down));
        }
        inactive += newlyOff.total() - newlyOn.total();
        falses += offs.total();
#endif
        for (; i < m.n; i++) {
            const int on = c[i] != 0;
            const int v = b[i];
            const int down = (1 - on) & (v != 0);
            inactive += (on & (v == 0)) - (down & (v == 1));
            b[i] = (uint8_t)(v + on - down);
            falses += 1 - on;
        }
        m.inactive = inactive;
        return falses ? 3 : inst.arg(1).value;
    }
    if (c[0]) {
        for (int i = m.n - 1; i >= 0; i--)
            disableAt(m, i);
        return inst.arg(1).value;
    }
    for (int i = m.n - 1; i >= 0; i--)
        enableAt(m, i);
    return 3;
}

int opEndel(QEL_Instance &inst, QEL_Mask &m)
{
    const int32_t *c = condition(inst, 1);
    if (inst.isVarying(1)) {
        // enableAt where the condition holds, without a branch on the data.
        int inactive = m.inactive;
        uint8_t *b = m.bytes.data();
        int i = 0;
#if defined(__SSE2__)
        FlagTally newlyOn;
        for (; i + kMaskStep <= m.n; i += kMaskStep) {
            const MaskBytes v = loadBytes(b + i);
            const MaskBytes down = bytesNot(_mm_or_si128(zeroConditions(c + i), bytesEqual(v, 0)));
            newlyOn.add(bytesAnd(down, bytesEqual(v, 1)));
            storeBytes(b + i, bytesDown(v, down));
        }
        inactive -= newlyOn.total();
#endif
        for (; i < m.n; i++) {
            const int v = b[i];
            const int down = (c[i] != 0) & (v != 0);
            inactive -= down & (v == 1);
            b[i] = (uint8_t)(v - down);
        }
        m.inactive = inactive;
    } else if (c[0]) {
        for (int i = m.n - 1; i >= 0; i--)
            enableAt(m, i);
    }
    return 2;
}

int opEndif(QEL_Instance &inst, QEL_Mask &m)
{
    const int32_t *c = condition(inst, 1);
    if (inst.isVarying(1)) {
        for (int i = m.n - 1; i >= 0; i--)
            if (!c[i])
                enableAt(m, i);
    } else if (!c[0]) {
        for (int i = m.n - 1; i >= 0; i--)
            enableAt(m, i);
    }
    return 2;
}

} // namespace

void QELaddControlOps(QEL_Context &ctx)
{
    struct Entry {
        const char *text;
        int args;
        unsigned flags;
        QEL_EvalFn fn;
    };
    static const Entry table[] = {
        {"return@", 0, 0, opReturn},
        {"nop", -1, 0, opNop},
        {"sleep@I", 1, QEL_OP_KEEP, opSleep},
        {"pushinline@L", 1, QEL_OP_PUSHINLINE, opPushInline},
        {"returninline", 0, QEL_OP_RETURNINLINE, opReturnInline},
        {"popinline", 0, QEL_OP_POPINLINE, opPopInline},
        {"bwhile", 0, QEL_OP_BWHILE, opBwhile},
        {"while@LI", 2, QEL_OP_WHILE, opWhile},
        {"break", 0, QEL_OP_BREAK, opBreak},
        {"jump@L", 1, QEL_OP_JUMP, opJump},
        {"if@LI", 2, QEL_OP_IF, opIf},
        {"else@LI", 2, QEL_OP_ELSE, opElse},
        {"endel@I", 1, QEL_OP_ENDIF, opEndel},
        {"endif@I", 1, QEL_OP_ENDIF, opEndif},
    };
    for (const Entry &e : table)
        new QEL_Op(ctx, e.args, e.text, e.fn, e.fn, e.fn, controlRefList, nullptr, e.flags,
                   QEL_OPT_ORDINARY, nullptr);
}
