// Branches, loops, inline bodies and early returns. Flow over many elements
// works by masking: a mask byte is an element's disable depth, the mask's
// inactive count the number of elements whose depth is not 0.
#include "qel/QEL_Context.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_LibLanes.h"
#include "qel/QEL_Op.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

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

// Four conditions and four mask bytes as words, and back.
inline qellib::Ints4 loadConditions(const int32_t *c)
{
    qellib::Ints4 v;
    std::memcpy(&v, c, sizeof(v));
    return v;
}
inline qellib::Ints4 loadMaskBytes(const uint8_t *b)
{
    qellib::Bytes4 v;
    std::memcpy(&v, b, sizeof(v));
    return __builtin_convertvector(v, qellib::Ints4);
}
inline void storeMaskBytes(uint8_t *b, qellib::Ints4 v)
{
    const qellib::Bytes4 t = __builtin_convertvector(v, qellib::Bytes4);
    std::memcpy(b, &t, sizeof(t));
}
// The number of set flags (all-ones words) of a counter of flags.
inline int flagCount(qellib::Ints4 v) { return -(v[0] + v[1] + v[2] + v[3]); }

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
    int v = *condition(inst, 1);
    v = v < 0 ? 0 : v > 100 ? 100 : v;
    if (v)
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * v));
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
        // Four elements at a time in words (flags all ones), then one.
        int trues = 0, inactive = m.inactive;
        uint8_t *b = m.bytes.data();
        const int whole = m.n & ~3;
        qellib::Ints4 offs = {}, ons = {};
        for (int i = 0; i < whole; i += 4) {
            const qellib::Ints4 off = loadConditions(c + i) == 0;
            const qellib::Ints4 v = loadMaskBytes(b + i);
            offs += off & (v == 0);
            ons += ~off;
            storeMaskBytes(b + i, v - off);
        }
        inactive += flagCount(offs);
        trues += flagCount(ons);
        for (int i = whole; i < m.n; i++) {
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
        const int whole = m.n & ~3;
        qellib::Ints4 ups = {}, downs = {}, offs = {};
        for (int i = 0; i < whole; i += 4) {
            const qellib::Ints4 on = loadConditions(c + i) != 0;
            const qellib::Ints4 v = loadMaskBytes(b + i);
            const qellib::Ints4 down = ~on & (v != 0);
            ups += on & (v == 0);
            downs += down & (v == 1);
            offs += ~on;
            storeMaskBytes(b + i, v - on + down);
        }
        inactive += flagCount(ups) - flagCount(downs);
        falses += flagCount(offs);
        for (int i = whole; i < m.n; i++) {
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
        const int whole = m.n & ~3;
        qellib::Ints4 downs = {};
        for (int i = 0; i < whole; i += 4) {
            const qellib::Ints4 v = loadMaskBytes(b + i);
            const qellib::Ints4 down = (loadConditions(c + i) != 0) & (v != 0);
            downs += down & (v == 1);
            storeMaskBytes(b + i, v + down);
        }
        inactive -= flagCount(downs);
        for (int i = whole; i < m.n; i++) {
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
