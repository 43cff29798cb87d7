#include "chop/CHOP_Expression.h"

#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "expr/EXPR.h"
#include "prm/PRM_Animated.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

enum ExpressionParm { E_CHANPEREXPR = 0, E_NUMEXPR = 1, E_EXPR0 = 2 };
static_assert(E_EXPR0 + CHOP_Expression::MAX_EXPRESSIONS - 1 == 7,
              "Expression parameters keep their table order");

enum ExpressionVar { EV_V = 200, EV_I, EV_C, EV_NC };
static_assert(EV_NC == 203, "Expression variables keep their ids");

} // namespace

const CH_LocalVariable *CHOPgetExpressionVariables()
{
    static const CH_LocalVariable v[] = {{"V", EV_V, 0}, {"I", EV_I, 0},
                                         {"C", EV_C, 0}, {"NC", EV_NC, 0},
                                         {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetExpressionTemplates()
{
    static PRM_Name perName("chanperexpr", "Channels Per Expr");
    static PRM_Name numName("numexpr", "Num Expressions");
    static PRM_Name exprNames[] = {
        PRM_Name("expr0", "Expression 1"), PRM_Name("expr1", "Expression 2"),
        PRM_Name("expr2", "Expression 3"), PRM_Name("expr3", "Expression 4"),
        PRM_Name("expr4", "Expression 5"), PRM_Name("expr5", "Expression 6")};
    static PRM_Default value(0, "$V");
    static PRM_Range numRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 1,
                              PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 6);
    std::vector<PRM_Template> own = {
        PRM_Template(PRM_WORD_INT, 1, &perName, PRMoneDefaults, nullptr, &PRMrange15),
        PRM_Template(PRM_WORD_INT, 1, &numName, PRMoneDefaults, nullptr, &numRange)};
    for (PRM_Name &n : exprNames)
        own.emplace_back(PRM_WORD_FLOAT, 1, &n, &value);
    static PRM_Template *t = CHOPbuildTemplates({{"Group", 2}, {"Expr", 6}}, own);
    return t;
}

CHOP_Expression::CHOP_Expression(OP_Network *parent, const char *name,
                                 OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("chanperexpr") : -1;
}

float CHOP_Expression::evalVariableValue(int index)
{
    float v;
    switch (index) {
    case EV_V: myVariableFlags = 1; v = myV; break;
    case EV_I: myVariableFlags = 1; v = myI; break;
    case EV_C: v = (float)myC; break;
    case EV_NC: v = (float)myNC; break;
    default: v = CHOP_Node::evalVariableValue(index); break;
    }
    myProbe.heard(index, v);
    return v;
}

// Registers of the per-sample variables, in the order of their ids.
int CHOP_Expression::registerOf(const EXPR_Value *cell, void *data)
{
    // A local variable is read from a register only when converting it
    // for the channel's evaluation asks this node for exactly one of its
    // per-sample variables and gives that value unchanged; anything else
    // (another node's variable, a global) is read as it always is.
    CHOP_Expression *self = static_cast<CHOP_Expression *>(data);
    if (!self->myProbeContext)
        return -1;
    const int index = self->myProbe.variableOf(cell, *self->myProbeContext);
    return index < EV_V || index > EV_NC ? -1 : index - EV_V;
}

// Finds what evaluating expression e at time t reaches: its parameter's
// channel, the segment the channel evaluates at t and that segment's
// compiled program, with the register program of that program. False
// (and the parameter is evaluated as usual) for anything but a plain
// expression segment of a channel of the parameter's own collection:
// exports, pending values, ends that give a default or a slope, programs
// with calls that are not inline float functions.
bool CHOP_Expression::prepareDirect(int e, float t, const OP_Context &cook)
{
    Direct &d = myDirect[e];
    d.expr = nullptr;
    d.program = nullptr;
    d.reg = nullptr;
    d.ctx.reset();
    PRM_ParmList *list = getParmList();
    PRM_Parm *parm = list ? list->getParmPtr(myBase + E_EXPR0 + e) : nullptr;
    PRM_Animated *value =
        parm ? dynamic_cast<PRM_Animated *>(parm->getValue()) : nullptr;
    if (!value)
        return false;
    CH_Channel *ch = nullptr;
    d.expr = value->directExpression(0, t, ch);
    if (!d.expr)
        return false;
    CH_Collection *owner = value->getOwner();
    CH_Manager *manager = owner->getManager();

    d.ctx.emplace(t, manager, owner, ch);
    d.ctx->inheritCaller(cook.exprContext());
    const PRM_Range *range =
        value->getTemplate() ? value->getTemplate()->getRangePtr() : nullptr;
    d.clampMin = range && range->isMinRestricted();
    d.clampMax = range && range->isMaxRestricted();
    d.min = range ? (float)range->getMin() : 0.0f;
    d.max = range ? (float)range->getMax() : 0.0f;
    findRegisters(d);
    return d.program != nullptr;
}

void CHOP_Expression::findRegisters(Direct &d)
{
    myProbeContext = &*d.ctx;
    d.program = EXPRgetRegisterProgram(d.expr, registerOf, this, *d.ctx);
    d.reg = d.program ? EXPRregisters(d.program) : nullptr;
    myProbeContext = nullptr;
}

int CHOP_Expression::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const CL_Clip *in = copyInputClip(*myClip, 0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myNC = in->getNumTracks();
    const int count = evalInt(myBase + E_NUMEXPR, 0, t);
    if (count < 1) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "Num Expressions must be at least 1.");
        return severity();
    }
    const int numExpr = count > MAX_EXPRESSIONS ? MAX_EXPRESSIONS : count;
    const int length = myClip->getTrackLength();

    // Groups of Channels Per Expr channels cycle through the expressions;
    // each is tried once so that a failing one stops the cook before any
    // sample is rewritten.
    std::vector<int> &exprOf = myExprOf;
    exprOf.assign((size_t)myNC, 0);
    int countdown = 1, e = -1;
    for (myC = 0; myC < myNC; myC++) {
        if (--countdown <= 0) {
            e = (e + 1) % numExpr;
            countdown = evalInt(myBase + E_CHANPEREXPR, 0, t);
        }
        exprOf[(size_t)myC] = e;
        evalFloat(myBase + E_EXPR0 + e, 0, t);
        if (severity() >= UT_SEVERITY_ERROR) {
            myC = 0;
            return severity();
        }
    }

    std::vector<const float *> &source = mySource;
    std::vector<float *> &dest = myDest;
    source.assign((size_t)myNC, nullptr);
    dest.assign((size_t)myNC, nullptr);
    for (int c = 0; c < myNC; c++) {
        source[(size_t)c] = in->getTrack(c)->getData();
        dest[(size_t)c] = myClip->getTrack(c)->getData();
    }
    // Expressions that compile to register programs run per sample from
    // them, when every expression in use does: the others may run
    // commands that change what the programs were found through.
    bool direct = length > 0 && myNC > 0;
    for (int e = 0; e < numExpr && direct; e++) {
        bool used = false;
        for (int c = 0; c < myNC && !used; c++)
            used = exprOf[(size_t)c] == e;
        direct = !used || prepareDirect(e, t, ctx);
    }

    UT_Interrupt *boss = ctx.interrupt;
    if (!boss->opStart("Evaluating Expression(s)")) {
        // Stopped before the first sample.
    } else if (direct) {
        // Blocks of samples, channel by channel within a block so that
        // each channel's samples are read and written in a run. A block in
        // which a register program cannot give a value is done again
        // sample by sample, all channels of a sample before the next, as
        // the parameters are evaluated without register programs, so that
        // what the parameters report comes in the same order.
        const double first = myClip->getStart();
        const float channels = (float)myNC;
        float index[DIRECT_BLOCK];
        int s = 0;
        while (s < length) {
            if ((s & 0xffff) == 0xffff && boss->opInterrupt())
                break;
            int end = s + DIRECT_BLOCK < length ? s + DIRECT_BLOCK : length;
            const int check = s | 0xffff;
            if (check > s && check < end)
                end = check;
            const int count = end - s;
            for (int k = 0; k < count; k++)
                index[k] = (float)(first + (s + k));
            // The last sample of the last channel is evaluated through the
            // parameter, so that what an evaluation leaves behind (the
            // parameter's last value, the expression's flags) is what it
            // always was.
            const bool lastBlock = end == length;
            bool done = true;
            for (int c = 0; c < myNC && done; c++) {
                Direct &d = myDirect[exprOf[(size_t)c]];
                const int n = lastBlock && c == myNC - 1 ? count - 1 : count;
                if (!d.program) {
                    done = n == 0;
                    break;
                }
                float *r = d.reg;
                r[EV_C - EV_V] = (float)c;
                r[EV_NC - EV_V] = channels;
                const float *columns[EXPR_MAX_REGISTERS] = {};
                columns[EV_V - EV_V] = source[(size_t)c] + s;
                columns[EV_I - EV_V] = index;
                float *out = dest[(size_t)c] + s;
                if (EXPRrunRegistersOver(d.program, *d.ctx, columns, n, out) <
                    n) {
                    done = false;
                    break;
                }
                // As the parameter clamps and rounds it.
                for (int k = 0; k < n; k++) {
                    float v = out[k];
                    if (d.clampMin && d.min > v)
                        v = d.min;
                    if (d.clampMax && d.max < v)
                        v = d.max;
                    if (v >= -0.00001f && v <= 0.00001f)
                        v = 0.0f;
                    out[k] = v;
                }
            }
            if (done && lastBlock) {
                myC = myNC - 1;
                myI = index[count - 1];
                myV = source[(size_t)myC][length - 1];
                dest[(size_t)myC][length - 1] =
                    evalFloat(myBase + E_EXPR0 + exprOf[(size_t)myC], 0, t);
            }
            for (int k = 0; k < count && !done; k++) {
                myI = index[k];
                for (myC = 0; myC < myNC; myC++) {
                    Direct &d = myDirect[exprOf[(size_t)myC]];
                    myV = source[(size_t)myC][s + k];
                    float &out = dest[(size_t)myC][s + k];
                    out = evalFloat(myBase + E_EXPR0 + exprOf[(size_t)myC],
                                    0, t);
                    // An error drops the compiled program: its register
                    // program is asked for again.
                    findRegisters(d);
                }
            }
            s = end;
        }
    } else {
        const double first = myClip->getStart();
        for (int s = 0; s < length; s++) {
            myI = (float)(first + s);
            if ((s & 0xffff) == 0xffff && boss->opInterrupt())
                break;
            for (myC = 0; myC < myNC; myC++) {
                myV = source[(size_t)myC][s];
                dest[(size_t)myC][s] =
                    evalFloat(myBase + E_EXPR0 + exprOf[(size_t)myC], 0, t);
            }
        }
    }
    boss->opEnd();
    myI = myV = 0;
    myC = 0;
    return severity();
}
