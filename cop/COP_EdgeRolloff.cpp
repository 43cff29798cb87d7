#include "cop/COP_EdgeRolloff.h"

#include <cmath>

#include "ch/CH_EvalContext.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Collection.h"
#include "cop/COP_Node.h"
#include "expr/EXPR.h"
#include "op/OP_Error.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

// The node's function parameter read for one offset: its text with the
// variables expanded at time 0, so that $DIST becomes the printed value of
// the distance being evaluated, then evaluated as an expression of its own.
struct COP_EdgeRolloff::Evaluator {
    Evaluator(COP_Node *node, int parm, bool report)
        : node(node), parm(parm), report(report),
          context(0.0f,
                  node->getChannels() ? node->getChannels()->getManager()
                                      : nullptr,
                  node->getChannels())
    {
        // A text that came from a synth runs as the synth's content.
        PRM_ParmList *list = node->getParmList();
        PRM_Parm *p = list ? list->getParmPtr(parm) : nullptr;
        const auto *value =
            p ? dynamic_cast<const PRM_String *>(p->getValue()) : nullptr;
        untrusted = value && value->isUntrusted();
    }
    float evaluate()
    {
        EXPRclearError();
        node->evalString(text, parm, 0, 0.0f, 1);
        CH_Expression expr(text.buffer() ? text.buffer() : "");
        if (untrusted)
            expr.markUntrusted();
        // Variables left in the text are found in the node's collection,
        // at time 0: both are the context's.
        const float v = expr.evaluate(context);
        if (EXPRerrorNumber != EXPR_ERR_NONE && !report) {
            EXPRclearError();
        } else if (EXPRerrorNumber != EXPR_ERR_NONE) {
            const int n = EXPRerrorNumber;
            lastError = n >= 0 && n < 12 ? EXPRerrorTexts[n] : EXPRerrorTexts[EXPR_ERR_UNKNOWN];
            UTaddError("OP", OP_ERR_CHANNEL_EVAL, lastError);
            EXPRclearError();
            failures++;
        }
        return v;
    }

    COP_Node *node;
    int parm;
    bool report;
    bool untrusted = false;
    CH_EvalContext context;
    UT_String text;
    int failures = 0;
    // The text of the latest failure.
    const char *lastError = "";
};

namespace {

// A weight that is no finite number counts 0; the rest is kept within
// the integer range before it is converted.
int32_t copEdgeWeight(double v)
{
    if (!std::isfinite(v))
        return 0;
    v = std::trunc(v);
    if (v > 2147483647.0)
        return INT32_MAX;
    if (v < -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

float copEdgeShaped(float v, float shape)
{
    const float r = std::pow(v, shape);
    return std::isfinite(r) ? r : 0.0f;
}

} // namespace

float COP_EdgeRolloff::value(int dx, int dy, int w, float shape)
{
    Evaluator eval(myNode, myFunctionParm, myReportErrors);
    myDistance = std::sqrt(float(dx) * float(dx) + float(dy) * float(dy)) /
                 float(w + 1);
    return copEdgeShaped(eval.evaluate(), shape);
}

int COP_EdgeRolloff::build(int w, float shape, float scale, bool zeroCentre,
                           UT_Interrupt *boss)
{
    if (w < 0)
        w = 0;
    const double side = 2.0 * double(w) + 1.0;
    const double bytes = side * side * double(sizeof(int32_t));
    const bool sameShape =
        myShape == shape || (std::isnan(myShape) && std::isnan(shape));
    const bool newSide = side != double(mySide);
    if (w > 0 && (newSide || !sameShape)) {
        // The fall-off depends on the distance alone: one evaluation for
        // each offset of one octant, written to its eight mirror images.
        // The work is weighed before anything is allocated.
        const double evaluations = (double(w) + 1.0) * (double(w) + 2.0) / 2.0;
        UT_FrameBudget *budget = UTcookingBudget(boss);
        if (budget && !budget->fits(evaluations)) {
            UTaddError("Common", UT_ERR_TEXT, budget->refusal().c_str());
            return 0;
        }
    }
    if (newSide) {
        // The old table goes first: its bytes count as given back.
        if (!UT_MemoryBudget::allows(bytes, double(myTableBytes.get()))) {
            UTaddError("COP", COP_ERR_MEMORY, myNode->getFullPathText());
            return 0;
        }
        myTable.clear();
        myTable.shrink_to_fit();
        myTableBytes.set(0);
        myTable.assign(size_t(side) * size_t(side), 0);
        myTableBytes.set(int64_t(bytes));
        mySide = int(side);
        myShape = -9999.0f;
    } else if (w <= 0 || sameShape) {
        return 1;
    }
    if (w <= 0)
        return 1;

    UT_FrameBudget *budget = UTcookingBudget(boss);
    Evaluator eval(myNode, myFunctionParm, myReportErrors);
    const int n = mySide;
    for (int dx = 0; dx <= w; dx++) {
        if (boss && boss->opInterrupt()) {
            myShape = -9999.0f;
            return 0;
        }
        for (int dy = 0; dy <= dx; dy++) {
            if (budget && !budget->charge(1)) {
                UTaddError("Common", UT_ERR_TEXT, budget->refusal().c_str());
                myShape = -9999.0f;
                return 0;
            }
            int32_t weight = 0;
            if (!(zeroCentre && dx == 0 && dy == 0)) {
                myDistance = std::sqrt(float(dx) * float(dx) +
                                       float(dy) * float(dy)) /
                             float(w + 1);
                const int failed = eval.failures;
                const float v = copEdgeShaped(eval.evaluate(), shape);
                weight = copEdgeWeight(double(v) * double(scale));
                // A failure counts for every entry of the offset's mirror
                // images, as if each had been evaluated on its own: 4 on
                // the axes and diagonals, 8 elsewhere, 1 at the centre.
                if (eval.failures > failed) {
                    const int mirrors = dx == 0 ? 1 : (dy == 0 || dy == dx) ? 4 : 8;
                    for (int k = 1; k < mirrors; k++)
                        UTaddError("OP", OP_ERR_CHANNEL_EVAL, eval.lastError);
                }
            }
            const int xs[2] = {w - dx, w + dx}, ys[2] = {w - dy, w + dy};
            for (int a = 0; a < 2; a++)
                for (int b = 0; b < 2; b++) {
                    myTable[size_t(ys[b]) * n + xs[a]] = weight;
                    myTable[size_t(xs[a]) * n + ys[b]] = weight;
                }
        }
    }
    // A table with failed evaluations is made again by the next cook, so
    // that every cook reports the fault.
    myShape = eval.failures ? -9999.0f : shape;
    return 1;
}

const float *COP_EdgeRolloff::kernel(int n, float shape)
{
    if (n <= 0)
        return nullptr;
    if (!UT_MemoryBudget::allows(double(n) * sizeof(float))) {
        UTaddError("COP", COP_ERR_MEMORY, myNode->getFullPathText());
        return nullptr;
    }
    myKernel.assign(size_t(n), 0.0f);
    Evaluator eval(myNode, myFunctionParm, myReportErrors);
    for (int i = 0; i < n; i++) {
        myDistance = float(i + 1) / float(n + 1);
        myKernel[size_t(i)] = copEdgeShaped(eval.evaluate(), shape);
    }
    return myKernel.data();
}
