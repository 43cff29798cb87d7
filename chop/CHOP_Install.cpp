#include "chop/CHOP_Install.h"

#include "chop/CHOP_Expr.h"

#include "util/UT_HookList.h"

#include "chop/CHOP_Expr.h"
#include "chop/CHOP_Node.h"
#include "chop/CHOP_PlayerPack.h"
#include "chop/CHOP_Table.h"
#include "op/OP_Director.h"
#include "op/OP_ExportTable.h"

namespace {

// The export table reads an exporting operator's cooked clip at a time.
const OP_ExportClip *exportClip(OP_Node *source, OP_Context &ctx)
{
    auto *chop = dynamic_cast<CHOP_Node *>(source);
    if (!chop)
        return nullptr;
    if (!chop->flags().cooking)
        chop->getCookedClip(&ctx);
    return chop->getExportClip();
}

// The family's table, then the player's own pack.
void installFamily(OP_OperatorTable *table)
{
    CHOPinstallOperators(table);
    CHOPinstallPlayerOperators(table);
}

} // namespace

void CHOPinstall()
{
    OPsetFamilyInstaller(OP_MANAGER_CHANNELS, installFamily);
    OPsetExportClipFunction(exportClip);
}

const UT_ModuleHooks CHOPmoduleHooks = {"chop", CHOPinstall, nullptr, CHOPresetState};
