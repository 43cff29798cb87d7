#include "ch/CH_Install.h"

#include "ch/CH_CurveFunctions.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "util/UT_HookList.h"

namespace {

// Inert until the interface asks before renaming references: every
// rename of a reference in an expression goes ahead.
class InertRenameHook : public CH_RenameHook {
public:
    int approve(int, int, CH_RenameReport &) override { return 1; }
};

InertRenameHook theInertRenameHook;

} // namespace

void CHinstall()
{
    CHinstallFunctions();
    CHsetRenameHook(&theInertRenameHook);
}

void CHlistHooks(UT_HookList &list)
{
    CH_RenameHook *rename = CHgetRenameHook();
    list.add("CHsetRenameHook", rename != nullptr, rename == &theInertRenameHook,
             "the interface confirms reference renames");
    list.add("CHsetEvaluationDoneHook", true, CHisEvaluationDoneHookInert() != 0,
             "the command language puts off commands during evaluations");
}

void CHresetState()
{
    CH_Manager::clearCurrent();
}
