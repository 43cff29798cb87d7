/*
 * Builds the output in two stages: setupOutput sizes the clip to cover both inputs in time and
 * resamples input 0 into it, then cookMyChop resamples input 1 channel by channel into scratch
 * arrays and blends each over the part of the output that input 1 covers. Input 0's track i is
 * output track i, so roles, scoping and pairing share one index. Parameters are addressed as
 * myBase plus a CompParm, which ties that enum to the template order. Those that can differ per
 * channel are evaluated inside the channel loop, while myC holds the channel that
 * evalVariableValue reports.
 */
#include "chop/CHOP_Composite.h"

#include <algorithm>
#include <cmath>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Interpolate.h"
#include "chop/CHOP_Parms.h"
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
#include "util/UT_String.h"

namespace {

// Offsets from myBase, in the order of the template list; moving an entry in one without the other
// makes reads hit the wrong parameter. START to END must also stay consecutive, because effectTime
// adds the point number: point 2 reads COMP_START + 2, which is COMP_RELEASE.
enum CompParm { COMP_BASE = 0, COMP_MATCH, COMP_QUAT, COMP_SHORT, COMP_ROTSCOPE, COMP_CYCLE,
                COMP_EFFECT, COMP_RELATIVE, COMP_START, COMP_PEAK, COMP_RELEASE, COMP_END,
                COMP_RISE, COMP_FALL };
enum CompVar { COMP_V_C = 200, COMP_V_NC = 201 };
enum CompRelative { COMP_ABS = 0, COMP_REL = 1, COMP_CUR = 2 };
enum { COMP_WARN_SLERP = 18 };

} // namespace

const CH_LocalVariable *CHOPgetCompositeVariables()
{
    static const CH_LocalVariable v[] = {{"C", COMP_V_C, 0}, {"NC", COMP_V_NC, 0},
                                         {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetCompositeTemplates()
{
    // Items stand in the order of CHOP_CompositeMatch, since the cook compares the menu's number
    // with that enum.
    static PRM_Name matchItems[] = {PRM_Name("index", "Channel Number"),
                                    PRM_Name("name", "Channel Name"),
                                    PRM_Name("union", "Channel Union"), PRM_Name()};
    static PRM_ChoiceList matchMenu(PRM_CHOICELIST_SINGLE, matchItems);
    static PRM_Name names[] = {
        PRM_Name("base", "Base Hold"), PRM_Name("effect", "Effect"), PRM_Name("start", "Start"),
        PRM_Name("peak", "Peak"), PRM_Name("release", "Release"),
        PRM_Name("end", "End"), PRM_Name("risefunc", "Rise Shape"),
        PRM_Name("fallfunc", "Fall Shape")};
    static PRM_Default &scope = CHOProtScopeDefault();
    static PRM_Range &cycleRange = CHOPcycleLenRange();
    static PRM_Range &ahead = CHOPtenRange();
    static PRM_Range behind(PRM_RANGE_UI, -10, PRM_RANGE_UI, 0);
    // The page counts must add up to the templates listed: 6 cover COMP_BASE to COMP_CYCLE and 8
    // cover COMP_EFFECT to COMP_FALL. The names and ranges pointed to are static so that they last
    // as long as the templates.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Composite", 6}, {"Effect", 8}},
        {PRM_Template(PRM_WORD_FLOAT, 1, &names[0], PRMzeroDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &CHOPmatchName(), PRMoneDefaults, &matchMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &CHOPquatRotName(), PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &CHOPshortRotName(), PRMzeroDefaults),
         PRM_Template(PRM_WORD_STRING, 1, &CHOProtScopeName(), &scope),
         PRM_Template(PRM_WORD_FLOAT, 1, &CHOPcycleLenName(), PRMfullTurnDefaults, nullptr, &cycleRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[1], PRMoneDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &CHOPrelativeName(), PRMoneDefaults, &CHOPrelativeOrCurrentMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[2], PRMzeroDefaults, nullptr, &ahead),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMzeroDefaults, nullptr, &ahead),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[4], PRMzeroDefaults, nullptr, &behind),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[5], PRMzeroDefaults, nullptr, &behind),
         PRM_Template(PRM_WORD_MENU, 1, &names[6], PRMthreeDefaults, &CHOPblendShapeMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &names[7], PRMthreeDefaults, &CHOPblendShapeMenu())});
    return t;
}

CHOP_Composite::CHOP_Composite(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("base") : -1;
}

float CHOP_Composite::evalVariableValue(int index)
{
    switch (index) {
    case COMP_V_C: return (float)myC;
    case COMP_V_NC: return (float)myNC;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

float CHOP_Composite::effectTime(OP_Context &ctx, int point)
{
    const int relative = evalInt(myBase + COMP_RELATIVE, 0, 0.0f);
    // In this mode all four points give the same sample, that of the cook's time, and the point
    // parameters are not read: time 2 at rate 30 gives 60. The result moves with time, hence the
    // flag.
    if (relative == COMP_CUR) {
        myFlags.timeDependent = 1;
        return ctx.time * myClip->getRate();
    }
    const float v = evalFloat(myBase + COMP_START + point, 0, ctx.time);
    const int rel = relative == COMP_REL ? 1 : 0;
    const int input = relative == COMP_REL ? 1 : -1;
    return point < 2 ? getStartIndex(v, ctx, rel, input) : getEndIndex(v, ctx, rel, input);
}

// Compares the inputs in seconds, as their rates may differ, then converts to samples at the
// output rate r. Take r = 32, input 0 at rate 32 with 32 samples from 0, and input 1 at rate 16
// with 17 samples from 8: f is 0, l is max(31/32, 24/16) = 1.5, length is 49, s1 is 16 and e1 is
// 48.
void CHOP_Composite::setupOutput(const CL_Clip &in0, const CL_Clip &in1, double &s1, double &e1,
                                 bool quat)
{
    const double r = myClip->getRate();
    const double f = std::min(in0.getStart() / in0.getRate(), in1.getStart() / in1.getRate());
    const double l = std::max((in0.getStart() + in0.getTrackLength() - 1.0) / in0.getRate(),
                              (in1.getStart() + in1.getTrackLength() - 1.0) / in1.getRate());
    const double first = std::floor(f * r);
    const double length = std::floor(l * r) - first + 1;
    s1 = in1.getStart() / in1.getRate() * r;
    e1 = (in1.getStart() + in1.getTrackLength() - 1.0) / in1.getRate() * r;
    // The length is still a double, so a huge range is weighed before the cast to int below. A
    // refusal leaves the clip without tracks, and the caller finds out through severity().
    if (!checkSampleBudget(length, std::max(1, in0.getNumTracks() + in1.getNumTracks())))
        return;
    myClip->setStart(float(first));
    myClip->setTrackLength((int)length, 0);
    const int n = myClip->getTrackLength();
    for (int i = 0; i < in0.getNumTracks(); i++)
        myClip->addTrack(*in0.getTrack(i), 0, nullptr);
    myClip->copyRotations(in0, 0);
    const float a = float(f * in0.getRate()), b = float(l * in0.getRate());
    std::vector<bool> done((size_t)in0.getNumTracks(), false);
    // Every track's role at once: asked track by track, each answer read
    // every track and triple, and many rotation channels hung the cook.
    if (quat)
        in0.findRotationRoles(myRole0, myTriple0);
    for (int i = 0; i < in0.getNumTracks(); i++) {
        if (done[(size_t)i])
            continue;
        const int triple = quat ? myTriple0[(size_t)i] : -1;
        const int role = quat ? myRole0[(size_t)i] : -1;
        int ix = -1, iy = -1, iz = -1;
        // The role 0 channel fills all three tracks of its triple and marks them done. A member
        // with a lower index was already resampled on its own and is overwritten here. If
        // getRotation fails, the channel is resampled singly like the others.
        if (role == 0 && in0.getRotation(triple, ix, iy, iz)) {
            in0.evaluateRotations(triple, a, b, myClip->getTrack(ix)->getData(),
                                  myClip->getTrack(iy)->getData(),
                                  myClip->getTrack(iz)->getData(), n);
            done[(size_t)ix] = done[(size_t)iy] = done[(size_t)iz] = true;
            continue;
        }
        in0.evaluate(*in0.getTrack(i), a, b, myClip->getTrack(i)->getData(), n);
    }
}

int CHOP_Composite::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const CL_Clip *in0 = copyInputAttributes(1, ctx);
    const CL_Clip *in1 = getInputClip(1, ctx);
    const CL_Clip *in2 = getInput(2) ? getInputClip(2, ctx) : nullptr;
    if (!in0 || !in1)
        return severity();
    UT_Interrupt *interrupt = ctx.interrupt;
    // A scope refused because the interrupt is raised is opened all the
    // same: it is closed before returning.
    if (!interrupt->opStart("Compositing Channels")) {
        interrupt->opEnd();
        return severity();
    }
    const bool quat = evalInt(myBase + COMP_QUAT, 0, 0.0f) != 0;
    const bool shortest = evalInt(myBase + COMP_SHORT, 0, 0.0f) != 0;
    float cycle = 0;
    UT_String scope;
    if (shortest) {
        cycle = evalFloat(myBase + COMP_CYCLE, 0, t);
        evalString(scope, myBase + COMP_ROTSCOPE, 0, 0.0f);
    }
    double s1 = 0, e1 = 0;
    setupOutput(*in0, *in1, s1, e1, quat);
    if (severity() >= UT_SEVERITY_ERROR) {
        interrupt->opEnd();
        return severity();
    }
    // Counts input 1's span with both ends, rounded: s1 = 16 and e1 = 48 give trunc(33.5) = 33. An
    // empty input 1 has e1 before s1, and the clamp keeps its count from going negative.
    const int L = (int)std::max(0.0, std::trunc(e1 - s1 + 1.5));
    const int match = evalInt(myBase + COMP_MATCH, 0, 0.0f);
    const int c0 = in0->getNumTracks(), c1 = in1->getNumTracks();
    const int c2 = in2 ? in2->getNumTracks() : 0;
    myNC = c0;
    myX.resize((size_t)L);
    myY.resize((size_t)L);
    myZ.resize((size_t)L);
    // These are input 1's own sample indices; evaluating from a1 to b1 into L values brings it to
    // the output's rate.
    const float a1 = in1->getStart(), b1 = in1->getStart() + in1->getTrackLength() - 1;
    CL_Envelope envelope;
    // Filled only when quat is on, so the lookups below test the same flag; otherwise the vectors
    // may be empty or left from an earlier cook.
    if (quat) {
        myClip->findRotationRoles(myRoleOut, myTripleOut);
        in1->findRotationRoles(myRole1, myTriple1);
    }
    for (int i = 0; i < c0; i++) {
        if (interrupt->opInterrupt(100 * i / std::max(1, c0)))
            break;
        myC = i;
        CL_Track &out = *myClip->getTrack(i);
        if (!isTrackScoped(&out))
            continue;
        const CL_Track *partner = nullptr, *effect = nullptr;
        // Numbers wrap: 5 channels against 2 pair with 0, 1, 0, 1, 0, and the third input wraps by
        // its own count. The count tests prevent a modulo by zero. Name and union matching share
        // the other branch.
        if (match == CHOP_COMP_INDEX) {
            partner = c1 > 0 ? in1->getTrack(i % c1) : nullptr;
            effect = c2 > 0 ? in2->getTrack(i % c2) : nullptr;
        } else {
            partner = in1->getTrack(out.getName());
            effect = in2 ? in2->getTrack(out.getName()) : nullptr;
        }
        if (!partner)
            continue;
        // The envelope serves only channels for which the third input has no track, so one cook
        // can mix both kinds of weighting. It is set again for each such channel because its
        // parameters may depend on C.
        if (!effect) {
            const int fall = evalInt(myBase + COMP_FALL, 0, 0.0f);
            const int rise = evalInt(myBase + COMP_RISE, 0, 0.0f);
            const float amount = evalFloat(myBase + COMP_EFFECT, 0, t);
            const float end = effectTime(ctx, 3), release = effectTime(ctx, 2);
            const float peak = effectTime(ctx, 1), start = effectTime(ctx, 0);
            envelope.set(start, peak, release, end, amount, rise, fall);
        }
        const float hold = evalFloat(myBase + COMP_BASE, 0, t);
        const int triple = quat ? myTripleOut[(size_t)i] : -1;
        const int role = quat ? myRoleOut[(size_t)i] : -1;
        if (role >= 0) {
            int partnerIndex = -1;
            if (match == CHOP_COMP_INDEX)
                partnerIndex = i % c1;
            else
                in1->getTrack(partner->getName(), &partnerIndex);
            const int partnerTriple =
                partnerIndex >= 0 ? myTriple1[(size_t)partnerIndex] : -1;
            const int partnerRole = partnerIndex >= 0 ? myRole1[(size_t)partnerIndex] : -1;
            // Different roles, say 1 against 2, are not blended: the channel keeps input 0's
            // values and a warning names the pair.
            if (partnerRole >= 0 && partnerRole != role) {
                UTaddWarning(theFamilyName, COMP_WARN_SLERP,
                             (out.name() + " and " + partner->name()).c_str());
                continue;
            }
            // The triple is blended once, at its role 0 channel, with the hold and weight found
            // for that channel. Roles 1 and 2 go straight to the continue, as blending them singly
            // would apply input 1 twice. A partner outside any rotation skips this block and is
            // blended as a plain channel.
            if (partnerRole >= 0) {
                if (role == 0 && partnerRole == 0 &&
                    in1->evaluateRotations(partnerTriple, a1, b1, myX.data(), myY.data(),
                                           myZ.data(), L)) {
                    if (effect)
                        myClip->compositeRotations(triple, myX.data(), myY.data(), myZ.data(),
                                                   float(s1), L, hold, effect);
                    else
                        myClip->compositeRotations(triple, myX.data(), myY.data(), myZ.data(),
                                                   float(s1), L, hold, envelope);
                }
                continue;
            }
        }
        const float period =
            shortest && matchesNamePattern(out.getName(), scope.buffer() ? scope.buffer() : "")
                ? cycle
                : 0.0f;
        in1->evaluate(*partner, a1, b1, myX.data(), L);
        if (effect)
            out.blendTrack(float(s1), myX.data(), L, hold, effect, period);
        else
            out.blendShape(float(s1), myX.data(), L, hold, envelope, period);
    }
    if (match == CHOP_COMP_UNION) {
        // The added channels span the whole output, not just input 1's part, and take no effect
        // weighting. The output range is converted to input 1's samples: 49 samples from 0 at rate
        // 32 become 0 to 24 at rate 16.
        const double r = myClip->getRate();
        const int n = myClip->getTrackLength();
        const float from = float(myClip->getStart() / r * in1->getRate());
        const float to = float((myClip->getStart() + n - 1) / r * in1->getRate());
        for (int k = 0; k < c1; k++) {
            const CL_Track &src = *in1->getTrack(k);
            // The lookup also sees tracks added by this loop, so a second channel of the same name
            // is skipped.
            if (myClip->getTrack(src.getName()))
                continue;
            CL_Track *out = myClip->addTrack(src, 0, nullptr);
            in1->evaluate(src, from, to, out->getData(), n);
        }
    }
    interrupt->opEnd();
    // Leaves C at 0 for evaluations outside the loop instead of at the last channel visited.
    myC = 0;
    return severity();
}
