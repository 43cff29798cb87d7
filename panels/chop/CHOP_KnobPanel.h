// The knob bank panel operator: one knob per channel description; all of
// its value handling is the slide-bar base's, it adds the knob's look.
#pragma once

#include "panels/chop/CHOP_SlideBar.h"

PRM_Template *CHOPgetKnobPanelTemplates();

class CHOP_KnobPanel : public CHOP_SlideBar {
public:
    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);
    CHOP_KnobPanel(OP_Network *parent, const char *name, OP_OperatorType *type);

    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    int getParmClass(int parmIndex) override;
    void getImageFiles(std::vector<std::string> &files,
                       std::vector<int> &flags) override;
};
