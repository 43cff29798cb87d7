// The Function operator: one of twenty-one functions (roots, signs,
// trigonometric and hyperbolic functions in a choice of angle units,
// logarithms, exponentials, powers) on every sample of the scoped channels
// of the first input; atan2 and the power of two inputs take their second
// argument from the matching channel of the second input. Samples outside
// a function's domain and overflows stop the cook with a math error, take
// given values, or repeat the previous sample.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetFunctionTemplates();

// Items of the Function menu.
enum CHOP_FunctionType {
    CHOP_FN_SQRT = 0, CHOP_FN_ABS, CHOP_FN_SIGN, CHOP_FN_COS, CHOP_FN_SIN,
    CHOP_FN_TAN, CHOP_FN_ACOS, CHOP_FN_ASIN, CHOP_FN_ATAN, CHOP_FN_ATAN2,
    CHOP_FN_COSH, CHOP_FN_SINH, CHOP_FN_TANH, CHOP_FN_LOG10, CHOP_FN_LOGN,
    CHOP_FN_LN, CHOP_FN_POW10, CHOP_FN_EXP, CHOP_FN_POWE, CHOP_FN_POWB,
    CHOP_FN_POW, CHOP_FN_COUNT
};
static_assert(CHOP_FN_ATAN2 == 9 && CHOP_FN_POW == 20 && CHOP_FN_COUNT == 21,
              "function items keep their menu positions");

class CHOP_Function : public CHOP_Node {
public:
    CHOP_Function(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }

private:
    int myBase = -1;
};
