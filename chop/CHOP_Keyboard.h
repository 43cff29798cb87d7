// The Keyboard operator: one channel per key of a run of keys (a first
// key, a count and an order: keyboard rows, alphabetic or keyboard
// columns), each a momentary button, a toggle, a counter, a one-frame pulse
// or the time the key is held. Key records of the input-event hub (main
// loop) write the channels' one sample straight into the clip; the cook
// rebuilds the channels when the keys change and moves pulses and timers
// on.
#pragma once

#include "chop/CHOP_Node.h"
#include "input/UT_KeyCodes.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetKeyboardTemplates();

// Items of the Channel Type menu.
enum CHOP_KeyChannelType {
    CHOP_KEY_MOMENT = 0, CHOP_KEY_TOGGLE = 1, CHOP_KEY_COUNT = 2, CHOP_KEY_PULSE = 3,
    CHOP_KEY_TIME = 4
};
static_assert(CHOP_KEY_TIME == 4, "key channel types keep their menu positions");

// Items of the Key Order menu.
enum CHOP_KeyOrder { CHOP_KEYS_QWERTY = 0, CHOP_KEYS_ALPHABETIC = 1, CHOP_KEYS_1QAZ = 2 };
static_assert(CHOP_KEYS_1QAZ == 2, "key orders keep their menu positions");

// The key numbers of n keys from first in an order (entries past the end
// of the order are 0).
void CHOPkeyboardKeys(int order, int first, int n, int out[UT_KEY_TABLE_SIZE]);

class CHOP_Keyboard : public CHOP_Node {
public:
    CHOP_Keyboard(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Keyboard() override;

    int cookMyChop(OP_Context &ctx) override;
    int isAutoRecording() const override { return 1; }
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    static int keyCallback(int slot, void *node, const void *record, int playing, int, int);
    // A key went down (pressed 1) or up; 1 when a channel changed.
    int keyEvent(int pressed, int key, int ctrl, int alt);
    // Rebuilds the channels when the key parameters changed.
    void buildChannels(float time);

    int getKey(int i) const
    {
        return i >= 0 && i <= UT_KEY_TABLE_SIZE ? myKeys[i] : 0;
    }

private:
    int myBase = -1;
    int mySlot = -1;
    int myBuiltFirst = -1;
    int myBuiltNaming = -1;
    int myBuiltOrder = -1;
    // Key of channel i; a 0 ends the table.
    int myKeys[UT_KEY_TABLE_SIZE + 1] = {};
    // Pulse and Time: 0 idle, 1 pressed and waiting for a cook, 2 running.
    int myStates[UT_KEY_TABLE_SIZE] = {};
};
