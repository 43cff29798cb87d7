/*
 * Turns pointer and wheel events into channels in two stages that meet in a handful of members.
 * The hub's callbacks filter and normalise an event, store the latest values and, when the
 * timeline is not playing, ask for a cook; cooks only read those values and write them into
 * tracks. A full cook makes one sample per named channel, while a slice cook fills a range of
 * samples and ramps the position from the value kept in each track's state. The active mode is
 * refreshed by cooks alone, so the event side works with the mode of the last cook.
 */
#include "chop/CHOP_Mouse.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

enum MouseParm {
    // Offsets from myBase, the index of the "active" parameter. They must follow the order of the
    // template list below: 0 to 7 are the node's own entries and 8 to 11 come from the shared
    // channel page.
    MS_ACTIVE = 0, MS_POSX = 1, MS_POSY = 2, MS_LBUTTON = 3, MS_RBUTTON = 4,
    MS_MBUTTON = 5, MS_WHEEL = 6, MS_WHEELINC = 7, MS_RATE = 8, MS_LEFT = 9,
    MS_RIGHT = 10, MS_DEFVAL = 11
};
static_assert(MS_DEFVAL == 11, "Mouse parameters keep their table order");

// The channels in output order, by their name parameter.
const int theMouseNameParms[6] = {MS_POSX, MS_POSY, MS_LBUTTON, MS_RBUTTON, MS_MBUTTON, MS_WHEEL};

// An unset or empty name means that the channel is not made.
bool mouseHasText(const UT_String &s) { return s.buffer() && s.buffer()[0]; }

} // namespace

PRM_ChoiceList &CHOPactiveMenu()
{
    static PRM_Name items[] = {PRM_Name("off", "Off"), PRM_Name("on", "On"),
                               PRM_Name("play", "While Playing"), PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    return menu;
}

PRM_Template *CHOPgetMouseTemplates()
{
    static PRM_Name &active = CHOPactiveName();
    static PRM_Name posx("posxname", "Position X");
    static PRM_Name posy("posyname", "Position Y");
    static PRM_Name lbutton("lbuttonname", "Left Button");
    static PRM_Name rbutton("rbuttonname", "Right Button");
    static PRM_Name mbutton("mbuttonname", "Middle Button");
    static PRM_Name wheel("wheel", "Wheel");
    static PRM_Name wheelInc("wheel_inc", "Wheel Increment");
    static PRM_Default tx(0, "tx"), ty(0, "ty"), empty(0, "");
    // Sample rate, extend left and right and default value: the shared
    // channel-page parameters (hold by default).
    static PRM_Template *t = [] {
        // The eight entries here and the four shared ones must match the page counts 8 and 4 given
        // below; a new parameter changes both the count and the MouseParm offsets.
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_MENU, 1, &active, PRMoneDefaults, &CHOPactiveMenu()),
            PRM_Template(PRM_WORD_STRING, 1, &posx, &tx),
            PRM_Template(PRM_WORD_STRING, 1, &posy, &ty),
            PRM_Template(PRM_WORD_STRING, 1, &lbutton, &empty),
            PRM_Template(PRM_WORD_STRING, 1, &rbutton, &empty),
            PRM_Template(PRM_WORD_STRING, 1, &mbutton, &empty),
            PRM_Template(PRM_WORD_STRING, 1, &wheel, &empty),
            PRM_Template(PRM_WORD_FLOAT_UNLINKED, 1, &wheelInc, PRMpointOneDefaults)};
        for (const PRM_Template &p : CHOPchannelPageTemplates(false, true, 0))
            own.push_back(p);
        return CHOPbuildTemplates({{"Control", 8}, {"Channel", 4}}, own);
    }();
    return t;
}

CHOP_Mouse::CHOP_Mouse(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Interactive(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("active") : -1;
    UT_InputEvents *hub = UTgetInputEvents();
    // Pointer records only: key records are left to the keyboard devices
    // and, when none takes them, to the player's own key commands.
    myPointerSlot = hub->addCallback(pointerCallback, this, UT_INPUT_POINTER);
    myWheelSlot = hub->addCallback(wheelCallback, this, UT_INPUT_WHEEL);
}

CHOP_Mouse::~CHOP_Mouse()
{
    // The hub holds a plain pointer to this node, so both slots have to be released before the
    // node goes away.
    UT_InputEvents *hub = UTgetInputEvents();
    hub->removeCallback(myPointerSlot);
    hub->removeCallback(myWheelSlot);
}

int CHOP_Mouse::ignoresInput() const
{
    // A locked node, hard or soft, takes no pointer or wheel input.
    if (getLock() != OP_UNLOCKED)
        return 1;
    const CHOP_SegmentPlayback *seg = CHOPgetSegmentPlayback();
    const int mode = seg ? seg->getMode() : 0;
    return mode == CHOP_SegmentPlayback::ONE_SEGMENT ||
           mode == CHOP_SegmentPlayback::SEGMENT_LIST;
}

int CHOP_Mouse::pointerCallback(int, void *data, const void *record, int playing,
                                int screenWidth, int screenHeight)
{
    auto *self = static_cast<CHOP_Mouse *>(data);
    const auto *rec = static_cast<const UI_HubRecord *>(record);
    if (!self || !rec || self->ignoresInput())
        return 0;
    const int16_t w = (int16_t)screenWidth, h = (int16_t)screenHeight;
    // Half the longer side is the unit for both axes, which keeps the aspect ratio. On a 1920 x
    // 1080 screen s is 960, so the record position (1920, 0) becomes x = 1 and y = 540 / 960 =
    // 0.5625.
    float s = (w > h ? w : h) * 0.5f;
    // A screen reported as 0 x 0 would otherwise divide by zero.
    if (s == 0)
        s = 1.0f;
    const float x = (rec->x - w * 0.5f) / s;
    const float y = (h * 0.5f - rec->y) / s;
    return self->pointerEvent(x, y, rec->buttons, rec->kind, playing);
}

int CHOP_Mouse::wheelCallback(int, void *data, const void *record, int playing, int, int)
{
    auto *self = static_cast<CHOP_Mouse *>(data);
    const auto *rec = static_cast<const UI_HubRecord *>(record);
    if (!self || !rec || self->ignoresInput())
        return 0;
    return self->wheelEvent(rec->delta, playing);
}

int CHOP_Mouse::pointerEvent(float x, float y, int buttons, int key, int playing)
{
    int changed = 0;
    const int l = (buttons & UT_INPUT_LEFT) ? 1 : 0;
    const int m = (buttons & UT_INPUT_MIDDLE) ? 1 : 0;
    const int r = (buttons & UT_INPUT_RIGHT) ? 1 : 0;
    // For a key record changed stays 0, so nothing is stored. A pointer record equal to the stored
    // values also causes no new cook.
    if (key == 0)
        changed = x != myX || y != myY || l != myLeft || m != myMiddle || r != myRight;
    if (myActive != CHOP_ACTIVE_OFF && changed) {
        myX = x;
        myY = y;
        myLeft = l;
        myMiddle = m;
        myRight = r;
        // Only "On" asks for a cook here, and only while stopped. In "While Playing" the values
        // are still stored, and the next cook picks them up.
        if (myActive == CHOP_ACTIVE_ON && !playing)
            opChanged(OP_PARM_CHANGED, -1);
    }
    return myActive;
}

int CHOP_Mouse::wheelEvent(int delta, int playing)
{
    if (myActive == CHOP_ACTIVE_OFF)
        return myActive;
    const float inc = evalFloat(myBase + MS_WHEELINC, 0, 0.0f);
    // With an increment of 0.1, a delta of -240 (two notches back) gives a step of -0.2.
    const float step = inc * (float)delta / 120.0f;
    // The wheel value is a running sum, so a single infinite or NaN step would spoil it for good.
    if (std::isfinite(step))
        myWheel += step;
    if (myActive == CHOP_ACTIVE_ON && delta != 0 && !playing)
        opChanged(OP_PARM_CHANGED, -1);
    return myActive;
}

void CHOP_Mouse::readNames()
{
    for (int i = 0; i < 6; i++)
        evalString(myNames[i], myBase + theMouseNameParms[i], 0, 0.0f);
}

void CHOP_Mouse::setExtends(float t)
{
    const int left = evalInt(myBase + MS_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + MS_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + MS_DEFVAL, 0, t);
    for (int k = 0; k < myClip->getNumTracks(); k++)
        CHOPsetTrackExtend(*myClip->getTrack(k), left, right, defval);
}

int CHOP_Mouse::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const float rate = evalFloat(myBase + MS_RATE, 0, t);
    // A rate within 0.00001 of zero, or not finite, ends the cook with an error before the mode,
    // the names or the tracks are touched.
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myActive = evalInt(myBase + MS_ACTIVE, 0, 0.0f);
    // This order must match theMouseNameParms: right comes before middle, unlike the order of the
    // members.
    const float values[6] = {myX, myY, (float)myLeft, (float)myRight, (float)myMiddle, myWheel};
    readNames();
    const char *names[6];
    float made[6];
    int n = 0;
    // Unnamed channels are closed up, so a track's index need not equal i: with only the wheel
    // named, it becomes track 0.
    for (int i = 0; i < 6; i++)
        if (mouseHasText(myNames[i])) {
            names[n] = myNames[i].buffer();
            made[n++] = values[i];
        }
    CHOPsetSingleSampleTracks(*this, rate, n, names, made);
    setExtends(t);
    if (myActive != CHOP_ACTIVE_OFF)
        myFlags.timeDependent = 1;
    return severity();
}

void CHOP_Mouse::getLiveChannels(std::vector<std::string> &names, OP_Context &)
{
    readNames();
    for (int i = 0; i < 6; i++)
        if (mouseHasText(myNames[i]))
            names.emplace_back(myNames[i].buffer());
}

// The track's samples are not consulted: a new state starts with 0 as its last position, so the
// first ramp rises from 0.
std::unique_ptr<CHOP_State> CHOP_Mouse::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_MouseState>(name);
}

float CHOP_Mouse::getSliceRate() { return evalFloat(myBase + MS_RATE, 0, 0.0f); }

int CHOP_Mouse::cookMySlice(OP_Context &ctx, int start, int end)
{
    myActive = evalInt(myBase + MS_ACTIVE, 0, 0.0f);
    if (start < 0)
        start = 0;
    // With an empty track end becomes -1, below start, and nothing is written.
    end = std::min(end, myClip->getTrackLength() - 1);
    if (myActive != CHOP_ACTIVE_OFF && end >= start) {
        readNames();
        const UT_String *names = myNames;
        const float values[6] = {myX, myY, (float)myLeft, (float)myRight, (float)myMiddle,
                                 myWheel};
        for (int i = 0; i < 6; i++) {
            if (!mouseHasText(names[i]))
                continue;
            int index = -1;
            // Looked up by name because blank names shift the indices. The index found also
            // selects the state, so states and tracks must share one order.
            CL_Track *tr = myClip->getTrack(names[i].buffer(), &index);
            if (!tr)
                continue;
            auto *st = i < 2 ? dynamic_cast<CHOP_MouseState *>(getState(index)) : nullptr;
            // Buttons and the wheel are held flat over the slice, since a ramp would give
            // in-between button values. A position without a mouse state is treated likewise.
            if (i >= 2 || !st) {
                for (int k = start; k <= end; k++)
                    (*tr)(k) = values[i];
                continue;
            }
            float &last = i == 0 ? st->myLastX : st->myLastY;
            if (start == end) {
                (*tr)(start) = values[i];
            } else {
                // The first sample of the slice is one step on from the last
                // cooked value, the last one the current value.
                const float n = (float)(end - start + 1);
                // With last = 0, a current value of 1 and samples 10 to 13, n is 4 and the samples
                // become 0.25, 0.5, 0.75 and 1.
                for (int k = start; k <= end; k++) {
                    const float f = (float)(k - start + 1) / n;
                    (*tr)(k) = (1 - f) * last + f * values[i];
                }
            }
            // The next slice ramps from here, which keeps the position continuous across slices.
            last = values[i];
        }
    }
    setExtends(ctx.time);
    return severity();
}

int CHOP_Mouse::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                          const char *member)
{
    // Other sections are the node's: the slice base's state sections are
    // not read, the states come from the clip's tracks.
    if (!entry || std::string(entry) != (binary ? "bmouse" : "mouse"))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    // Parsing works on a stream of the section's own body, so a bad clip cannot read on into the
    // next section.
    std::istringstream in(readEntryBody(is, size));
    int32_t version = 0;
    if (binary ? !UTread(in, &version, 1) : !(in >> version))
        return severity();
    if (version == 1) {
        takeBackOwnClip();
        if (myOwnClip->load(in, binary, "mouse") != 0)
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_Mouse: Bad clip");
    } else {
        std::cerr << "CHOP_Mouse: Unknown version " << version << "\n";
    }
    // Also reached after a bad clip or an unknown version.
    createMissingStates();
    return severity();
}
