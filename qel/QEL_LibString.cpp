// The string group: assign, append, length, pattern match and join.
// String values are shared table entries and never varying; texts the ops
// build are bounded (QEL_MAX_STRING bytes), longer ones are cut with one
// warning per run.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

#include "util/UT_Budget.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

#include <cstring>
#include <memory>

using namespace qellib;

void qellib::warnStringCut()
{
    QEL_State &st = QELstate();
    if (st.stringCutRun == st.runSerial)
        return;
    st.stringCutRun = st.runSerial;
    QELwarning(QEL_ERR_ARGUMENTS, "QEL: string longer than %s bytes cut", "1048576");
}

qellib::TextBuilder::TextBuilder(size_t total)
{
    if (total > QEL_MAX_STRING) {
        warnStringCut();
        total = QEL_MAX_STRING;
    }
    myCap = total;
    if (total + 1 > sizeof(myStack)) {
        myHeap.reset(new char[total + 1]);
        myText = myHeap.get();
    } else {
        myText = myStack;
    }
    myText[0] = 0;
}

void qellib::TextBuilder::append(const char *s, size_t n)
{
    if (myLen + n > myCap) {
        if (myLen + n > QEL_MAX_STRING)
            warnStringCut();
        n = myCap - myLen;
    }
    std::memcpy(myText + myLen, s, n);
    myLen += n;
    myText[myLen] = 0;
}

namespace qelstring {

inline const char *str(QEL_Instance &inst, int k)
{
    const char *s = static_cast<const char *>(inst.value(k));
    return s ? s : "";
}

int setSS(QEL_Instance &inst, QEL_Mask &m)
{
    if (m.inactive < m.n)
        storeString(inst, 1, str(inst, 2));
    return 3;
}

int addSS(QEL_Instance &inst, QEL_Mask &m)
{
    if (m.inactive >= m.n)
        return 3;
    const char *a = str(inst, 1), *b = str(inst, 2);
    const size_t la = std::strlen(a), lb = std::strlen(b);
    TextBuilder text(la + lb);
    text.append(a, la);
    text.append(b, lb);
    storeString(inst, 1, text.get());
    return 3;
}

// An integer computed once, stored in every active element of a varying
// result or once in a uniform one.
int storeInt(QEL_Instance &inst, QEL_Mask &m, int32_t v, int cells)
{
    int32_t *r = static_cast<int32_t *>(inst.value(1));
    if (m.inactive >= m.n)
        return cells;
    if (inst.isVarying(1) && m.n > 1) {
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                r[i] = v;
    } else {
        r[0] = v;
    }
    return cells;
}

int strlenIS(QEL_Instance &inst, QEL_Mask &m)
{
    const size_t n = std::strlen(str(inst, 2));
    return storeInt(inst, m, (int32_t)std::min<size_t>(n, 0x7FFFFFFF), 3);
}

// 1 when s matches the pattern list p (case-sensitive, separated by
// commas and spaces; "^" patterns take a match back). A wildcard compares
// up to the product of the two lengths (two texts of a megabyte, a million
// million characters in one instruction), so the match is charged to the
// frame's budget and bounded by what is left of it: a match the budget
// stops stops the run with its message.
int matchISS(QEL_Instance &inst, QEL_Mask &m)
{
    UT_FrameBudget *frame = inst.getFrameBudget();
    const int hit = UTbudgetedMultiMatch(str(inst, 3), str(inst, 2), 1, ", ", frame);
    if (hit < 0) {
        QELerror(QEL_ERR_SYNTAX, "%s", UTbudgetedMatchRefusal(frame).c_str());
        inst.stopRun();
    }
    return storeInt(inst, m, hit > 0 ? 1 : 0, 4);
}

int concatSSS(QEL_Instance &inst, QEL_Mask &m)
{
    const int argc = inst.current->count;
    if (m.inactive >= m.n)
        return argc + 1;
    size_t total = 0;
    for (int k = 2; k <= argc; k++)
        if (argType(inst, k) == QEL_TYPE_STRING)
            total += std::strlen(str(inst, k));
    TextBuilder text(total);
    for (int k = 2; k <= argc; k++)
        if (argType(inst, k) == QEL_TYPE_STRING) {
            const char *s = str(inst, k);
            text.append(s, std::strlen(s));
        }
    storeString(inst, 1, text.get());
    return argc + 1;
}

} // namespace qelstring

void QELaddStringOps(QEL_Context &ctx)
{
    using namespace qelstring;
    new QEL_Op(ctx, 2, "add@SS", addSS, nullptr, nullptr, nullptr, nullptr, QEL_OP_READBACK);
    new QEL_Op(ctx, 2, "set@SS", setSS);
    new QEL_Op(ctx, 2, "strlen@IS", strlenIS);
    new QEL_Op(ctx, 3, "match@ISS", matchISS);
    new QEL_Op(ctx, -4, "concat@SSS", concatSSS);
}
