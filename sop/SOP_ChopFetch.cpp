/*
 * Finds a channel operator by two names, a network under "ch" and a node within it, and hands out
 * its cooked clip or fills menus from what is there. The cook and the menus resolve the network in
 * the same way, through chopNetwork.
 */
#include "sop/SOP_ChopFetch.h"

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_Name.h"
#include "sop/SOP_ObjectSource.h"

namespace {

// Null when there is no "ch", when the name is null or empty, or when the child of that name is
// not a network. The menus pass a null from.
OP_Network *chopNetwork(const OP_Node *from, const char *netName)
{
    OP_Network *ch = SOPprojectNetwork(from, "ch");
    if (!ch || !netName || !*netName)
        return nullptr;
    return dynamic_cast<OP_Network *>(ch->findChild(netName));
}

} // namespace

const CL_Clip *SOPfetchClip(OP_Node *self, const char *netName,
                            const char *chopName, OP_Context &ctx)
{
    OP_Network *net = chopNetwork(self, netName);
    if (!net || !chopName || !*chopName)
        return nullptr;
    OP_Node *chop = net->findChild(chopName);
    if (!chop)
        return nullptr;
    // Recorded before the node's kind is tested, so self depends on the named node even when it
    // yields no clip. A node is not made an input of itself.
    if (self && self != chop) {
        self->addExtraInput(net, OP_DEP_NAME);
        self->addExtraInput(chop, OP_DEP_NAME);
        self->addExtraInput(chop, OP_DEP_DATA);
    }
    // Only a channel operator cooks a clip.
    if (chop->getDataKind() != OP_DATA_CLIP)
        return nullptr;
    // The node cooks with a copy, so changes it makes to the context do not reach the caller. The
    // cast below relies on the kind test above.
    OP_Context request(ctx);
    return static_cast<const CL_Clip *>(chop->getCookedData(request));
}

void SOPbuildChopNetMenu(PRM_Name *items, int max)
{
    if (max < 1)
        return;
    OP_Network *ch = SOPprojectNetwork(nullptr, "ch");
    if (!ch) {
        items[0] = PRM_Name();
        return;
    }
    OPbuildChildMenu(ch, items, max, nullptr, 0, nullptr);
}

void SOPbuildChopMenu(const char *netName, PRM_Name *items, int max)
{
    if (max < 1)
        return;
    OP_Network *net = chopNetwork(nullptr, netName);
    if (!net) {
        items[0] = PRM_Name();
        return;
    }
    OPbuildChildMenu(net, items, max, nullptr, 0, nullptr);
}

void SOPbuildTrackMenu(const CL_Clip *clip, PRM_Name *items, int max)
{
    if (max < 1)
        return;
    int n = 0;
    // A clip may hold more tracks than a generated menu has room for: the
    // list stops at the capacity, keeping room for the end item.
    const int tracks = clip ? clip->getNumTracks() : 0;
    // Null tracks are skipped, so n can lag behind i. With max 1 no track fits and only the end
    // item is written.
    for (int i = 0; i < tracks && n < max - 1; i++) {
        const CL_Track *t = clip->getTrack(i);
        if (!t)
            continue;
        // Track names live with the clip: the menu keeps copies.
        items[n] = PRM_Name(t->getName(), t->getName());
        items[n++].makeOwned();
    }
    items[n] = PRM_Name();
}
