/*
 * Turns pen packets into channels through two paths that meet in the node's members. Packets
 * arrive through packetCallback, which notes the cursor and passes them to packetEvent; that picks
 * a pen and stores the packet and its button mask. The cook later reads those members, scales them
 * with the cached axis ranges and writes one value for each named channel. The Active mode travels
 * the other way: the cook evaluates it and packetEvent obeys the stored value. The packet source,
 * the node count and the last cursor are shared by all tablet nodes, and the constructor and
 * destructor keep that count balanced.
 */
#include "chop/CHOP_Tablet.h"

#include <cmath>

#include "chop/CHOP_Mouse.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "input/UT_InputEvents.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// Positions in the parameter list from "pen1" (the list's own switcher
// stands before it).
enum TabletParm {
    // Each pen takes 14 places, a switcher and 13 names, so pen 2 starts at 14 and the common
    // parameters at 28. The order must match the list built in CHOPgetTabletTemplates.
    TB_PEN1 = 0, TB_PEN1_NAMES = 1, TB_PEN2 = 14, TB_PEN2_NAMES = 15, TB_ACTIVE = 28,
    TB_RATE = 29, TB_LEFT = 30, TB_RIGHT = 31, TB_DEFVAL = 32
};
static_assert(TB_DEFVAL - TB_PEN1 == 32, "Tablet parameters keep their list positions");

enum PenChannel {
    PC_X = 0, PC_Y, PC_PRESSURE, PC_XTILT, PC_YTILT, PC_WHEEL, PC_Z, PC_ROTATION, PC_BUTTON1,
    PC_COUNT = 13
};

struct CHOP_TabletSourceState {
    int nodes = 0;
    int open = 0;
    // Cursor of the last packet the process received, whichever node it
    // reached: a node made later takes it as the cursor before its first
    // packet.
    uint32_t lastCursor = 0;
};

CHOP_TabletSourceState &tabletSource()
{
    static CHOP_TabletSourceState s;
    return s;
}

// Asks the backend only while the source is closed. A failed open leaves open at 0, so the next
// call tries again.
void openTabletSource()
{
    CHOP_TabletSourceState &s = tabletSource();
    if (!s.open)
        s.open = UTgetTabletBackend()->open();
}

bool tabletHasText(const UT_String &s) { return s.buffer() && s.buffer()[0]; }

} // namespace

// Maps the axis range onto -1 to 1: on an axis from 0 to 1000, a value of 750 gives 2 * 750 / 1000
// - 1 = 0.5. Values outside the range are not clamped. The subtraction is done in double, so wide
// integer ranges cannot overflow.
float CHOPtabletCoordinate(int32_t value, const UT_TabletAxis &axis)
{
    // An axis without a range (max equal to min) reads 0 rather than
    // dividing by zero.
    const double span = (double)axis.max - (double)axis.min;
    if (span == 0)
        return 0.0f;
    return (float)(2.0 * ((double)value - axis.min) / span - 1.0);
}

// Azimuth is in tenths of a degree, and an altitude of 900 gives no tilt. Altitude 260 with
// azimuth 900 gives 640 * sin(90 degrees) / 640 = 1 here and about 0 in CHOPtabletTiltY.
float CHOPtabletTiltX(const UT_TabletPacket &p)
{
    return (float)((900 - p.altitude) * std::sin(p.azimuth / 10.0 * M_PI / 180.0) / 640.0);
}

float CHOPtabletTiltY(const UT_TabletPacket &p)
{
    return (float)((900 - p.altitude) * std::cos(p.azimuth / 10.0 * M_PI / 180.0) / 640.0);
}

// Runs from 0 down to -1 as twist goes from 0 to 1800, then jumps to just under 1 and falls back
// to 0 at 3600. A twist of 2700 gives 2 - 1.5 = 0.5.
float CHOPtabletRotation(const UT_TabletPacket &p)
{
    return p.twist <= 1800 ? -p.twist / 1800.0f : 2.0f - p.twist / 1800.0f;
}

PRM_Template *CHOPgetTabletTemplates()
{
    static const char *const tokens[PC_COUNT] = {
        "xcoord", "ycoord", "pressure", "xtilt", "ytilt", "tanPressure", "zcoord", "rotation",
        "button1", "button2", "button3", "button4", "button5"};
    static const char *const labels[PC_COUNT] = {
        "X Coordinate", "Y Coordinate", "Pressure", "X Tilt", "Y Tilt", "Finger Wheel",
        "Thumb Wheel", "Rotation", "Button 1", "Button 2", "Button 3", "Button 4", "Button 5"};
    static std::vector<std::string> texts;
    static std::vector<PRM_Name> names;
    if (names.empty()) {
        // The names are given pointers into these strings. Without the reserve, a growing vector
        // could move short strings and leave earlier pointers dangling.
        texts.reserve(2 * PC_COUNT);
        // Pen 2's names are pen 1's with a 2 added, except for the buttons, where the 2 comes
        // before the number: its first button is "button21".
        for (int i = 0; i < PC_COUNT; i++)
            texts.push_back(i < PC_BUTTON1 ? std::string(tokens[i]) + "2"
                                           : "button2" + std::to_string(i - PC_BUTTON1 + 1));
        names.reserve(2 * PC_COUNT);
        for (int i = 0; i < PC_COUNT; i++)
            names.emplace_back(tokens[i], labels[i]);
        for (int i = 0; i < PC_COUNT; i++)
            names.emplace_back(texts[(size_t)i].c_str(), labels[i]);
    }
    static PRM_Name pen1("pen1", "1st Pen"), pen2("pen2", "2nd Pen");
    static PRM_Name &active = CHOPactiveName();
    static PRM_Name &rate = CHOPrateName();
    static PRM_Name &left = CHOPleftName();
    static PRM_Name &right = CHOPrightName();
    static PRM_Name &defval = CHOPdefValName();
    static PRM_Default penPages[] = {PRM_Default(8, "Axes"), PRM_Default(5, "Buttons")};
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Default empty(0, ""), tx(0, "tx"), ty(0, "ty");
    static PRM_Range &rateRange = CHOPsampleRateRange();
    std::vector<PRM_Template> own;
    own.emplace_back(PRM_WORD_SWITCHER, 2, &pen1, penPages);
    // Only pen 1's X and Y have default names, so a new node makes just the channels tx and ty.
    for (int i = 0; i < PC_COUNT; i++)
        own.emplace_back(PRM_WORD_STRING, 1, &names[(size_t)i],
                         i == PC_X ? &tx : i == PC_Y ? &ty : &empty);
    own.emplace_back(PRM_WORD_SWITCHER, 2, &pen2, penPages);
    for (int i = 0; i < PC_COUNT; i++)
        own.emplace_back(PRM_WORD_STRING, 1, &names[(size_t)(PC_COUNT + i)], &empty);
    own.emplace_back(PRM_WORD_MENU, 1, &active, PRMoneDefaults, &CHOPactiveMenu());
    own.emplace_back(PRM_WORD_FLOAT, 1, &rate, &sixty, nullptr, &rateRange);
    own.emplace_back(PRM_WORD_MENU, 1, &left, PRMzeroDefaults, &CHOPextendMenu());
    own.emplace_back(PRM_WORD_MENU, 1, &right, PRMzeroDefaults, &CHOPextendMenu());
    own.emplace_back(PRM_WORD_FLOAT, 1, &defval, PRMzeroDefaults, nullptr, &PRMrange20);
    static PRM_Template *t =
        CHOPbuildTemplates({{"1st Pen", 1}, {"2nd Pen", 1}, {"Channel", 5}}, own);
    return t;
}

void CHOPresetTabletState() { tabletSource().lastCursor = 0; }

int CHOP_Tablet::isSourceOpen() { return tabletSource().open; }
int CHOP_Tablet::getNodeCount() { return tabletSource().nodes; }

CHOP_Tablet::CHOP_Tablet(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("pen1") : -1;
    tabletSource().nodes++;
    myLastCursor = tabletSource().lastCursor;
    openTabletSource();
    readAxes();
    // Registered last, so the cursor and axis ranges are set before a packet can reach the node.
    mySlot = UTgetInputEvents()->addCallback(packetCallback, this, UT_INPUT_TABLET_PACKET);
}

CHOP_Tablet::~CHOP_Tablet()
{
    // Removed first, so that no packet is delivered to a node being destroyed.
    UTgetInputEvents()->removeCallback(mySlot);
    CHOP_TabletSourceState &s = tabletSource();
    if (--s.nodes <= 0) {
        s.nodes = 0;
        if (s.open)
            UTgetTabletBackend()->close();
        s.open = 0;
    }
}

void CHOP_Tablet::readAxes()
{
    UT_TabletBackend *b = UTgetTabletBackend();
    for (int i = 0; i < UT_TABLET_AXES; i++)
        myAxes[i] = b->getAxis(i);
}

int CHOP_Tablet::packetCallback(int, void *data, const void *record, int playing, int, int)
{
    auto *self = static_cast<CHOP_Tablet *>(data);
    const auto *p = static_cast<const UT_TabletPacket *>(record);
    if (!self || !p)
        return 0;
    // The pen choice looks at the cursor of the packet before, so every
    // packet counts, also one a locked or inactive node does not keep.
    self->myPreviousCursor = self->myLastCursor;
    self->myLastCursor = p->cursor;
    tabletSource().lastCursor = p->cursor;
    // A locked node, hard or soft, keeps no packet.
    if (self->getLock() != OP_UNLOCKED)
        return 0;
    return self->packetEvent(*p, playing);
}

int CHOP_Tablet::packetEvent(const UT_TabletPacket &p, int playing)
{
    // This is the mode stored by the last cook, so a change of the Active parameter takes effect
    // here only after the node cooks again.
    if (myActive == CHOP_ACTIVE_OFF)
        return myActive;
    const int notify = myActive == CHOP_ACTIVE_ON && !playing;
    // The pen of the packet: pen 1 for cursors below 3 that continue the
    // cursor of the packet before or pen 1's own; pen 2 otherwise.
    const int pen =
        p.cursor < 3 && (p.cursor == myPreviousCursor || p.cursor == myPens[0].cursor) ? 0 : 1;
    myPens[pen] = p;
    const uint32_t change = p.buttons >> 16;
    // The high 16 bits tell what changed and the low 16 bits which button. The remainder keeps the
    // shift below 32, as the language requires. Button number 2 going down sets bit 2, which the
    // cook reads as button3.
    const uint32_t bit = 1u << ((p.buttons & 0xFFFF) % 32);
    if (change == UT_TABLET_BUTTON_DOWN)
        myMasks[pen] |= bit;
    else if (change == UT_TABLET_BUTTON_UP)
        myMasks[pen] &= ~bit;
    mySeen = 1;
    if (notify)
        opChanged(OP_PARM_CHANGED, -1);
    return myActive;
}

int CHOP_Tablet::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const float rate = evalFloat(myBase + TB_RATE, 0, t);
    // Tested before the clip is touched, so a rate of zero or one that is not finite leaves the
    // previous channels in place. Negative rates pass.
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    if (!tabletSource().open) {
        openTabletSource();
        // The ranges read in the constructor came from a source that was not open, so they are
        // read again.
        if (tabletSource().open)
            readAxes();
    }
    myActive = evalInt(myBase + TB_ACTIVE, 0, 0.0f);
    const char *names[2 * PC_COUNT];
    float values[2 * PC_COUNT];
    int n = 0;
    for (int pen = 0; pen < 2; pen++) {
        const int first = myBase + (pen ? TB_PEN2_NAMES : TB_PEN1_NAMES);
        const UT_TabletPacket &p = myPens[pen];
        for (int c = 0; c < PC_COUNT; c++) {
            UT_String &name = myNames[pen][c];
            evalString(name, first + c, 0, 0.0f);
            // A blank name drops the channel, and the channels after it move up.
            if (!tabletHasText(name))
                continue;
            float v = 0;
            // Until a packet is kept, every channel reads 0. Scaling the zeroed packet would
            // instead give -1 for X on an axis that starts at 0.
            if (mySeen) {
                switch (c) {
                case PC_X: v = CHOPtabletCoordinate(p.x, myAxes[UT_TABLET_AXIS_X]); break;
                case PC_Y: v = CHOPtabletCoordinate(p.y, myAxes[UT_TABLET_AXIS_Y]); break;
                case PC_PRESSURE: v = p.pressure / 1024.0f; break;
                case PC_XTILT: v = CHOPtabletTiltX(p); break;
                case PC_YTILT: v = CHOPtabletTiltY(p); break;
                case PC_WHEEL: {
                    // The difference as an unsigned 32-bit value.
                    const UT_TabletAxis &a = myAxes[UT_TABLET_AXIS_TANGENT];
                    const uint32_t d = p.tangentPressure - (uint32_t)a.min;
                    const double span = (double)a.max - (double)a.min;
                    v = span == 0 ? 0.0f : (float)(2.0 * d / span - 1.0);
                    break;
                }
                case PC_Z: v = CHOPtabletCoordinate(p.z, myAxes[UT_TABLET_AXIS_Z]); break;
                case PC_ROTATION: v = CHOPtabletRotation(p); break;
                // Covers the five buttons: channel PC_BUTTON1 + k tests bit k of the pen's mask.
                default: v = (myMasks[pen] >> (c - PC_BUTTON1)) & 1 ? 1.0f : 0.0f; break;
                }
            }
            // Points into myNames, a member, so the text is still there when the tracks are made
            // after the loop.
            names[n] = name.buffer();
            values[n++] = v;
        }
    }
    CHOPsetSingleSampleTracks(*this, rate, n, names, values);
    const int left = evalInt(myBase + TB_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + TB_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + TB_DEFVAL, 0, t);
    for (int k = 0; k < myClip->getNumTracks(); k++)
        CHOPsetTrackExtend(*myClip->getTrack(k), left, right, defval);
    // Packets that arrive during playback raise no change of their own, so an active node is
    // marked time dependent here.
    if (myActive != CHOP_ACTIVE_OFF)
        myFlags.timeDependent = 1;
    return severity();
}
