/*
 * Turns key presses and releases into values in the node's one-sample clip. Key records arrive at
 * keyCallback from construction to destruction, and keyEvent writes the channels of a matching key
 * at once, without waiting for a cook. A cook first lets buildChannels remake the clip and the key
 * table together where the parameters call for it, then steps the Pulse and Time channels. Both
 * sides meet in the clip, myKeys and myStates, where index i means the same channel. loadEntry
 * puts back a saved clip with its key table.
 */
#include "chop/CHOP_Keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets from myBase, the index of "firstkey". They must follow the order of the list in
// CHOPgetKeyboardTemplates, or one parameter would be read as its neighbour.
enum KeyboardParm {
    KB_FIRSTKEY = 0, KB_MODIFIERS = 1, KB_NUMBER = 2, KB_ORDER = 3, KB_NAMES = 4,
    KB_TYPE = 5, KB_RATE = 6, KB_LEFT = 7, KB_RIGHT = 8, KB_DEFVAL = 9
};
static_assert(KB_DEFVAL == 9, "Keyboard parameters keep their table order");

// Both enums are positions in the menus modItems and namingItems, so moving a menu item changes
// what keyEvent and buildChannels do.
enum ModifierFilter { KB_MOD_IGNORE = 0, KB_MOD_NONE = 1, KB_MOD_CTRL = 2 };
enum ChannelNaming { KB_NAME_KEY = 0, KB_NAME_NUMBER = 1 };

} // namespace

void CHOPkeyboardKeys(int order, int first, int n, int out[UT_KEY_TABLE_SIZE])
{
    // Keeps the writes inside out. Entries from n on are not touched, so a caller that reads
    // further has to clear the array first, as buildChannels does.
    n = std::max(0, std::min(n, (int)UT_KEY_TABLE_SIZE));
    // Handed by address to each UTmapKey call of the run, so it has to outlive the single pass of
    // the loop.
    int position = -1;
    for (int i = 0; i < n; i++) {
        switch (order) {
        case CHOP_KEYS_1QAZ:
            out[i] = UTmapKey(UTkeyboardColumnOrder, i, first, &position);
            break;
        case CHOP_KEYS_ALPHABETIC:
            // Key numbers run on by one here. With a table of 50, first 48 and n 4 give 48, 49, 0,
            // 0.
            out[i] = first + i < UT_KEY_TABLE_SIZE ? first + i : 0;
            break;
        default:
            out[i] = UTmapKey(UTkeyboardRowOrder, i, first, &position);
            break;
        }
    }
}

PRM_Template *CHOPgetKeyboardTemplates()
{
    // The templates are given the addresses of these names, menus and defaults, so they are
    // static. The list is built at the first call and later calls return the same one.
    static PRM_Name first("firstkey", "First Key");
    static PRM_Name mods("modifiers", "Modifier Keys");
    static PRM_Name number("number", "Number of Keys");
    static PRM_Name order("order", "Key Order");
    static PRM_Name naming("channelnames", "Channel Names");
    static PRM_Name type("channeltype", "Channel Type");
    static PRM_Name &rate = CHOPrateName();
    static PRM_Name &left = CHOPleftName();
    static PRM_Name &right = CHOPrightName();
    static PRM_Name &defval = CHOPdefValName();
    static PRM_Name modItems[] = {PRM_Name("ignore", "Ignore"), PRM_Name("none", "None"),
                                  PRM_Name("ctrl", "Control"), PRM_Name()};
    static PRM_Name orderItems[] = {PRM_Name("qwerty", "QWERTY"),
                                    PRM_Name("alphabetic", "Alphabetic"),
                                    PRM_Name("1qaz", "1QAZ"), PRM_Name()};
    static PRM_Name namingItems[] = {PRM_Name("key", "by Key Name"),
                                     PRM_Name("number", "by Channel Number"), PRM_Name()};
    static PRM_Name typeItems[] = {PRM_Name("moment", "Momentary"), PRM_Name("toggle", "Toggle"),
                                   PRM_Name("count", "Count"), PRM_Name("pulse", "Pulse"),
                                   PRM_Name("time", "Time"), PRM_Name()};
    static PRM_ChoiceList modMenu(PRM_CHOICELIST_SINGLE, modItems);
    static PRM_ChoiceList orderMenu(PRM_CHOICELIST_SINGLE, orderItems);
    static PRM_ChoiceList namingMenu(PRM_CHOICELIST_SINGLE, namingItems);
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Range &rateRange = CHOPsampleRateRange();
    // The group sizes 6 and 4 add up to the ten templates below; a new parameter changes a size,
    // the list and KeyboardParm together.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Keys", 6}, {"Channel", 4}},
        {PRM_Template(PRM_WORD_MENU, 1, &first, PRMoneDefaults, &CHOPkeyMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &mods, PRMzeroDefaults, &modMenu),
         PRM_Template(PRM_WORD_INT, 1, &number, PRMoneDefaults, nullptr, &PRMrange15),
         PRM_Template(PRM_WORD_MENU, 1, &order, PRMzeroDefaults, &orderMenu),
         PRM_Template(PRM_WORD_MENU, 1, &naming, PRMzeroDefaults, &namingMenu),
         PRM_Template(PRM_WORD_MENU, 1, &type, PRMzeroDefaults, &typeMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &rate, &sixty, nullptr, &rateRange),
         PRM_Template(PRM_WORD_MENU, 1, &left, PRMzeroDefaults, &CHOPextendMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &right, PRMzeroDefaults, &CHOPextendMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &defval, PRMzeroDefaults, nullptr, &PRMrange20)});
    return t;
}

CHOP_Keyboard::CHOP_Keyboard(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("firstkey") : -1;
    // The hub is given this node's bare address; the slot is kept so that the destructor can take
    // it back before the address goes stale.
    mySlot = UTgetInputEvents()->addCallback(keyCallback, this, UT_INPUT_RECORDS);
}

CHOP_Keyboard::~CHOP_Keyboard() { UTgetInputEvents()->removeCallback(mySlot); }

int CHOP_Keyboard::keyCallback(int, void *data, const void *record, int, int, int)
{
    auto *self = static_cast<CHOP_Keyboard *>(data);
    const auto *rec = static_cast<const UI_HubRecord *>(record);
    // A locked node, hard or soft, ignores the keys: its data stays frozen.
    if (!self || !rec || rec->kind == 0 || self->getLock() != 0)
        return 0;
    // The record's kind serves as the key number. Kind 0 was turned away above, and 0 is also what
    // ends myKeys.
    return self->keyEvent((rec->flags & UT_INPUT_KEY_DOWN) != 0, rec->kind,
                          (rec->flags & UT_INPUT_CTRL) != 0, (rec->flags & UT_INPUT_ALT) != 0);
}

int CHOP_Keyboard::keyEvent(int pressed, int key, int ctrl, int alt)
{
    const int mod = evalInt(myBase + KB_MODIFIERS, 0, 0.0f);
    const int type = evalInt(myBase + KB_TYPE, 0, 0.0f);
    int changed = 0, recook = 0;
    // The search goes on after a match, so a key that stands twice in the table drives both
    // channels.
    for (int i = 0; i < UT_KEY_TABLE_SIZE && myKeys[i] != 0; i++) {
        if (myKeys[i] != key)
            continue;
        // None turns away events with Ctrl or Alt held; Control wants Ctrl and does not look at
        // Alt. Releases pass the same test as presses.
        if ((mod == KB_MOD_NONE && (ctrl || alt)) || (mod == KB_MOD_CTRL && !ctrl))
            continue;
        // After a load the key table may be longer than the clip, so the track is checked and not
        // assumed.
        CL_Track *tr = i < myClip->getNumTracks() ? myClip->getTrack(i) : nullptr;
        if (!tr || tr->getLength() < 1)
            continue;
        const float v = (*tr)(0);
        float nv = v;
        switch (type) {
        case CHOP_KEY_MOMENT: nv = pressed ? 1.0f : 0.0f; break;
        case CHOP_KEY_TOGGLE:
            // Only the press acts. A release leaves nv equal to v, and so reports no change.
            if (pressed)
                nv = v == 0 ? 1.0f : 0.0f;
            break;
        case CHOP_KEY_COUNT:
            if (pressed)
                nv = v + 1;
            break;
        case CHOP_KEY_PULSE:
            if (pressed) {
                nv = 1;
                // State 1 tells the next cook to hold the 1 for that cook; the cook after it puts
                // the channel back to 0.
                myStates[i] = 1;
                recook = 1;
            }
            break;
        case CHOP_KEY_TIME:
            // Press and release both put the time to 0; the press also arms the timer, and the
            // release stops it.
            nv = 0;
            if (pressed) {
                myStates[i] = 1;
                recook = 1;
            } else {
                myStates[i] = 0;
            }
            break;
        default: break;
        }
        if (nv != v) {
            (*tr)(0) = nv;
            changed = 1;
        }
    }
    if (changed)
        opChanged(OP_LOCK_CHANGED, 0);
    // Asked for apart from changed, because a Time key pressed at value 0 changes no value but
    // still needs a cook to move state 1 on.
    if (recook)
        opChanged(OP_PARM_CHANGED, -1);
    return changed;
}

void CHOP_Keyboard::buildChannels(float t)
{
    const int n = std::min(std::max(evalInt(myBase + KB_NUMBER, 0, t), 0),
                           (int)UT_KEY_TABLE_SIZE);
    const int first = CHOPmenuIndexToNumber(evalInt(myBase + KB_FIRSTKEY, 0, 0.0f));
    const int naming = evalInt(myBase + KB_NAMES, 0, 0.0f);
    const int order = evalInt(myBase + KB_ORDER, 0, 0.0f);
    // The track count stands for the last number of keys. Leaving here keeps toggles and counts
    // alive from cook to cook; going on sets each channel back to 0.
    if (n == myClip->getNumTracks() && first == myBuiltFirst && naming == myBuiltNaming &&
        order == myBuiltOrder)
        return;
    // Empties the key table before the clip is cleared, so that no key matches if the rate is
    // refused below.
    myKeys[0] = 0;
    myBuiltFirst = first;
    myBuiltNaming = naming;
    myBuiltOrder = order;
    myClip->clearAndDestroy();
    const float rate = evalFloat(myBase + KB_RATE, 0, t);
    // A rate that is not finite (an expression's result) is refused as a
    // zero one: no sample position could be computed from it.
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        // The clip now has no tracks, so with n above 0 the test at the top fails again and the
        // next cook makes another try.
        return;
    }
    myClip->setRate(rate);
    myClip->setStart(0);
    myClip->setTrackLength(1);
    int keys[UT_KEY_TABLE_SIZE] = {};
    CHOPkeyboardKeys(order, first, n, keys);
    for (int i = 0; i < n; i++) {
        myKeys[i] = keys[i];
        myStates[i] = 0;
        char name[32];
        if (naming == KB_NAME_NUMBER) {
            std::snprintf(name, sizeof name, "k%d", i + 1);
        } else {
            char key[24];
            UTgetKeyName(key, keys[i], 0);
            std::snprintf(name, sizeof name, "k%s", key);
        }
        if (CL_Track *tr = myClip->addTrack(name))
            tr->constant(0);
    }
    // myKeys has one entry more than the table size, so the closing 0 fits even when n is the full
    // 50.
    myKeys[n] = 0;
}

int CHOP_Keyboard::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    takeBackOwnClip();
    buildChannels(t);
    const int left = evalInt(myBase + KB_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + KB_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + KB_DEFVAL, 0, t);
    const int tracks = myClip->getNumTracks();
    // Set at every cook, since the extend parameters are not among those that make buildChannels
    // rebuild.
    for (int k = 0; k < tracks; k++)
        CHOPsetTrackExtend(*myClip->getTrack(k), left, right, defval);
    const int type = evalInt(myBase + KB_TYPE, 0, 0.0f);
    // One frame in the node's units.
    const float frame = type == CHOP_KEY_TIME
                            ? fromSampleIndex((float)toSampleLength(1, CHOP_UNITS_FRAMES), -1, 0) -
                                  fromSampleIndex(0, -1, 0)
                            : 0.0f;
    // A loaded clip may have more tracks than myStates has entries, hence the smaller of the two.
    for (int i = std::min(tracks, (int)UT_KEY_TABLE_SIZE) - 1; i >= 0; i--) {
        CL_Track &tr = *myClip->getTrack(i);
        if (tr.getLength() < 1)
            continue;
        if (type == CHOP_KEY_PULSE) {
            // A pulse lasts from this cook to the next: 1 here with state 2, then 0 with state 0.
            // The node is marked time dependent for the step still to come.
            if (myStates[i] == 1) {
                tr(0) = 1;
                myFlags.timeDependent = 1;
                myStates[i] = 2;
            } else if (myStates[i] == 2) {
                tr(0) = 0;
                myStates[i] = 0;
            } else {
                myStates[i] = 0;
            }
        } else if (type == CHOP_KEY_TIME) {
            if (myStates[i] == 1) {
                tr(0) = 0;
                myFlags.timeDependent = 1;
                myStates[i] = 2;
            } else if (myStates[i] == 2) {
                // Adds one frame per cook while the key is held. The first cook after the press
                // gives 0, so the fourth gives three frames.
                tr(0) += frame;
                myFlags.timeDependent = 1;
            } else {
                myStates[i] = 0;
            }
        }
    }
    return severity();
}

int CHOP_Keyboard::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                             const char *member)
{
    if (!entry || std::string(entry) != (binary ? "bkeyboard" : "keyboard"))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    // Naming and order are menu positions from 0, so -1 matches neither. If the load stops early,
    // the next cook therefore rebuilds the channels.
    myBuiltFirst = myBuiltNaming = myBuiltOrder = -1;
    myKeys[0] = 0;
    std::istringstream in(readEntryBody(is, size));
    int version = 0;
    if (!CHOPreadInt(in, binary, version) || version != 1)
        return severity();
    takeBackOwnClip();
    if (myOwnClip->load(in, binary, "keyboard") != 0) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_Keyboard: Bad clip");
        return severity();
    }
    // Read into locals first; the members are set only at the end, once all three numbers have
    // been read.
    int built[3];
    for (int &b : built)
        if (!CHOPreadInt(in, binary, b))
            return severity();
    // Key codes as saved, until a 0 has been stored or the table's 50 are
    // read. A code that names no key is kept: it only never matches a key,
    // and the entries after it keep answering theirs.
    int keys[UT_KEY_TABLE_SIZE + 1] = {};
    int n = 0;
    while (n < UT_KEY_TABLE_SIZE) {
        int k = 0;
        if (!CHOPreadInt(in, binary, k))
            break;
        // The ending 0 is stored and counted too: 12, 7, 0 gives n 3, and the 0 written at index 3
        // below does no harm. If the data ends early, that same write closes the table.
        keys[n++] = k;
        if (k == 0)
            break;
    }
    std::copy(keys, keys + UT_KEY_TABLE_SIZE + 1, myKeys);
    myKeys[n] = 0;
    // With these equal to the parameters and the track count equal to the number of keys, the next
    // cook keeps the loaded values.
    myBuiltFirst = built[0];
    myBuiltNaming = built[1];
    myBuiltOrder = built[2];
    return severity();
}
