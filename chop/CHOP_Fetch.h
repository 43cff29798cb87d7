// The Fetch operator: copies channels from elsewhere in the project into
// its own clip, either the animation channels and parameter values of any
// nodes or the cooked tracks of other channel operators, over their whole
// range, the current frame or a given range.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_Paths.h"
#include "prm/PRM_Template.h"

class CH_Channel;

PRM_Template *CHOPgetFetchTemplates();

class CHOP_Fetch : public CHOP_Node {
public:
    CHOP_Fetch(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    void getNodePathMenuRoot(UT_String &out) override;
    void getParmPathMenuRoot(UT_String &out) override;

private:
    int myBase = -1;
    UT_PatternList myWords{10};
    // Kept between cooks: the channels and tracks gathered, the nodes of
    // a path and the node's own path for its warning.
    std::vector<CH_Channel *> myAnimated;
    std::vector<CHOP_TrackRef> myTracks;
    UT_PtrArray myNodes;
    // The source path and the path of one word, and the node part of it,
    // kept between cooks so that long paths make no heap call.
    std::string mySource;
    std::string myFull;
    std::string myNodePath;
    UT_String myPath;
};
