// The Select operator: channels of another channel operator under "/ch"
// (named by network and node) or of its wired input, picked by name
// patterns and optionally renamed with the Rename operator's From/To
// substitution. When the selection is the whole source unchanged it shows
// the source's clip itself instead of a copy.
#pragma once

#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

class UT_FrameBudget;

PRM_Template *CHOPgetSelectTemplates();
// The menu of the channel parameters: "*" and the source's channel names.
void CHOPselectChannelMenu(void *node, PRM_Name *items, int max, int, int);
// The menus of the CHOP Net parameter (the children of the root's "ch"
// network) and of the CHOP parameter (the children of that network).
void CHOPselectNetMenu(void *node, PRM_Name *items, int max, int, int);
void CHOPselectChopMenu(void *node, PRM_Name *items, int max, int, int);

class CHOP_Select : public CHOP_Node {
public:
    CHOP_Select(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }
    // The source node found at the global current time (null without).
    OP_Node *getReferenceInput(int i) override;
    int getNumReferenceInputs() override { return 1; }

    // The source clip (null without one) and its node; with report, a
    // missing source is warned about and its names become dependencies.
    CL_Clip *findSource(OP_Context &ctx, OP_Node *&node, bool report = true);
    // As the base's; with no node the cached texts, the match cache and
    // the source id are reset too, so that the next cook builds afresh.
    void shareInputClip(OP_Node *node, OP_Context *ctx);
    // 1 when the last cook showed the source's clip itself.
    int isPassingThrough() const { return myPassThrough; }

private:
    void clearMatchCache();
    // Builds the clip from the source's selected channels; false when the
    // cook's budget (null: none) stopped the matching.
    bool buildFromSource(const CL_Clip &src, UT_FrameBudget *budget);

    int myBase = -1;
    UT_PatternList myFrom{10};
    UT_PatternList myTo{10};
    UT_PatternList myPatterns{10};
    std::string myFromText, myToText, myPathText;
    std::vector<std::string> mySourceNames;
    std::vector<std::string> myOutNames;
    std::vector<int> mySelected;
    // The source's channels in name order, for words naming one channel.
    std::vector<int> myByName;
    // The refusal of a selection that took the whole frame's budget, and
    // the source's channel names then: the same selection of the same
    // channels fails at once with it.
    std::string myRefusal;
    std::vector<std::string> myRefusedNames;
    int myPassThrough = 0;
    int mySourceId = -1;
};
