// The folder panel operator: shows one of its inputs at a time, as the pages
// of a folder. The page is chosen by the folder gadget (tabs, buttons or a
// menu) and hot keys, by the channels of the first input, or by an index
// parameter. Its output carries the current page index and the channels of
// the pages it is told to pass on.
#pragma once

#include <string>
#include <vector>

#include "panels/chop/CHOP_Panel.h"

PRM_Template *CHOPgetFolderPanelTemplates();
const CH_LocalVariable *CHOPgetFolderPanelVariables();

// Items of the Folder Selector menu.
enum CHOP_FolderSource {
    CHOP_FOLDER_TABS = 0,
    CHOP_FOLDER_BUTTONS = 1,
    CHOP_FOLDER_MENU = 2,
    CHOP_FOLDER_INPUT = 3,
    CHOP_FOLDER_PARAMETER = 4
};
static_assert(CHOP_FOLDER_INPUT == 3 && CHOP_FOLDER_PARAMETER == 4,
              "folder sources keep their menu positions");

class CHOP_FolderPanel : public CHOP_Panel {
public:
    CHOP_FolderPanel(OP_Network *parent, const char *name,
                     OP_OperatorType *type);
    ~CHOP_FolderPanel() override;

    int cookMyChop(OP_Context &ctx) override;
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    int getParmClass(int parmIndex) override;
    int getPanelChildKind(int data) override;
    // Index 0 chooses the page; others go to the base.
    int setChannelValue(int index, float value, int mode) override;
    // Index 0: the current page at the global time; others 0.
    float getChannelValue(int index) override;
    // The name of the hot key of folder index.
    int getItemLabel(int index, UT_String &out) override;
    // In the First Input CHOP mode input 0 is the selector, not a page.
    OP_Node *getReferenceInput(int i) override;
    OP_Node *getPanelSource(int index, int &channel) override;
    int isAutoRecording() const override { return 0; }
    int hasSeveralGadgets() override { return 1; }
    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;

    // The page shown at time: -1 for none.
    int getCurrentFolder(float time);
    // The key code of folder i (0 for none).
    int getHotKey(int i);
    // Makes current every folder whose hot key is key; 1 when one was.
    int pressKey(int key);

private:
    int folderSource(float t);
    // Rebuilds the output table at time t; true when the names changed.
    bool buildTable(OP_Context &ctx);
    void updateKeys();
    void takeSavedFolder();

    int myBase = -1;
    int myCurrent = 1;
    // A saved folder section has set the current folder: the gadget
    // section's saved value no longer does.
    bool myCurrentLoaded = false;
    int myKeySlot = -1;
    CHOP_PanelHotKeys myKeys;
    std::vector<float> myValues;
    std::vector<int> mySourceInputs;
    std::vector<int> mySourceChannels;
    std::vector<std::string> myNames;
};
