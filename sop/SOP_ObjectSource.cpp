/*
 * Turns the object and SOP names held in parameters into nodes, fills the menus that offer those
 * names, and cooks the chosen source. The menu fillers write the same tokens that
 * SOPfindSourceObject compares against, so a menu choice can be resolved later without
 * translation. Lookups start at the tree root of the node passed in, or at the process root when
 * there is none.
 */
#include "sop/SOP_ObjectSource.h"

#include <cstdint>
#include <cstring>

#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "sop/SOP_Node.h"
#include "util/UT_String.h"

const char *const SOP_NO_OBJECT = "__no_object__";
const char *const SOP_THIS_OBJECT = "__this_object__";
const char *const SOP_DISPLAY_SOP = "__display_sop__";

void *SOPobjectsPathData()
{
    static char path[] = "/obj";
    return path;
}

OP_Network *SOPprojectNetwork(const OP_Node *from, const char *name)
{
    OP_Node *root = from ? from->getTreeRoot() : OPgetRootNode();
    OP_Node *net = root ? root->findChild(name) : nullptr;
    return net && net->isNetwork() ? static_cast<OP_Network *>(net) : nullptr;
}

OP_Network *SOPgetObjectNetwork(const OP_Node *from)
{
    return SOPprojectNetwork(from, "obj");
}

OP_Node *SOPfindSourceObject(const OP_Node *self, const char *value)
{
    if (!value || !*value)
        return nullptr;
    if (!strcmp(value, SOP_THIS_OBJECT))
        return self ? self->getFamilyRoot() : nullptr;
    // Tested before the child lookup, so the token cannot match an object that happens to bear
    // this name.
    if (!strcmp(value, SOP_NO_OBJECT))
        return nullptr;
    OP_Network *objects = SOPgetObjectNetwork(self);
    return objects ? objects->findChild(value) : nullptr;
}

PRM_Parm *SOPmenuParm(void *owner, const char *name)
{
    auto *node = static_cast<OP_Node *>(owner);
    return node && node->getParmList() ? node->getParmList()->getParm(name) : nullptr;
}

void SOPbuildObjectMenu(PRM_Name *items, int max, const char *const (*lead)[2],
                        int leadCount, PRM_Parm *parm)
{
    if (!items || max <= 0)
        return;
    // One place is kept for the end item: with max 3 and three lead items, two are copied and
    // items[2] ends the menu.
    int n = 0;
    for (int i = 0; i < leadCount && n < max - 1; i++)
        items[n++] = PRM_Name(lead[i][0], lead[i][1]);
    items[n] = PRM_Name();
    if (OP_Network *objects = SOPgetObjectNetwork(nullptr))
        OPbuildChildMenu(objects, items, max, nullptr, n, parm);
}

void SOPfillSourceObjectMenu(PRM_Name *items, int max, const char *thisLabel,
                             PRM_Parm *parm)
{
    const char *const lead[][2] = {{SOP_NO_OBJECT, "none"},
                                   {SOP_THIS_OBJECT, thisLabel},
                                   {"_separator_", ""}};
    SOPbuildObjectMenu(items, max, lead, 3, parm);
}

void SOPfillSourceSopMenu(OP_Node *owner, const char *objectParm,
                          PRM_Name *items, int max, PRM_Parm *sopParm)
{
    if (!items || max <= 0)
        return;
    int n = 0;
    if (n < max - 1)
        items[n++] = PRM_Name(SOP_DISPLAY_SOP, "Display SOP");
    // With max 2 no separator fits: n and separator are both 1, so the child menu below is
    // skipped.
    const int separator = n;
    if (n < max - 1)
        items[n++] = PRM_Name("_separator_", "");
    items[n] = PRM_Name();
    OP_Node *object = nullptr;
    if (owner && owner->getParmList()) {
        UT_String value;
        owner->evalString(value, objectParm, 0, 0.0f);
        object = SOPfindSourceObject(owner, value.buffer());
    }
    int end = n;
    if (object && object->isNetwork() && n > separator)
        end = OPbuildChildMenu(static_cast<OP_Network *>(object), items, max,
                               nullptr, n, sopParm);
    if (end <= separator + 1 && separator < max) {
        // No SOP listed: the menu ends after "Display SOP".
        items[separator] = PRM_Name();
    }
}

GU_Detail *SOPcookSource(SOP_Node *source, OP_Context &ctx, bool display)
{
    // The caller's context is changed only for the length of the cook. The whole flags word is put
    // back, so later cooks with the same context still see the rendering bit. The source must not
    // be null.
    const uint32_t flags = ctx.flags;
    if (display)
        ctx.flags &= ~uint32_t(OP_CONTEXT_RENDERING);
    GU_Detail *geo = source->getCookedGeo(ctx, 0);
    ctx.flags = flags;
    return geo;
}
