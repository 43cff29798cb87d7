/*
 * The hook table leads to CMDinstall, which adds the expression functions, then sets the
 * evaluation hook.
 */
#include "cmd/CMD_Install.h"

#include "util/UT_HookList.h"

#include "ch/CH_Expression.h"
#include "cmd/CMD_Manager.h"

void CMDinstall()
{
    CMDinstallExpressionFunctions();
    CHsetEvaluationDoneHook(CMDrunDeferredAfterEvaluation);
}

const UT_ModuleHooks CMDmoduleHooks = {"cmd", CMDinstall, nullptr, nullptr};
