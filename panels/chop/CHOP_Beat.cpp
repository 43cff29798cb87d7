/*
 * Presents the shared MIDI beat state as seven panel values, while the node's own clip is kept at
 * one sample. Reads ask the state afresh on each call and work the counters out from its beat
 * position. Writes go to the state first, then to its listeners with this node excepted, and last
 * to the base class. Without a beat state, reads answer 0 and writes reach just the base class.
 * Parameters are addressed as offsets from myBase, which the constructor looks up once.
 */
#include "panels/chop/CHOP_Beat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "clip/CL_Clip.h"
#include "input/UT_KeyCodes.h"
#include "input/UT_MidiBeatState.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"

namespace {

enum BeatParm { BEAT_DIR = 0, BEAT_BACKCOL = 1, BEAT_PARM_COUNT = 2 };
static_assert(BEAT_PARM_COUNT == 2, "beat parameters follow the template order");

// Indexed by CHOP_BeatValue, so the order must match that enum; both name lookups below depend on
// it.
const char *const theBeatNames[CHOP_BEAT_VALUE_COUNT] = {
    "tap", "listen", "quarterbeats", "ramp", "beats", "phase", "bpm"};

PRM_Name theBeatDirItems[] = {PRM_Name("horizontal", "Horizontal"),
                          PRM_Name("vertical", "Vertical"), PRM_Name()};

// x mod 4 made non-negative.
int mod4(double x)
{
    // floor, not a plain cast, keeps the count even below zero: -0.5 floors to -1, leaves
    // remainder -1 and becomes 3. The bound keeps the cast within range, and infinite or NaN input
    // counts as 0.
    const long long k = std::isfinite(x) && std::fabs(x) < 1e15
                            ? (long long)std::floor(x)
                            : 0;
    const int r = int(k % 4);
    return r < 0 ? r + 4 : r;
}

// Tells the beat state's other listeners which value the panel changed:
// the tap (word 5), listen (word 4) or tempo (word 6) switch.
void notifyBeatChange(UT_MidiBeatState *beat, int word, const void *except)
{
    int record[10] = {-2, -2, -2, 0, 0, 0, 0, 0, 1, 0};
    record[word] = 1;
    beat->notifyListeners(record, except);
}

// trunc(x * scale) / scale, with values no integer holds left as they are.
double truncatedTo(double x, double scale)
{
    // Cuts digits off instead of rounding: 120.57 at scale 10 becomes 1205.7, then 1205, then
    // 120.5.
    const double s = x * scale;
    return std::isfinite(s) && std::fabs(s) < 1e15 ? std::trunc(s) / scale : x;
}

} // namespace

PRM_Template *CHOPgetBeatTemplates()
{
    // The templates are given the addresses of these objects, so they are static and outlive the
    // call.
    static PRM_Name back("backcol", "Background Color");
    static PRM_ChoiceList dirMenu(PRM_CHOICELIST_SINGLE, theBeatDirItems);
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Beat", BEAT_PARM_COUNT}},
        {PRM_Template(PRM_WORD_MENU, 1, &PRMdirName, PRMoneDefaults, &dirMenu),
         PRM_Template(PRM_WORD_RGB, 3, &back, CHOPpanelBackDefaults())});
    return t;
}

OP_Node *CHOP_Beat::myConstructor(OP_Network *parent, const char *name,
                                  OP_OperatorType *type)
{
    return new CHOP_Beat(parent, name, type);
}

CHOP_Beat::CHOP_Beat(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    // Stays -1 when there is no parameter list; getGadgetInfo and getParmClass test for that
    // before using an offset.
    myBase = getParmList() ? getParmList()->getParmIndex("dir") : -1;
}

int CHOP_Beat::keepOneSample()
{
    // Both cook methods end here, since the displayed values come from the beat state and not from
    // the samples.
    myClip->setRate(CHOPgetFrameRate(*this));
    myClip->setStart(0.0f);
    myClip->setTrackLength(1);
    return severity();
}

int CHOP_Beat::cookMyChop(OP_Context &) { return keepOneSample(); }

int CHOP_Beat::cookMySlice(OP_Context &, int, int) { return keepOneSample(); }

int CHOP_Beat::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_BEAT;
    // The gadget lays itself out in a row (0) or a column (1), read from
    // this word. Written as a constant 0, the Direction menu would change
    // nothing the user can see.
    d->beat.word = evalInt(myBase + BEAT_DIR, 0, time);
    for (int c = 0; c < 3; c++)
        d->beat.backColor[c] = evalFloat(myBase + BEAT_BACKCOL, c, time);
    return 1;
}

float CHOP_Beat::getChannelValue(int index)
{
    const UT_MidiBeatState *beat = UTgetMidiBeatState();
    if (!beat)
        return 0.0f;
    // At beat position 6.5, quarterbeats is 2 (6 mod 4), ramp is 0.625 (the fraction of 1.625) and
    // beats is 1 (the whole part of 1.625, mod 4).
    const double b = beat->getBeatPosition();
    switch (index) {
    case CHOP_BEAT_TAP:
        return (float)beat->getTap();
    case CHOP_BEAT_LISTEN:
        return (float)beat->getListen();
    case CHOP_BEAT_QUARTERBEATS:
        return (float)mod4(b);
    case CHOP_BEAT_RAMP:
        return std::isfinite(b) ? float(b / 4 - std::floor(b / 4)) : 0.0f;
    case CHOP_BEAT_BEATS:
        return (float)mod4(std::floor(b / 4));
    case CHOP_BEAT_PHASE:
        return beat->getPhase();
    case CHOP_BEAT_BPM:
        return beat->getBeatsPerMinute();
    default:
        return 0.0f;
    }
}

int CHOP_Beat::setChannelValue(int index, float value, int mode)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    if (beat) {
        // Converting a float that an int cannot hold is undefined, so such values and NaN become 0
        // before the switches see them.
        const int whole = std::isfinite(value) && std::fabs(value) < 2e9f
                              ? (int)value
                              : 0;
        switch (index) {
        case CHOP_BEAT_TAP:
            // The state takes the value before the others are told, so
            // that a listener reads the new switch (the device mapper runs
            // its tap tempo from it).
            if (value != (float)beat->getTap()) {
                beat->setTap(whole);
                notifyBeatChange(beat, 5, this);
            }
            break;
        case CHOP_BEAT_LISTEN:
            if (value != (float)beat->getListen()) {
                beat->setListen(whole);
                notifyBeatChange(beat, 4, this);
            }
            break;
        case CHOP_BEAT_PHASE:
            beat->setPhase(value);
            break;
        case CHOP_BEAT_BPM:
            // An unchanged tempo is neither stored nor announced, which keeps listeners from being
            // woken for nothing.
            if (value != beat->getBeatsPerMinute()) {
                beat->setBeatsPerMinute(value);
                notifyBeatChange(beat, 6, this);
            }
            break;
        // Quarterbeats, ramp and beats are derived from the beat position, so setting them leaves
        // the state alone.
        default:
            break;
        }
    }
    return CHOP_Panel::setChannelValue(index, value, mode);
}

int CHOP_Beat::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    if (myBase < 0 || row < 0 || row >= BEAT_PARM_COUNT)
        return CHOP_Panel::getParmClass(parmIndex);
    // Direction and colour are both copied into the gadget description, so a change of either
    // needs the gadget built again.
    return CHOP_PANEL_REBUILD;
}

int CHOP_Beat::formatChannelValue(UT_String &out, float value, int index)
{
    const UT_MidiBeatState *beat = UTgetMidiBeatState();
    char buf[64];
    const double phase = beat ? beat->getPhase() : 0.0;
    switch (index) {
    case CHOP_BEAT_TAP:
    case CHOP_BEAT_LISTEN:
        out.assign(value > 0 ? "on" : "off");
        return 1;
    case CHOP_BEAT_QUARTERBEATS:
    case CHOP_BEAT_BEATS:
        // The counters run from 0 to 3 but are shown from one: a value of 2 prints as "3/4".
        std::snprintf(buf, sizeof(buf), "%d/4",
                      (std::isfinite(value) && std::fabs(value) < 2e9f
                           ? (int)value
                           : 0) + 1);
        break;
    case CHOP_BEAT_RAMP:
    case CHOP_BEAT_PHASE:
        // Keeps one decimal of the percentage: a phase of 0.2567 scales to 256.7, truncates to 256
        // and prints as "25.6%".
        std::snprintf(buf, sizeof(buf), "%g%%",
                      truncatedTo(phase * 1000, 1) * 0.1);
        break;
    case CHOP_BEAT_BPM:
        std::snprintf(buf, sizeof(buf), "%g bpm", truncatedTo(value, 10));
        break;
    default:
        return 0;
    }
    out.assign(buf);
    return 1;
}

int CHOP_Beat::getItemLabel(int index, UT_String &out)
{
    const UT_MidiBeatState *beat = UTgetMidiBeatState();
    if (!beat || (index != CHOP_BEAT_TAP && index != CHOP_BEAT_LISTEN))
        return 0;
    char buf[32] = {0};
    // The keyboard keys of the two switches, not their MIDI controllers.
    UTgetKeyName(buf, index == CHOP_BEAT_TAP ? beat->getTapKey()
                                             : beat->getListenKey(),
                 1);
    out.assign(buf);
    return 1;
}

int CHOP_Beat::findChannelIndex(const char *name)
{
    // The match is exact, case included. A null name skips the loop and answers -1.
    for (int i = 0; name && i < CHOP_BEAT_VALUE_COUNT; i++)
        if (!std::strcmp(name, theBeatNames[i]))
            return i;
    return -1;
}

const char *CHOP_Beat::getChannelName(int index)
{
    return index >= 0 && index < CHOP_BEAT_VALUE_COUNT ? theBeatNames[index]
                                                        : nullptr;
}
