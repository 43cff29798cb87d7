/*
 * Resolves object names by climbing from a node to the top of its parents and looking there for
 * the "obj" network, which the lookup and the menu share.
 */
#include "chop/CHOP_Objects.h"

#include "obj/OBJ_Node.h"
#include "op/OP_NodeMenus.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"

namespace {

// The empty name closes the list, so without an object network the menu shows no entries.
void objectMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    if (OP_Network *net = CHOPgetObjectNetwork(static_cast<OP_Node *>(owner)))
        OPbuildChildMenu(net, items, max, nullptr, 0, nullptr);
    else
        items[0] = PRM_Name();
}

} // namespace

OP_Network *CHOPgetProjectNetwork(const OP_Node *from, const char *name)
{
    if (!from)
        return nullptr;
    const OP_Node *top = from;
    while (top->getParent())
        top = top->getParent();
    // A child of that name that is no network gives null, as a missing one does.
    return dynamic_cast<OP_Network *>(top->findChild(name));
}

OP_Network *CHOPgetObjectNetwork(const OP_Node *from)
{
    return CHOPgetProjectNetwork(from, "obj");
}

OBJ_Node *CHOPfindObject(const OP_Node &from, const char *name)
{
    OP_Network *net = CHOPgetObjectNetwork(&from);
    return net && name && *name ? dynamic_cast<OBJ_Node *>(net->findChild(name)) : nullptr;
}

PRM_ChoiceList &CHOPobjectMenu()
{
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, objectMenu);
    return menu;
}
