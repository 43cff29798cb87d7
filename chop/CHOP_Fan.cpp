/*
 * Turns an index channel into a set of channels, or a set of channels into an index channel. A
 * cook first takes the input's attributes, then the Operation menu picks one of two paths that add
 * tracks to myClip and fill them sample by sample. Fanning out reads just the first input track
 * and sends each index through the Outside Range rule; fanning in scans the input tracks in order.
 * Both paths bracket their sample loop with opStart and opEnd and poll for an interrupt as they
 * go.
 */
#include "chop/CHOP_Fan.h"

#include <cmath>
#include <string>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

enum FanParm { FAN_OP = 0, FAN_NAMES, FAN_RANGE, FAN_ALLOFF, FAN_QUANTIZE };
enum FanOp { FAN_OUT = 0, FAN_IN = 1 };
enum FanRange { FAN_CLAMP = 0, FAN_LOOP = 1, FAN_ZERO = 2 };
static_assert(FAN_QUANTIZE == 4 && FAN_ZERO == 2, "Fan parameters keep their table order");

constexpr int FAN_POLL = 65536;

// The position x takes among n channels by the Outside Range rule, in
// [0, n), or -1 when it lights no channel. x may be any value (infinite or
// not a number): it is converted to an integer only once it lies inside.
double fanPosition(double x, int n, int range)
{
    if (n <= 0 || std::isnan(x))
        return -1;
    if (x >= 0 && x < n)
        return x;
    switch (range) {
    // With eight channels, 9.5 clamps to 7 and -3 to 0; a clamped value carries no fraction, so
    // one channel gets the full weight.
    case FAN_CLAMP: return x >= n ? n - 1 : 0;
    case FAN_LOOP:
        x = std::fmod(x, (double)n);
        // fmod keeps the sign of x: with eight channels -3 stays -3 and becomes 5 here. An
        // infinite x gives not a number, which fails the range test below, as does a tiny negative
        // x that rounds up to n when n is added.
        if (x < 0)
            x += n;
        return x >= 0 && x < n ? x : -1;
    default: return -1;
    }
}

} // namespace

PRM_Template *CHOPgetFanTemplates()
{
    static PRM_Name opItems[] = {PRM_Name("out", "Fan Out"), PRM_Name("in", "Fan In"),
                                 PRM_Name()};
    static PRM_Name rangeItems[] = {PRM_Name("clamp", "Clamp Index"),
                                    PRM_Name("loop", "Loop Index"),
                                    PRM_Name("zero", "Set Channels To 0"), PRM_Name()};
    static PRM_Name offItems[] = {PRM_Name("set0", "Set To 0"), PRM_Name("setneg", "Set To -1"),
                                  PRM_Name()};
    static PRM_ChoiceList opMenu(PRM_CHOICELIST_SINGLE, opItems);
    static PRM_ChoiceList rangeMenu(PRM_CHOICELIST_SINGLE, rangeItems);
    static PRM_ChoiceList offMenu(PRM_CHOICELIST_SINGLE, offItems);
    static PRM_Name opName("fanop", "Operation");
    static PRM_Name namesName("channame", "Channel Names");
    static PRM_Name rangeName("range", "Outside Range");
    static PRM_Name offName("alloff", "All Channels Off");
    static PRM_Name quantName("quantize", "Quantize Output");
    static PRM_Default names(0, "chan[1-8]");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Fan", 5}},
        {PRM_Template(PRM_WORD_MENU, 1, &opName, PRMzeroDefaults, &opMenu),
         PRM_Template(PRM_WORD_STRING, 1, &namesName, &names),
         PRM_Template(PRM_WORD_MENU, 1, &rangeName, PRMzeroDefaults, &rangeMenu),
         PRM_Template(PRM_WORD_MENU, 1, &offName, PRMzeroDefaults, &offMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &quantName, PRMoneDefaults)});
    return t;
}

CHOP_Fan::CHOP_Fan(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("fanop") : -1;
}

int CHOP_Fan::cookMyChop(OP_Context &ctx)
{
    const CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    if (evalInt(myBase + FAN_OP, 0, 0.0f) == FAN_IN)
        fanIn(*in, ctx.interrupt);
    else
        fanOut(*in, ctx.time, ctx.interrupt);
    return severity();
}

void CHOP_Fan::fanOut(const CL_Clip &in, float t, UT_Interrupt *interrupt)
{
    UT_String text;
    evalString(text, myBase + FAN_NAMES, 0, t);
    myNames.expand(text.buffer() ? text.buffer() : "", nullptr);
    const int range = evalInt(myBase + FAN_RANGE, 0, 0.0f);
    const bool quantize = evalInt(myBase + FAN_QUANTIZE, 0, 0.0f) != 0;
    const int n = myNames.getCount();
    const int len = in.getTrackLength();
    if (!checkSampleBudget(len, n))
        return;
    for (int k = 0; k < n; k++)
        myClip->addTrack(myNames.getName(k));
    const CL_Track *src = in.getTrack(0);
    if (len < 1)
        return;
    // A scope refused because the interrupt is raised is opened all the
    // same: it is closed before returning.
    if (!interrupt->opStart("Fanning Out Channels")) {
        interrupt->opEnd();
        return;
    }
    for (int s = 0; s < len; s++) {
        if (s % FAN_POLL == 0 && s && interrupt->opInterrupt())
            break;
        // With no first track the index counts as -1, which then goes through the Outside Range
        // rule like another index: clamped to channel 0, looped to the last one, or lighting none.
        double x = src ? (*src)(s) : -1.0;
        if (quantize)
            x = std::floor(x + 0.5);
        for (int k = 0; k < n; k++)
            (*myClip->getTrack(k))(s) = 0;
        const double pos = fanPosition(x, n, range);
        if (pos < 0)
            continue;
        const int i = (int)std::floor(pos);
        if (quantize) {
            (*myClip->getTrack(i))(s) = 1;
            continue;
        }
        // An index of 2.25 gives channel 2 the weight 0.75 and channel 3 the weight 0.25.
        const float f = (float)(pos - i);
        (*myClip->getTrack(i))(s) = 1 - f;
        // Past the last channel the neighbour depends on the rule: with eight channels and Loop,
        // 7.25 gives 0.75 to channel 7 and 0.25 to channel 0.
        int j = i + 1;
        if (j >= n) {
            if (range == FAN_CLAMP)
                j = n - 1;
            else if (range == FAN_LOOP)
                j -= n;
            else
                continue;
        }
        if (j >= 0 && j != i)
            (*myClip->getTrack(j))(s) = f;
    }
    interrupt->opEnd();
}

void CHOP_Fan::fanIn(const CL_Clip &in, UT_Interrupt *interrupt)
{
    const int m = in.getNumTracks();
    std::string name = "chan";
    if (m >= 2) {
        // The output is named after the first input with its trailing digits cut, so chan12 gives
        // chan. A name made up of digits alone leaves nothing and falls back to chan, as does
        // having fewer than two inputs.
        std::string base = std::string(in.getTrack(0)->getName()).substr(0, 511);
        while (!base.empty() && base.back() >= '0' && base.back() <= '9')
            base.pop_back();
        if (!base.empty())
            name = base;
    }
    const float off = evalInt(myBase + FAN_ALLOFF, 0, 0.0f) == 1 ? -1.0f : 0.0f;
    const int len = in.getTrackLength();
    CL_Track *out = myClip->addTrack(name.c_str());
    if (!out || len < 1)
        return;
    // A scope refused because the interrupt is raised is opened all the
    // same: it is closed before returning.
    if (!interrupt->opStart("Fanning In Channels")) {
        interrupt->opEnd();
        return;
    }
    for (int s = 0; s < len; s++) {
        if (s % FAN_POLL == 0 && s && interrupt->opInterrupt())
            break;
        // Zero is also the answer for the first channel, so with Set To 0 an all-off sample reads
        // the same as one where channel 0 is on; Set To -1 tells them apart.
        float v = off;
        for (int k = 0; k < m; k++)
            if ((*in.getTrack(k))(s) != 0) {
                v = (float)k;
                break;
            }
        (*out)(s) = v;
    }
    interrupt->opEnd();
}
