/*
 * Blends several inputs within one cook. cookMyChop takes the weight clip, asks weightChannel
 * which channel governs which input, and locks the inputs it needs. It then makes the output
 * tracks and, track by track, adds up weighted samples while myWeightSum follows the weights used
 * at each sample. A last pass over the track uses that sum to divide the total (Proportional) or
 * to scale the base input's share (Difference). unlockInputs releases the locks recorded in
 * myLockedByMe.
 */
#include "chop/CHOP_Blend.h"

#include <algorithm>
#include <cmath>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

PRM_Template *CHOPgetBlendTemplates()
{
    static PRM_Name methodName("method", "Method");
    static PRM_Name firstName("firstweight", "Omit First Weight Channel");
    static PRM_Name methodItems[] = {PRM_Name("prop", "Proportional"),
                                     PRM_Name("dif", "Difference"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    // cookMyChop reads these by position, the method at myBase and the toggle at myBase + 1, so
    // their order must hold.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Blend", 2}},
        {PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMoneDefaults, &methodMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &firstName, PRMzeroDefaults)});
    return t;
}

CHOP_Blend::CHOP_Blend(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("method") : -1;
}

void CHOP_Blend::unlockInputs()
{
    // Skips inputs that are no longer connected, then clears the record so that a second call
    // cannot unlock anything twice.
    for (size_t i = 0; i < myLockedByMe.size(); i++)
        if (myLockedByMe[i] && (int)i < nInputs() && getInput((int)i))
            unlockInput((int)i);
    myLockedByMe.assign(myLockedByMe.size(), 0);
}

int CHOP_Blend::weightChannel(int k, int method, int omitFirst) const
{
    // With the first weight omitted, input 2 uses channel 0, input 3 uses channel 1 and input 1
    // has none. The toggle has no effect in Proportional.
    if (method == CHOP_BLEND_DIFFERENCE && omitFirst)
        return k >= 2 ? k - 2 : -1;
    return k - 1;
}

namespace {

// The value of track at output sample s: its own sample when the input
// clip is aligned with the output, else the track evaluated at that time.
inline float blendValue(const CL_Track &track, const CL_Clip &in, const CL_Clip &out,
                        bool aligned, int s)
{
    if (aligned)
        return track(s);
    // Goes through seconds, in double to keep long clips exact. With an output at rate 30 from
    // start 0, sample 15 is 0.5 s; in an input at rate 60 that starts at 10 it is index 30 - 10 =
    // 20.
    return track.evaluateSingle(
        (float)(((double)out.getStart() + s) / out.getRate() * in.getRate() - in.getStart()));
}

} // namespace

int CHOP_Blend::cookMyChop(OP_Context &ctx)
{
    const int method = evalInt(myBase, 0, 0.0f) == CHOP_BLEND_DIFFERENCE
                           ? CHOP_BLEND_DIFFERENCE
                           : CHOP_BLEND_PROPORTIONAL;
    const int omitFirst = evalInt(myBase + 1, 0, 0.0f);
    const int inputs = nInputs();
    myLocked.assign((size_t)std::max(inputs, 1), nullptr);
    myLockedByMe.assign((size_t)std::max(inputs, 1), 0);
    CL_Clip *weights = copyInputAttributes(1, ctx);
    // The output runs at the weights' rate, by which blendValue divides, so a zero rate ends the
    // cook here.
    if (!weights || weights->getRate() == 0)
        return severity();
    myClip->setTrackLength(weights->getTrackLength());
    myClip->setStart(weights->getStart());
    const int nw = weights->getNumTracks();
    // Omitting the first weight lets the channels reach one input further: three of them drive
    // inputs 2 to 4, with input 1 as the base. The cap below keeps k under the input count.
    int used = nw + (method == CHOP_BLEND_DIFFERENCE && omitFirst ? 1 : 0);
    used = std::min(used, inputs - 1);

    // Lock the inputs whose weights are not all zero (and the base).
    bool failed = false;
    auto lock = [&](int k) {
        if (failed || k < 1 || k >= inputs || myLocked[(size_t)k] || !getInput(k))
            return;
        if (lockInput(k, ctx)) {
            // Recorded as soon as the lock succeeds, so unlockInputs finds it wherever the cook
            // ends.
            myLockedByMe[(size_t)k] = 1;
            myLocked[(size_t)k] = getInputClip(k, ctx);
        } else {
            // The input's failure is this node's: moved in now, before
            // another input's cook could take it.
            severity();
            failed = true;
        }
    };
    bool any = false;
    for (int k = 1; k <= used; k++) {
        // In Difference, input 1 is the base and is needed whatever its weight channel holds.
        if (method == CHOP_BLEND_DIFFERENCE && k == 1) {
            lock(k);
            any = any || myLocked[1];
            continue;
        }
        const CL_Track *w = weights->getTrack(weightChannel(k, method, omitFirst));
        bool nonzero = false;
        // A missing weight channel counts as empty, so its input stays unlocked. One nonzero
        // sample is enough and ends the scan.
        for (int s = w ? w->getLength() : 0; s-- > 0 && !nonzero;)
            nonzero = (*w)(s) != 0.0f;
        if (nonzero) {
            lock(k);
            any = any || myLocked[(size_t)k];
        }
    }
    // When no weight called for an input, the first one is still cooked to supply the output's
    // channels and base values.
    if (!any)
        lock(1);
    if (failed)
        return severity();

    // The output tracks and each one's base input.
    int m = 0;
    for (int k = 1; k < inputs; k++)
        if (myLocked[(size_t)k])
            m = std::max(m, myLocked[(size_t)k]->getNumTracks());
    // As many channels as the widest blended input, each as long as the
    // weights: checked before the channels are made.
    if (!checkSampleBudget(myClip->getTrackLength(), m))
        return severity();
    myTrackBase.assign((size_t)m, -1);
    for (int j = 0; j < m; j++)
        for (int k = 1; k < inputs; k++)
            if (myLocked[(size_t)k] && myLocked[(size_t)k]->getTrack(j)) {
                myTrackBase[(size_t)j] = k;
                myClip->addTrack(*myLocked[(size_t)k]->getTrack(j), 0);
                break;
            }
    const int L = myClip->getTrackLength();
    myWeightSum.assign((size_t)L, 0.0f);
    // An aligned input has the output's timing and length, so blendValue can read it by index.
    std::vector<char> aligned((size_t)inputs, 0);
    for (int k = 1; k < inputs; k++)
        aligned[(size_t)k] = myLocked[(size_t)k] && myLocked[(size_t)k]->sameTiming(*myClip) &&
                             myLocked[(size_t)k]->getTrackLength() == L;

    UT_Interrupt *boss = ctx.interrupt;
    if (!boss->opStart("Blending Channels")) {
        boss->opEnd();
        return severity();
    }
    const bool diff = method == CHOP_BLEND_DIFFERENCE;
    for (int j = 0; j < myClip->getNumTracks(); j++) {
        CL_Track &out = *myClip->getTrack(j);
        out.constant(0);
        // Difference means base + sum of w x (input - base), which equals base x (1 - sum of w)
        // plus the weighted inputs. Starting at 1 and subtracting each weight leaves the base's
        // factor: weights 0.3 and 0.2 leave 0.5.
        std::fill(myWeightSum.begin(), myWeightSum.end(), diff ? 1.0f : 0.0f);
        for (int k = 1; k <= used; k++) {
            if (diff && k == 1)
                continue;
            const CL_Clip *in = myLocked[(size_t)k];
            const CL_Track *w = weights->getTrack(weightChannel(k, method, omitFirst));
            const CL_Track *src = in ? in->getTrack(j) : nullptr;
            // An input without this channel adds nothing to myWeightSum either, so the mean covers
            // only the inputs that have it.
            if (!src || !w)
                continue;
            for (int s = L; s-- > 0;) {
                const float wt = s < w->getLength() ? (*w)(s) : 0.0f;
                if (wt == 0.0f)
                    continue;
                out(s) += blendValue(*src, *in, *myClip, aligned[(size_t)k], s) * wt;
                myWeightSum[(size_t)s] += diff ? -wt : wt;
            }
            if (boss->opInterrupt()) {
                boss->opEnd();
                return severity();
            }
        }
        const int b = myTrackBase[(size_t)j];
        const CL_Clip *base = b >= 1 ? myLocked[(size_t)b] : nullptr;
        const CL_Track *bt = base ? base->getTrack(j) : nullptr;
        if (diff) {
            // A channel the first input lacks has the lowest input that
            // has it for its base.
            if (bt)
                for (int s = 0; s < L; s++)
                    out(s) += blendValue(*bt, *base, *myClip, aligned[(size_t)b], s) *
                              myWeightSum[(size_t)s];
        } else {
            const CL_Track *bw = bt ? weights->getTrack(weightChannel(b, method, omitFirst)) : nullptr;
            for (int s = 0; s < L; s++) {
                const float sum = myWeightSum[(size_t)s];
                // Weights 1 and 3 give (a + 3b) / 4. The threshold keeps a sum near zero from
                // blowing up the quotient.
                if (sum < -0.001f || sum > 0.001f) {
                    out(s) /= sum;
                } else if (bt && bw) {
                    // The weights nearly cancel: the base takes what makes
                    // them sum to 1.
                    const float v = blendValue(*bt, *base, *myClip, false, s);
                    const float wb = s < bw->getLength() ? (*bw)(s) : 0.0f;
                    // Replaces the base's own term with one of weight w2. For a base weight of 1
                    // and another of -1 the sum is 0, so w2 = 1 - (0 - 1) = 2 and the result is 2a
                    // - b.
                    const float w2 = 1 - (sum - wb);
                    out(s) = out(s) - v * wb + v * w2;
                }
            }
        }
        // Leaves the loop rather than the method, so that opEnd still runs.
        if (boss->opInterrupt())
            break;
    }
    boss->opEnd();
    return severity();
}
