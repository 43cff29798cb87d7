#include "cmd/CMD_Install.h"

#include "ch/CH_Expression.h"
#include "cmd/CMD_Manager.h"

void CMDinstall()
{
    CMDinstallExpressionFunctions();
    CHsetEvaluationDoneHook(CMDrunDeferredAfterEvaluation);
}
