/*
 * Wraps initialisation of the standard set, hook reporting and error clearing as plain functions,
 * gathered in one constant table.
 */
#include "expr/EXPR_Install.h"

#include "expr/EXPR.h"
#include "util/UT_HookList.h"

void EXPRinstall()
{
    EXPRinitStandard();
}

void EXPRlistHooks(UT_HookList &list)
{
    list.add("EXPRsetStringExpander", EXPRgetStringExpander() != nullptr);
}

void EXPRresetState()
{
    EXPRclearError();
}

const UT_ModuleHooks EXPRmoduleHooks = {"expr", EXPRinstall, EXPRlistHooks, EXPRresetState};
