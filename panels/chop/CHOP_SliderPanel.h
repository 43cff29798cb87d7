// The slider bank panel operator: one slider per channel description, with
// the slide-bar base's value handling. Channels named "s" and a number
// mirror their values into the MIDI mapping state's output slots (s1 is
// slot 0): a value set from the panel in map mode 1, and every such
// channel when another node asks for a republish (map mode 1 or 2). The
// first cook of a slider panel asks every slider panel to republish.
#pragma once

#include "panels/chop/CHOP_SlideBar.h"

PRM_Template *CHOPgetSliderPanelTemplates();

class CHOP_SliderPanel : public CHOP_SlideBar {
public:
    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);
    CHOP_SliderPanel(OP_Network *parent, const char *name,
                     OP_OperatorType *type);
    ~CHOP_SliderPanel() override;

    int cookMyChop(OP_Context &ctx) override;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    int getParmClass(int parmIndex) override;
    void getImageFiles(std::vector<std::string> &files,
                       std::vector<int> &flags) override;
    int setChannelValue(int index, float value, int mode) override;

    // The MIDI output slot of a channel name: the number after "s" minus
    // one; -1 for a name that is not "s" and decimal digits only.
    static int midiSlot(const char *name);
    // Mirrors channel index into the MIDI state; true when it took part.
    bool mirrorChannel(int index);

private:
    static void beatChanged(void *listener, const void *event);

    int myFirstCook = 1;
};
