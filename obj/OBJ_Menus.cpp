/*
 * Fills fixed-size arrays of menu items with object and group names, and forwards the resolution
 * callback. The generators with leading items write those first and hand the rest of the array to
 * OBJbuildObjectMenu, which adds the objects and closes the list. The item writers stop one slot
 * short of the end, so there is room for the end item, whose token and label are null.
 */
#include "obj/OBJ_Menus.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "obj/OBJ_Node.h"
#include "op/OP_MenuCallbacks.h"
#include "op/OP_Network.h"
#include "op/OP_ParmOwner.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_Name.h"

namespace {

// The network whose objects a menu lists.
OP_Network *objectNetwork(OP_Node *node)
{
    // A node without a parent gives null here, and the menu then lists no objects.
    if (node)
        return node->getParent();
    OP_RootNetwork *root = OPgetRootNetwork();
    return root ? dynamic_cast<OP_Network *>(root->findChild("obj"))
                : nullptr;
}

void setItem(PRM_Name &item, const char *token, const char *label)
{
    // Callers may pass the buffer of a temporary string, as the group names below are, so the item
    // must not depend on it after this call.
    item.setToken(token);
    item.setLabel(label);
    item.makeOwned();
}

void endItems(PRM_Name *items, int at)
{
    items[at].setToken(nullptr);
    items[at].setLabel(nullptr);
}

// Writes the prefix items and the object list behind them.
void prefixedObjectMenu(void *owner, PRM_Name *items, int max,
                        const char *firstLabel)
{
    if (max < 1)
        return;
    int n = 0;
    // With max 1 neither prefix item is written and the object list gets the single slot, which
    // becomes its end item.
    if (n < max - 1)
        setItem(items[n++], "", firstLabel);
    if (n < max - 1)
        setItem(items[n++], "_separator_", nullptr);
    OBJbuildObjectMenu(static_cast<OP_Node *>(owner), items + n, max - n, 1023,
                       1, 0);
}

} // namespace

void OBJbuildObjectMenu(OP_Node *node, PRM_Name *items, int max, int typeMask,
                        int needChildren, int exactType)
{
    if (max < 1)
        return;
    int n = 0;
    if (OP_Network *net = objectNetwork(node)) {
        for (OP_Node *child : net->getSortedChildren()) {
            if (n >= max - 1)
                break;
            OBJ_Node *obj = dynamic_cast<OBJ_Node *>(child);
            if (!obj || !obj->getExposed())
                continue;
            if (needChildren && obj->nChildren() == 0)
                continue;
            int mask = obj->getObjectType();
            // For example, typeMask 3 accepts an object of mask 1 because they share a bit, but
            // with exactType the same object is skipped.
            if (exactType ? mask != typeMask : !(mask & typeMask))
                continue;
            setItem(items[n++], obj->getName().buffer(),
                    obj->getName().buffer());
        }
    }
    // The list can also be empty because max is 1; the second test then leaves the only slot to
    // the end item.
    if (n == 0 && n < max - 1)
        setItem(items[n++], "", "No Objects Found");
    endItems(items, n);
}

void OBJobjectPathMenu(void *node, PRM_Name *items, int max, int, int)
{
    prefixedObjectMenu(node, items, max, "No Object");
}

void OBJinstanceMenu(void *node, PRM_Name *items, int max, int, int)
{
    prefixedObjectMenu(node, items, max, "This Object");
}

void OBJvisibleMaskMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (max < 1)
        return;
    int n = 0;
    if (OP_Network *net = objectNetwork(static_cast<OP_Node *>(owner)))
        for (int g = 0; g < net->getGroupCount() && n < max - 1; g++) {
            // A group called lights becomes "@lights"; one with a null name becomes a bare "@",
            // since a null pointer cannot be appended to a string.
            std::string name = std::string("@") +
                               (net->getGroup(g)->getName().buffer()
                                    ? net->getGroup(g)->getName().buffer()
                                    : "");
            setItem(items[n++], name.c_str(), name.c_str());
        }
    if (n < max - 1)
        setItem(items[n++], "*", "*");
    if (n < max - 1)
        setItem(items[n++], "_separator_", nullptr);
    OBJbuildObjectMenu(static_cast<OP_Node *>(owner), items + n, max - n, 1023,
                       1, 0);
}

void OBJemptyMenu(void *, PRM_Name *items, int max, int, int)
{
    if (max >= 1)
        endItems(items, 0);
}

int OBJsetResolutionFromToken(OP_Node *node, const char *token, float time)
{
    return OPsetResolutionFromToken(node, token, time);
}

int OBJsetResolution(void *node, int index, float time)
{
    // The owner data of an object's parameter callback is the object node.
    return OPresolutionMenuCallback(
        static_cast<OP_ParmOwner *>(static_cast<OP_Node *>(node)), index,
        time);
}
