// The menu bank panel operator: one channel per description, holding the
// index of the chosen item of the menu whose items are the words of "Menu
// Items". Every change runs the script; a hot key or an input channel
// steps the menu on each release.
#pragma once

#include <string>
#include <vector>

#include "panels/chop/CHOP_Panel.h"

PRM_Template *CHOPgetMenuPanelTemplates();

class CHOP_MenuPanel : public CHOP_Panel {
public:
    // The most items one menu holds.
    static constexpr int MAX_ITEMS = 256;

    static OP_Node *myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type);
    CHOP_MenuPanel(OP_Network *parent, const char *name,
                   OP_OperatorType *type);
    ~CHOP_MenuPanel() override;

    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    int setChannelValue(int index, float value, int mode) override;
    int getParmClass(int parmIndex) override;
    // The item the truncated value names; 0 for none.
    int formatChannelValue(UT_String &out, float value, int index) override;
    int getItemLabel(int index, UT_String &out) override;
    OP_Node *getReferenceInput(int) override { return nullptr; }
    // A release steps the channel to its next item, wrapping.
    int trigger(OP_Context &ctx, int index, int state) override;
    void getHotKeySource(int &menuItem, int &count) override;

    // The Hot Key menu index.
    int getHotKey();
    // A key going down (down 1) or up; 1 when a channel has that key.
    int keyEvent(int key, int down);
    // The items at the global time.
    const std::vector<std::string> &getItems();

private:

    int myBase = -1;
    std::vector<std::string> myItems;
    CHOP_PanelKeyBank myKeys{*this, CHOP_PanelKeyBank::CHOP_KEYS_EVERY_EVENT};
};
