// The base of the value gadgets' panel operators (knobs, sliders): every
// value set on a channel is limited by the channel's range and followed by
// the member's command; a channel's key held down lets the mouse drag its
// value; and the second input drives the values, absolutely (each change of
// the input sets the value) or relatively (the value moves by the input's
// change since it was captured). The relative capture is saved with the
// node.
#pragma once

#include <vector>

#include "panels/chop/CHOP_Panel.h"

// Rows of the parameters every slide-bar panel opens its page with (from
// its first own parameter, "dir").
enum CHOP_SlideBarParm {
    CHOP_SLIDEBAR_DIR = 0,
    CHOP_SLIDEBAR_RANGE = 1,
    CHOP_SLIDEBAR_LABELLEN = 6,
    CHOP_SLIDEBAR_VALUELEN = 7,
    CHOP_SLIDEBAR_PRECISION = 8,
    CHOP_SLIDEBAR_COLOR = 9, // three colours of the member's own
    CHOP_SLIDEBAR_SCRIPT = 12,
    CHOP_SLIDEBAR_HOTKEY = 13,
    CHOP_SLIDEBAR_KEYMOUSE = 14,
    CHOP_SLIDEBAR_CONTROL_COUNT = 15
};
static_assert(CHOP_SLIDEBAR_KEYMOUSE == 14,
              "slide-bar parameters follow the template order");

// The fifteen controls of a slide-bar page (dir .. keymouse), with the
// member's range label and its three colours (name, defaults).
std::vector<PRM_Template> CHOPslideBarControls(PRM_Name &range,
                                               PRM_Name *colours[3],
                                               PRM_Default *defaults[3]);
// The eight picture parameters (baseimage .. thumbfile) and thumbalpha;
// with oldFileToken basefile is also read under "backimage"; with
// noneFirst the COP menus lead with "none" and a separator.
std::vector<PRM_Template> CHOPslideBarPictures(bool oldFileToken,
                                               bool noneFirst);

class CHOP_SlideBar : public CHOP_Panel {
public:
    // Mouse axes of a drag.
    enum MouseAxis { AXIS_X = 0, AXIS_Y = 1, AXIS_ALTERNATE = 2 };
    // Bits of a channel's key state.
    enum KeyState { KEY_HELD = 1, KEY_ODD = 2, KEY_CAPTURE = 4 };

    CHOP_SlideBar(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_SlideBar() override;

    // The value clamped by the channel's range, then set; the command runs
    // after it. 2 when the clamp changed the value by 0.00001 or more.
    int setChannelValue(int index, float value, int mode) override;
    void resyncToTime(float) override { myResync = 1; }
    int getItemLabel(int index, UT_String &out) override;
    OP_Node *getReferenceInput(int) override { return nullptr; }
    int interpolatesWhenRecording() const override { return 1; }
    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;
    // Only the first input is locked for a cook; the second is locked by
    // the first operation that follows it, once a cook.
    int lockInputs(OP_Context &ctx) override;
    void unlockInputs() override;
    int cooksEveryInput() const override { return 0; }
    // A press of the first input's channel captures the second input and
    // the value, and while it is held the value follows the input.
    int trigger(OP_Context &ctx, int index, int state) override;
    // The first input presses the gadgets; without it the second input
    // drives the values absolutely.
    void processInputTriggers(OP_Context &ctx) override;

    // Relative following of channel index by the second input: mode 0
    // captures the input and the value first, mode 1 follows. 1 when the
    // value was set.
    int followInput(OP_Context &ctx, int index, int mode);
    // The input-event handlers (x, y as fractions of the window).
    int keyEvent(int key, int pressed);
    int mouseEvent(float x, float y);
    // The key map for the key set and channel count; its size, -1 without
    // keys.
    int buildKeyMap();
    int getKeyState(int i) const
    {
        return i >= 0 && i < (int)myKeyStates.size() ? myKeyStates[(size_t)i] : 0;
    }

    // An input value as a value of channel index: through the range's
    // position mapping and detent, clamped.
    float mapInputValue(int index, float v);

protected:
    // The key set: 0 for none, else a key-set menu position plus 1.
    virtual int keySetSelection();
    virtual int mouseAxis();
    // The string parameter whose text runs as a command after a channel
    // value changed (run as its content: see runPanelScript); -1 for none.
    virtual int commandParm();
    // Appends the file of each picture whose source is a disk file.
    void appendPictureFiles(int firstPicture, std::vector<std::string> &files,
                            std::vector<int> &flags);

    // The index of the member's first own parameter ("dir"), -1 without.
    int myBase = -1;

private:
    static int inputCallback(int slot, void *data, const void *event,
                             int playing, int width, int height);
    // Input 1's value of track i at the context time.
    float inputValue(OP_Context &ctx, const CL_Clip &clip, int i);
    void resizeTo(std::vector<float> &v, size_t n, bool *grew = nullptr);
    // Locks the second input once a cook; false when it cannot cook.
    bool lockSecondInput(OP_Context &ctx);

    std::vector<float> myInputRefs;
    std::vector<float> myCaptured;
    std::vector<int> myKeyStates;
    std::vector<int> myKeyCodes;
    int myKeySet = -1;
    int myHeldKeys = 0;
    std::vector<float> myCapturedMouse;
    std::vector<float> myCapturedDrag;
    int myEventSlot = -1;
    int myResync = 0;
    bool myFirstLocked = false;
    bool mySecondLocked = false;
};
