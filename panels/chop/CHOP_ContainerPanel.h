// The container panel operator: groups any number of child panels (its
// inputs) in one frame with an optional cycling background colour, merges
// all their channels into its output, and, just before each child is laid
// out, sets up to three variables to that child's word of a pattern list,
// so that one child network can be reused with per-child names.
#pragma once

#include <string>
#include <vector>

#include "panels/chop/CHOP_Panel.h"
#include "util/UT_PatternList.h"

PRM_Template *CHOPgetContainerPanelTemplates();
const CH_LocalVariable *CHOPgetContainerPanelVariables();

class CHOP_ContainerPanel : public CHOP_Panel {
public:
    static constexpr int VARIABLES = 3;
    // Words one prefix pattern may give.
    static constexpr int PREFIX_CAPACITY = 256;

    CHOP_ContainerPanel(OP_Network *parent, const char *name,
                        OP_OperatorType *type);
    ~CHOP_ContainerPanel() override;

    int cookMyChop(OP_Context &ctx) override;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    int getParmClass(int parmIndex) override;
    // Sets the child's variables, then answers input i.
    OP_Node *getReferenceInput(int i) override;
    // The input whose channels cover channel index, asked for its channel.
    OP_Node *getPanelSource(int index, int &channel) override;
    int isAutoRecording() const override { return 0; }
    int hasSeveralGadgets() override { return 1; }

    // Sets (or, past the words of its prefix, removes) each named variable
    // to child i's word.
    void setChildVariables(int i);

private:
    int myBase = -1;
    std::vector<float> myValues;
    std::vector<std::string> myNames;
    std::vector<int> myInputCounts;
    UT_PatternList myPrefixes[VARIABLES] = {UT_PatternList(PREFIX_CAPACITY),
                                            UT_PatternList(PREFIX_CAPACITY),
                                            UT_PatternList(PREFIX_CAPACITY)};
};
