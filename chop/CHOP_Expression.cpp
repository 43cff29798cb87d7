#include "chop/CHOP_Expression.h"

#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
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
    static PRM_Default one(1), value(0, "$V");
    static PRM_Range perRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 1,
                              PRM_RANGE_UI, 10);
    static PRM_Range numRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 1,
                              PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 6);
    std::vector<PRM_Template> own = {
        PRM_Template(PRM_WORD_INT, 1, &perName, &one, nullptr, &perRange),
        PRM_Template(PRM_WORD_INT, 1, &numName, &one, nullptr, &numRange)};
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
    switch (index) {
    case EV_V: myVariableFlags = 1; return myV;
    case EV_I: myVariableFlags = 1; return myI;
    case EV_C: return (float)myC;
    case EV_NC: return (float)myNC;
    default: return CHOP_Node::evalVariableValue(index);
    }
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
    UT_Interrupt *boss = UTgetInterrupt();
    if (boss->opStart("Evaluating Expression(s)")) {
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
