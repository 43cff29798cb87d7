#include "cop/COP_Install.h"

#include "util/UT_HookList.h"

#include "cop/COP_File.h"
#include "cop/COP_ImageFunctions.h"
#include "cop/COP_Material.h"
#include "cop/COP_Network.h"
#include "cop/COP_Node.h"
#include "cop/COP_Table.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"

namespace {

int copIsMaterial(OP_Node *node)
{
    COP_Node *cop = COPcast(node);
    return cop ? cop->isMaterial() : 0;
}

// The family's types and the player's own, when the project's "comp"
// manager installs the family.
void installFamily(OP_OperatorTable *table)
{
    COPinstallOperators(table);
    COPinstallPlayerOperators(table);
}

} // namespace

void COPinstall()
{
    // The project's "comp" manager holds COP networks.
    OPsetManagerContainer(OP_MANAGER_COMP, COP_Network::getType());
    OPsetFamilyInstaller(OP_MANAGER_COMP, installFamily);
    SOPsetCopMaterialTest(copIsMaterial);
    COPinstallImageFunctions();
}

void COPresetState()
{
    COPresetImageFunctions();
    COPresetMaterialTextureCache();
    COP_File::lastSource().clear();
}

const UT_ModuleHooks COPmoduleHooks = {"cop", COPinstall, nullptr, COPresetState};
