#include "chop/CHOP_Objects.h"

#include "obj/OBJ_Node.h"
#include "op/OP_NodeMenus.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"

namespace {

void objectMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    if (OP_Network *net = CHOPgetObjectNetwork())
        OPbuildChildMenu(net, items, max, nullptr, 0, nullptr);
    else
        items[0] = PRM_Name();
}

} // namespace

OP_Network *CHOPgetObjectNetwork()
{
    OP_RootNetwork *root = OPgetRootNetwork();
    return root ? dynamic_cast<OP_Network *>(root->findChild("obj")) : nullptr;
}

OBJ_Node *CHOPfindObject(const char *name)
{
    OP_Network *net = CHOPgetObjectNetwork();
    return net && name && *name ? dynamic_cast<OBJ_Node *>(net->findChild(name)) : nullptr;
}

PRM_ChoiceList &CHOPobjectMenu()
{
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, objectMenu);
    return menu;
}
