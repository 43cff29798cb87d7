#include "obj/OBJ_Install.h"

#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Node.h"
#include "obj/OBJ_Table.h"
#include "op/OP_Director.h"
#include "prm/PRM_Name.h"
#include "util/UT_HookList.h"

namespace {

// Inert until the surface family is installed: no surface types.
void inertSopInstaller(OP_OperatorTable *) {}

// Inert until the surface family is installed: the material menu holds
// only its end item.
void inertMaterialMenu(void *, PRM_Name *items, int max, int, int)
{
    if (items && max >= 1)
        items[0] = PRM_Name();
}

} // namespace

void OBJinstall()
{
    OPsetFamilyInstaller(OP_MANAGER_OBJECTS, OBJaddOperators);
    OBJsetSopInstaller(inertSopInstaller);
    OBJsetMaterialMenu(inertMaterialMenu);
    OBJsetClipAccess(OBJinertClipAccess());
}

void OBJlistHooks(UT_HookList &list)
{
    OBJ_SopInstaller sops = OBJgetSopInstaller();
    list.add("OBJsetSopInstaller", sops != nullptr, sops == inertSopInstaller,
             "the surface family is installed");
    PRM_ChoiceGenerator menu = OBJgetMaterialMenu();
    list.add("OBJsetMaterialMenu", menu != nullptr, menu == inertMaterialMenu,
             "the surface family is installed");
    const OBJ_ClipAccess *clip = OBJgetClipAccess();
    list.add("OBJsetClipAccess", clip != nullptr, clip == OBJinertClipAccess(),
             "the clip family is built");
}

void OBJresetState()
{
    OBJ_Node::setKeepPositionWhenParenting(0);
}
