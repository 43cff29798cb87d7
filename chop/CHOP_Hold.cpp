/*
 * Copies or holds the samples of each channel under a control channel. Both ways of cooking end in
 * CHOP_Hold::sample, which carries two values from sample to sample: the previous control state
 * and the held value. A whole cook starts them afresh for each scoped channel, while a slice takes
 * them from the channel's CHOP_HoldState, so that the output goes on where the last slice ended.
 * Both cooks must set myMode first, since sample reads it.
 */
#include "chop/CHOP_Hold.h"

#include <iostream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

// The values are the item positions of the Sample menu, so the two lists must keep the same order.
enum HoldMode { HOLD_OFF_TO_ON = 0, HOLD_WHILE_ON = 1, HOLD_ON_TO_OFF = 2, HOLD_WHILE_OFF = 3 };

// Looks a track up by time, for inputs that do not line up with the output. At rate 30 and start
// 15, second 2 is sample 45.
float valueAt(const CL_Track &track, double seconds)
{
    const CL_Clip *c = track.getClip();
    return c ? track.evaluateSingle(float(seconds * c->getRate() - c->getStart()))
             : track.evaluateSingle(0);
}

} // namespace

PRM_Template *CHOPgetHoldTemplates()
{
    static PRM_Name items[] = {PRM_Name("sampleoffon", "Off To On"),
                               PRM_Name("sampleon", "While On"),
                               PRM_Name("sampleonoff", "On To Off"),
                               PRM_Name("sampleoff", "While Off"), PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    static PRM_Name sampleName("sample", "Sample");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Sample", 1}}, {PRM_Template(PRM_WORD_MENU, 1, &sampleName, PRMzeroDefaults, &menu)});
    return t;
}

int CHOP_HoldState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << "CHOP_Hold: Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOP_State::load(is, binary, version))
        return 0;
    // The previous control state is kept as saved: only -1 marks a fresh
    // state, and only 0 counts as off.
    int32_t p = 0;
    if (binary ? !(UTread(is, &p, 1) && UTread(is, &myHeld, 1)) : !(is >> p >> myHeld))
        return 0;
    myPrevious = p;
    return 1;
}

CHOP_Hold::CHOP_Hold(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("sample") : -1;
}

int CHOP_Hold::isAutoRecording() const
{
    return const_cast<CHOP_Hold *>(this)->isTimeSliced();
}

void CHOP_Hold::sample(CL_Track &out, int first, int last, const CL_Track &values,
                       const CL_Track &control, int &previous, float &held) const
{
    const double start = myClip->getStart();
    const double rate = myClip->getRate();
    // Inputs at the output's rate and range are read directly.
    const float *cs = CHOPalignedSamples(&control, *myClip, first, last);
    const float *vs = CHOPalignedSamples(&values, *myClip, first, last);
    for (int i = first; i <= last; i++) {
        const double t = cs && vs ? 0.0 : (start + i) / rate;
        const bool on = (cs ? cs[i - first] : valueAt(control, t)) > 0;
        // With the previous state unknown, the sample is taken in every mode, so held starts from
        // an input value. In Off To On, values 5 6 7 8 9 under control 0 1 1 0 1 give 5 6 6 6 9.
        bool take = previous == -1;
        switch (myMode) {
        case HOLD_OFF_TO_ON: take = take || (on && previous == 0); break;
        case HOLD_WHILE_ON: take = take || on; break;
        case HOLD_ON_TO_OFF: take = take || (!on && previous != 0); break;
        default: take = take || !on; break;
        }
        if (take)
            held = vs ? vs[i - first] : valueAt(values, t);
        previous = on ? 1 : 0;
        out(i) = held;
    }
}

int CHOP_Hold::cookMyChop(OP_Context &ctx)
{
    myMode = evalInt(myBase, 0, 0.0f);
    // Input 0's range at the node's output rate, without the tracks of the
    // last cook.
    const CL_Clip *in = copyInputAttributes(1, ctx);
    const CL_Clip *control = getInputClip(1, ctx);
    if (!in || !control || control->getNumTracks() == 0) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    int next = 0;
    for (int k = 0; k < in->getNumTracks(); k++) {
        const CL_Track &src = *in->getTrack(k);
        // A channel outside the scope is copied with its samples; one in
        // it without them, every sample being written below.
        const bool scoped = isTrackScoped(&src);
        CL_Track *out = myClip->addTrack(src, scoped ? 0 : 1);
        if (!out || !scoped)
            continue;
        int previous = -1;
        float held = 0;
        sample(*out, 0, out->getLength() - 1, src, *control->getTrack(next), previous, held);
        // The scoped channels use the controls in turn: with three channels and two controls the
        // order is 0, 1, 0.
        next = next + 1 < control->getNumTracks() ? next + 1 : 0;
    }
    return severity();
}

int CHOP_Hold::cookMySlice(OP_Context &ctx, int start, int end)
{
    myMode = evalInt(myBase, 0, 0.0f);
    const CL_Clip *in = getInputClip(0, ctx);
    const CL_Clip *control = getInputClip(1, ctx);
    // This also keeps the modulo by the number of controls below from dividing by zero.
    if (!in || !control || control->getNumTracks() == 0) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    for (int k = 0; k < myClip->getNumTracks(); k++) {
        CL_Track &out = *myClip->getTrack(k);
        const CL_Track *src = in->getTrack(out.getName());
        auto *state = dynamic_cast<CHOP_HoldState *>(findState(out.getName()));
        // A channel met for the first time has no state yet. If the second look-up finds none
        // either, the channel is skipped.
        if (!state) {
            createMissingStates();
            state = dynamic_cast<CHOP_HoldState *>(findState(out.getName()));
        }
        if (!src || !state)
            continue;
        // The state's fields go in by reference, so the last control state and the held value are
        // there for the next slice. The range is cut to the samples the track has.
        sample(out, std::max(0, start), std::min(end, out.getLength() - 1), *src,
               *control->getTrack(k % control->getNumTracks()), state->myPrevious,
               state->myHeld);
    }
    return severity();
}
