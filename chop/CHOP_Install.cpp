#include "chop/CHOP_Install.h"

#include "chop/CHOP_Expr.h"

#include "util/UT_HookList.h"

#include "chop/CHOP_Expr.h"
#include "chop/CHOP_Node.h"
#include "chop/CHOP_QELContext.h"
#include "op/OP_Director.h"
#include "op/OP_ExportTable.h"
#include "qel/QEL_Install.h"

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

} // namespace

void CHOPinstall()
{
    OPsetExportClipFunction(exportClip);
    // qelinfo lists the "Chop" context, made on first use.
    QELregisterFamilyContextMaker('h', CHOPgetQELContext);
}

const UT_ModuleHooks CHOPmoduleHooks = {"chop", CHOPinstall, nullptr, CHOPresetState};
