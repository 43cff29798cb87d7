// The time line panel operator: shows the time line gadget. Its output is
// one sample at the frame rate; it records nothing and has no gadget
// values of its own.
#pragma once

#include "panels/chop/CHOP_Panel.h"

PRM_Template *CHOPgetTimeLinePanelTemplates();

class CHOP_TimeLinePanel : public CHOP_Panel {
public:
    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);
    CHOP_TimeLinePanel(OP_Network *parent, const char *name,
                       OP_OperatorType *type);

    int cookMyChop(OP_Context &ctx) override;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    int getParmClass(int parmIndex) override;
    // The base's, never making the node current.
    int setChannelValue(int index, float value, int mode) override;
    int formatChannelValue(UT_String &, float, int) override { return 0; }
    int findChannelIndex(const char *) override { return -1; }
    const char *getChannelName(int) override { return nullptr; }
    int getChannelOfGadget(int) override { return -1; }
    int isAutoRecording() const override { return 0; }
    void processInputTriggers(OP_Context &) override {}
    const char *getStateEntryName() const override { return "timeline"; }

private:
    int myBase = -1;
};
