/*
 * Runs a panel of momentary, toggle and radio buttons whose values live in the node's clip. A
 * press enters through trigger, which picks the new value by button type and hands it to
 * setChannelValue. That method stores it through the base class, runs the on or off script,
 * mirrors b<N> channels to the MIDI state and then clears the other radio buttons of the group. A
 * script may delete the node or change its gadget list, so after each one the code looks the node
 * or the descriptor up again before going on. getGadgetInfo sends the stored values through the
 * same path on its first fill.
 */
#include "panels/chop/CHOP_ButtonPanel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "input/UT_MidiBeatState.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"

namespace {

// Rows of the Button page from its first parameter.
enum ButtonParm {
    // Each row counts as one however many components it has: the three floats of the label colour
    // are all row 19. Adding or moving a row means changing the template list in the same place,
    // because parameters are read as myBase plus row.
    BTN_TYPE = 0,
    BTN_ONSCRIPT = 1,
    BTN_OFFSCRIPT = 2,
    BTN_HOTKEY = 3,
    BTN_LOOK = 4,
    BTN_IMGSWITCHER = 5,
    BTN_ON_SOURCE = 6,
    BTN_ON_NETWORK = 7,
    BTN_ON_COP = 8,
    BTN_ON_FILE = 9,
    BTN_OFF_SOURCE = 10,
    BTN_OFF_NETWORK = 11,
    BTN_OFF_COP = 12,
    BTN_OFF_FILE = 13,
    BTN_OFF_DIMMER = 14,
    BTN_ASPECT = 15,
    BTN_LABELPOS = 16,
    BTN_LABELSIZE = 17,
    BTN_LABELOPAQUE = 18,
    BTN_LABELCOLOR = 19,
    BTN_FOCUSTYPE = 20,
    BTN_FOCUSCOLOR = 21,
    BTN_PARM_COUNT = 22
};
static_assert(BTN_FOCUSCOLOR == 21 && BTN_PARM_COUNT == 22,
              "button parameters follow the template order");

// The look item that shows the custom pictures.
constexpr int BTN_LOOK_CUSTOM = 15;
// The MIDI panel values a b<N> channel mirrors to, and the listeners'
// record of such a change.
constexpr int BTN_MIDI_SLOTS = 96;

PRM_Name theButtonTypeItems[] = {PRM_Name("momentary", "Momentary"),
                           PRM_Name("toggle", "Toggle"),
                           PRM_Name("radio", "Radio"), PRM_Name()};
// The position in this list is the value the parameter holds. Custom Images is the sixteenth
// entry, which is why BTN_LOOK_CUSTOM is 15, and the template default of 11 selects Push. An item
// inserted earlier would shift both. The empty name ends the list.
PRM_Name theButtonLookItems[] = {
    PRM_Name("stepup", "Step Up"),       PRM_Name("stepdown", "Step Down"),
    PRM_Name("stepleft", "Step Left"),   PRM_Name("stepright", "Step Right"),
    PRM_Name("bevelup", "Bevel Up"),     PRM_Name("bevel2up", "Bevel2 Up"),
    PRM_Name("beveldown", "Bevel Down"), PRM_Name("jumpup", "Jumpup"),
    PRM_Name("popup", "Popup"),          PRM_Name("popdown", "Popdown"),
    PRM_Name("enter", "Enter"),          PRM_Name("push", "Push"),
    PRM_Name("radio", "Radio"),          PRM_Name("check", "Check"),
    PRM_Name("bevelcheck", "Bevelcheck"),
    PRM_Name("custom", "Custom Images"), PRM_Name()};
PRM_Name theLabelPosItems[] = {
    PRM_Name("none", "Hidden"),       PRM_Name("overlay", "Overlaid"),
    PRM_Name("left", "On the Left"),  PRM_Name("right", "On the Right"),
    PRM_Name("bottom", "Above"),      PRM_Name("top", "Below"), PRM_Name()};
PRM_Name theFocusItems[] = {
    PRM_Name("none", "None"), PRM_Name("border", "Draw Border"),
    PRM_Name("brighten", "Brighten Image"),
    PRM_Name("both", "Draw Border And Brighten Image"), PRM_Name()};

// The callback receives no parameter name, so the on and off menus each need their own function to
// say which network parameter to list from.
void onCopMenu(void *node, PRM_Name *items, int max, int, int)
{
    CHOPbuildCopMenu(node, items, max, "onicename");
}

void offCopMenu(void *node, PRM_Name *items, int max, int, int)
{
    CHOPbuildCopMenu(node, items, max, "officename");
}

// N when name is the letter b followed by decimal digits only, else -1.
// However many digits there are (leading zeros included), N stops growing
// at a bound past every panel slot, so that it cannot overflow.
int midiButtonNumber(const std::string &name)
{
    // "b12" gives 12 and "b0" gives 0, while "b", "b1x" and "B1" give -1.
    if (name.size() < 2 || name[0] != 'b')
        return -1;
    int n = 0;
    for (size_t i = 1; i < name.size(); i++) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        // Capped at each digit, the largest intermediate result is 1000000 * 10 + 9, which fits an
        // int.
        n = std::min(n * 10 + (name[i] - '0'), 1000000);
    }
    return n;
}


} // namespace

PRM_Template *CHOPgetButtonPanelTemplates()
{
    // These objects are handed to the templates by address and therefore must last as long as the
    // templates do.
    static PRM_Name type("btype", "Button Type");
    static PRM_Name onScript("onscript", "On Script");
    static PRM_Name offScript("offscript", "Off Script");
    static PRM_Name look("blook", "Look");
    static PRM_Name switcher("imgswitcher", "Image Folders");
    static PRM_Name onSource("onimagesrc", "Image Source");
    static PRM_Name onNet("onicename", "COP Network");
    static PRM_Name onCop("oncopname", "COP Name");
    static PRM_Name onFile("onfilename", "Image Name");
    static PRM_Name offSource("offimagesrc", "Image Source");
    static PRM_Name offNet("officename", "COP Network");
    static PRM_Name offCop("offcopname", "COP Name");
    static PRM_Name offFile("offfilename", "Image Name");
    static PRM_Name dimmer("offdimmer", "Dimmer Value");
    static PRM_Name aspect("imageaspect", "Maintain Image Aspect Ratio");
    static PRM_Name labelPos("labelpos", "Label Placement");
    static PRM_Name labelSize("labelsize", "Label Proportion");
    static PRM_Name labelOpaque("labelopaque", "Use Label Background");
    static PRM_Name labelColor("labelcolor", "Label Background");
    static PRM_Name focusType("focustype", "Focus Indicator");
    static PRM_Name focusColor("focuscolor", "Border Color");
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, theButtonTypeItems);
    static PRM_ChoiceList lookMenu(PRM_CHOICELIST_SINGLE, theButtonLookItems);
    static PRM_ChoiceList labelPosMenu(PRM_CHOICELIST_SINGLE, theLabelPosItems);
    static PRM_ChoiceList focusMenu(PRM_CHOICELIST_SINGLE, theFocusItems);
    static PRM_ChoiceList onCops(PRM_CHOICELIST_REPLACE, onCopMenu);
    static PRM_ChoiceList offCops(PRM_CHOICELIST_REPLACE, offCopMenu);
    static PRM_Default eleven(11), empty(0, "");
    static PRM_Default &dim = CHOPpointFourDefault();
    // The number in each default is how many of the following rows the folder takes: 4 for rows 6
    // to 9, 5 for rows 10 to 14 and 7 for rows 15 to 21. A row added to a folder has to be counted
    // here too.
    static PRM_Default folders[] = {PRM_Default(4, "On Image"),
                                    PRM_Default(5, "Off Image"),
                                    PRM_Default(7, "Common")};
    static PRM_Default grey[] = {PRM_Default(0.6f), PRM_Default(0.6f),
                                 PRM_Default(0.6f)};
    static PRM_Default focus[] = {PRM_Default(0.4f), PRM_Default(0.6f),
                                  PRM_Default(0.3f)};
    // The page count of 6 covers rows 0 to 5, the last being the folder switcher. With the 16 rows
    // inside the folders that makes the 22 of BTN_PARM_COUNT.
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Button", 6}},
        {PRM_Template(PRM_WORD_MENU, 1, &type, PRMoneDefaults, &typeMenu),
         PRM_Template(PRM_WORD_STRING, 1, &onScript, &empty),
         PRM_Template(PRM_WORD_STRING, 1, &offScript, &empty),
         PRM_Template(PRM_WORD_MENU, 1, &CHOPhotKeyName(), PRMzeroDefaults,
                      &CHOPhotKeyMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &look, &eleven, &lookMenu),
         PRM_Template(PRM_WORD_SWITCHER, 3, &switcher, folders),
         PRM_Template(PRM_WORD_MENU, 1, &onSource, PRMzeroDefaults,
                      &CHOPimageSourceMenu(false)),
         PRM_Template(PRM_WORD_STRING, 1, &onNet, &empty,
                      &CHOPcopNetworkMenu()),
         PRM_Template(PRM_WORD_STRING, 1, &onCop, &empty, &onCops),
         PRM_Template(CHOP_PANEL_WORD_PICTURE, CHOP_PANEL_PICTURE_EXPORT, 1,
                      &onFile, PRMimageNameDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &offSource, PRMthreeDefaults,
                      &CHOPimageSourceMenu(true)),
         PRM_Template(PRM_WORD_STRING, 1, &offNet, &empty,
                      &CHOPcopNetworkMenu()),
         PRM_Template(PRM_WORD_STRING, 1, &offCop, &empty, &offCops),
         PRM_Template(CHOP_PANEL_WORD_PICTURE, CHOP_PANEL_PICTURE_EXPORT, 1,
                      &offFile, PRMimageNameDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &dimmer, &dim),
         PRM_Template(PRM_WORD_TOGGLE, 1, &aspect, PRMzeroDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &labelPos, PRMzeroDefaults, &labelPosMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &labelSize, PRMhalfDefaults, nullptr, &PRMrange23),
         PRM_Template(PRM_WORD_TOGGLE, 1, 1, &labelOpaque, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 3, &labelColor, grey),
         PRM_Template(PRM_WORD_MENU, 1, &focusType, PRMthreeDefaults, &focusMenu),
         PRM_Template(PRM_WORD_FLOAT, 3, &focusColor, focus)});
    return t;
}

OP_Node *CHOP_ButtonPanel::myConstructor(OP_Network *parent,
                                         const char *name,
                                         OP_OperatorType *type)
{
    return new CHOP_ButtonPanel(parent, name, type);
}

CHOP_ButtonPanel::CHOP_ButtonPanel(OP_Network *parent, const char *name,
                                   OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    // "btype" is the first row of the page, so its index is the base for the others. Without a
    // parameter list it stays -1, and the methods here test for that before they add a row.
    myBase = getParmList() ? getParmList()->getParmIndex("btype") : -1;
    getGadgetList()->usesButtonType = 1;
}

CHOP_ButtonPanel::~CHOP_ButtonPanel() = default;

int CHOP_ButtonPanel::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_BUTTON;
    GAD_ButtonInfo &b = d->button;
    const int p = myBase;
    b.look = evalInt(p + BTN_LOOK, 0, 0.0f);
    CHOPreadImageInfo(*this, p + BTN_OFF_SOURCE, 0, b.offImage);
    b.dimmer = evalFloat(p + BTN_OFF_DIMMER, 0, 0.0f);
    CHOPreadImageInfo(*this, p + BTN_ON_SOURCE, 0, b.onImage);
    b.keepAspect = evalInt(p + BTN_ASPECT, 0, 0.0f);
    b.labelPlacement = evalInt(p + BTN_LABELPOS, 0, 0.0f);
    b.labelProportion = evalFloat(p + BTN_LABELSIZE, 0, 0.0f);
    b.labelOpaque = evalInt(p + BTN_LABELOPAQUE, 0, 0.0f);
    b.focusType = evalInt(p + BTN_FOCUSTYPE, 0, 0.0f);
    for (int c = 0; c < 3; c++) {
        b.labelColor[c] = evalFloat(p + BTN_LABELCOLOR, c, 0.0f);
        b.focusColor[c] = evalFloat(p + BTN_FOCUSCOLOR, c, 0.0f);
    }
    // The first fill re-applies every value, so that each button's script
    // runs once when its panel is first shown.
    if (myFirstFill) {
        // Cleared before the loop, so that a script which causes this method to run again does not
        // start a second fill.
        myFirstFill = 0;
        const int id = getUniqueId();
        // The clip and its track count are read again on each pass because a script may have
        // altered them.
        for (int i = 0; myClip && i < myClip->getNumTracks(); i++) {
            setChannelValue(i, getChannelValue(i), CHOP_SET_QUIET);
            // The node is looked up by its id because this may already be gone. On a mismatch no
            // member may be touched any more, and the fill reports 0.
            if (OP_Node::lookupNode(id) != this)
                return 0;
        }
    }
    return 1;
}

int CHOP_ButtonPanel::setChannelValue(int index, float value, int mode)
{
    // The base class stores the value first, since the script is chosen below from the stored
    // value and not from the argument. If it answers 0, no script runs and nothing is mirrored or
    // cleared.
    const int answer = CHOP_Panel::setChannelValue(index, value, mode);
    GAD_ChannelDesc *desc = getGadgetList()->getDesc(index);
    if (!answer || !desc || myBase < 0)
        return answer;
    const float t = evalTimeNow();
    // On a zero answer the method leaves at once, without touching another member.
    if (!runPanelScript(myBase + (getChannelValue(index) > 0 ? BTN_ONSCRIPT
                                                               : BTN_OFFSCRIPT),
                        t))
        return answer;
    // The script may have rebuilt the gadget list, so the descriptor fetched before it must not be
    // used again.
    desc = getGadgetList()->getDesc(index);
    if (!desc)
        return answer;
    // The listeners' record of a mirrored value (see UT_MidiBeatState).
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    const int n = midiButtonNumber(desc->name);
    if (beat && n >= 0 && (beat->getMapMode() == 1 || beat->getMapMode() == 2)) {
        // Channel names count from one and slots from zero: b1 goes to slot 0 and b96 to slot 95.
        // Numbers beyond that are not stored.
        if (n - 1 >= 0 && n - 1 < BTN_MIDI_SLOTS)
            beat->setMappedValue(n - 1, value);
        // Word 2 carries the zero-based slot, so b5 sends 4. Passing this node keeps it from being
        // told of its own change.
        const int record[10] = {-2, -2, n - 1, 0, 0, 0, 0, 0, 1, 0};
        beat->notifyListeners(record, this);
    }
    // Radio buttons of one group are exclusive. Each off script may
    // delete the node: stop when it did.
    if (desc->buttonType == CHOP_BUTTON_RADIO && value > 0) {
        // Copied, because the nested calls below run scripts that may free the descriptor this
        // string belongs to.
        const std::string group = desc->group;
        const int id = getUniqueId();
        for (int j = 0; j < getGadgetList()->entries(); j++) {
            GAD_ChannelDesc *other = getGadgetList()->getDesc(j);
            // Only lit buttons are cleared, so an off script does not run for a button that was
            // already off. With button 0 lit, pressing button 2 of the same group runs the on
            // script for 2 and then the off script for 0.
            if (j != index && other && other->buttonType == CHOP_BUTTON_RADIO &&
                other->group == group && getChannelValue(j) > 0) {
                // The nested call passes 0, which fails the value test above, so the clearing does
                // not recurse any further. It still runs the off script and mirrors the 0 to the
                // MIDI state.
                setChannelValue(j, 0.0f, CHOP_SET_QUIET);
                if (OP_Node::lookupNode(id) != this)
                    return answer;
            }
        }
    }
    return answer;
}

int CHOP_ButtonPanel::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    if (myBase < 0 || row < 0 || row >= BTN_PARM_COUNT)
        return CHOP_Panel::getParmClass(parmIndex);
    switch (row) {
    // getGadgetInfo reads none of these four rows itself, and the scripts are fetched when a value
    // is set, so the gadget can stay as it is.
    case BTN_TYPE:
    case BTN_ONSCRIPT:
    case BTN_OFFSCRIPT:
    case BTN_IMGSWITCHER:
        return CHOP_PANEL_NOTHING;
    default:
        return CHOP_PANEL_REBUILD;
    }
}

int CHOP_ButtonPanel::formatChannelValue(UT_String &out, float value, int)
{
    // Zero and negative values both read as off, the same test that chooses the script in
    // setChannelValue.
    out.assign(value > 0 ? "On" : "Off");
    return 1;
}

void CHOP_ButtonPanel::getHotKeySource(int &menuItem, int &count)
{
    // The count is the number of tracks, one per button; it is 0 without a clip.
    menuItem = myBase >= 0 ? evalInt(myBase + BTN_HOTKEY, 0, 0.0f) : 0;
    count = myClip ? myClip->getNumTracks() : 0;
}

int CHOP_ButtonPanel::getItemLabel(int index, UT_String &out)
{
    return myKeys.label(index, out);
}

int CHOP_ButtonPanel::keyEvent(int key, int down)
{
    return myKeys.keyEvent(key, down);
}

int CHOP_ButtonPanel::trigger(OP_Context &, int index, int state)
{
    GAD_ChannelDesc *desc = getGadgetList()->getDesc(index);
    if (!desc)
        return 0;
    float value;
    switch (desc->buttonType) {
    case CHOP_BUTTON_MOMENTARY:
        // A momentary button follows the press: 1 on press, 0 on release. Holding is ignored, or
        // it would switch the button off while it is still down.
        if (state == CHOP_TRIGGER_HOLD)
            return 0;
        value = state == CHOP_TRIGGER_PRESS ? 1.0f : 0.0f;
        break;
    case CHOP_BUTTON_TOGGLE:
        if (state != CHOP_TRIGGER_PRESS)
            return 0;
        // Only the press flips a toggle, so the release that follows does not undo it.
        value = getChannelValue(index) > 0 ? 0.0f : 1.0f;
        break;
    case CHOP_BUTTON_RADIO:
        if (state != CHOP_TRIGGER_PRESS)
            return 0;
        // Pressing a lit radio button leaves it lit; it goes off when another of its group is set.
        value = 1.0f;
        break;
    default:
        return 0;
    }
    // Scripts, mirroring and group clearing all happen inside this call. The node may be deleted
    // by the time it returns, so nothing of it is used afterwards.
    setChannelValue(index, value, CHOP_SET_QUIET);
    return 1;
}

void CHOP_ButtonPanel::getImageFiles(std::vector<std::string> &files,
                                     std::vector<int> &flags)
{
    CHOP_Panel::getImageFiles(files, flags);
    // The picture rows count only under the custom look; with another look the list keeps just
    // what the base class added.
    if (myBase < 0 || evalInt(myBase + BTN_LOOK, 0, 0.0f) != BTN_LOOK_CUSTOM)
        return;
    const struct {
        int source, file;
    } pictures[] = {{BTN_ON_SOURCE, BTN_ON_FILE}, {BTN_OFF_SOURCE, BTN_OFF_FILE}};
    for (const auto &pic : pictures) {
        // Only source item 1 takes its picture from the file row, so for other sources the name
        // there is ignored.
        if (evalInt(myBase + pic.source, 0, 0.0f) != 1)
            continue;
        UT_String file;
        evalString(file, myBase + pic.file, 0, 0.0f, 0);
        if (file.buffer() && *file.buffer()) {
            // The two vectors run in parallel and must grow together. An empty file name adds to
            // neither.
            files.push_back(file.buffer());
            flags.push_back(0);
        }
    }
}
