/*
 * Cuts an input clip down to a range, or cuts that range out, and in slice mode resamples the
 * input straight into the output. The parameter table and the enum offsets share one order, and
 * the constructor finds the index those offsets count from. A whole-clip cook first stores the
 * input's start, end and length in members, because Start and End can be expressions that read
 * them back through evalVariableValue. The range is then resolved, rounded and checked against the
 * sample budget before the output is filled.
 */
#include "chop/CHOP_Trim.h"

#include <algorithm>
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

// Offsets from myBase, in the order of the templates in CHOPgetTrimTemplates; moving one means
// moving the other.
enum TrimParm { TR_RELATIVE = 0, TR_START = 1, TR_END = 2, TR_DISCARD = 3 };
enum TrimVar { TR_V_S = 200, TR_V_E = 201, TR_V_L = 202 };
// The fourth Unit Values item.
enum { TR_SLICE = 3 };
static_assert(TR_DISCARD == 3 && TR_V_L == 202, "Trim parameters and variables keep their order");

} // namespace

void CHOPevaluateSlice(CL_Clip &out, const CL_Clip &in, int start, int end)
{
    const double r = out.getRate();
    if (r == 0)
        return;
    // Clamping to the output's samples keeps the write below inside the track; a slice wholly
    // outside it ends with end < start and writes nothing.
    start = std::max(start, 0);
    end = std::min(end, out.getTrackLength() - 1);
    if (end < start)
        return;
    // Positions are converted from output to input samples. With the input at 60 and the output at
    // 30 the scale is 2, so samples 0..4 of a clip starting at 10 read input positions 20 to 28 in
    // five steps.
    const double scale = in.getRate() / r;
    const float t0 = (float)((out.getStart() + start) * scale);
    const float t1 = (float)((out.getStart() + end) * scale);
    for (int k = 0; k < out.getNumTracks() && k < in.getNumTracks(); k++) {
        CL_Track *track = out.getTrack(k);
        if (track->getLength() > end)
            in.evaluate(*in.getTrack(k), t0, t1, track->getData() + start, end - start + 1);
    }
}

const CH_LocalVariable *CHOPgetTrimVariables()
{
    // The null name ends the table. The ids are the ones evalVariableValue switches on.
    static const CH_LocalVariable v[] = {
        {"S", TR_V_S, 0}, {"E", TR_V_E, 0}, {"L", TR_V_L, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetTrimTemplates()
{
    static PRM_Name relItems[] = {PRM_Name("abs", "Absolute"),
                                  PRM_Name("rel", "Relative to Start/End"),
                                  PRM_Name("cur", "Relative to Current Frame"),
                                  PRM_Name("slice", "Current Time Slice"), PRM_Name()};
    static PRM_ChoiceList relMenu(PRM_CHOICELIST_SINGLE, relItems);
    static PRM_Name discardItems[] = {PRM_Name("trimExt", "Exterior"),
                                      PRM_Name("trimInt", "Interior"), PRM_Name()};
    static PRM_ChoiceList discardMenu(PRM_CHOICELIST_SINGLE, discardItems);
    static PRM_Name &relName = CHOPrelativeName();
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_Name discardName("discard", "Discard");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Trim", 4}},
        {PRM_Template(PRM_WORD_MENU, 1, &relName, PRMoneDefaults, &relMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_MENU, 1, &discardName, PRMzeroDefaults, &discardMenu)});
    return t;
}

CHOP_Trim::CHOP_Trim(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("relative") : -1;
}

int CHOP_Trim::isTimeSliced() { return evalInt(myBase + TR_RELATIVE, 0, 0.0f) == TR_SLICE; }

// The three values are those of the last whole-clip cook that had an input; other ids go to the
// base class.
float CHOP_Trim::evalVariableValue(int index)
{
    switch (index) {
    case TR_V_S: return myStart;
    case TR_V_E: return myEnd;
    case TR_V_L: return myLength;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

int CHOP_Trim::cookMyChop(OP_Context &ctx)
{
    const CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const int discard = evalInt(myBase + TR_DISCARD, 0, 0.0f);
    // These must be set before Start and End are evaluated below. An input of 100 samples starting
    // at 0 gives S = 0, E = 99 and L = 100.
    myStart = in->getStart();
    myLength = (float)in->getTrackLength();
    myEnd = myStart + myLength - 1;
    const int relative = evalInt(myBase + TR_RELATIVE, 0, 0.0f);
    // Absolute and relative measure from the second input when it is
    // wired; the current-frame forms from the first only.
    int relativeTo = relative, reference = 1;
    if (relative >= CHOP_REL_CURRENT) {
        relativeTo = CHOP_REL_CURRENT;
        reference = 0;
        myFlags.timeDependent = 1;
    }
    // Adding a half and taking the floor rounds halves upwards for negative positions too: 2.5
    // becomes 3 and -2.5 becomes -2.
    const double s = std::floor(
        getStartIndex(evalFloat(myBase + TR_START, 0, ctx.time), ctx, relativeTo, reference) + 0.5);
    const double e = std::floor(
        getEndIndex(evalFloat(myBase + TR_END, 0, ctx.time), ctx, relativeTo, reference) + 0.5);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    // The kept interval may lie far outside the input: its length is
    // checked before anything is made.
    const double a = std::min(s, e), b = std::max(s, e);
    const double first = in->getStart(), last = first + in->getTrackLength() - 1;
    // For Interior this is an upper bound. An input of 0..99 with 20..29 removed counts 20 + 70 +
    // 2 = 92, though 90 samples remain; Exterior counts exactly 10. Doubles keep far-off positions
    // from overflowing an int.
    const double kept = discard ? std::fabs(a - first) + std::fabs(last - b) + 2 : b - a + 1;
    if (!checkSampleBudget(kept, in->getNumTracks()))
        return severity();
    // s and e go in as entered, so s can be above e; the sorted a and b serve the budget alone.
    myClip->setFromRange(*in, (float)s, (float)e, discard);
    myClip->copyRotations(*in, 1);
    return severity();
}

int CHOP_Trim::cookMySlice(OP_Context &ctx, int start, int end)
{
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    CHOPevaluateSlice(*myClip, *in, start, end);
    return severity();
}
