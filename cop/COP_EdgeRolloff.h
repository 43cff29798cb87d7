// The fall-off of the edge operators (soften edge, glow edges): a user
// expression of the normalised distance $DIST, raised to a shape power and
// kept as a square table of integer weights, one for every offset within
// the operator's width. The table lives with the node and is rebuilt only
// when its side, its shape or the expression changes.
#pragma once

#include <cstdint>
#include <vector>

#include "util/UT_Budget.h"

class COP_Node;
class UT_Interrupt;

// The variable id of $DIST.
enum COP_EdgeVariable { COP_VAR_DIST = 200 };
static_assert(COP_VAR_DIST == 200, "the distance variable id is fixed");

class COP_EdgeRolloff {
public:
    // With reportErrors, an expression that fails to evaluate adds an
    // error for every entry it fails for (and the table is made again by
    // the next build); without, the evaluator's result is used as it
    // stands and its error number is cleared.
    COP_EdgeRolloff(COP_Node *node, int functionParm, bool reportErrors = true)
        : myNode(node), myFunctionParm(functionParm), myReportErrors(reportErrors)
    {
    }

    // The table for width w and shape s: side n = 2w + 1, entry
    // [j * n + i] = trunc(value(i - w, j - w) * scale). With zeroCentre
    // the centre offset counts 0 whatever the expression gives. Answers 0
    // (nothing built, a clear error added) when the table or its
    // evaluations would pass the memory or frame budget.
    // Polls interrupt (none when null) between columns.
    int build(int w, float shape, float scale, bool zeroCentre,
              UT_Interrupt *interrupt);
    // The expression changed: the next build evaluates it again.
    void invalidate() { myShape = -9999.0f; }

    // The fall-off of one offset before scaling: the expression's value at
    // $DIST = sqrt(dx^2 + dy^2) / (w + 1), to the power shape; an
    // evaluation error is reported when errors are (OP 0 with the
    // evaluator's text) and a value that is not a finite number counts 0.
    float value(int dx, int dy, int w, float shape);

    // The one-dimensional kernel of the filter queries: n entries, entry
    // i = value(i + 1, 0, n). Owned here, valid until the next call.
    const float *kernel(int n, float shape);

    float getDistance() const { return myDistance; }
    const int32_t *getTable() const { return myTable.data(); }
    int getSide() const { return mySide; }
    float getShape() const { return myShape; }

private:
    struct Evaluator;

    COP_Node *myNode;
    int myFunctionParm;
    bool myReportErrors;
    std::vector<int32_t> myTable;
    UT_HeldBytes myTableBytes;
    std::vector<float> myKernel;
    int mySide = 0;
    float myShape = -9999.0f;
    float myDistance = 0.0f;
};
