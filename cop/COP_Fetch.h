// The fetch operator: shows the image of a COP of another COP network. Two
// names choose a COP network under the root's "comp" and a COP inside it;
// each cook cooks that COP with the fetch node's own request (its frame
// clamped to the fetched COP's range) and passes its image on. A fetch
// that names itself finds nothing.
#pragma once

#include <vector>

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
    // Follows the sources from this fetch through every fetch they lead
    // to, without nesting a call per fetch: the node the chain ends at is
    // the first source that is no fetch, or the last fetch passed when it
    // finds no source (*own set: that fetch answers for itself). A fetch
    // already being asked (fetches that name each other) ends the chain
    // too, answering for itself, and sets *turned. The fetches passed are
    // marked as asked until releaseChain.
    COP_Node *followChain(std::vector<COP_Fetch *> &passed, bool *own,
                          bool *turned);
    static void releaseChain(const std::vector<COP_Fetch *> &passed);
    // The frame range the chain ends in, kept until the next change to any
    // COP's parameters, inputs or frame range.
    void frameRange(int &start, int &end);

    int myNetworkIndex; // "compname"; "copname" follows
    bool myFollowing = false;
    uint64_t myRangeStamp = 0;
    int myRangeStart = 1, myRangeEnd = 1;
};
