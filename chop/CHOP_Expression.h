// The Expression operator: every sample of the first input rewritten by a
// parameter expression. Up to six expressions; consecutive groups of
// channels share one, and the groups cycle through them. While a sample is
// computed, $V is the input value there, $I the sample index, $C the
// channel and $NC the channel count.
#pragma once

#include <optional>
#include <vector>

#include "ch/CH_EvalContext.h"
#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

struct CH_LocalVariable;
struct EXPR_RegisterProgram;

PRM_Template *CHOPgetExpressionTemplates();
const CH_LocalVariable *CHOPgetExpressionVariables();

class CHOP_Expression : public CHOP_Node {
public:
    static constexpr int MAX_EXPRESSIONS = 6;

    CHOP_Expression(OP_Network *parent, const char *name,
                    OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using CHOP_Node::evalVariableValue;

private:
    // An expression parameter evaluated per sample straight from its
    // compiled program, with $V, $I, $C and $NC in registers: the channel,
    // segment and program its evaluation reaches at the cook's time, found
    // once per cook.
    struct Direct {
        EXPR_Expression *expr = nullptr;
        EXPR_RegisterProgram *program = nullptr;
        float *reg = nullptr;  // its registers
        std::optional<CH_EvalContext> ctx;
        bool clampMin = false, clampMax = false;
        float min = 0, max = 0;
    };
    bool prepareDirect(int e, float t, const OP_Context &cook);
    void findRegisters(Direct &d);
    // Samples per block of the direct evaluation.
    static constexpr int DIRECT_BLOCK = 256;
    static int registerOf(const EXPR_Value *cell, void *data);

    int myBase = -1;
    float myV = 0;
    float myI = 0;
    int myC = 0;
    int myNC = 0;
    // Kept between cooks so that a warm cook allocates nothing.
    std::vector<int> myExprOf;
    std::vector<const float *> mySource;
    std::vector<float *> myDest;
    Direct myDirect[MAX_EXPRESSIONS];
    // While registerOf looks at a variable: the context and what the
    // variable lookups heard.
    const CH_EvalContext *myProbeContext = nullptr;
    CH_VariableProbe myProbe;
};
