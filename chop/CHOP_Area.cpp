/*
 * Computes a running sum of each scoped input channel, repeated up to three times so that every
 * further pass sums the result of the one before. A whole-clip cook turns the interval parameters
 * into clip indices, grows the clip to hold them and calls integrate; a slice cook calls the same
 * routine on the slice's samples. What differs is memory: whole clips start from the constants,
 * while slices take their starting values from named states and write them back. States must
 * therefore exist before a slice is integrated.
 */
#include "chop/CHOP_Area.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets from the index of "order" in the parameter list. They must follow the order of the
// template table, because every read is myBase plus one of these.
enum AreaParm { AREA_ORDER = 0, AREA_C1, AREA_C2, AREA_C3, AREA_RELATIVE, AREA_START, AREA_END };
static_assert(AREA_END == 6, "Area parameters keep their table order");
// Ids that tie the variable table to evalVariableValue. Its switch tests these before the base
// class, so an id the base also uses would be hidden.
enum AreaVar { AREA_V_C = 200, AREA_V_NC = 201 };

// Samples processed between two interrupt checks.
constexpr int AREA_POLL = 65536;

} // namespace

const CH_LocalVariable *CHOPgetAreaVariables()
{
    static const CH_LocalVariable v[] = {{"C", AREA_V_C, 0}, {"NC", AREA_V_NC, 0},
                                         {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetAreaTemplates()
{
    // Names are static because the templates are given their addresses.
    static PRM_Name &orderName = CHOPorderName();
    static PRM_Name c1Name("constant1", "First Constant");
    static PRM_Name c2Name("constant2", "Second Constant");
    static PRM_Name c3Name("constant3", "Third Constant");
    static PRM_Name &relName = CHOPrelativeName();
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    // The page counts must add up to the templates listed: 4 + 3 = 7.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Area", 4}, {"Interval", 3}},
        {PRM_Template(PRM_WORD_MENU, 1, &orderName, PRMzeroDefaults, &CHOPorderMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &c1Name, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &c2Name, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &c3Name, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_MENU, 1, &relName, PRMoneDefaults, &CHOPabsoluteOrRelativeMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMzeroDefaults, nullptr, &PRMrange20)});
    return t;
}

// The record is the same in every state version the slice-state entry
// hands down: the base's name, then the running value.
int CHOP_AreaState::load(std::istream &is, int binary, int version)
{
    if (!CHOP_State::load(is, binary, version))
        return 0;
    // Read into a local first, so a failed read leaves the running value and its flag as they
    // were.
    float v = 0;
    if (binary ? !UTread(is, &v, 1) : !(is >> v))
        return 0;
    myValue[0] = v;
    mySet[0] = true;
    return 1;
}

CHOP_Area::CHOP_Area(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("order") : -1;
}

float CHOP_Area::evalVariableValue(int index)
{
    // The channel and count are those integrate last set, so a constant's expression that uses C
    // can differ from channel to channel.
    switch (index) {
    case AREA_V_C: return (float)myChannel;
    case AREA_V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

std::unique_ptr<CHOP_State> CHOP_Area::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_AreaState>(name);
}

int CHOP_Area::cookMyChop(OP_Context &ctx)
{
    const CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const int rel = evalInt(myBase + AREA_RELATIVE, 0, 0.0f);
    const double outStart = myClip->getStart();
    // Absolute values are positions of their own: they are not anchored
    // to the input (whose start and end would replace them).
    const int anchor = rel == CHOP_REL_ABSOLUTE ? -1 : 0;
    // Positions become indices relative to the clip's first sample, cut toward zero: -0.4 becomes
    // 0 and does not grow the clip.
    double s = std::trunc(
        getStartIndex(evalFloat(myBase + AREA_START, 0, ctx), ctx, rel, anchor) - outStart);
    double e = std::trunc(
        getEndIndex(evalFloat(myBase + AREA_END, 0, ctx), ctx, rel, anchor) - outStart);
    // Has to come before the casts to int below, since converting an infinity or NaN is undefined.
    if (!std::isfinite(s) || !std::isfinite(e)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The interval is not finite.");
        return severity();
    }
    // The interval may reach before the clip (which then grows at the
    // front) or past its end (which then grows at the back): the grown
    // length must fit the budget before anything is sized.
    const double front = s < 0 ? -s : 0;
    // With 10 samples, s = -3 and e = 12, front is 3 and length 13; the shift gives s = 0 and e =
    // 15, and since 15 is past the end, length becomes 16.
    double length = myClip->getTrackLength() + front;
    s += front;
    e += front;
    if (e >= length)
        length = e + 1;
    if (!checkSampleBudget(length, in->getNumTracks()))
        return severity();
    // The start moves back by the samples added in front, so existing samples keep their place in
    // time. This must precede integrate, which reads the start again to line up the input.
    myClip->setStart((float)(outStart - front));
    myClip->setTrackLength((int)length);
    // An interval wholly outside the clip integrates nothing.
    s = std::min(s, length);
    // Both clamps also keep the casts in range: s is at most the budgeted length, and e lies
    // between -1 and length - 1.
    e = std::max(e, -1.0);
    integrate(ctx, *in, (int)s, (int)e, false);
    return severity();
}

int CHOP_Area::cookMySlice(OP_Context &ctx, int start, int end)
{
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // integrate looks states up by track name and skips a scoped channel that has none.
    createMissingStates();
    integrate(ctx, *in, start, end, true);
    return severity();
}

// Each output sample is written before its input is added, so it holds the sum of the samples
// before it. With a constant of 0 and steps worth 1, input 1, 2, 3 gives 0, 1, 3 and leaves 6
// running.
void CHOP_Area::integrate(OP_Context &ctx, const CL_Clip &in, int s, int e, bool sliced)
{
    const float t = ctx.time;
    const CL_Clip *resetClip = getInputClip(1, ctx);
    const CL_Track *resetTrack = resetClip ? resetClip->getTrack(0) : nullptr;
    int order = evalInt(myBase + AREA_ORDER, 0, 0.0f);
    // The menu value is one less than the number of passes; the clamp keeps it a valid index into
    // the constants and state arrays.
    order = order < 0 ? 0 : order >= CHOP_AREA_ORDERS ? CHOP_AREA_ORDERS - 1 : order;
    const int len = myClip->getTrackLength();
    const double outStart = myClip->getStart();
    const double outRate = myClip->getRate();
    // Output sample i reads input sample i + inOffset. If the clip grew by 3 in front, the offset
    // is -3 and output sample 3 reads input sample 0.
    const double inOffset = outStart - in.getStart();
    // Subtracted from each converted value below, so that an input of 0 adds exactly nothing even
    // where index 0 does not convert to 0.
    const float unit0 = fromSampleIndex(0, -1, 0);
    // The reset channel's value above 0, per sample of the interval, is
    // the same for every channel and pass: found once.
    std::vector<char> resets;
    // Samples are matched by time, as the two rates may differ: position 120 at rate 60 is 2
    // seconds, which is position 60 at rate 30, less the reset clip's start.
    if (resetTrack && resetClip->getRate() != 0 && outRate != 0 && s <= e) {
        resets.resize((size_t)(e - s + 1));
        for (int i = s; i <= e; i++)
            resets[(size_t)(i - s)] =
                resetTrack->evaluateSingle((float)((outStart + i) / outRate *
                                                       resetClip->getRate() -
                                                   resetClip->getStart())) > 0;
    }
    UT_Interrupt *interrupt = ctx.interrupt;
    if (!interrupt->opStart("Computing Integral"))
        return;
    myChannelCount = in.getNumTracks();
    long long done = 0;
    // Progress total in samples over all channels and passes; an empty interval counts as 1.
    const long long total = (long long)myChannelCount * (order + 1) * (e >= s ? e - s + 1 : 1);
    bool stop = false;
    for (int c = 0; c < myChannelCount && !stop; c++) {
        myChannel = c;
        const CL_Track &src = *in.getTrack(c);
        // Whole clips start without tracks; slices have the input's.
        CL_Track *out = c < myClip->getNumTracks() || sliced ? myClip->getTrack(c)
                                                             : myClip->addTrack(src, 0);
        if (!out)
            continue;
        // Evaluated inside the channel loop, after myChannel is set, so that expressions see the
        // current channel.
        float constants[CHOP_AREA_ORDERS] = {evalFloat(myBase + AREA_C1, 0, t),
                                             evalFloat(myBase + AREA_C2, 0, t),
                                             evalFloat(myBase + AREA_C3, 0, t)};
        // Channels out of scope are copied, over the slice or over the whole clip.
        if (!isTrackScoped(out)) {
            for (int i = sliced ? s : 0; i <= (sliced ? e : len - 1); i++)
                (*out)(i) = src.evaluateSingle((float)(i + inOffset));
            continue;
        }
        CHOP_AreaState *state =
            sliced ? dynamic_cast<CHOP_AreaState *>(findState(out->getName())) : nullptr;
        if (sliced && !state)
            continue;
        for (int p = 0; p <= order && !stop; p++) {
            // A pass continues from its stored value if it has one, otherwise from its own
            // constant.
            double v = constants[p];
            if (state && state->mySet[p])
                v = state->myValue[p];
            if (!sliced)
                for (int i = 0; i < s && i < len; i++)
                    (*out)(i) = constants[p];
            for (int i = s < 0 ? 0 : s; i <= e && i < len; i++) {
                if (++done % AREA_POLL == 0 &&
                    interrupt->opInterrupt((int)(done * 100 / (total ? total : 1)))) {
                    stop = true;
                    break;
                }
                // The sample must be read before it is overwritten: from the second pass on, the
                // output is also the input.
                const float x = p == 0 ? src.evaluateSingle((float)(i + inOffset)) : (*out)(i);
                (*out)(i) = (float)v;
                // A reset acts one sample later: this sample already holds the old sum, and the
                // next one shows the constant.
                if (!resets.empty() && resets[(size_t)(i - s)])
                    v = constants[p];
                else
                    v += fromSampleIndex(x, -1, 0) - unit0;
            }
            // Leaves before the store below, so an interrupted pass does not save a half-finished
            // sum.
            if (stop)
                break;
            if (state) {
                // The stored sum includes the slice's last sample, so it is what the next slice
                // writes first. Input 1, 2 from 0 writes 0, 1 and stores 3.
                state->myValue[p] = (float)v;
                state->mySet[p] = true;
            } else {
                // Samples after the interval hold the final sum. The test against s matters when e
                // is below s: samples before s were already filled with the constant.
                for (int i = (e + 1 > 0 ? e + 1 : 0); i < len; i++)
                    if (i >= s)
                        (*out)(i) = (float)v;
            }
        }
    }
    interrupt->opEnd();
}

int CHOP_Area::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                         const char *member)
{
    // Binary and text files name the entry differently; other entries go to the base class.
    if (!entry || std::string(entry) != (binary ? "barea" : "area"))
        return CHOP_TimeSlice::loadEntry(is, binary, entry, size, member);
    return loadClipEntry(is, binary, size, "area", "CHOP_Area", 3);
}
