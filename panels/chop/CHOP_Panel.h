// The base of every panel operator: a channel operator whose parameters
// describe one component of an on-screen control panel. Its output is set
// by the user through the panel, not computed from its inputs: the node
// keeps one one-sample channel per gadget description, hands the gadgets a
// value interface to read and write those channels, tells the layout about
// itself (getGadgetInfo), and lets channels wired into its first input
// press and release its gadgets. Its inputs are its child panels.
//
// The control-panel gadget asks panel operators (isPanelChop answers 1)
// getGadgetInfo, getParmClass, getPanelChildKind, followsTime and for their
// children (getReferenceInput, getNumReferenceInputs); it asks other nodes
// nothing but their children.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Interactive.h"
#include "chop/CHOP_Parms.h"
#include "op/OP_Node.h"
#include "panels/GAD_ChannelDesc.h"
#include "panels/GAD_Description.h"
#include "prm/PRM_Template.h"

// What a change requires of the panel that shows the node.
enum CHOP_PanelChange {
    CHOP_PANEL_NOTHING = 0,
    CHOP_PANEL_REBUILD = 1,
    CHOP_PANEL_VALUES = 2,
    CHOP_PANEL_RELAYOUT = 3
};
static_assert(CHOP_PANEL_REBUILD == 1 && CHOP_PANEL_RELAYOUT == 3,
              "panel change codes keep their values");

// Offsets of the common panel parameters from the first, "title".
enum CHOP_PanelParm {
    CHOP_PANEL_TITLE = 0,
    CHOP_PANEL_TITLEPOS = 1,
    CHOP_PANEL_PLACEMENTX = 2,
    CHOP_PANEL_PLACEMENTY = 3,
    CHOP_PANEL_GADPERROW = 4,
    CHOP_PANEL_SIZE = 5,
    CHOP_PANEL_SCALE = 6,
    CHOP_PANEL_ABSOFFSET = 7,
    CHOP_PANEL_OFFSET = 8,
    CHOP_PANEL_TRANSPARENT = 9,
    CHOP_PANEL_MARGIN = 10,
    CHOP_PANEL_BGCOLOR = 11,
    CHOP_PANEL_BGIMAGE = 12,
    CHOP_PANEL_GOLIVE = 13,
    CHOP_PANEL_PARM_COUNT = 14
};
static_assert(CHOP_PANEL_GOLIVE == 13 && CHOP_PANEL_PARM_COUNT == 14,
              "panel parameter offsets follow the template order");

// Trigger states of an input channel driving a gadget.
enum CHOP_TriggerState {
    CHOP_TRIGGER_PRESS = 0,
    CHOP_TRIGGER_HOLD = 1,
    CHOP_TRIGGER_RELEASE = 2
};
static_assert(CHOP_TRIGGER_RELEASE == 2, "trigger states keep their values");

// Modes of setChannelValue: NOT_WRITTEN may be added to the others.
enum CHOP_SetValueMode {
    CHOP_SET_QUIET = 0,       // only the value
    CHOP_SET_MAKE_CURRENT = 1, // the node also becomes current
    CHOP_SET_NOT_WRITTEN = 2  // V, I and the event, channel untouched
};
static_assert(CHOP_SET_NOT_WRITTEN == 2, "set modes keep their values");

// Ids of the panel operators' local variables V and I.
enum { CHOP_PANEL_VAR_VALUE = 200, CHOP_PANEL_VAR_INDEX = 201 };

// The fourteen common panel templates (no end template), to follow a
// member's own templates on its "Panels" page.
const std::vector<PRM_Template> &CHOPpanelTemplates();
// A member's full template list: its own pages and templates, then the
// "Panels" page, then the channel operators' "Common" page.
PRM_Template *CHOPbuildPanelTemplates(const std::vector<CHOP_Page> &ownPages,
                                      const std::vector<PRM_Template> &own);
// The local variables V and I, ended by an empty record.
const CH_LocalVariable *CHOPpanelVariables();

// The picture file parameters of the member operators (the on and off
// pictures of buttons, the bar and thumb pictures of sliders and knobs):
// an image file name, stored with their type word and export level.
enum : unsigned {
    CHOP_PANEL_WORD_PICTURE =
        PRM_TYPE_STRING | PRM_TYPE_FILE | PRM_TYPE_FILE_IMAGE_NAME
};
enum { CHOP_PANEL_PICTURE_EXPORT = 8 };
static_assert(CHOP_PANEL_WORD_PICTURE == 0x70203 &&
                  CHOP_PANEL_PICTURE_EXPORT == 8,
              "picture file parameters keep their stored type word");

// Shared parameter names and menus of the member operators.
// The background colour several members default to (0.32, 0.35, 0.4),
// three components.
PRM_Default *CHOPpanelBackDefaults();
PRM_Name &CHOPhotKeyName();
PRM_ChoiceList &CHOPhotKeyMenu();
// Image sources of a picture: off, a disk file, a composite operator; with
// copyOn also "copyon" (the off picture copies the on picture).
PRM_ChoiceList &CHOPimageSourceMenu(bool copyOn);
// "none", a separator, then the networks in the root's "comp" network.
PRM_ChoiceList &CHOPcopNetworkMenu();
// The composite operators of the network that string parameter
// networkToken of the menu's node names; with noneFirst led by "none" and
// a separator, as the network menu is (those two alone when no such
// network exists).
void CHOPbuildCopMenu(void *node, PRM_Name *items, int max,
                      const char *networkToken, bool noneFirst = false);

// A picture's four parameters from parmIndex on (source, network, node,
// file); the network and node expanded, the file when expandFile is set.
void CHOPreadImageInfo(OP_Node &node, int parmIndex, int expandFile,
                       GAD_ImageInfo &out);

// 1 when string parameter parmIndex holds a text that came with untrusted
// content (a synth).
int CHOPisParmUntrusted(OP_Node &node, int parmIndex);

// The keys of a bank of gadgets: channel i gets the key i places after
// the hot key in keyboard order, no key (0) past the end of that order.
class CHOP_PanelHotKeys {
public:
    // Rebuilds the table when the hot-key menu item (0 for none) or the
    // channel count differ from the last; true when it did.
    bool update(int menuItem, int count);
    // The key of channel i; 0 for none.
    int key(int i) const
    {
        return i >= 0 && i < (int)myKeys.size() ? myKeys[(size_t)i] : 0;
    }
    int size() const { return (int)myKeys.size(); }
    // 1 with the hot keys on.
    int enabled() const { return myItem > 0; }
    // out = the name of channel i's key (keypad style); 0 when it has none.
    int label(int i, UT_String &out) const;

private:
    int myItem = -1;
    int myCount = -1;
    std::vector<int> myKeys;
};

class CHOP_Panel;

// The keyboard of a bank panel: while the panel lives it listens to the key
// records of the input hub, keeps the hot keys as the panel's hot key and
// channels are (CHOP_Panel::getHotKeySource) and triggers the channel of
// each key, a press when it goes down and a release when it goes up.
class CHOP_PanelKeyBank {
public:
    enum Repeats {
        CHOP_KEYS_EVERY_EVENT, // every record triggers
        CHOP_KEYS_FIRST_DOWN   // a held key presses once
    };

    CHOP_PanelKeyBank(CHOP_Panel &panel, Repeats repeats);
    ~CHOP_PanelKeyBank();
    CHOP_PanelKeyBank(const CHOP_PanelKeyBank &) = delete;
    CHOP_PanelKeyBank &operator=(const CHOP_PanelKeyBank &) = delete;

    // Rebuilds the keys when the panel's hot key or channel count changed.
    void refresh();
    // out = the name of channel i's key; 0 when it has none.
    int label(int i, UT_String &out);
    // A key going down (down 1) or up; 1 when a channel has that key. The
    // trigger may delete the panel and with it this bank.
    int keyEvent(int key, int down);

private:
    CHOP_Panel &myPanel;
    Repeats myRepeats;
    int mySlot = -1;
    std::vector<int> myPressed;
    CHOP_PanelHotKeys myKeys;
};

class CHOP_Panel : public CHOP_Interactive {
public:
    CHOP_Panel(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Panel() override;

    // The node as a panel operator, or null.
    static CHOP_Panel *cast(OP_Node *node);

    // --- The panel interface of the channel operators.
    int isPanelChop() const override { return 1; }
    // Fills the common fields of a GAD_Description; 1. Members call this
    // first, answer 0 when it does, then set their type and block. Every
    // field is read at time 0 except Gadgets Per Row (at time).
    int getGadgetInfo(CHOP_GadgetInfo *info, float time) override;
    // Records V and I, writes channel index (unless the mode says not to),
    // makes the node current when the mode asks, and sends the data event
    // with the gadget's channel. 1.
    int setChannelValue(int index, float value, int mode) override;
    // The first sample of output channel index; 0 outside the channels.
    float getChannelValue(int index) override;
    // out = value printed with "%g"; 1.
    int formatChannelValue(UT_String &out, float value, int index) override;
    // The output channel of that name at the global time; -1 when none.
    int findChannelIndex(const char *name) override;
    // The name of output channel index; null outside.
    const char *getChannelName(int index) override;
    // The node whose channel drives gadget index (this node), with the
    // channel in channel; null when there is none.
    OP_Node *getPanelSource(int index, int &channel) override;
    // Record Mode Auto records panel operators.
    int isAutoRecording() const override { return 1; }
    // Panel operators never cook in time slices.
    int isTimeSliced() override { return 0; }

    // --- Queries of the control-panel gadget (panel operators only).
    // What a change of parameter parmIndex requires (CHOP_PanelChange):
    // scale, absoffset and offset re-lay out, the other common parameters
    // rebuild; members answer their own parameters and defer the rest.
    virtual int getParmClass(int parmIndex);
    // What a change the node reported with event 12 and data requires.
    virtual int getPanelChildKind(int data) { (void)data; return CHOP_PANEL_NOTHING; }
    // 1 when the panel refreshes the node's gadgets whenever time moves.
    virtual int followsTime() { return 0; }
    // x, y = offset at time; answers absoffset.
    virtual int getPanelOffset(float time, float *x, float *y);
    // x, y = scale at time; 1.
    virtual int getPanelScale(float time, float *x, float *y);
    // The node's description list.
    GAD_ChannelDescList *getGadgetList() const { return myDescs.get(); }
    // setChannelValue (index, value, 0) when index >= 0 and the value
    // differs (segment playback; index -1 marks the end of a segment's
    // values).
    virtual void setValueIfChanged(int index, float value);
    // The output channel of gadget index.
    virtual int getChannelOfGadget(int index) { return index; }
    // Appends the image files the panel shows (the background image).
    virtual void getImageFiles(std::vector<std::string> &files,
                               std::vector<int> &flags);
    virtual int hasSeveralGadgets() { return myDescs->entries() > 1; }
    // A gadget pressed (0), held (1) or released (2) by input channel
    // index; members whose gadgets act override it. The base answers 0.
    virtual int trigger(OP_Context &ctx, int index, int state);
    // The hot-key menu item (0 for none) and how many channels get keys,
    // for a CHOP_PanelKeyBank; the base has none.
    virtual void getHotKeySource(int &menuItem, int &count)
    {
        menuItem = 0;
        count = 0;
    }
    // The per-cook input update: lets the channels of input 0 press, hold
    // and release the gadgets.
    virtual void processInputTriggers(OP_Context &ctx);

    // Runs the text of string parameter parmIndex (expanded at time) as a
    // command line when it is not empty. A text that came with untrusted
    // content runs as that content: at the synth level, within its budgets.
    // A script may delete the node: false when it did (touch nothing of
    // the node then).
    bool runPanelScript(int parmIndex, float time);
    // Runs a command line the node issues itself: as content when the node
    // came with untrusted content (its title parameter was made or set
    // then). False when the command deleted the node.
    bool runPanelCommand(const char *line);
    // Whether node still holds unique id id (taken before running a
    // command or script, which may delete the node). A deleted node may
    // already be freed: only its address is compared, nothing of it is
    // read, changed or run any more.
    static bool isStillNode(const OP_Node *node, int id)
    {
        return OP_Node::lookupNode(id) == node;
    }

    float getLastValue() const { return myLastValue; }
    float getLastIndex() const { return myLastIndex; }
    int getFirstPanelParm() const { return myFirstPanelParm; }

    // --- Node overrides.
    float evalVariableValue(int index) override;
    using CHOP_Interactive::evalVariableValue;
    // "bgad"/"gad": the saved section (version, clip, descriptions);
    // others go to the time-slice base.
    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "gad"; }
    void getLiveChannels(std::vector<std::string> &, OP_Context &) override {}

    // Reads the body of a "bgad"/"gad" section; the node's severity. A
    // version other than 1, 2 or 3 is no error: nothing after it is read,
    // so the list stays empty and the saved values are not taken.
    int loadPanelSection(std::istream &is, int binary);

protected:
    // Output tables of the members that merge their inputs' channels: the
    // name at position at becomes name (appended past the end); true when
    // it differed.
    static bool keepChannelName(std::vector<std::string> &names, size_t at,
                                const char *name);
    // The output clip as one sample per name holding its value: the tracks
    // are made again from names when rebuild is set (or their count
    // differs), start 0 and the given rate either way.
    void setOutputChannels(const std::vector<std::string> &names,
                           const std::vector<float> &values, bool rebuild,
                           float rate);

    // The V and I that parameter expressions see.
    void setLastValue(float value, float index)
    {
        myLastValue = value;
        myLastIndex = index;
    }

    int myFirstPanelParm = -1;

private:
    bool runLine(const char *line, int untrusted);

    float myLastValue = 0.0f;
    float myLastIndex = 0.0f;
    std::vector<float> myPreviousInputs;
    int myLastSerial = -1;
    std::unique_ptr<GAD_ChannelDescList> myDescs;
};
