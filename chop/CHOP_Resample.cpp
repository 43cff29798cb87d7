/*
 * Puts the first input's channels on a new sample grid. A full cook settles the rate, then the
 * start and length that the chosen method asks for, and sizes the output clip before it resamples
 * track by track. That order counts: start and end are indices in the new rate, and the tracks are
 * filled to their length in the sized clip. Time slices take a separate, shorter path that
 * evaluates the input over a given range.
 */
#include "chop/CHOP_Resample.h"

#include <algorithm>
#include <cmath>

#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Trim.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

enum ResampleParm { RS_METHOD = 0, RS_RATE = 1, RS_RELATIVE = 2, RS_START = 3, RS_END = 4,
                    RS_INTERP = 5, RS_CONSTAREA = 6, RS_CORRECT = 7, RS_CYCLELEN = 8 };
enum ResampleMethod { RS_SAME_RATE = 0, RS_SAME_TIME = 1, RS_SAME_INDEX = 2, RS_NEW_INTERVAL = 3 };
// "Not enough pulses in the input waveform."
constexpr int RS_ERR_PULSES = 70;
static_assert(RS_CYCLELEN == 8 && RS_NEW_INTERVAL == 3, "Resample parameters keep their order");

// Rounds a non-negative length as the operator does: + 1.5, truncated.
double roundLength(double x) { return std::trunc(x + 1.5); }

} // namespace

PRM_Template *CHOPgetResampleTemplates()
{
    static PRM_Name methodItems[] = {PRM_Name("strech", "Same Rate, New Interval"),
                                     PRM_Name("preserve", "New Rate, Same Time Range"),
                                     PRM_Name("index", "New Rate, Same Index Range"),
                                     PRM_Name("newint", "New Rate, New Interval"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Name methodName("method", "Method");
    static PRM_Name &rateName = CHOPrateName();
    static PRM_Name &relName = CHOPrelativeName();
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_Name &interpName = CHOPinterpName();
    static PRM_Name &areaName = CHOPconstAreaName();
    static PRM_Name correctName("correct", "Correct For Cycles");
    static PRM_Name &cycleName = CHOPcycleLenName();
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Range &rateRange = CHOPsampleRateRange();
    static PRM_Range &cycleRange = CHOPcycleLenRange();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Resample", 9}},
        {PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMoneDefaults, &methodMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &rateName, &sixty, nullptr, &rateRange),
         PRM_Template(PRM_WORD_MENU, 1, &relName, PRMoneDefaults, &CHOPabsoluteOrRelativeMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_MENU, 1, &interpName, PRMoneDefaults, &CHOPinterpMenu()),
         PRM_Template(PRM_WORD_TOGGLE, 1, &areaName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &correctName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &cycleName, PRMfullTurnDefaults, nullptr, &cycleRange)});
    return t;
}

CHOP_Resample::CHOP_Resample(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("method") : -1;
}

// Read at time 0, while a full cook reads the same parameter at its own time.
float CHOP_Resample::getSliceRate() { return evalFloat(myBase + RS_RATE, 0, 0.0f); }

int CHOP_Resample::cookMyChop(OP_Context &ctx)
{
    const CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const float t = ctx.time;
    const int method = evalInt(myBase + RS_METHOD, 0, 0.0f);
    // When the rate is to stay, it is the one copyInputAttributes left on the output clip, and the
    // Rate parameter is not read.
    const float rate = method == RS_SAME_RATE ? myClip->getRate()
                                              : evalFloat(myBase + RS_RATE, 0, t);
    // Written as a negated test so that a NaN rate is refused as well; the input's rate is a
    // divisor below.
    if (!(std::fabs(rate) > 0.00001f) || in->getRate() == 0) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myClip->setRate(rate);
    const int relative = evalInt(myBase + RS_RELATIVE, 0, t);
    // Relative positions count from the first input's start and end (in the
    // new rate); absolute ones are the values themselves. The second input
    // is never read: anchoring on it would move the interval to its clip,
    // and an absolute position would answer that clip's start or end.
    const int anchor = relative == CHOP_REL_ABSOLUTE ? -1 : 0;
    double s = getStartIndex(evalFloat(myBase + RS_START, 0, t), ctx, relative, anchor);
    double e = getEndIndex(evalFloat(myBase + RS_END, 0, t), ctx, relative, anchor);
    const int correct = evalInt(myBase + RS_CORRECT, 0, t);
    const float cycle = evalFloat(myBase + RS_CYCLELEN, 0, t);
    const int interp = evalInt(myBase + RS_INTERP, 0, t);
    const int area = evalInt(myBase + RS_CONSTAREA, 0, t);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    // A reversed interval is turned round, so the length taken from it is not negative.
    if (e < s)
        std::swap(s, e);

    const double inRate = in->getRate(), inStart = in->getStart();
    // Seconds from the first sample to the last, one step less than the count: 10 samples at rate
    // 10 span 0.9, not 1.
    const double duration = (inStart + in->getTrackLength() - 1) / inRate - inStart / inRate;
    // The input hands over at most what it holds.
    const int nIn = (int)std::min(roundLength(duration * inRate), (double)in->getTrackLength());
    double start, length;
    switch (method) {
    case RS_SAME_TIME:
        // Start and length scale with the rate so that the times stay: start 5 with 10 samples at
        // rate 10 becomes start 10 with 19 samples at rate 20, both from 0.5 to 1.4 seconds.
        start = inStart / inRate * rate;
        length = roundLength(duration * rate);
        break;
    case RS_SAME_INDEX:
        // The indices stay, so the time range changes instead: at twice the rate the samples lie
        // half as far apart.
        start = inStart;
        length = nIn;
        break;
    default:
        // Both New Interval methods come here and differ in the rate chosen above. Start 0 and end
        // 9 give 10 samples.
        start = s;
        length = roundLength(e - s);
        break;
    }
    // Checked while the length is still a double, since casting a value beyond the range of int is
    // undefined.
    if (!checkSampleBudget(length, in->getNumTracks()))
        return severity();
    myClip->setStart((float)start);
    myClip->setTrackLength((int)length, 0);

    UT_Interrupt *interrupt = ctx.interrupt;
    // opEnd follows on each way out, even when opStart answers 0 and no track is added.
    if (interrupt->opStart("Resampling Channels")) {
        for (int i = 0; i < in->getNumTracks(); i++) {
            const CL_Track &source = *in->getTrack(i);
            if (isTrackScoped(&source)) {
                CL_Track *track = myClip->addTrack(source, 0);
                // A zero answer is reported as too few pulses, and the severity test below then
                // ends the cook.
                if (!CLresample(source.getData(), nIn, track->getData(), track->getLength(),
                                interp, area, correct, cycle, interrupt))
                    UTaddError(theFamilyName, RS_ERR_PULSES);
                if (severity() >= UT_SEVERITY_ERROR) {
                    interrupt->opEnd();
                    return severity();
                }
            } else {
                *myClip->addTrack(source.getName()) = source;
            }
            // An interrupt leaves the loop without adding an error here, so the clip can hold
            // fewer tracks than the input.
            if (interrupt->opInterrupt(i * 100 / std::max(1, in->getNumTracks())))
                break;
        }
    }
    interrupt->opEnd();
    myClip->copyRotations(*in, 1);
    return severity();
}

int CHOP_Resample::cookMySlice(OP_Context &ctx, int start, int end)
{
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // The range is passed on as given; scope, method and cycle settings are not consulted on this
    // path.
    CHOPevaluateSlice(*myClip, *in, start, end);
    return severity();
}
