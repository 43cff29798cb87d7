#include "chop/CHOP_Shift.h"

#include <cmath>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

enum ShiftParm { SH_REFERENCE = 0, SH_RELATIVE = 1, SH_START = 2, SH_END = 3, SH_SCROLL = 4 };
enum ShiftVar { SH_V_S = 200, SH_V_E = 201, SH_V_L = 202, SH_V_C = 203, SH_V_NC = 204 };
enum { SH_REF_END = 1 };
// "Improper use of $C variable. All channels must have same start."
constexpr int SH_WARN_CHANNEL_START = 132;
static_assert(SH_SCROLL == 4 && SH_V_NC == 204, "Shift parameters and variables keep their order");

} // namespace

const CH_LocalVariable *CHOPgetShiftVariables()
{
    static const CH_LocalVariable v[] = {{"S", SH_V_S, 0},   {"E", SH_V_E, 0},
                                         {"L", SH_V_L, 0},   {"C", SH_V_C, 0},
                                         {"NC", SH_V_NC, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetShiftTemplates()
{
    static PRM_Name refItems[] = {PRM_Name("refstart", "Start Position"),
                                  PRM_Name("refend", "End Position"), PRM_Name()};
    static PRM_ChoiceList refMenu(PRM_CHOICELIST_SINGLE, refItems);
    static PRM_Name refName("reference", "Reference");
    static PRM_Name &relName = CHOPrelativeName();
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_Name scrollName("scroll", "Scroll Offset");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Shift", 5}},
        {PRM_Template(PRM_WORD_MENU, 1, &refName, PRMzeroDefaults, &refMenu),
         PRM_Template(PRM_WORD_MENU, 1, &relName, PRMoneDefaults, &CHOPrelativeOrCurrentMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &scrollName, PRMzeroDefaults, nullptr, &PRMrange20)});
    return t;
}

CHOP_Shift::CHOP_Shift(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("reference") : -1;
}

float CHOP_Shift::evalVariableValue(int index)
{
    switch (index) {
    case SH_V_S: return myStart;
    case SH_V_E: return myEnd;
    case SH_V_L: return myLength;
    case SH_V_C: myChannelUsed = true; return (float)myChannel;
    case SH_V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

float CHOP_Shift::position(OP_Context &ctx, bool end)
{
    const int relative = evalInt(myBase + SH_RELATIVE, 0, 0.0f);
    if (relative == CHOP_REL_CURRENT) {
        myFlags.timeDependent = 1;
        return myClip->getRate() * ctx.time;
    }
    const float v = evalFloat(myBase + (end ? SH_END : SH_START), 0, ctx.time);
    // Relative positions count from the first input's start or end, which
    // the clip copied from it still holds (with its rate) until the cook
    // sets the new start; absolute ones are the value itself. Anchoring on
    // an input instead would reach the second input, which is never read,
    // and an absolute position would answer that input's start.
    return end ? getEndIndex(v, ctx, relative, -1) : getStartIndex(v, ctx, relative, -1);
}

float CHOP_Shift::startIndex(OP_Context &ctx) { return position(ctx, false); }
float CHOP_Shift::endIndex(OP_Context &ctx) { return position(ctx, true); }

int CHOP_Shift::cookMyChop(OP_Context &ctx)
{
    const CL_Clip *in = copyInputClip(*myClip, 0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const int length = in->getTrackLength();
    myStart = in->getStart();
    myEnd = myStart + length - 1;
    myLength = (float)length;
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();

    myChannel = 0;
    myChannelCount = myClip->getNumTracks();
    for (int i = 0; i < myChannelCount; i++) {
        myChannel = i;
        const double scroll = toSampleLength(evalFloat(myBase + SH_SCROLL, 0, ctx.time));
        if (!(std::fabs(scroll) > 0.00001))
            continue;
        CL_Track *track = myClip->getTrack(i);
        if (isTrackScoped(track))
            in->evaluate(*in->getTrack(i), (float)(myStart - scroll), (float)(myEnd - scroll),
                         track->getData(), length);
    }

    myChannelUsed = false;
    float start;
    if (evalInt(myBase + SH_REFERENCE, 0, 0.0f) == SH_REF_END) {
        myEnd = endIndex(ctx);
        start = myEnd - myLength + 1;
    } else {
        start = startIndex(ctx);
    }
    myStart = start;
    if (myChannelUsed)
        UTaddWarning(theFamilyName, SH_WARN_CHANNEL_START);
    // A start that is not a number (an expression's division by zero)
    // would put every sample nowhere in time; the input's start stays.
    if (std::isfinite(start))
        myClip->setStart(start);
    return severity();
}
