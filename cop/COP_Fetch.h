// The fetch operator: shows the image of a COP of another COP network. Two
// names choose a COP network under the root's "comp" and a COP inside it;
// each cook cooks that COP with the fetch node's own request (its frame
// clamped to the fetched COP's range) and passes its image on. A fetch
// that names itself finds nothing.
#pragma once

#include "cop/COP_Node.h"

class PRM_Name;

// A node-name menu: "none" (empty token), a separator, then the children of
// net (none for a null net).
void COPbuildChildNameMenu(OP_Network *net, PRM_Name *items, int max);

class COP_Fetch : public COP_Node {
public:
    COP_Fetch(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    // The COP the names give (with dependencies on it and its network),
    // or null when a name is missing or the COP is this node.
    COP_Node *findSource();

    void computeResolution(OP_Context &ctx) override;
    int getStartFrame() override;
    int getEndFrame() override;
    float mapFrame(float frame) override;
    void clearCachedResolution() override {}
    int cookMyRaster(OP_Context &ctx) override;

    int getParmBase() const { return myNetworkIndex; }

private:
    // The source followed for a query, or null while this node is already
    // asking it (fetches that name each other would ask forever).
    COP_Node *followSource();

    int myNetworkIndex; // "compname"; "copname" follows
    bool myFollowing = false;
};
