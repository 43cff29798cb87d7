/*
 * Ties the channel library to the program's start-up through one table of functions that install
 * it, report its hooks and reset its state.
 */
#include "ch/CH_Install.h"

#include "ch/CH_CurveFunctions.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "util/UT_HookList.h"

namespace {

// The player renames references without asking: every rename of a
// reference in an expression goes ahead.
class ApproveRenames : public CH_RenameHook {
public:
    int approve(int, int, CH_RenameReport &) override { return 1; }
};

// Static because CHsetRenameHook() is given its address.
ApproveRenames theApproveRenames;

} // namespace

void CHinstall()
{
    CHinstallFunctions();
    CHsetRenameHook(&theApproveRenames);
}

void CHlistHooks(UT_HookList &list)
{
    CH_RenameHook *rename = CHgetRenameHook();
    list.add("CHsetRenameHook", rename != nullptr);
    // Always listed as set, since a null hook means the inert default; the next argument tells
    // whether that default is in place.
    list.add("CHsetEvaluationDoneHook", true, CHisEvaluationDoneHookInert() != 0,
             "the command language puts off commands during evaluations");
}

void CHresetState()
{
    // Also drops the lookup manager, the published global values and the idle kept expressions;
    // the installed functions and hooks stay.
    CH_Manager::clearCurrent();
}

const UT_ModuleHooks CHmoduleHooks = {"ch", CHinstall, CHlistHooks, CHresetState};
