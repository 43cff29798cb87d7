/*
 * Builds the parameter rows shared by the value gadgets' panels and turns keys, mouse moves and
 * the second input into channel values. Input events arrive through a registered callback and go
 * to the key or mouse handler, while cooks reach the second input through the trigger methods.
 * Every one of these paths ends in setChannelValue, which clamps, stores and then runs the
 * member's command. That command may delete the node, so loops that set values look the node up by
 * id before touching a member again. The second input is locked on first use within a cook and
 * released together with the first.
 */
#include "panels/chop/CHOP_SlideBar.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "input/UT_KeyCodes.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "ui/UI_Queue.h"
#include "util/UT_ErrorManager.h"

namespace {

// The version of the saved "bgadslideb"/"gadslideb" section.
constexpr int SLIDEBAR_SECTION_VERSION = 1;
// A drag across the whole window moves a value by this many ranges.
constexpr float SLIDEBAR_DRAG_RANGES = 3.0f;
// Values closer than this count as the same.
constexpr float SLIDEBAR_EPSILON = 0.00001f;

// The empty name at the end closes the list.
PRM_Name theDirItems[] = {PRM_Name("horizontal", "Horizontal"),
                          PRM_Name("vertical", "Vertical"), PRM_Name()};
// The order matters: mouseAxis uses the chosen position directly as a MouseAxis value, 0 for X, 1
// for Y and 2 for alternating.
PRM_Name theKeyMouseItems[] = {PRM_Name("allx", "All use Mouse X"),
                               PRM_Name("ally", "All use Mouse Y"),
                               PRM_Name("allxy", "Alternate Mouse X and Y"),
                               PRM_Name()};

// A menu callback has no argument for the network parameter's name, so each combination of network
// and leading "none" has a function of its own.
void baseCopMenu(void *node, PRM_Name *items, int max, int, int)
{
    CHOPbuildCopMenu(node, items, max, "basenet");
}

void thumbCopMenu(void *node, PRM_Name *items, int max, int, int)
{
    CHOPbuildCopMenu(node, items, max, "thumbnet");
}

void baseCopMenuWithNone(void *node, PRM_Name *items, int max, int, int)
{
    CHOPbuildCopMenu(node, items, max, "basenet", true);
}

void thumbCopMenuWithNone(void *node, PRM_Name *items, int max, int, int)
{
    CHOPbuildCopMenu(node, items, max, "thumbnet", true);
}

} // namespace

// The rows must stay in the order of CHOP_SlideBarParm, because the class finds a parameter by
// adding the enum value to the index of "dir". The caller's names and defaults are handed on by
// address, as are the local statics, which are static so that they outlive the call.
std::vector<PRM_Template> CHOPslideBarControls(PRM_Name &range,
                                               PRM_Name *colours[3],
                                               PRM_Default *defaults[3])
{
    static PRM_Name clower("clower", "Clamp Lower");
    static PRM_Name clowerv("clowerv", "Clamp Lower");
    static PRM_Name cupper("cupper", "Clamp Upper");
    static PRM_Name cupperv("cupperv", "Clamp Upper");
    static PRM_Name labellen("labellen", "Label Length");
    static PRM_Name valuelen("valuelen", "Value Length");
    static PRM_Name precision("precision", "Precision");
    static PRM_Name script("script", "Script");
    static PRM_Name keymouse("keymouse", "Key with Mouse");
    static PRM_ChoiceList dirMenu(PRM_CHOICELIST_SINGLE, theDirItems);
    static PRM_ChoiceList keyMouseMenu(PRM_CHOICELIST_SINGLE, theKeyMouseItems);
    static PRM_Default lengthDefault(0.9f),
        empty(0, "");
    // Row 0 is dir and row 1 the range; the four clamp rows take 2 to 5, so labellen lands on 6.
    // The colours fill 9 to 11, script is 12 and keymouse 14. A row added in the middle shifts
    // every later index.
    return {PRM_Template(PRM_WORD_MENU, 1, &PRMdirName, PRMoneDefaults, &dirMenu),
            PRM_Template(PRM_WORD_MINMAX, 2, &range, PRMyAxisDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, 1, &clower, PRMzeroDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &clowerv, PRMzeroDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, 1, &cupper, PRMzeroDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &cupperv, PRMoneDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &labellen, PRMoneDefaults),
            PRM_Template(PRM_WORD_FLOAT, 1, &valuelen, &lengthDefault),
            PRM_Template(PRM_WORD_INT, 2, &precision, PRMtwoDefaults,
                         nullptr, &PRMrange13),
            PRM_Template(PRM_WORD_RGB, 3, colours[0], defaults[0]),
            PRM_Template(PRM_WORD_RGB, 3, colours[1], defaults[1]),
            PRM_Template(PRM_WORD_RGB, 3, colours[2], defaults[2]),
            PRM_Template(PRM_WORD_STRING, 1, &script, &empty),
            PRM_Template(PRM_WORD_MENU, 1, &CHOPhotKeyName(), PRMzeroDefaults,
                         &CHOPhotKeyMenu()),
            PRM_Template(PRM_WORD_MENU, 1, &keymouse, PRMtwoDefaults, &keyMouseMenu)};
}

// Two groups of four rows in the order source, network, node, file, then the alpha toggle.
// appendPictureFiles relies on this layout: it reads the file three rows after a source and the
// second group four rows after the first.
std::vector<PRM_Template> CHOPslideBarPictures(bool oldFileToken,
                                               bool noneFirst)
{
    static PRM_Name baseimage("baseimage", "Image Source");
    static PRM_Name basenet("basenet", "COP Net");
    static PRM_Name basenode("basenode", "COP Node");
    static PRM_Name basefile("basefile", "File Name");
    // Used instead of basefile when oldFileToken is set; both carry the same label and only the
    // token differs. The thumb picture has no such second form.
    static PRM_Name basefileOld("__ basefile backimage", "File Name");
    static PRM_Name thumbimage("thumbimage", "Image Source");
    static PRM_Name thumbnet("thumbnet", "COP Net");
    static PRM_Name thumbnode("thumbnode", "COP Node");
    static PRM_Name thumbfile("thumbfile", "File Name");
    static PRM_Name thumbalpha("thumbalpha", "Contains Alpha");
    // The lists are built once and shared by all calls, so noneFirst can only choose between
    // finished lists and each variant needs its own.
    static PRM_ChoiceList baseCops(PRM_CHOICELIST_REPLACE, baseCopMenu);
    static PRM_ChoiceList thumbCops(PRM_CHOICELIST_REPLACE, thumbCopMenu);
    static PRM_ChoiceList baseCopsWithNone(PRM_CHOICELIST_REPLACE,
                                           baseCopMenuWithNone);
    static PRM_ChoiceList thumbCopsWithNone(PRM_CHOICELIST_REPLACE,
                                            thumbCopMenuWithNone);
    static PRM_Default empty(0, "");
    return {PRM_Template(PRM_WORD_MENU, 1, &baseimage, PRMzeroDefaults,
                         &CHOPimageSourceMenu(false)),
            PRM_Template(PRM_WORD_STRING, 1, &basenet, &empty,
                         &CHOPcopNetworkMenu()),
            PRM_Template(PRM_WORD_STRING, 1, &basenode, &empty,
                         noneFirst ? &baseCopsWithNone : &baseCops),
            PRM_Template(CHOP_PANEL_WORD_PICTURE, CHOP_PANEL_PICTURE_EXPORT, 1,
                         oldFileToken ? &basefileOld : &basefile, PRMimageNameDefaults),
            PRM_Template(PRM_WORD_MENU, 1, &thumbimage, PRMzeroDefaults,
                         &CHOPimageSourceMenu(false)),
            PRM_Template(PRM_WORD_STRING, 1, &thumbnet, &empty,
                         &CHOPcopNetworkMenu()),
            PRM_Template(PRM_WORD_STRING, 1, &thumbnode, &empty,
                         noneFirst ? &thumbCopsWithNone : &thumbCops),
            PRM_Template(CHOP_PANEL_WORD_PICTURE, CHOP_PANEL_PICTURE_EXPORT, 1,
                         &thumbfile, PRMimageNameDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, &thumbalpha, PRMoneDefaults)};
}

// Without a "dir" parameter myBase stays -1, and the accessors below then answer with their
// defaults instead of evaluating a wrong row.
CHOP_SlideBar::CHOP_SlideBar(OP_Network *parent, const char *name,
                             OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("dir") : -1;
    getGadgetList()->usesRange = 1;
    // The callback gets this as a bare pointer, so the slot must be given back in the destructor.
    myEventSlot = UTgetInputEvents()->addCallback(inputCallback, this, 0);
}

CHOP_SlideBar::~CHOP_SlideBar()
{
    if (myEventSlot >= 0)
        UTgetInputEvents()->removeCallback(myEventSlot);
}

int CHOP_SlideBar::keySetSelection()
{
    return myBase >= 0 ? evalInt(myBase + CHOP_SLIDEBAR_HOTKEY, 0, 0.0f) : 0;
}

// Without the slide-bar parameters a drag follows the mouse's X.
int CHOP_SlideBar::mouseAxis()
{
    return myBase >= 0 ? evalInt(myBase + CHOP_SLIDEBAR_KEYMOUSE, 0, 0.0f)
                       : AXIS_X;
}

int CHOP_SlideBar::commandParm()
{
    return myBase >= 0 ? myBase + CHOP_SLIDEBAR_SCRIPT : -1;
}

// Disk files are the pictures whose source evaluates to 1; empty file names are left out. The two
// vectors grow in step, one flag for each file.
void CHOP_SlideBar::appendPictureFiles(int firstPicture,
                                       std::vector<std::string> &files,
                                       std::vector<int> &flags)
{
    // Each picture: source, network, node, file.
    for (const int source : {firstPicture, firstPicture + 4}) {
        if (evalInt(source, 0, 0.0f) != 1)
            continue;
        UT_String file;
        evalString(file, source + 3, 0, 0.0f, 0);
        if (file.buffer() && *file.buffer()) {
            files.push_back(file.buffer());
            flags.push_back(0);
        }
    }
}

// Routes one event: kind 0 is a mouse position, any other kind is itself the key code. Positions
// become fractions of the window, so x 320 in a width of 640 gives 0.5; a window without size is
// ignored, which also avoids dividing by zero. Events that come during a cook or on a hard-locked
// node are dropped.
int CHOP_SlideBar::inputCallback(int, void *data, const void *event, int,
                                 int width, int height)
{
    auto *node = static_cast<CHOP_SlideBar *>(data);
    const auto *rec = static_cast<const UI_HubRecord *>(event);
    if (!node || !rec || node->flags().cooking || node->getHardLock())
        return 0;
    if (rec->kind == 0)
        return width > 0 && height > 0
                   ? node->mouseEvent(float(rec->x) / width,
                                      float(rec->y) / height)
                   : 0;
    return node->keyEvent(rec->kind, (rec->flags & UT_INPUT_KEY_DOWN) ? 1 : 0);
}

// Both flags are cleared first and set only after a lock succeeds, so unlockInputs releases just
// what this cook holds, even after a failure here.
int CHOP_SlideBar::lockInputs(OP_Context &ctx)
{
    myFirstLocked = mySecondLocked = false;
    if (nInputs() > 0 && getInput(0)) {
        if (!lockInput(0, ctx))
            return UT_SEVERITY_ERROR;
        myFirstLocked = true;
    }
    return UT_SEVERITY_NONE;
}

// An input is released only when its flag is set and it is still connected. Clearing the flags
// makes a second call harmless.
void CHOP_SlideBar::unlockInputs()
{
    if (myFirstLocked && nInputs() > 0 && getInput(0))
        unlockInput(0);
    if (mySecondLocked && nInputs() > 1 && getInput(1))
        unlockInput(1);
    myFirstLocked = mySecondLocked = false;
}

// True means that the input may be read, not that it is locked. Callers check beforehand that
// input 1 exists.
bool CHOP_SlideBar::lockSecondInput(OP_Context &ctx)
{
    // Outside a cook nothing would unlock it: the input is only read.
    if (mySecondLocked || !flags().cooking)
        return true;
    if (!lockInput(1, ctx))
        return false;
    mySecondLocked = true;
    return true;
}

// The state is passed on as the mode: 0 captures and 1 follows, and followInput refuses other
// values.
int CHOP_SlideBar::trigger(OP_Context &ctx, int index, int state)
{
    return followInput(ctx, index, state);
}

// Any change of size, shrinking included, sets all elements to zero; old values are not kept. The
// flag behind grew is set in both directions and never cleared here, so a caller can preset it.
void CHOP_SlideBar::resizeTo(std::vector<float> &v, size_t n, bool *grew)
{
    if (v.size() == n)
        return;
    v.assign(n, 0.0f);
    if (grew)
        *grew = true;
}

// The clamp comes last, so the result keeps to the range whatever the detent does to it. A channel
// without a description gets the value unchanged.
float CHOP_SlideBar::mapInputValue(int index, float v)
{
    GAD_ChannelDesc *desc = getGadgetList()->getDesc(index);
    if (!desc)
        return v;
    const GAD_SliderRange &r = desc->range;
    return r.clamp(r.applyDetent(r.fromUnit(v)));
}

// The command runs only when the base class answers nonzero. The result 2 takes precedence over
// that answer: with an upper clamp at 1, a value of 1.5 is set as 1 and differs by 0.5, so 2 is
// returned.
int CHOP_SlideBar::setChannelValue(int index, float value, int mode)
{
    GAD_ChannelDesc *desc = getGadgetList()->getDesc(index);
    const float clamped = desc ? desc->range.clamp(value) : value;
    const int answer = CHOP_Panel::setChannelValue(index, clamped, mode);
    const int command = answer ? commandParm() : -1;
    if (command >= 0)
        runPanelScript(command, evalTimeNow());
    // The node may be gone after its command: only locals from here on.
    return std::fabs(clamped - value) >= SLIDEBAR_EPSILON ? 2 : answer;
}

// Converts the context time to a position in the clip: at 2 seconds, a rate of 60 and a start of
// 30 this is 2 * 60 - 30 = 90. An animated track also marks the node as time dependent.
float CHOP_SlideBar::inputValue(OP_Context &ctx, const CL_Clip &clip, int i)
{
    const CL_Track *track = clip.getTrack(i);
    if (track->isAnimated())
        myFlags.timeDependent = 1;
    return track->evaluateSingle(ctx.time * clip.getRate() - clip.getStart());
}

// Absolute following reacts to changes, not to levels: an input that rests leaves the value free
// to be moved by other means. After a resync or a change of channel count the input is only noted,
// so that the values do not jump to it.
void CHOP_SlideBar::processInputTriggers(OP_Context &ctx)
{
    // Taken and cleared before any return, so one request affects one call only.
    const int resync = myResync;
    myResync = 0;
    if (nInputs() > 0 && getInput(0)) {
        CHOP_Panel::processInputTriggers(ctx);
        return;
    }
    if (nInputs() < 2 || !getInput(1) || !lockSecondInput(ctx))
        return;
    const CL_Clip *in = getInputClip(1, ctx);
    const int nIn = in ? in->getNumTracks() : 0;
    const int nOut = myClip ? myClip->getNumTracks() : 0;
    if (nIn == 0 || nOut == 0)
        return;
    bool record = resync != 0;
    resizeTo(myInputRefs, (size_t)nOut, &record);
    const int id = getUniqueId();
    for (int i = 0; i < nOut && i < nIn; i++) {
        const float v = inputValue(ctx, *in, i);
        if (record) {
            myInputRefs[(size_t)i] = v;
        } else if (v != myInputRefs[(size_t)i]) {
            // Stored before the value is set, because the command run by setChannelValue may
            // delete the node.
            myInputRefs[(size_t)i] = v;
            setChannelValue(i, mapInputValue(i, v), CHOP_SET_QUIET);
            if (OP_Node::lookupNode(id) != this)
                return;
        }
    }
}

// The value moves by the input's change since capture: captured at 0.4 with the input at 0.1, an
// input of 0.3 gives 0.4 + 0.2 = 0.6 before mapping. The input references are the same ones that
// processInputTriggers compares with.
int CHOP_SlideBar::followInput(OP_Context &ctx, int index, int mode)
{
    if (mode != 0 && mode != 1)
        return 0;
    if (nInputs() < 2 || !getInput(1) || !lockSecondInput(ctx))
        return 0;
    const CL_Clip *in = getInputClip(1, ctx);
    const int nOut = myClip ? myClip->getNumTracks() : 0;
    if (!in || in->getNumTracks() == 0 || nOut == 0)
        return 0;
    // A loaded capture survives here only if its size equals the channel count; otherwise both
    // vectors restart at zero.
    resizeTo(myInputRefs, (size_t)nOut);
    resizeTo(myCaptured, (size_t)nOut);
    if (index < 0 || index >= in->getNumTracks() || index >= nOut)
        return 0;
    const float v = inputValue(ctx, *in, index);
    if (mode == 0) {
        myInputRefs[(size_t)index] = v;
        myCaptured[(size_t)index] = getChannelValue(index);
    }
    const float value = myCaptured[(size_t)index] + (v - myInputRefs[(size_t)index]);
    setChannelValue(index, getGadgetList()->getDesc(index)
                               ? mapInputValue(index, value)
                               : value,
                    CHOP_SET_QUIET);
    return 1;
}

// Rebuilds the map only when the key set or the channel count changes. A rebuild also forgets all
// held keys, since their states belong to the old channels. Without a key set it returns -1 and
// leaves the old map alone.
int CHOP_SlideBar::buildKeyMap()
{
    const int k = keySetSelection();
    if (k <= 0)
        return -1;
    const int set = CHOPmenuIndexToNumber(k - 1);
    const int n = myClip ? myClip->getNumTracks() : 0;
    if (set != myKeySet || n != (int)myKeyCodes.size()) {
        myKeySet = set;
        myKeyStates.assign((size_t)n, 0);
        myKeyCodes.assign((size_t)n, 0);
        myHeldKeys = 0;
        // Passed by address to each call, so the mapping can carry its place from one channel to
        // the next.
        int position = -1;
        for (int i = 0; i < n && set > 0; i++)
            myKeyCodes[(size_t)i] = UTmapKey(UTkeyboardRowOrder, i, set, &position);
    }
    return n;
}

// A size of -1 makes the range test fail for every index, so the codes are not read without a key
// set. A code of 0 means that the channel has no key.
int CHOP_SlideBar::getItemLabel(int index, UT_String &out)
{
    const int n = buildKeyMap();
    if (index < 0 || index >= n || myKeyCodes[(size_t)index] <= 0)
        return 0;
    char buf[32] = {0};
    UTgetKeyName(buf, myKeyCodes[(size_t)index], 1);
    out.assign(buf);
    return 1;
}

// Answers 1 whenever the key belongs to a channel, even if its state does not change. The drag
// itself happens in mouseEvent, which needs the vectors sized here.
int CHOP_SlideBar::keyEvent(int key, int pressed)
{
    const int n = buildKeyMap();
    if (n <= 0)
        return 0;
    resizeTo(myCapturedDrag, (size_t)n);
    resizeTo(myCapturedMouse, (size_t)n);
    int any = 0;
    for (int i = 0; i < n; i++) {
        if (myKeyCodes[(size_t)i] != key)
            continue;
        any = 1;
        int &state = myKeyStates[(size_t)i];
        // A held key's repeated down events and the release of a key not
        // held change nothing (counting the repeats would leave the held
        // count, and so the mouse axis, wrong).
        if (pressed == (state & KEY_HELD))
            continue;
        myHeldKeys += pressed ? 1 : -1;
        if (myHeldKeys < 0)
            myHeldKeys = 0;
        state = 0;
        if (pressed)
            state |= KEY_HELD;
        // The parity of the held count picks the axis in alternate mode: the first key held gives
        // 1, odd, and drags by X; a second gives 2, even, and drags by Y.
        if (myHeldKeys % 2)
            state |= KEY_ODD;
        // No mouse position is at hand here, so the start of the drag is left for the next mouse
        // event to record.
        state |= KEY_CAPTURE;
    }
    return any;
}

// Works on the map as the last key event left it and does nothing when the capture vectors do not
// match it. Every held channel is dragged, each from its own starting point.
int CHOP_SlideBar::mouseEvent(float x, float y)
{
    // Screen y grows downwards: negated, moving up increases it.
    y = -y;
    const int n = (int)myKeyStates.size();
    if ((int)myCapturedDrag.size() != n || (int)myCapturedMouse.size() != n)
        return 0;
    const int axis = mouseAxis();
    int any = 0;
    const int id = getUniqueId();
    for (int i = 0; i < n; i++) {
        int &state = myKeyStates[(size_t)i];
        if (!(state & KEY_HELD))
            continue;
        any = 1;
        const bool useX = axis == AXIS_X ||
                          (axis == AXIS_ALTERNATE && (state & KEY_ODD));
        const float m = useX ? x : y;
        // The first move after a press fixes the starting point, so its own offset is zero and the
        // value does not jump.
        if (state & KEY_CAPTURE) {
            state &= ~KEY_CAPTURE;
            myCapturedMouse[(size_t)i] = m;
            myCapturedDrag[(size_t)i] = getChannelValue(i);
        }
        GAD_ChannelDesc *desc = getGadgetList()->getDesc(i);
        const float span = desc ? desc->range.max - desc->range.min : 1.0f;
        // With a range of 0 to 10 and a starting value of 2, a move by 0.1 of the window gives 0.1
        // * 10 * 3 + 2 = 5. The offset is always taken from the starting point, so clamping at an
        // end does not accumulate.
        const float value = (m - myCapturedMouse[(size_t)i]) * span *
                                SLIDEBAR_DRAG_RANGES +
                            myCapturedDrag[(size_t)i];
        setChannelValue(i, value, CHOP_SET_QUIET);
        if (OP_Node::lookupNode(id) != this)
            return any;
        // The command may have caused a rebuild of the key map with another channel count; n and
        // the remaining indices would then no longer fit.
        if ((int)myKeyStates.size() != n)
            break;
    }
    return any;
}

// Entries of other names go to the base class. The section is parsed from a stream of its own, so
// a damaged count cannot make it read into the entries that follow.
int CHOP_SlideBar::loadEntry(std::istream &is, int binary, const char *entry,
                             long long size, const char *member)
{
    if (!entry ||
        (std::strcmp(entry, "bgadslideb") && std::strcmp(entry, "gadslideb")))
        return CHOP_Panel::loadEntry(is, binary, entry, size, member);
    const std::string body = readEntryBody(is, size);
    std::istringstream in(body);
    int version = 0;
    if (!GADreadInt(in, binary, version)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "The slider section has no version.");
        return severity();
    }
    // An unknown version is only reported on the error stream: no node error is added and the
    // capture stays as it was.
    if (version != SLIDEBAR_SECTION_VERSION) {
        std::cerr << "CHOP_SlideBar: Unknown version " << version << "\n";
        return severity();
    }
    // Each count is checked against the bytes that could hold it before
    // anything is allocated: a float takes at least 2 bytes as text and 4
    // as binary.
    for (std::vector<float> *v : {&myCaptured, &myInputRefs}) {
        // The captured values come first, then the input references. In a body of 40 bytes a count
        // above 20 is refused as text and above 10 as binary; the product is formed in long long
        // so that a huge count cannot overflow past the test.
        int count = 0;
        if (!GADreadInt(in, binary, count) || count < 0 ||
            (long long)count * (binary ? 4 : 2) > (long long)body.size()) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT,
                       "The slider section is damaged.");
            return severity();
        }
        // If the data end early, the values read so far stay and the rest are zero.
        v->assign((size_t)count, 0.0f);
        for (int i = 0; i < count; i++)
            if (!GADreadFloat(in, binary, (*v)[(size_t)i])) {
                UTaddError(theFamilyName, CHOP_ERR_TEXT,
                           "The slider section ends early.");
                return severity();
            }
    }
    return severity();
}
