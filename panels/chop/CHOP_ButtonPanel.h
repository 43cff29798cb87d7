// The button bank panel operator: one output channel per channel
// description, each 0 or 1. Buttons are pressed by their gadgets, by one
// keyboard hot key per channel and by the channels of the first input;
// every change runs the on or off script, mirrors channels named b<N> to
// the MIDI panel values and keeps radio groups exclusive.
#pragma once

#include <vector>

#include "panels/chop/CHOP_Panel.h"

PRM_Template *CHOPgetButtonPanelTemplates();

// Behaviour of a channel, from its description's button type.
enum CHOP_ButtonType {
    CHOP_BUTTON_MOMENTARY = 0,
    CHOP_BUTTON_TOGGLE = 1,
    CHOP_BUTTON_RADIO = 2
};
static_assert(CHOP_BUTTON_RADIO == 2, "button types keep their stored values");

class CHOP_ButtonPanel : public CHOP_Panel {
public:
    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);
    CHOP_ButtonPanel(OP_Network *parent, const char *name,
                     OP_OperatorType *type);
    ~CHOP_ButtonPanel() override;

    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    int setChannelValue(int index, float value, int mode) override;
    int getParmClass(int parmIndex) override;
    // "On" above 0, else "Off".
    int formatChannelValue(UT_String &out, float value, int index) override;
    int getItemLabel(int index, UT_String &out) override;
    OP_Node *getReferenceInput(int) override { return nullptr; }
    void getImageFiles(std::vector<std::string> &files,
                       std::vector<int> &flags) override;
    int trigger(OP_Context &ctx, int index, int state) override;
    void getHotKeySource(int &menuItem, int &count) override;

    // A key going down (down 1) or up; 1 when a channel has that key.
    int keyEvent(int key, int down);

private:

    int myBase = -1;
    int myFirstFill = 1;
    CHOP_PanelKeyBank myKeys{*this, CHOP_PanelKeyBank::CHOP_KEYS_FIRST_DOWN};
};
